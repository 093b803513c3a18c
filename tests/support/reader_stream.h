// Test streams for the reader: a text fed to the reader's buffer in pieces of
// a chosen size, and recording stand-ins for the Velk functions the reader
// calls by name (internal.fill-buffer, internal.read-error, apply,
// make-filename, internal.safe-make-instance).
#pragma once

#include <string>

#include "vlkcrt.h"

// A stream over text whose buffer is refilled chunk bytes at a time; its
// package (for ".name") is package, or ().
LL_object vlk_test_text_stream(const char *text, long n, long chunk, LL_object package = 0);

// Binds the stand-ins; idempotent.
void vlk_test_bind_reader_functions();

// What internal.read-error answers, and its last arguments.
LL_object vlk_test_read_error_marker();
struct ReadErrorRecord {
    long code, line, column;
};
extern ReadErrorRecord vlk_test_last_read_error;

// Lines written by the read-time function test.note, each "note: args".
extern std::string vlk_test_notes;
