# Runs one process test: the runner on NAME.vt of DIR with the flags FLAGS
# (separated by |), then compares its exit status with STATUS and its standard
# output with NAME.out, where @RUNNER@ and @DIR@ stand for the runner's path
# and DIR. Heap addresses that the kernel's printer shows (#p...) are not
# compared: they move whenever anything allocated before them changes. With
# ADDRESS_SPACE_KB, the runner's address space is limited to that many
# kilobytes and its standard input is /dev/null; with STDERR, its error
# output without the white space around it must be that text. With INPUT,
# its standard input is the file INPUT of DIR.
string(REPLACE "|" ";" flags "${FLAGS}")
if(ADDRESS_SPACE_KB)
  execute_process(COMMAND /bin/sh -c "ulimit -v ${ADDRESS_SPACE_KB} && exec \"$@\"" sh
                          ${RUNNER} ${DIR}/${NAME}.vt ${flags}
                  INPUT_FILE /dev/null OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
elseif(INPUT)
  execute_process(COMMAND ${RUNNER} ${DIR}/${NAME}.vt ${flags} INPUT_FILE ${DIR}/${INPUT}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
else()
  execute_process(COMMAND ${RUNNER} ${DIR}/${NAME}.vt ${flags}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
endif()
file(READ ${DIR}/${NAME}.out expected)
string(CONFIGURE "${expected}" expected @ONLY)
if(NOT "${status}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}\nstdout:\n${out}\nstderr:\n${err}")
endif()
string(STRIP "${err}" err_stripped)
if(NOT "${STDERR}" STREQUAL "" AND NOT "${err_stripped}" STREQUAL "${STDERR}")
  message(FATAL_ERROR "standard error differs\nexpected:\n${STDERR}\nactual:\n${err}")
endif()
string(REGEX REPLACE "#p[0-9a-f]+" "#p" out_compared "${out}")
string(REGEX REPLACE "#p[0-9a-f]+" "#p" expected_compared "${expected}")
if(NOT "${out_compared}" STREQUAL "${expected_compared}")
  message(FATAL_ERROR "standard output differs\nexpected:\n${expected}\nactual:\n${out}\nstderr:\n${err}")
endif()
