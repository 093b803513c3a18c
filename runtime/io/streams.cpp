// Module vlkstreame: the stream operations. The buffer protocol (the fill,
// flush and end-of-stream entries that the kernel reader and the printer
// call, their conditions and the methods per stream class), the buffer and
// setting accessors, file streams and the registry of open descriptor
// streams, the standard streams, string streams, and the one-value
// formatting wrappers.
#include <cstring>

#include "class_specs.h"
#include "io_kit.h"
#include "stream_layout.h"
#include "vlk/signals.h"
#include "vlk/streams.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

// Carries the stream operations from the kernel's buffer calls down to the descriptors and string
// lists. The kernel reader and printer call internal.fill-buffer, internal.flush-buffer or
// internal.end-of-stream, and each signals that stream's condition of that kind, made on first
// need and stored in a stream slot. The default-handler methods of those conditions call the
// generic functions fill-buffer, flush-buffer and end-of-stream. Their per-class methods chain
// through call_next down to the <stream> method. A fill learns that the stream ended through a
// dynamic binding of internal.*eosp*, which the end-of-stream method sets. The shared State
// records the static cells, the registry of open descriptor streams and the standard streams, and
// top_level fills them before opening the standard streams.
VLK_LITERALS(
    // Names called or compared.
    sym("streamp"), sym("posix-stream-p"), sym("file-stream-p"), sym("string-stream-p"), sym("filenamep"),
    sym("signal"), sym("default-handler"), sym("fill-buffer"), sym("flush-buffer"), sym("end-of-stream"),
    sym("internal.stream-in-read-prompt"), sym("internal.fill-buffer"), sym("internal.flush-buffer"),
    sym("internal.end-of-stream"), sym("internal.make-fill-buffer"), sym("internal.make-flush-buffer"),
    sym("internal.make-end-of-stream"), sym("internal.make-print-context"), sym("internal.make-string-stream"),
    sym("internal.make-file-stream"), sym("internal.fopen"), sym("internal.posix-error"),
    sym("internal.signal-posix-file-error"), sym("system.it-hard"), sym("fprintf"), sym("flush"),
    sym("make-filename"), sym("ctermid"), sym("internal.filename-string"), sym("make-hash-set"), sym("hsset"),
    sym("hsrem"), sym("internal.make-hash-iterator"), sym("internal.pop-hash-iterator"),
    sym("internal.hash-iterator-empty-p"), sym("internal.pointer-pointer-ref"), sym("internal.trap-error-handler"),
    sym("internal.*trap-error-tag*"), sym("setf"), sym("stdin"), sym("stdout"), sym("stderr"),
    sym("internal.get-posix-stream-input-fd"), sym("internal.get-posix-stream-output-fd"),
    // Readers named as the callers of their setters' errors.
    sym("stream-input-buffer"), sym("stream-input-buffer-size"), sym("stream-input-buffer-position"),
    sym("stream-output-buffer"), sym("stream-output-buffer-size"), sym("stream-output-buffer-position"),
    sym("stream-prompt"), sym("stream-package"), sym("stream-abbreviate-package-p"), sym("stream-left-margin"),
    sym("stream-right-margin"), sym("stream-max-characters"), sym("stream-max-levels"),
    // Messages.
    sym("internal.errstrma"), sym("internal.cantread"), sym("internal.cantwrite"), sym("internal.errnposixstr"),
    sym("internal.errnfsa"), sym("internal.err-fopen-mode"), sym("internal.errfcntlmode"),
    sym("internal.errstrclosed"), sym("internal.errnsstrma"), sym("internal.errllts"), sym("internal.errnfila"),
    sym("internal.errbool"), sym("internal.errpfndir"), sym("errnsa"), sym("errnia"), sym("erroob"), sym("errsym"),
    sym("errnla"),
    // Types named in argument errors, modes and flags.
    sym("<int>"), sym("<string>"), sym("<float>"), sym("descriptor"), sym("buffer"), sym("size"), sym("count"),
    sym("format"), sym("value"), sym("r"), sym("w"), sym("a"), sym("r+"), sym("w+"), sym("a+"), sym("F_GETFL"),
    sym("F_SETFL"), sym("O_APPEND"), sym("O_NONBLOCK"), sym("O_RDONLY"), sym("O_RDWR"), sym("O_WRONLY"),
    sym("internal.vlk_open_file"), sym("internal.vlk_close_file"), sym("internal.isatty"), sym("internal.fcntl"),
    sym("fclose"), sym("internal.initialize-std-streams"), kw("stdin"), kw("stdout"), kw("stderr"), str("%s"), str(""),
    // Only for the elaboration.
    sym("telos.make-generic-function"),
    sym("telos.make-defined-method"), sym("<generic-function>"),
    sym("<method>"), sym("<stream>"), sym("<posix-stream>"), sym("<string-stream>"),
    sym("<object>"), sym("<fill-buffer>"), sym("<flush-buffer>"), sym("<end-of-stream>"),
    elab(sym("internal.*eosp*")), elab(sym("internal.default-stream-package")), elab(sym("default")),
    elab(sym("system.itcount")), elab(sym("internal.line-mode-p")), elab(sym("internal.*print-error-p*")),
    elab(sym("internal.*trap-error-p*")), elab(sym("internal.*current-handlers*")))

// The module's state, from a root: static cells of the variables it reads,
// the registry of open descriptor streams, the standard streams.
struct State {
    // ll_check_in_roots registers the struct from this first field as sizeof st / VLK_WORD_BYTES
    // words. Every field must therefore stay a Word, and this field must stay first. It holds the
    // static cell of internal.*eosp*, which is bound to () around each fill.
    Word eosp;               // internal.*eosp*
    // Static cell of the pending-interrupt count. serve_interrupts reads it only while it is
    // bound.
    Word itcount;            // system.itcount
    // Static cell that in_read_prompt_method tests: while it is bound and true, continuation
    // prompts are blanks.
    Word line_mode_p;        // internal.line-mode-p
    // Static cell that top_level sets to the symbol default.
    Word default_package;    // internal.default-stream-package
    // Unlike the cells above, these three hold the symbols themselves. They are bound only in
    // flush_silently.
    Word print_error_p;      // internal.*print-error-p*
    Word trap_error_p;       // internal.*trap-error-p*
    Word current_handlers;   // internal.*current-handlers*
    // Made by internal.initialize-std-streams. internal.fopen adds each stream it makes, and
    // fclose and abandon remove them.
    Word registry;           // hash set of the open descriptor streams
    // Changed by the stdin, stdout and stderr setters. They also serve as defaults for the buffer
    // readers and in-package.
    Word in, out, err;       // the current standard streams
    // Set once at initialization and never changed. open-posix-streams leaves these three out of
    // its answer.
    Word orig_in, orig_out, orig_err;
} st;

// List helpers over kernel conses. The empty list is the word 0.
Word cons(Word a, Word b) { return ll_make_cons(a, b); }
Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return cons(a, list1(b)); }
Word fix(long n) { return ll_int2obj(n); }
// The false value is the word 0, the same as ().
Word truth(bool b) { return b ? ll_t() : 0; }
// Length of a kernel string as a long, as the buffer arithmetic uses.
long length_of(Word s) { return long(ll_string_length(s)); }

// The test on x gives false for () without calling the Lisp predicate, which is needed while the
// classes are still being set up.
bool streamp(Word x) { return x && call(SYM("streamp"), x); }
bool posix_stream_p(Word x) { return x && call(SYM("posix-stream-p"), x); }
bool file_stream_p(Word x) { return x && call(SYM("file-stream-p"), x); }
bool string_stream_p(Word x) { return x && call(SYM("string-stream-p"), x); }

// Pending interrupts are served at every fill and flush.
void serve_interrupts()
{
    // An unbound count counts as none. Interrupts are served only when the count is neither () nor
    // the fixnum 0 and system.it-hard is defined. Before that function exists, pending interrupts
    // wait.
    Word n = ll_global_boundp(st.itcount) ? static_value(st.itcount) : 0;
    if (n && n != fix(0) && fbound(SYM("system.it-hard"))) call(SYM("system.it-hard"));
}

// The pending system error of the last kernel call, or ().
Word posix_error() { return call(SYM("internal.posix-error")); }
// Passes the caller, the error text, the file (or ()) and the arguments on to the Lisp signaller.
// Callers return its value when a handler lets them go on.
Word signal_posix_file_error(Word caller, Word text, Word file, Word arguments)
{
    return call(SYM("internal.signal-posix-file-error"), caller, text, file, arguments);
}

// Calls the next method with the same arguments.
template <class... A> Word call_next(Word next, A... args)
{
    // The car of next is the running method and its cdr lists the methods after it. The next
    // method is called with that rest as its own next, the fixnum 0 as its second argument and the
    // same arguments, which matches the (next, zero, ...) signature of every method entry here.
    Word rest = ll_cdr(next);
    return funcall(ll_car(rest), rest, fix(0), args...);
}

// ---------------------------------------------------------------------------
// The buffer protocol.

enum Kind { FILL, FLUSH, END };

// The stream's condition of the kind, made on first need.
Word stream_condition(Word stream, Kind kind, Word in_read_p)
{
    // Indexed by Kind, so this order must match FILL, FLUSH, END.
    static const long slots[] = {S_FILL_BUFFER, S_FLUSH_BUFFER, S_END_OF_STREAM};
    // A stream keeps at most one condition of each kind and reuses it on every signal. in_read_p
    // matters only when the condition is made.
    Word c = slot(stream, slots[kind]);
    if (c) return c;
    switch (kind) {
    // Fill conditions carry the in-read-p flag. The two others carry only the stream.
    case FILL: c = call(SYM("internal.make-fill-buffer"), stream, in_read_p); break;
    case FLUSH: c = call(SYM("internal.make-flush-buffer"), stream); break;
    case END: c = call(SYM("internal.make-end-of-stream"), stream); break;
    }
    // Cached in the stream, so later signals of this kind take no allocation.
    set_slot(stream, slots[kind], c);
    return c;
}

// The kernel passes the fixnum 0 for "not inside an object".
Word in_read_flag(Opt in_read_p) { return in_read_p.given && in_read_p.value != fix(0) ? in_read_p.value : 0; }

// Kernel entry for a fill. It answers t when the stream ended during this fill, and () otherwise.
// For example, an in-read-p given as the fixnum 0, or not given, becomes (), while t stays t.
VLK_DEFUN(fill_buffer_entry, "internal.fill-buffer", Word stream, Opt in_read_p_arg)
{
    Word in_read_p = in_read_flag(in_read_p_arg);
    // A fresh () binding per fill, so only an end reached inside this fill is seen, and a nested
    // fill cannot leak its end into an outer one.
    ll_push_dynamic_binding(st.eosp, 0);
    // A stored condition is reused, so its in-read-p flag is overwritten with this call's flag.
    // Otherwise the flag would be left over from an earlier fill.
    Word c = slot(stream, S_FILL_BUFFER);
    if (c) set_slot(c, FB_IN_READ_P, in_read_p);
    else c = stream_condition(stream, FILL, in_read_p);
    // The default handler turns this into a call of the fill-buffer generic on the condition's
    // stream and flag.
    call(SYM("signal"), c);
    // Read before the pop, which restores the outer value of internal.*eosp*.
    Word end = static_value(st.eosp);
    ll_pop_dynamic_binding();
    return end;
}

VLK_DEFUN(flush_buffer_entry, "internal.flush-buffer", Word stream)
{
    // Answers whatever the signal answers, normally the value of the flush-buffer method that ran.
    return call(SYM("signal"), stream_condition(stream, FLUSH, 0));
}

VLK_DEFUN(end_of_stream_entry, "internal.end-of-stream", Word stream)
{
    // Signals the end condition. Its default handling reaches end_of_stream_method, which empties
    // the buffer.
    return call(SYM("signal"), stream_condition(stream, END, 0));
}

// default-handler methods of the three conditions.
VLK_ENTRY(default_fill, "default-handler", Word next, Word zero, Word c)
{
    // next and zero go unused: the handler only forwards the condition's stream and in-read-p flag
    // to the fill-buffer generic.
    return call(SYM("fill-buffer"), slot(c, IO_STREAM), slot(c, FB_IN_READ_P));
}
VLK_ENTRY(default_flush, "default-handler", Word next, Word zero, Word c)
{
    return call(SYM("flush-buffer"), slot(c, IO_STREAM));
}
VLK_ENTRY(default_end, "default-handler", Word next, Word zero, Word c)
{
    return call(SYM("end-of-stream"), slot(c, IO_STREAM));
}

// end-of-stream on <stream>: the buffer is empty and the fill reports the end.
VLK_ENTRY(end_of_stream_method, "end-of-stream", Word next, Word zero, Word stream)
{
    // Size and position 0 leave the reader nothing to take from the buffer.
    set_slot(stream, S_INPUT_BUFFER_SIZE, fix(0));
    set_slot(stream, S_INPUT_BUFFER_POSITION, fix(0));
    // Picked up by fill_buffer_entry, which answers t for this fill.
    set_static_value(st.eosp, ll_t());
    return ll_t();
}

// The continuation prompt: blanks under the prompt in line mode.
VLK_ENTRY(in_read_prompt_method, "internal.stream-in-read-prompt", Word next, Word zero, Word stream)
{
    // Outside line mode the continuation prompt is empty. In line mode it is as many blanks as the
    // prompt has characters, so "> " gives two blanks and continued lines stay in line with the
    // first.
    if (!ll_global_boundp(st.line_mode_p) || !static_value(st.line_mode_p)) return STR("");
    return lli_make_string(length_of(slot(stream, S_PROMPT)), ' ');
}

// Until the printer exists, a prompt goes straight into the prompt stream's
// output buffer, flushed whenever it is full and at the end.
Word write_prompt(Word stream, Word text)
{
    // Copies the text in pieces no larger than the room left between the position and the size
    // slot.
    const char *from = ll_string_chars(text);
    for (long n = length_of(text); n > 0;) {
        long position = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_POSITION));
        long room = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_SIZE)) - position;
        // A full buffer is flushed and the room is measured again. This relies on the flush
        // setting the output position back to 0, as the <stream> method does. Otherwise the loop
        // would never end.
        if (room <= 0) {
            call(SYM("internal.flush-buffer"), stream);
            continue;
        }
        // For example, with size 4, position 3 and a 5-character text, 1 character fits, then a
        // flush, then the other 4.
        long k = n < room ? n : room;
        // The copy is bounded by the size slot rather than the string's length, so the size must
        // not exceed the output buffer string's length.
        memcpy(ll_string_chars(slot(stream, S_OUTPUT_BUFFER)) + position, from, size_t(k));
        set_slot(stream, S_OUTPUT_BUFFER_POSITION, fix(position + k));
        from += k;
        n -= k;
    }
    // The final flush sends whatever is left, even when the text was empty.
    return call(SYM("internal.flush-buffer"), stream);
}

// fill-buffer on <stream>: the position returns to 0 and the prompt is
// printed on the prompt stream.
VLK_ENTRY(fill_stream_method, "fill-buffer", Word next, Word zero, Word stream, Word in_read_p)
{
    // Every fill starts reading from the front of the buffer, whichever subclass method filled it.
    set_slot(stream, S_INPUT_BUFFER_POSITION, fix(0));
    Word prompt_stream = slot(stream, S_PROMPT_STREAM);
    // A stream with no prompt stream prints no prompt and answers ().
    if (!prompt_stream) return 0;
    // Inside an object being read, the continuation prompt replaces the plain prompt.
    Word text = in_read_p ? call(SYM("internal.stream-in-read-prompt"), stream) : slot(stream, S_PROMPT);
    // Before fprintf is defined, the prompt is copied straight into the prompt stream's buffer.
    if (!fbound(SYM("fprintf"))) return write_prompt(prompt_stream, text);
    // The prompt text goes through "%s", so any directive characters in it are printed as they
    // are.
    call(SYM("fprintf"), prompt_stream, STR("%s"), text);
    return call(SYM("flush"), prompt_stream);
}

// Declared ahead because the descriptor operations come later.
Word fill_from_descriptor(Word fd, Word buffer, long size);

// fill-buffer on <posix-stream>: one read of the input descriptor; 0 bytes is
// the end of the stream, an interrupted wait reads again.
VLK_ENTRY(fill_posix_method, "fill-buffer", Word next, Word zero, Word stream, Word in_read_p)
{
    // The next method runs first, so the position is reset and the prompt is shown before the read
    // may block.
    call_next(next, stream, in_read_p);
    Word buffer = slot(stream, S_INPUT_BUFFER);
    // Raises cantread, naming fill-buffer, when the input descriptor slot holds no fixnum, as on
    // an output-only or closed stream.
    Word fd = call(SYM("internal.get-posix-stream-input-fd"), SYM("fill-buffer"), stream);
    long count;
    for (;;) {
        // Cleared before each attempt, so the buffer reads as empty if the read fails or is
        // interrupted.
        set_slot(stream, S_INPUT_BUFFER_SIZE, fix(0));
        // Clears any error left pending from earlier calls.
        posix_error();  // only the read's own failure is reported
        // Reads up to the whole buffer string's length, not up to the size slot.
        count = ll_obj2int(fill_from_descriptor(fd, buffer, length_of(buffer)));
        // After the signal, a count of 0 sends the failed read down the end-of-stream path below.
        if (Word error = posix_error()) {
            signal_posix_file_error(SYM("fill-buffer"), error, 0, list1(stream));
            count = 0;  // a failed read ends this fill: nothing is read again
        }
        // A negative count with no pending error is taken as an interrupted wait. Interrupts are
        // served and the read is tried again.
        if (count >= 0) break;
        serve_interrupts();
    }
    // Zero bytes signal the end of the stream. Its method sets internal.*eosp*, which
    // fill_buffer_entry then answers.
    if (count == 0) call(SYM("internal.end-of-stream"), stream);
    // For example, a read of 37 bytes leaves size 37 and position 0.
    set_slot(stream, S_INPUT_BUFFER_SIZE, fix(count));
    set_slot(stream, S_INPUT_BUFFER_POSITION, fix(0));
    return stream;
}

// A string stream's pending strings: a collector (head . last) whose head
// cell's cdr is the list.
Word contents_of(Word stream) { return slot(stream, SS_CONTENTS); }
// A collector is (head . last). head is a dummy cell whose cdr is the pending list. The collector
// is empty while last is head itself.
Word new_collector()
{
    Word head = cons(0, 0);
    return cons(head, head);
}
void collect(Word collector, Word x)
{
    // Appends after the current last cell and moves last to it. For example, after "ab" and "cd",
    // the head's cdr is ("ab" "cd") and last is the cell of "cd".
    Word cell = list1(x);
    ll_rplacd(ll_cdr(collector), cell);
    ll_rplacd(collector, cell);
}

// fill-buffer on <string-stream>: the first pending string becomes the input
// buffer itself.
VLK_ENTRY(fill_string_method, "fill-buffer", Word next, Word zero, Word stream, Word in_read_p)
{
    // pending is the list after the dummy head cell.
    Word collector = contents_of(stream), head = ll_car(collector), pending = ll_cdr(head);
    // No pending string means the end of the stream. The method answers the end-of-stream signal's
    // value.
    if (!pending) return call(SYM("internal.end-of-stream"), stream);
    Word text = ll_car(pending);
    // The pending string itself becomes the input buffer, with no copy.
    set_slot(stream, S_INPUT_BUFFER, text);
    set_slot(stream, S_INPUT_BUFFER_SIZE, fix(length_of(text)));
    // The next method resets the position to 0 and prints any prompt.
    call_next(next, stream, in_read_p);
    // Drops the consumed string from the pending list.
    ll_rplacd(head, ll_cdr(pending));
    // When the list becomes empty, last points back at head, so the next collect appends after
    // head and not after a dropped cell.
    if (!ll_cdr(pending)) ll_rplacd(collector, head);
    return stream;
}

// flush-buffer on <stream>: the buffered output is dropped.
VLK_ENTRY(flush_stream_method, "flush-buffer", Word next, Word zero, Word stream)
{
    // Every flush serves pending interrupts, because each subclass method reaches this one through
    // call_next.
    serve_interrupts();
    // Answers the fixnum 0.
    set_slot(stream, S_OUTPUT_BUFFER_POSITION, fix(0));
    return fix(0);
}

// Declared ahead because the descriptor operations come later.
Word flush_to_descriptor(Word fd, Word buffer, long count);

VLK_ENTRY(flush_posix_method, "flush-buffer", Word next, Word zero, Word stream)
{
    // Fetched first, so a stream with no output descriptor raises cantwrite before its buffer is
    // touched.
    Word fd = call(SYM("internal.get-posix-stream-output-fd"), SYM("flush-buffer"), stream);
    // Read before call_next, because the <stream> method sets the position to 0.
    long count = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_POSITION));
    call_next(next, stream);
    posix_error();  // only the write's own failure is reported
    // Writes the count buffered characters and answers the kernel's result as a fixnum.
    Word written = flush_to_descriptor(fd, slot(stream, S_OUTPUT_BUFFER), count);
    if (Word error = posix_error()) signal_posix_file_error(SYM("flush-buffer"), error, 0, list1(stream));
    return written;
}

// flush-buffer on <string-stream>: the buffered output becomes the last
// pending string.
VLK_ENTRY(flush_string_method, "flush-buffer", Word next, Word zero, Word stream)
{
    // Copies the first position characters of the output buffer. A flush with nothing buffered
    // still collects an empty string.
    Word piece = ll_make_substring_copying_c(ll_string_chars(slot(stream, S_OUTPUT_BUFFER)),
                                             ll_obj2int(slot(stream, S_OUTPUT_BUFFER_POSITION)));
    collect(contents_of(stream), piece);
    // Runs after the copy because the next method resets the position, which would otherwise lose
    // the count.
    return call_next(next, stream);
}

// ---------------------------------------------------------------------------
// Descriptor operations.

Word fill_from_descriptor(Word fd, Word buffer, long size)
{
    // Passes the buffer's characters and size to the kernel and answers its count as a fixnum.
    return fix(vlk_fillbuf(int(ll_obj2int(fd)), ll_string_chars(buffer), size));
}
Word flush_to_descriptor(Word fd, Word buffer, long count)
{
    // Passes the buffer's characters and count to the kernel and answers its result as a fixnum.
    return fix(vlk_flushbuf(int(ll_obj2int(fd)), ll_string_chars(buffer), count));
}

VLK_DEFUN(get_input_fd, "internal.get-posix-stream-input-fd", Word caller, Word stream)
{
    // fclose stores () in these slots, so a closed stream raises here.
    Word fd = slot(stream, PS_INPUT_FD);
    return ll_fixnump(fd) ? fd : raise(caller, SYM("internal.cantread"), stream);
}
VLK_DEFUN(get_output_fd, "internal.get-posix-stream-output-fd", Word caller, Word stream)
{
    // fclose stores () in these slots, so a closed stream raises here.
    Word fd = slot(stream, PS_OUTPUT_FD);
    return ll_fixnump(fd) ? fd : raise(caller, SYM("internal.cantwrite"), stream);
}

// The arguments of a descriptor transfer: a count beyond the buffer string
// would read or write outside it, so it is refused.
bool transfer_arguments_ok(Word caller, Word fd, Word buffer, Word n, Word count_name, Word *error)
{
    // Tests run in this order: descriptor, then buffer, then count type, then range. The count may
    // run from 0 to the buffer's length inclusive, so for a 10-character buffer 10 passes while 11
    // and -1 raise erroob.
    if (!ll_fixnump(fd)) *error = not_a(caller, SYM("<int>"), SYM("descriptor"), fd);
    else if (!is_string(buffer)) *error = not_a(caller, SYM("<string>"), SYM("buffer"), buffer);
    else if (!ll_fixnump(n)) *error = not_a(caller, SYM("<int>"), count_name, n);
    else if (ll_obj2int(n) < 0 || ll_obj2int(n) > length_of(buffer)) *error = raise(caller, SYM("erroob"), n);
    else return true;
    // Reached only after one branch stored an error value in *error.
    return false;
}

// Lisp-callable read into a buffer. An argument error is answered as the raise's value.
VLK_DEFUN(fill_buffer_file_stream, "internal.fill-buffer-file-stream", Word fd, Word buffer, Word size)
{
    Word error;
    if (!transfer_arguments_ok(SELF, fd, buffer, size, SYM("size"), &error)) return error;
    return fill_from_descriptor(fd, buffer, ll_obj2int(size));
}

// Lisp-callable write from a buffer, checked the same way.
VLK_DEFUN(flush_buffer_file_stream, "internal.flush-buffer-file-stream", Word fd, Word buffer, Word count)
{
    Word error;
    if (!transfer_arguments_ok(SELF, fd, buffer, count, SYM("count"), &error)) return error;
    return flush_to_descriptor(fd, buffer, ll_obj2int(count));
}

// ---------------------------------------------------------------------------
// Buffer and setting accessors.

enum Which { STDIN, STDOUT };
// Changes through the stdin and stdout setters reach these defaults at once.
Word default_stream(Which which) { return which == STDIN ? st.in : st.out; }

// A reader's stream: the one given, else the standard one.
bool reader_stream(Word caller, Opt given, Which which, Word *stream)
{
    *stream = given.given ? given.value : default_stream(which);
    // On failure the raise's value replaces the stream, and the caller answers it.
    if (streamp(*stream)) return true;
    *stream = raise(caller, SYM("internal.errstrma"), *stream);
    return false;
}

// Answers the slot as stored, without checking its type.
Word read_slot(Word caller, Opt given, Which which, long index)
{
    Word stream;
    if (!reader_stream(caller, given, which, &stream)) return stream;
    return slot(stream, index);
}

// The values a setter accepts.
enum Accepts { A_STRING, A_COUNT, A_PACKAGE, A_BOOLEAN, A_LEFT_MARGIN, A_RIGHT_MARGIN };

// Tests value for the stream; answers true, or stores the error's value.
bool acceptable(Word caller, Word stream, Word value, Accepts accepts, Word *error)
{
    // A count is a fixnum of at least 0. For example, -1 raises erroob and a float raises errnia.
    auto count_ok = [&] {
        if (!ll_fixnump(value)) *error = raise(caller, SYM("errnia"), value);
        else if (ll_obj2int(value) < 0) *error = raise(caller, SYM("erroob"), value);
        else return true;
        return false;
    };
    // A line needs two columns at least between the margins.
    auto margins_ok = [&](Word left, Word right) {
        // A right margin of () means no limit, so any left margin passes. Otherwise right minus
        // left must be at least 2: left 76 with right 78 passes, while left 77 with right 78
        // raises errllts.
        if (!right || ll_obj2int(right) - ll_obj2int(left) >= 2) return true;
        // The message names the new value together with the margin it conflicts with.
        Word other = accepts == A_LEFT_MARGIN ? right : left;
        *error = raise(caller, SYM("internal.errllts"), value, other);
        return false;
    };
    switch (accepts) {
    case A_STRING:
        if (is_string(value)) return true;
        *error = raise(caller, SYM("errnsa"), value);
        return false;
    case A_COUNT: return count_ok();
    case A_PACKAGE:
        if (is_symbol(value)) return true;
        *error = raise(caller, SYM("errsym"), value);
        return false;
    case A_BOOLEAN:
        // Only () and t pass. Any other true value is refused.
        if (!value || value == ll_t()) return true;
        *error = raise(caller, SYM("internal.errbool"), value);
        return false;
    // The new left margin is tested against the stream's current right margin.
    case A_LEFT_MARGIN: return count_ok() && margins_ok(value, slot(stream, S_RIGHT_MARGIN));
    // () is always accepted and removes the right margin. Any other value must be a count at least
    // two columns past the current left margin.
    case A_RIGHT_MARGIN: return !value || (count_ok() && margins_ok(slot(stream, S_LEFT_MARGIN), value));
    }
    // Reached only with a value outside Accepts.
    return false;
}

// A setter: (setf reader) names the errors; every test comes before the store.
Word set_slot_checked(Word reader, Word stream, Word value, Accepts accepts, long index)
{
    // The error's caller is the list (setf reader), for example (setf stream-prompt).
    Word caller = list2(SYM("setf"), reader), error;
    if (!streamp(stream)) return raise(caller, SYM("internal.errstrma"), stream);
    if (!acceptable(caller, stream, value, accepts, &error)) return error;
    // Reached only when every test passed, so a refused value leaves the slot unchanged.
    set_slot(stream, index, value);
    return value;
}

// Defines a reader, whose stream argument is optional and defaults by which, and a setter named
// internal.*-set that takes the stream and the value.
#define STREAM_SLOT_ACCESSORS(c_name, reader, setter, which, index, accepts)                              \
    VLK_DEFUN(c_name##_r, reader, Opt stream) { return read_slot(SELF, stream, which, index); }          \
    VLK_DEFUN(c_name##_w, setter, Word stream, Word value)                                                \
    {                                                                                                    \
        return set_slot_checked(SYM(reader), stream, value, accepts, index);                             \
    }
// The which column picks the default stream. The input-buffer slots and the package default to
// stdin, and the others to stdout.
STREAM_SLOT_ACCESSORS(input_buffer, "stream-input-buffer", "internal.stream-input-buffer-set", STDIN,
                      S_INPUT_BUFFER, A_STRING)
STREAM_SLOT_ACCESSORS(input_buffer_size, "stream-input-buffer-size", "internal.stream-input-buffer-size-set",
                      STDIN, S_INPUT_BUFFER_SIZE, A_COUNT)
STREAM_SLOT_ACCESSORS(input_buffer_position, "stream-input-buffer-position",
                      "internal.stream-input-buffer-position-set", STDIN, S_INPUT_BUFFER_POSITION, A_COUNT)
STREAM_SLOT_ACCESSORS(output_buffer, "stream-output-buffer", "internal.stream-output-buffer-set", STDOUT,
                      S_OUTPUT_BUFFER, A_STRING)
STREAM_SLOT_ACCESSORS(output_buffer_size, "stream-output-buffer-size", "internal.stream-output-buffer-size-set",
                      STDOUT, S_OUTPUT_BUFFER_SIZE, A_COUNT)
STREAM_SLOT_ACCESSORS(output_buffer_position, "stream-output-buffer-position",
                      "internal.stream-output-buffer-position-set", STDOUT, S_OUTPUT_BUFFER_POSITION, A_COUNT)
STREAM_SLOT_ACCESSORS(prompt, "stream-prompt", "internal.stream-prompt-set", STDOUT, S_PROMPT, A_STRING)
STREAM_SLOT_ACCESSORS(package, "stream-package", "internal.stream-package-set", STDIN, S_PACKAGE, A_PACKAGE)
STREAM_SLOT_ACCESSORS(abbreviate_package_p, "stream-abbreviate-package-p",
                      "internal.stream-abbreviate-package-p-set", STDOUT, S_ABBREVIATE_PACKAGE_P, A_BOOLEAN)
STREAM_SLOT_ACCESSORS(left_margin, "stream-left-margin", "internal.stream-left-margin-set", STDOUT, S_LEFT_MARGIN,
                      A_LEFT_MARGIN)
STREAM_SLOT_ACCESSORS(right_margin, "stream-right-margin", "internal.stream-right-margin-set", STDOUT,
                      S_RIGHT_MARGIN, A_RIGHT_MARGIN)
#undef STREAM_SLOT_ACCESSORS

// The stream's print context, made on first need.
Word print_context(Word stream)
{
    // Made on first need and stored, so every later limit access on the stream shares it.
    Word pc = slot(stream, S_PRINT_CONTEXT);
    if (!pc) {
        pc = call(SYM("internal.make-print-context"));
        set_slot(stream, S_PRINT_CONTEXT, pc);
    }
    return pc;
}

// Even a read makes the print context when the stream has none. The default stream is stdout.
Word read_limit(Word caller, Opt given, long index)
{
    Word stream;
    if (!reader_stream(caller, given, STDOUT, &stream)) return stream;
    return slot(print_context(stream), index);
}
// A limit must be a count of at least 0, and the check comes before any store.
Word set_limit(Word reader, Word stream, Word value, long index)
{
    Word caller = list2(SYM("setf"), reader), error;
    if (!streamp(stream)) return raise(caller, SYM("internal.errstrma"), stream);
    if (!acceptable(caller, stream, value, A_COUNT, &error)) return error;
    set_slot(print_context(stream), index, value);
    return value;
}
// Reads the maximum number of characters kept in the stream's print context.
VLK_DEFUN(max_characters, "stream-max-characters", Opt stream) { return read_limit(SELF, stream, PC_MAX_CHARS); }
VLK_DEFUN(max_characters_set, "internal.stream-max-characters-set", Word stream, Word value)
{
    return set_limit(SYM("stream-max-characters"), stream, value, PC_MAX_CHARS);
}
// Reads the maximum number of levels kept in the stream's print context.
VLK_DEFUN(max_levels, "stream-max-levels", Opt stream) { return read_limit(SELF, stream, PC_MAX_LEVELS); }
VLK_DEFUN(max_levels_set, "internal.stream-max-levels-set", Word stream, Word value)
{
    return set_limit(SYM("stream-max-levels"), stream, value, PC_MAX_LEVELS);
}

// Condition accessors: the stream's condition of the kind, made on first need.
Word condition_of(Word caller, Opt given, Which which, Kind kind, Word in_read_p)
{
    // Asking for a condition makes it if needed, exactly as a signal would.
    Word stream;
    if (!reader_stream(caller, given, which, &stream)) return stream;
    return stream_condition(stream, kind, in_read_p);
}
VLK_DEFUN(stream_fill_buffer, "stream-fill-buffer", Opt stream, Opt in_read_p)
{
    // in-read-p defaults to (), and it counts only when the condition is made now.
    return condition_of(SELF, stream, STDIN, FILL, in_read_p.or_else(0));
}
VLK_DEFUN(stream_flush_buffer, "stream-flush-buffer", Opt stream) { return condition_of(SELF, stream, STDOUT, FLUSH, 0); }
VLK_DEFUN(stream_end_of_stream, "stream-end-of-stream", Opt stream) { return condition_of(SELF, stream, STDIN, END, 0); }

// in-package: the package of the three standard streams.
VLK_DEFUN(in_package, "in-package", Opt package)
{
    // Setting changes the package of the three current standard streams only. Other streams keep
    // theirs.
    if (package.given) {
        if (!is_symbol(package.value)) return raise(SELF, SYM("errsym"), package.value);
        for (Word s : {st.in, st.out, st.err}) set_slot(s, S_PACKAGE, package.value);
        return package.value;
    }
    Word p = slot(st.in, S_PACKAGE), po = slot(st.out, S_PACKAGE), pe = slot(st.err, S_PACKAGE);
    // When all three agree, the one package is answered.
    if (po == p && pe == p) return p;
    // Otherwise a property list is answered, :stdin p :stdout po :stderr pe.
    Word a[] = {KEY("stdin"), p, KEY("stdout"), po, KEY("stderr"), pe};
    return list_of(6, a);
}

// ---------------------------------------------------------------------------
// String streams.

VLK_DEFUN(make_string_stream_from_list, "internal.make-string-stream-from-list", Word caller, Word list)
{
    // The list is walked until its first non-cons tail. The strings themselves are collected
    // without copying, and a non-string raises naming caller.
    Word collector = new_collector();
    for (Word l = list; is_cons(l); l = ll_cdr(l)) {
        if (!is_string(ll_car(l))) return raise(caller, SYM("errnsa"), ll_car(l));
        collect(collector, ll_car(l));
    }
    return call(SYM("internal.make-string-stream"), collector);
}

VLK_DEFUN(make_string_stream, "make-string-stream", Opt string)
{
    // The string defaults to the empty string.
    Word s = string.or_else(STR(""));
    if (!is_string(s)) return raise(SELF, SYM("errnsa"), s);
    // An empty string gives no pending list, so the first fill ends the stream. SELF is passed so
    // errors name make-string-stream.
    return make_string_stream_from_list::body(SELF, length_of(s) ? list1(s) : 0);
}

// All pending text in one new string; the stream is left with none.
VLK_DEFUN(string_stream_contents, "string-stream-contents", Word stream)
{
    // Raises for anything other than a string stream.
    if (!string_stream_p(stream)) return raise(SELF, SYM("internal.errnsstrma"), stream);
    // Flushes first, so text still in the output buffer is included.
    call(SYM("internal.flush-buffer"), stream);
    Word collector = contents_of(stream), head = ll_car(collector);
    long total = 0;
    // For example, pending "ab" and "cde" give a total of 5 and the answer "abcde".
    for (Word l = ll_cdr(head); l; l = ll_cdr(l)) total += length_of(ll_car(l));
    Word joined = lli_make_string(total, 0);
    char *to = ll_string_chars(joined);
    for (Word l = ll_cdr(head); l; l = ll_cdr(l)) {
        memcpy(to, ll_string_chars(ll_car(l)), size_t(length_of(ll_car(l))));
        to += length_of(ll_car(l));
    }
    // The stream gets a fresh empty collector before the old list cells and the old collector cell
    // are freed.
    set_slot(stream, SS_CONTENTS, new_collector());
    ll_free_list(head);
    ll_free_row(collector);
    return joined;
}

// ---------------------------------------------------------------------------
// One-value formatting.

// The kernel refuses a directive it cannot format safely: the answer is ().
Word formatted(Word caller, Word format, Word text)
{
    // A refused directive comes back as (). The pending error is cleared and errpfndir is raised
    // naming the format.
    if (text) return text;
    posix_error();
    return raise(caller, SYM("internal.errpfndir"), format);
}

VLK_DEFUN(sprintf_int, "internal.sprintf-int", Word format, Word value, Word width)
{
    if (!is_string(format)) return not_a(SELF, SYM("<string>"), SYM("format"), format);
    if (!ll_fixnump(value)) return not_a(SELF, SYM("<int>"), SYM("value"), value);
    // width is passed to the kernel without a type check.
    return formatted(SELF, format, vlk_sprintf1_long(ll_string_chars(format), ll_obj2int(value), width));
}
VLK_DEFUN(sprintf_double, "internal.sprintf-double", Word format, Word value, Word width)
{
    if (!is_string(format)) return not_a(SELF, SYM("<string>"), SYM("format"), format);
    // Only a float-clan value is accepted.
    if (!has_clan(value, LL_CW_FLOAT)) return not_a(SELF, SYM("<float>"), SYM("value"), value);
    double d = ll_float_value(value);
    return formatted(SELF, format, vlk_sprintf1_double(ll_string_chars(format), &d, width));
}
VLK_DEFUN(sprintf_string, "internal.sprintf-string", Word format, Word value, Word width)
{
    if (!is_string(format)) return not_a(SELF, SYM("<string>"), SYM("format"), format);
    if (!is_string(value)) return not_a(SELF, SYM("<string>"), SYM("value"), value);
    return formatted(SELF, format, vlk_sprintf1_string(ll_string_chars(format), value, width));
}
VLK_DEFUN(sprintf_ptr, "internal.sprintf-ptr", Word format, Word value, Word width)
{
    // The value goes to the kernel whatever its type.
    if (!is_string(format)) return not_a(SELF, SYM("<string>"), SYM("format"), format);
    return formatted(SELF, format, vlk_sprintf1_ptr(ll_string_chars(format), value, width));
}
VLK_DEFUN(gcvt, "internal.gcvt", Word value)
{
    // Only a float-clan value is accepted.
    if (!has_clan(value, LL_CW_FLOAT)) return not_a(SELF, SYM("<float>"), SYM("value"), value);
    double d = ll_float_value(value);
    return vlk_gcvt(&d);
}

// ---------------------------------------------------------------------------
// File streams and the registry.

// The modes of fopen in the order of their kernel codes.
Word mode_code(Word mode)
{
    // The position in this list is the kernel's mode code: r is 0, w is 1, a is 2, r+ is 3, w+ is
    // 4 and a+ is 5. An unknown symbol gives ().
    const Word modes[] = {SYM("r"), SYM("w"), SYM("a"), SYM("r+"), SYM("w+"), SYM("a+")};
    for (long i = 0; i < 6; i++)
        if (mode == modes[i]) return fix(i);
    return 0;
}

VLK_DEFUN(vlk_open_file_fn, "internal.vlk_open_file", Word path, Word mode)
{
    if (!is_string(path)) return not_a(SELF, SYM("<string>"), SYM("value"), path);
    if (!ll_fixnump(mode)) return not_a(SELF, SYM("<int>"), SYM("value"), mode);
    // Answers the kernel's descriptor as a fixnum. fopen treats a negative descriptor as a failed
    // open.
    return fix(vlk_open_file(ll_string_chars(path), int(ll_obj2int(mode))));
}
VLK_DEFUN(vlk_close_file_fn, "internal.vlk_close_file", Word fd)
{
    if (!ll_fixnump(fd)) return not_a(SELF, SYM("<int>"), SYM("descriptor"), fd);
    // Always answers ().
    vlk_close_file(int(ll_obj2int(fd)));
    return 0;
}
VLK_DEFUN(isatty_fn, "internal.isatty", Word fd)
{
    if (!ll_fixnump(fd)) return not_a(SELF, SYM("<int>"), SYM("descriptor"), fd);
    // Answers t or () for the descriptor.
    return truth(vlk_isatty(int(ll_obj2int(fd))));
}
VLK_DEFUN(fcntl_fn, "internal.fcntl", Word fd, Word command, Word argument)
{
    // All three arguments must be fixnums.
    for (Word x : {fd, command, argument})
        if (!ll_fixnump(x)) return not_a(SELF, SYM("<int>"), SYM("value"), x);
    return fix(vlk_fcntl(int(ll_obj2int(fd)), int(ll_obj2int(command)), ll_obj2int(argument)));
}

VLK_DEFUN(add_open_posix_stream, "internal.add-open-posix-stream", Word stream)
{
    // Registers a stream made elsewhere, such as a socket.
    return call(SYM("hsset"), st.registry, stream);
}

VLK_DEFUN(fopen_internal, "internal.fopen", Word name, Word input_fd, Word output_fd, Word mode, Word prompt_stream,
          Word echo_stream, Word interactivep)
{
    // The arguments are reordered to the constructor's order, with interactivep before
    // echo-stream.
    Word stream = call(SYM("internal.make-file-stream"), name, input_fd, output_fd, mode, prompt_stream,
                       interactivep, echo_stream);
    // Every stream made through here is registered, including the standard streams.
    call(SYM("hsset"), st.registry, stream);
    return stream;
}

VLK_DEFUN(fopen, "fopen", Word filename, Opt mode_arg, Opt prompt_stream, Opt echo_stream, Opt interactivep)
{
    // Arguments are checked in order: filename, mode type, then legal mode.
    if (!call(SYM("filenamep"), filename)) return raise(SELF, SYM("internal.errnfila"), filename);
    Word mode = mode_arg.or_else(SYM("r"));
    if (!is_symbol(mode)) return raise(SELF, SYM("errsym"), mode);
    Word code = mode_code(mode);
    if (!code) return raise(SELF, SYM("internal.err-fopen-mode"), mode, filename);
    Word fd = call(SYM("internal.vlk_open_file"), call(SYM("internal.filename-string"), filename), code);
    // The open's error is signalled. If a handler lets it go on but the descriptor is still
    // negative, the handler's value is answered and no stream is made.
    if (Word error = posix_error()) {
        Word value = signal_posix_file_error(SELF, error, filename, list1(mode));
        if (ll_obj2int(fd) < 0) return value;  // a handler went on: no stream without a descriptor
    }
    long c = ll_obj2int(code);
    // Mode w or a has no input descriptor, and r has no output descriptor. Modes r+, w+ and a+ use
    // the one descriptor both ways.
    Word input_fd = c == 1 || c == 2 ? 0 : fd, output_fd = c == 0 ? 0 : fd;
    // A true interactivep argument is kept. Otherwise the terminal test of the descriptor decides.
    Word interactive = interactivep.or_else(0) ? interactivep.value : call(SYM("internal.isatty"), fd);
    // The descriptor is closed when making the stream fails half-way.
    volatile bool made = false;
    // The cleanup runs whether the body returns or exits early. It closes the descriptor only when
    // no stream owns it yet. After that, fclose owns it.
    return protect(
        [&] {
            Word stream = call(SYM("internal.fopen"), filename, input_fd, output_fd, mode, prompt_stream.or_else(0),
                               echo_stream.or_else(0), interactive);
            made = true;
            return stream;
        },
        [&] {
            if (!made) vlk_close_file(int(ll_obj2int(fd)));
        });
}

// The flush of fclose: errors are neither printed nor passed on.
void flush_silently(Word stream)
{
    // While the flush runs, errors are neither printed nor trapped by the outer handling.
    ll_push_dynamic_binding(st.print_error_p, 0);
    ll_push_dynamic_binding(st.trap_error_p, 0);
    // A throw to the trap tag ends the flush quietly.
    catch_throw(SYM("internal.*trap-error-tag*"), [stream] {
        Word handler = ll_symbol_function(SYM("internal.trap-error-handler"));
        // Before the trap handler exists, the flush runs with no extra handler.
        if (!fbound(SYM("internal.trap-error-handler"))) return call(SYM("flush-buffer"), stream);
        // The trap handler goes in front of the current handlers for the length of the flush. Its
        // cons cell is freed afterward.
        Word cell = cons(handler, static_value(st.current_handlers));
        ll_push_dynamic_binding(st.current_handlers, cell);
        call(SYM("flush-buffer"), stream);
        ll_pop_dynamic_binding();
        ll_free_row(cell);
        return Word(0);
    });
    // Pops the two bindings made on entry, in reverse order.
    ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
}

// Closes a descriptor of the stream; a failure is signalled.
void close_descriptor(Word stream, Word fd)
{
    // A failed close is signalled with the file's name for file streams, and with () otherwise.
    call(SYM("internal.vlk_close_file"), fd);
    if (Word error = posix_error())
        signal_posix_file_error(SYM("fclose"), error, file_stream_p(stream) ? slot(stream, FS_NAME) : 0,
                                list1(stream));
}

// Closes the stream's descriptors without a report and forgets the stream.
void abandon(Word stream)
{
    // Used when a flush escapes during fclose.
    Word input_fd = slot(stream, PS_INPUT_FD), output_fd = slot(stream, PS_OUTPUT_FD);
    if (ll_fixnump(output_fd)) vlk_close_file(int(ll_obj2int(output_fd)));
    // A descriptor shared by both directions is closed once.
    if (ll_fixnump(input_fd) && input_fd != output_fd) vlk_close_file(int(ll_obj2int(input_fd)));
    // Clears the pending system error, so a failed close goes unreported.
    vlk_system_error();
    // Both slots become () and the stream leaves the registry, so later reads and writes raise and
    // a later fclose only removes it again.
    set_slot(stream, PS_OUTPUT_FD, 0);
    set_slot(stream, PS_INPUT_FD, 0);
    call(SYM("hsrem"), st.registry, stream);
}

VLK_DEFUN(fclose, "fclose", Word stream)
{
    // Raises for anything other than a posix stream.
    if (!posix_stream_p(stream)) return raise(SELF, SYM("internal.errnposixstr"), stream);
    Word input_fd = slot(stream, PS_INPUT_FD), output_fd = slot(stream, PS_OUTPUT_FD);
    // Only a stream with an output descriptor is flushed before closing.
    if (ll_fixnump(output_fd)) {
        // An error that escapes the flush (no trap before the condition
        // system) still closes the descriptors on its way out.
        volatile bool flushed = false;
        // If the flush leaves early, the cleanup abandons the stream, closing its descriptors on
        // the way out.
        protect(
            [&] {
                flush_silently(stream);
                flushed = true;
                return Word(0);
            },
            [&] {
                if (!flushed) abandon(stream);
            });
        // Reached only after a flush that returned. Close errors are signalled here.
        close_descriptor(stream, output_fd);
        set_slot(stream, PS_OUTPUT_FD, 0);
    }
    if (ll_fixnump(input_fd)) {
        // A descriptor shared with the output was already closed above.
        if (input_fd != output_fd) close_descriptor(stream, input_fd);
        set_slot(stream, PS_INPUT_FD, 0);
    }
    // An already closed stream passes both tests untouched and is only removed from the registry
    // again. The answer is ().
    call(SYM("hsrem"), st.registry, stream);
    return 0;
}

VLK_DEFUN(open_posix_streams, "open-posix-streams")
{
    Word set = st.registry, result = 0;
    // Walks the registry's hash set through the kernel iterator.
    for (Word it = call(SYM("internal.make-hash-iterator"), set); !call(SYM("internal.hash-iterator-empty-p"), set, it);
         it = call(SYM("internal.pop-hash-iterator"), set, it)) {
        // The stream stored at the iterator's current element.
        Word s = call(SYM("internal.pointer-pointer-ref"), it, fix(0));
        // The original standard streams are left out. Consing reverses the iteration order.
        if (s != st.orig_in && s != st.orig_out && s != st.orig_err) result = cons(s, result);
    }
    return result;
}

// The descriptor of an open file stream.
bool file_descriptor(Word caller, Word stream, Word *fd)
{
    // Raises unless the stream is a file stream.
    if (!file_stream_p(stream)) {
        *fd = raise(caller, SYM("internal.errnfsa"), stream);
        return false;
    }
    *fd = slot(stream, PS_INPUT_FD);
    // The input descriptor is preferred, and the output descriptor serves streams opened for
    // writing only.
    if (!ll_fixnump(*fd)) *fd = slot(stream, PS_OUTPUT_FD);
    if (ll_fixnump(*fd)) return true;
    *fd = raise(caller, SYM("internal.errstrclosed"), stream);
    return false;
}

VLK_DEFUN(isatty, "isatty", Word stream)
{
    Word fd;
    if (!file_descriptor(SELF, stream, &fd)) return fd;
    // Asks the terminal test on the stream's descriptor.
    return truth(call(SYM("internal.isatty"), fd));
}

// The flags fcntl names, in the order it lists them.
struct Flag {
    // Symbol that names the flag in fcntl's arguments and answers.
    Word symbol;
    // Kernel code for the flag, fetched at run time.
    int code;
};
// Fills exactly kFlags entries, looking up the kernel codes each call.
void flag_table(Flag *flags)
{
    flags[0] = {SYM("O_APPEND"), vlk_o_append()};
    flags[1] = {SYM("O_NONBLOCK"), vlk_o_nonblock()};
    flags[2] = {SYM("O_RDONLY"), vlk_o_rdonly()};
    flags[3] = {SYM("O_RDWR"), vlk_o_rdwr()};
    flags[4] = {SYM("O_WRONLY"), vlk_o_wronly()};
}
// Must equal the number of entries flag_table fills.
constexpr int kFlags = 5;

// The code of a flag symbol, or -1.
long flag_code(Word symbol)
{
    // Answers the first entry whose symbol matches.
    Flag flags[kFlags];
    flag_table(flags);
    for (const Flag &f : flags)
        if (f.symbol == symbol) return f.code;
    return -1;
}

VLK_DEFUN(fcntl, "fcntl", Word stream, Opt command_arg, Opt flags_arg)
{
    Word fd;
    if (!file_descriptor(SELF, stream, &fd)) return fd;
    // The command defaults to F_GETFL and the flags to ().
    Word command = command_arg.or_else(SYM("F_GETFL")), flags = flags_arg.or_else(0);
    if (command == SYM("F_GETFL")) {
        // Reads the descriptor's status flags.
        Word result = call(SYM("internal.fcntl"), fd, fix(vlk_getfl()), fix(0));
        if (Word error = posix_error()) return signal_posix_file_error(SELF, error, slot(stream, FS_NAME), list1(stream));
        Flag table[kFlags];
        flag_table(table);
        Word list = 0;
        // Built from the end, so the answer keeps table order. A flag whose code is 0 never
        // appears, because the test is a bitwise and.
        for (long i = kFlags; i-- > 0;)
            if (table[i].code & ll_obj2int(result)) list = cons(table[i].symbol, list);
        return list;
    }
    // Only F_GETFL and F_SETFL are accepted.
    if (command != SYM("F_SETFL")) return raise(SELF, SYM("internal.errfcntlmode"), command);
    long code = 0;
    // A single symbol is one flag. A proper list is or-ed together, so (O_APPEND O_NONBLOCK) gives
    // both codes, and () gives code 0.
    if (is_symbol(flags)) {
        code = flag_code(flags);
        if (code < 0) return raise(SELF, SYM("internal.errfcntlmode"), flags);
    } else {
        if (!proper_list_p(flags)) return raise(SELF, SYM("errnla"), flags);
        for (Word l = flags; l; l = ll_cdr(l)) {
            Word f = ll_car(l);
            if (!is_symbol(f)) return raise(SELF, SYM("errsym"), f);
            long c = flag_code(f);
            if (c < 0) return raise(SELF, SYM("internal.errfcntlmode"), f);
            code |= c;
        }
    }
    // The combined code replaces the descriptor's flags. The answer is () unless an error is
    // signalled.
    call(SYM("internal.fcntl"), fd, fix(vlk_setfl()), fix(code));
    if (Word error = posix_error()) return signal_posix_file_error(SELF, error, slot(stream, FS_NAME), list1(stream));
    return 0;
}

VLK_DEFUN(file_stream_name, "file-stream-name", Word stream)
{
    if (!file_stream_p(stream)) return raise(SELF, SYM("internal.errnfsa"), stream);
    // Answers the name slot as it was stored when the stream was made.
    return slot(stream, FS_NAME);
}
VLK_DEFUN(posix_stream_input_fd, "posix-stream-input-fd", Word stream)
{
    if (!posix_stream_p(stream)) return raise(SELF, SYM("internal.errnposixstr"), stream);
    // Answers the slot as stored, () once the stream is closed.
    return slot(stream, PS_INPUT_FD);
}
VLK_DEFUN(posix_stream_output_fd, "posix-stream-output-fd", Word stream)
{
    if (!posix_stream_p(stream)) return raise(SELF, SYM("internal.errnposixstr"), stream);
    // Answers the slot as stored, () once the stream is closed.
    return slot(stream, PS_OUTPUT_FD);
}

// ---------------------------------------------------------------------------
// Standard streams.

// A standard stream's name: the terminal's, else "anonymous file for <fd>".
// Until file names exist it is the plain text.
Word standard_name(int fd)
{
    // A terminal is named by ctermid once that function exists.
    if (vlk_isatty(fd) && fbound(SYM("ctermid"))) return call(SYM("ctermid"));
    char text[64];
    // For example, descriptor 2 gives "anonymous file for 2". The 64 characters hold any int.
    snprintf(text, sizeof text, "anonymous file for %d", fd);
    Word name = ll_make_string_copying_c(text);
    // The name becomes a file name once make-filename exists, and stays a plain string otherwise.
    return fbound(SYM("make-filename")) ? call(SYM("make-filename"), name) : name;
}

VLK_DEFUN(initialize_std_streams, "internal.initialize-std-streams")
{
    // Made first, because internal.fopen registers every stream it makes.
    st.registry = call(SYM("make-hash-set"));
    st.out = st.orig_out =
        call(SYM("internal.fopen"), standard_name(vlk_stdout()), Word(0), fix(vlk_stdout()), SYM("w"), Word(0), Word(0), ll_t());
    st.err = st.orig_err =
        call(SYM("internal.fopen"), standard_name(vlk_stderr()), Word(0), fix(vlk_stderr()), SYM("w"), Word(0), Word(0), ll_t());
    st.in = st.orig_in =
        call(SYM("internal.fopen"), standard_name(vlk_stdin()), fix(vlk_stdin()), Word(0), SYM("r"), st.out, Word(0), ll_t());
    return st.in;
}

VLK_DEFUN(stdin_fn, "stdin") { return st.in; }
VLK_DEFUN(stdout_fn, "stdout") { return st.out; }
VLK_DEFUN(stderr_fn, "stderr") { return st.err; }
Word set_standard(Word reader, Word stream, Word *current)
{
    // Only the current stream changes. The originals stay for open-posix-streams and the
    // original-* readers.
    if (!streamp(stream)) return raise(list2(SYM("setf"), reader), SYM("internal.errstrma"), stream);
    *current = stream;
    return stream;
}
VLK_DEFUN(stdin_set, "internal.stdin-set", Word stream) { return set_standard(SYM("stdin"), stream, &st.in); }
VLK_DEFUN(stdout_set, "internal.stdout-set", Word stream) { return set_standard(SYM("stdout"), stream, &st.out); }
VLK_DEFUN(stderr_set, "internal.stderr-set", Word stream) { return set_standard(SYM("stderr"), stream, &st.err); }
// The standard streams as first opened, whatever the setters did since.
VLK_DEFUN(original_stdin, "internal.original-stdin") { return st.orig_in; }
VLK_DEFUN(original_stdout, "internal.original-stdout") { return st.orig_out; }
VLK_DEFUN(original_stderr, "internal.original-stderr") { return st.orig_err; }

// ---------------------------------------------------------------------------
// Elaboration.

constexpr Message kMessages[] = {
    {"internal.errstrma", "%A is not a stream", "%A n'est pas un flux"},
    {"internal.cantread", "cannot read from stream %A", "impossible de lire dans le stream %A"},
    {"internal.cantwrite", "cannot write to stream %A", "impossible d'écrire dans le stream %A"},
    {"internal.errnposixstr", "%A is not a Posix stream", "%A n'est pas un Posix stream"},
    {"internal.erreos", "end of stream on %A", "fin de flux sur %A"},
    {"internal.line-too-long", "line too long on %A", "ligne trop grande sur %A"},
    {"internal.errnfsa", "%A is not a file stream", "%A n'est pas un flux de fichier"},
    {"internal.err-fopen-mode", "%A is not a legal mode for opening %A",
     "%A n'est pas une mode légal pour l'ouverture de %A"},
    {"internal.cant-open-file", "cannot open %A", "impossible d'ouvrir %A"},
    {"internal.errfcntlmode", "%A is not an fcntl mode", "%A n'est pas une mode de fcntl"},
    {"internal.errstrclosed", "stream %A is closed", "le stream %A est fermé"},
    {"internal.errnsstrma", "%A is not a string stream", "%A n'est pas un flux de chaînes"},
    {"internal.errllts", "line length from %A to %A too short", "longeur de ligne de %A à %A trop courte"},
};


// Each generic gets one method per stream class. The most specific method runs first and reaches
// the <stream> method through call_next.
void define_protocol()
{
    // fill-buffer takes the stream and in-read-p, and its methods specialize on the stream only.
    Word gf = define_generic(SYM("fill-buffer"), kTwo);
    define_method(gf, kTwo, list2(SYM("<stream>"), SYM("<object>")), &entry<fill_stream_method>);
    define_method(gf, kTwo, list2(SYM("<posix-stream>"), SYM("<object>")), &entry<fill_posix_method>);
    define_method(gf, kTwo, list2(SYM("<string-stream>"), SYM("<object>")), &entry<fill_string_method>);
    // flush-buffer takes the stream alone, with one method per stream class.
    gf = define_generic(SYM("flush-buffer"), kOne);
    define_method(gf, kOne, list1(SYM("<stream>")), &entry<flush_stream_method>);
    define_method(gf, kOne, list1(SYM("<posix-stream>")), &entry<flush_posix_method>);
    define_method(gf, kOne, list1(SYM("<string-stream>")), &entry<flush_string_method>);
    // end-of-stream has the one <stream> method, which empties the buffer.
    gf = define_generic(SYM("end-of-stream"), kOne);
    define_method(gf, kOne, list1(SYM("<stream>")), &entry<end_of_stream_method>);
    gf = define_generic(SYM("internal.stream-in-read-prompt"), kOne);
    define_method(gf, kOne, list1(SYM("<stream>")), &entry<in_read_prompt_method>);
    // The condition system's default handling of the three conditions.
    Word handler = ll_symbol_function(SYM("default-handler"));
    // The three conditions' default handling is added as methods of the existing default-handler
    // generic.
    define_method(handler, kOne, list1(SYM("<fill-buffer>")), &entry<default_fill>);
    define_method(handler, kOne, list1(SYM("<flush-buffer>")), &entry<default_flush>);
    define_method(handler, kOne, list1(SYM("<end-of-stream>")), &entry<default_end>);
}

void top_level()
{
    // The struct is registered as roots before any Word is stored in it.
    ll_check_in_roots(&st.eosp, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.eosp = ll_static_addr(SYM("internal.*eosp*"));
    // Starts as (), outside any fill.
    set_static_value(st.eosp, 0);
    st.itcount = ll_static_addr(SYM("system.itcount"));
    st.line_mode_p = ll_static_addr(SYM("internal.line-mode-p"));
    st.default_package = ll_static_addr(SYM("internal.default-stream-package"));
    // Streams that take the default package find the symbol default here.
    set_static_value(st.default_package, SYM("default"));
    // Bound by name in flush_silently, so the symbols themselves are stored.
    st.print_error_p = SYM("internal.*print-error-p*");
    st.trap_error_p = SYM("internal.*trap-error-p*");
    st.current_handlers = SYM("internal.*current-handlers*");
    // The messages are added before anything here can raise them.
    add_messages(kMessages);
    define_protocol();
    // Cleared before the standard streams are opened.
    st.registry = st.in = st.out = st.err = st.orig_in = st.orig_out = st.orig_err = 0;
    // Opens and registers the three standard streams.
    call(SYM("internal.initialize-std-streams"));
}

}  // namespace

// Registers the module under the name vlkstreame in the standard set, with top_level as its
// initializer.
VLK_MODULE(vlkstreame, "standard", top_level)
