// The Velk side of the editor link, played by the kernel tests: the three
// functions the link calls by name, bound to C entries that log every call.
// The signal handler takes the queued messages (answering each with "echo:"
// and the message when asked to); the close function closes the link as the
// Velk side does.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "test_calls.h"
#include "vlkcrt.h"

namespace vlk_test {

struct EmacsVelkSide {
    std::vector<std::string> log;       // "signal", "close", "error CALL: TEXT", in order
    std::vector<std::string> received;  // the messages the signal handler took
    bool take_queue = true;
    bool answer = false;
};

inline EmacsVelkSide *emacs_velk_side;

inline std::string text_of(LL_object s) { return std::string(ll_string_chars(s), ll_string_length(s)); }

extern "C" inline LL_object emacs_test_signal_handler(LL_object, long, ...)
{
    EmacsVelkSide &side = *emacs_velk_side;
    side.log.push_back("signal");
    while (side.take_queue) {
        LL_object m = vlk_emacs_unqueue_message();
        if (!m) break;
        side.received.push_back(text_of(m));
        if (!side.answer) continue;
        std::string echo = "echo:" + side.received.back();
        vlk_send_emacs_message(ll_make_substring_copying_c(echo.data(), long(echo.size())));
    }
    return 0;
}

extern "C" inline LL_object emacs_test_close(LL_object, long, ...)
{
    emacs_velk_side->log.push_back("close");
    vlk_emacs_close();
    return 0;
}

// The real one signals a Velk error; this one logs and returns.
extern "C" inline LL_object emacs_test_internal_error(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object what = va_arg(ap, LL_object), text = va_arg(ap, LL_object);
    va_end(ap);
    emacs_velk_side->log.push_back("error " + text_of(what) + ": " + text_of(text));
    return 0;
}

// Bind the link's three Velk functions to this side's entries.
inline void play_emacs_velk_side(EmacsVelkSide *side)
{
    emacs_velk_side = side;
    vlk_test_define("internal.emacs-signal-handler", emacs_test_signal_handler);
    vlk_test_define("internal.emacs-close", emacs_test_close);
    vlk_test_define("internal.emacs-internal-error", emacs_test_internal_error);
}

}  // namespace vlk_test
