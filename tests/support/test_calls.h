// Test support for code that calls Velk functions: binding C entries to
// symbols, recording the calls an entry receives, and catching throws.
#pragma once

#include <cstdarg>

#include "vlkcrt.h"

// The symbol of a dotted name, and a C entry bound to it as its function.
LL_object vlk_test_symbol(const char *dotted_name);
LL_object vlk_test_define(const char *dotted_name, LL_code code);
// Keeps x alive from a registered root; answers x.
LL_object vlk_test_keep(LL_object x);

// A call as an entry received it: the count and the first 64 arguments. The
// argument words are a registered root (vlk_test_root_call), so the rows they
// name stay alive until a later call replaces them.
constexpr long kRecordedArgs = 64;
struct RecordedCall {
    long argc;
    LL_object args[kRecordedArgs];
};
// Registers a record's argument words as a root, once, before it is written.
void vlk_test_root_call(RecordedCall *call);
// Stores the arguments of a call of argc arguments into *call.
void vlk_test_record(RecordedCall *call, long argc, va_list ap);

// The last call a recording entry received (rooted by the test programs'
// main), and how many it received.
extern RecordedCall vlk_test_last_call;
extern int vlk_test_call_count;

// Records the call and returns the fixnum 77.
extern "C" LL_object vlk_test_recording_entry(LL_object self, long argc, ...);
// Records the call and throws its first argument to the tag test.error-tag.
extern "C" LL_object vlk_test_throwing_entry(LL_object self, long argc, ...);
// Records the call and throws its second argument (the message text of
// ll_runtime_error's call of error) to the tag test.error-tag.
extern "C" LL_object vlk_test_message_throwing_entry(LL_object self, long argc, ...);
// `error` as the run-time library's does after its handlers: records the call
// and throws its second argument (the message) to the innermost catch of
// internal.*error-tag*.
extern "C" LL_object vlk_test_error_to_error_tag(LL_object self, long argc, ...);
// The kernel's apply family, defined once per process as the run-time
// library's elaboration does (a second ll_init_apply would pass the twelve
// definitions the kernel allows), and functionp, which its checks call, bound
// to a stand-in true of function objects.
void vlk_test_init_apply();
// Bind `error` and internal.errorwna to vlk_test_throwing_entry.
void vlk_test_trap_errors();
LL_object vlk_test_error_tag();

// Runs body under a catch of tag; true when a throw reached the catch.
template <class Body> bool vlk_test_caught(LL_object tag, Body body)
{
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer)) return true;
    ll_push_catch_frame(tag, buffer);
    body();
    ll_pop_catch_frame();
    return false;
}

// A Velk string's characters as a C string.
inline const char *vlk_test_chars(LL_object s) { return ll_string_chars(s); }
