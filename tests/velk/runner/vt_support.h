// The test-file runner's support module (vtsupport): evaluation under the
// runner's error trap.
#pragma once

#include "vlkcrt.h"

extern "C" LL_object llo_vtsupport_elaborate_vtsupport(LL_object self, long argc);
// The rows module, elaborated alone by the runner to keep its boot
// internal.find-message-error.
extern "C" LL_object llo_vlkmrowe_elaborate_vlkmrowe(LL_object self, long argc);
// Stand-ins for library functions not written yet (vt_standins.cpp).
extern "C" LL_object llo_vtstandins_elaborate_vtstandins(LL_object self, long argc);

// Evaluates form through the symbol eval.
LL_object vt_eval(LL_object form);
// Evaluates form; when it signals an error, *thrown is set and the answer is
// the error call (caller message . values), or (test.unwound value) when form
// unwound to internal.*error-tag* while vt_catch_error_tag is set; a
// <message> record given as the message is shown by its name.
LL_object vt_trap(LL_object form, bool *thrown);
extern bool vt_catch_error_tag;
// Whether x is what the reader answered for a read error:
// (test.read-error line column code).
LL_object vt_read_test_datum(LL_object stream);
bool vt_read_error_p(LL_object x);
