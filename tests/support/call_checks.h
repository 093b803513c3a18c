// Checks of recorded calls for the tests: the whole argument list of a call
// in one assertion.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "test_calls.h"

// One expected argument of a recorded call: a word, a string's characters, or
// vlk_test_any for an argument the check leaves alone.
struct AnyArgument {};
inline constexpr AnyArgument vlk_test_any{};
struct ExpectedArgument {
    ExpectedArgument(LL_object w) : word(w) {}
    ExpectedArgument(const char *chars) : text(chars) {}
    ExpectedArgument(AnyArgument) : any(true) {}
    LL_object word = 0;
    const char *text = nullptr;
    bool any = false;
};
// Success when the call had exactly the expected arguments, in order; the
// failure lists every difference. A literal 0 is ambiguous here: write
// LL_object(0) for ().
testing::AssertionResult vlk_test_call_was(const RecordedCall &call, std::initializer_list<ExpectedArgument> expected);
inline testing::AssertionResult vlk_test_last_call_was(std::initializer_list<ExpectedArgument> expected)
{
    return vlk_test_call_was(vlk_test_last_call, expected);
}
