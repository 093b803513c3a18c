// Slot positions of the stream classes, their buffer conditions and the print
// context, as the C++ code of the stream modules and the kernel read them.
// Each class's slots are described once here: the class modules make the
// classes from these tables and check, once the classes are finalized, that
// the positions computed by the object system are the ones written here.
#pragma once

#include "vlk/module_kit.h"
#include "vlk/reader.h"

namespace vlk::io {

// <stream>: the first five slots are the kernel reader's (vlk/reader.h).
enum StreamSlot : long {
    S_INPUT_BUFFER = 0,
    S_INPUT_BUFFER_SIZE = 1,
    S_INPUT_BUFFER_POSITION = 2,
    S_READ_CONTEXT = 3,
    S_PACKAGE = 4,
    S_ABBREVIATE_PACKAGE_P = 5,
    S_LEFT_MARGIN = 6,
    S_RIGHT_MARGIN = 7,
    S_OUTPUT_BUFFER = 8,
    S_OUTPUT_BUFFER_SIZE = 9,
    S_OUTPUT_BUFFER_POSITION = 10,
    S_PRINT_CONTEXT = 11,
    S_PROMPT = 12,
    S_PROMPT_STREAM = 13,
    S_FILL_BUFFER = 14,
    S_FLUSH_BUFFER = 15,
    S_END_OF_STREAM = 16,
    S_INTERACTIVEP = 17,
    STREAM_SLOTS = 18,
    // <posix-stream>
    PS_INPUT_FD = 18,
    PS_OUTPUT_FD = 19,
    // <file-stream>
    FS_MODE = 20,
    FS_NAME = 21,
    FS_ECHO_STREAM = 22,
    // <socket> and <server>
    SOCKET_SERVICE = 20,
    SOCKET_HOST = 21,
    SOCKET_PROTOCOL = 22,
    // <string-stream>
    SS_CONTENTS = 18,
};
static_assert(S_INPUT_BUFFER == long(VLK_STREAM_BUFFER) && S_INPUT_BUFFER_SIZE == long(VLK_STREAM_COUNT) &&
              S_INPUT_BUFFER_POSITION == long(VLK_STREAM_POSITION) &&
              S_READ_CONTEXT == long(VLK_STREAM_READ_STATE) && S_PACKAGE == long(VLK_STREAM_PACKAGE));

// <io-condition> after the two slots of <condition>, and its subclasses.
enum ConditionSlot : long {
    C_MESSAGE = 0,
    C_MESSAGE_ARGUMENTS = 1,
    IO_STREAM = 2,
    FB_IN_READ_P = 3,
    EOL_IGNORE_LMARGIN_P = 3,
};

// internal.<print-context>
enum PrintContextSlot : long {
    PC_LINES = 0,
    PC_CHARS = 1,
    PC_MAX_CHARS = 2,
    PC_LEVELS = 3,
    PC_MAX_LEVELS = 4,
    PC_COLUMN = 5,
    PC_EOL = 6,
    PRINT_CONTEXT_SLOTS = 7,
};

// The tables checked against the classes: the slots read by position.
inline constexpr kit::SlotPosition kStreamPositions[] = {
    {"internal.input-buffer", S_INPUT_BUFFER},
    {"internal.input-buffer-size", S_INPUT_BUFFER_SIZE},
    {"internal.input-buffer-position", S_INPUT_BUFFER_POSITION},
    {"internal.read-context", S_READ_CONTEXT},
    {"internal.package", S_PACKAGE},
    {"internal.abbreviate-package-p", S_ABBREVIATE_PACKAGE_P},
    {"internal.left-margin", S_LEFT_MARGIN},
    {"internal.right-margin", S_RIGHT_MARGIN},
    {"internal.output-buffer", S_OUTPUT_BUFFER},
    {"internal.output-buffer-size", S_OUTPUT_BUFFER_SIZE},
    {"internal.output-buffer-position", S_OUTPUT_BUFFER_POSITION},
    {"internal.print-context", S_PRINT_CONTEXT},
    {"internal.prompt", S_PROMPT},
    {"internal.prompt-stream", S_PROMPT_STREAM},
    {"internal.fill-buffer", S_FILL_BUFFER},
    {"internal.flush-buffer", S_FLUSH_BUFFER},
    {"internal.end-of-stream", S_END_OF_STREAM},
    {"internal.interactivep", S_INTERACTIVEP},
};
inline constexpr kit::SlotPosition kPosixStreamPositions[] = {
    {"internal.input-fd", PS_INPUT_FD},
    {"internal.output-fd", PS_OUTPUT_FD},
};
inline constexpr kit::SlotPosition kFileStreamPositions[] = {
    {"internal.input-fd", PS_INPUT_FD},
    {"internal.output-fd", PS_OUTPUT_FD},
    {"internal.mode", FS_MODE},
    {"internal.name", FS_NAME},
    {"internal.echo-stream", FS_ECHO_STREAM},
};
inline constexpr kit::SlotPosition kSocketPositions[] = {
    {"internal.service", SOCKET_SERVICE},
    {"internal.host", SOCKET_HOST},
    {"internal.protocol", SOCKET_PROTOCOL},
};
inline constexpr kit::SlotPosition kStringStreamPositions[] = {
    {"internal.contents", SS_CONTENTS},
};
inline constexpr kit::SlotPosition kFillBufferPositions[] = {
    {"internal.stream", IO_STREAM},
    {"internal.in-read-p", FB_IN_READ_P},
};
inline constexpr kit::SlotPosition kEndOfLinePositions[] = {
    {"internal.stream", IO_STREAM},
    {"internal.ignore-lmargin-p", EOL_IGNORE_LMARGIN_P},
};
inline constexpr kit::SlotPosition kPrintContextPositions[] = {
    {"internal.lines", PC_LINES},   {"internal.chars", PC_CHARS},   {"internal.max-chars", PC_MAX_CHARS},
    {"internal.levels", PC_LEVELS}, {"internal.max-levels", PC_MAX_LEVELS}, {"internal.column", PC_COLUMN},
    {"internal.eol", PC_EOL},
};

// Word i of an instance of these classes (a row).
inline LL_object slot(LL_object object, long i) { return ll_row_ref(object, size_t(i)); }
inline void set_slot(LL_object object, long i, LL_object value) { ll_row_set(object, size_t(i), value); }

}  // namespace vlk::io
