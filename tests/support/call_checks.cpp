// Checks of recorded calls.
#include "call_checks.h"

#include <cstring>
#include <string>

#include "test_printer.h"

// Checks one argument: vlk_test_any accepts anything, a plain word must be the identical object,
// and a text needs a Velk string with the same length and bytes as the C string. For example, text
// "ab" matches the string ab but not abc, since the lengths differ.
static bool matches(const ExpectedArgument &e, LL_object a)
{
    if (e.any) return true;
    if (!e.text) return a == e.word;
    return ll_stringp(a) && ll_string_length(a) == strlen(e.text) &&
           memcmp(ll_string_chars(a), e.text, strlen(e.text)) == 0;
}

static std::string shown(const ExpectedArgument &e)
{
    return e.text ? "\"" + std::string(e.text) + "\"" : vlk_test_print(e.word);
}

testing::AssertionResult vlk_test_call_was(const RecordedCall &call, std::initializer_list<ExpectedArgument> expected)
{
    // The count is checked first because the loop below indexes call.args by expected position. On
    // a mismatch, at most kRecordedArgs of the recorded arguments are listed.
    if (call.argc != long(expected.size())) {
        testing::AssertionResult failure = testing::AssertionFailure();
        failure << "the call had " << call.argc << " arguments, expected " << expected.size() << ":";
        for (long i = 0; i < call.argc && i < kRecordedArgs; i++) failure << " " << vlk_test_print(call.args[i]);
        return failure;
    }
    std::string differences;
    long i = 0;
    for (const ExpectedArgument &e : expected) {
        // Each mismatch is appended with "; " as a separator, so one failure reports every
        // differing argument rather than only the first.
        if (!matches(e, call.args[i]))
            differences += std::string(differences.empty() ? "" : "; ") + "argument " + std::to_string(i) + " is " +
                           vlk_test_print(call.args[i]) + ", expected " + shown(e);
        i++;
    }
    if (differences.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << differences;
}
