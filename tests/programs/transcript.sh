#!/bin/bash
# Runs one golden transcript of an interactive program (vrt, ivelk): a copy
# of the executable in a temporary directory, standard input from
# transcripts/CASE.in (absent: empty), its standard output and error compared
# with transcripts/CASE.out and CASE.err (absent: nothing), its exit status
# with CASE.status (absent: 0), and its flags from CASE.flags. The copy runs
# in its directory, beside a copy of CASE.vlk when there is one and one of
# each CASE.NAME.vlk, as NAME.vlk. Its environment has VLK_DIR and HOME set to that directory, where
# CASE.velkrc becomes the system init file (velk/src/velkrc) and
# CASE.home.velkrc the user's (.velkrc); each line NAME=VALUE of CASE.env
# sets a variable and -NAME removes one. Dates of the
# image lines, the figures of the elaboration trace and heap addresses are
# not compared. The mode says how the copy is started:
#   first        the copy's first start, which builds and saves the image
#   restored     a start from the image, saved beforehand
#   interrupts   a start from the image that receives five SIGINTs once it
#                prints "spinning"
#   interrupt-waiting
#                a start from the image that receives one SIGINT once it
#                prompts for its first input
#   closed-pipe  a start from the image whose standard output is a pipe
#                nobody reads
# Usage: transcript.sh EXECUTABLE MODE CASE
set -u
exe=$1 mode=$2 case=$3
dir=$(cd "$(dirname "$0")/transcripts" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/program"
[ -f "$dir/$case.vlk" ] && cp "$dir/$case.vlk" "$work/"
for file in "$dir/$case".*.vlk; do [ -f "$file" ] && cp "$file" "$work/${file##*/"$case".}"; done
if [ -f "$dir/$case.velkrc" ]; then mkdir -p "$work/velk/src" && cp "$dir/$case.velkrc" "$work/velk/src/velkrc"; fi
[ -f "$dir/$case.home.velkrc" ] && cp "$dir/$case.home.velkrc" "$work/.velkrc"
cd "$work"
export VLK_DIR=$work HOME=$work
if [ -f "$dir/$case.env" ]; then
  while read -r line; do
    case $line in
    -*) unset "${line#-}" ;;
    ?*) export "${line?}" ;;
    esac
  done < "$dir/$case.env"
fi
input=$dir/$case.in
[ -f "$input" ] || input=/dev/null
flags=()
[ -f "$dir/$case.flags" ] && read -r -a flags < "$dir/$case.flags"
[ "$mode" = first ] || "$work/program" -vlk-image-run no > /dev/null 2>&1 || { echo "the image was not built"; exit 1; }

case $mode in
first | restored)
  "$work/program" "${flags[@]}" < "$input" > "$work/out" 2> "$work/err"
  status=$? ;;
interrupts | interrupt-waiting)
  mkfifo "$work/in"
  "$work/program" "${flags[@]}" < "$work/in" > "$work/out" 2> "$work/err" &
  pid=$!
  exec 3> "$work/in"
  if [ $mode = interrupts ]; then
    head -n 1 "$input" >&3
    for _ in $(seq 200); do grep -q spinning "$work/out" && break; sleep 0.05; done
    for _ in 1 2 3 4 5; do kill -INT $pid; sleep 0.1; done
    tail -n +2 "$input" >&3
  else
    for _ in $(seq 200); do grep -q '^? ' "$work/out" && break; sleep 0.05; done
    kill -INT $pid
    cat "$input" >&3
  fi
  exec 3>&-
  wait $pid
  status=$? ;;
closed-pipe)
  # A pipe whose reading end is closed before the program starts.
  mkfifo "$work/pipe"
  exec 4<> "$work/pipe" 5> "$work/pipe" 4<&-
  "$work/program" "${flags[@]}" < "$input" >&5 2> "$work/err"
  status=$?
  exec 5>&-
  : > "$work/out" ;;
esac

normalized() {
  sed -E 's/^(;;; (Image saved on|Image sauvée le) ).*/\1<date>/; s/^(;;; Previous elaborations) .*/\1 <time> <heap>/
          s|^ +[0-9]+ +-?[0-9]+  [0-9/]{10} [0-9:]{8}$| <time> <heap> <date>|
          s/#p[0-9a-f]+/#p/g' "$1"
}
expected() { if [ -f "$1" ]; then normalized "$1"; fi; }
failed=0
expected_status=$(cat "$dir/$case.status" 2>/dev/null || echo 0)
if [ "$status" != "$expected_status" ]; then echo "exit status $status, expected $expected_status"; failed=1; fi
for stream in out err; do
  if ! diff <(expected "$dir/$case.$stream") <(normalized "$work/$stream") > "$work/diff"; then
    echo "standard $stream differs (< expected, > actual):"; cat "$work/diff"; failed=1
  fi
done
exit $failed
