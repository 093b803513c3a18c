// Function objects, spread calls, argument faults and the error entries.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "test_calls.h"

namespace {

LL_object fix(long n) { return ll_int2obj(n); }

// A fixed-arity entry of two arguments, checking its count as generated code
// does, answering its second argument.
extern "C" LL_object two_args(LL_object, long argc, ...)
{
    if (argc != 2) return llabc_argument_fault(vlk_test_symbol("two-args"), 2, 2, argc);
    va_list ap;
    va_start(ap, argc);
    va_arg(ap, LL_object);
    LL_object b = va_arg(ap, LL_object);
    va_end(ap);
    return b;
}

// At least one argument, any number more.
extern "C" LL_object one_or_more(LL_object, long argc, ...)
{
    if (argc < 1) return llabc_argument_fault(vlk_test_symbol("one-or-more"), 1, -1, argc);
    return fix(argc);
}

TEST(FunctionObjects, LayoutOfFieldsAndClosureCopies)
{
    LL_object f = lli_make_function(vlk_test_recording_entry, 2, 3);
    EXPECT_EQ(ll_row_clan_word(f), LL_CW_FUNCTION);
    EXPECT_EQ(ll_row_length(f), 56u);
    EXPECT_EQ(ll_row_ref(f, 1), f + 32);
    EXPECT_EQ(llv_len_function_system_fields(f), 16);
    EXPECT_EQ(llv_len_function_user_fields(f), 24);

    LL_object copy = abc_copy_function(f);
    EXPECT_NE(copy, f);
    EXPECT_EQ(ll_row_length(copy), 56u);
    EXPECT_EQ(ll_row_ref(copy, 0), ll_row_ref(f, 0));
    EXPECT_EQ(ll_row_ref(copy, 1), copy + 32);

    LL_object shared = vlk_elab_make_initialized_function(vlk_test_recording_entry, 0, 2);
    EXPECT_EQ(abc_copy_function(shared), shared);

    LL_object g = vlk_elab_make_initialized_function(vlk_test_recording_entry, 2, 1);
    EXPECT_EQ(ll_row_ref(g, 2), 0u);
    EXPECT_EQ(ll_row_ref(g, 3), 0u);

    LL_object small = vlk_elab_make_initialized_smallfunction(vlk_test_recording_entry, 3);
    EXPECT_EQ(ll_row_clan_word(small), LL_CW_SMALL_FUNCTION);
    EXPECT_EQ(ll_row_length(small), 32u);
    EXPECT_EQ(ll_row_ref(small, 3), 0u);
    EXPECT_EQ(LL_FUNCALL(small, 1, fix(5)), fix(77));
    EXPECT_EQ(vlk_test_last_call.args[0], fix(5));
}

TEST(FunctionObjects, SymbolFunctionIsCalledThroughItsCell)
{
    LL_object sym = vlk_test_symbol("test.f");
    LL_object f = vlk_elab_make_symbol_function(sym, vlk_test_recording_entry, fix(1));
    EXPECT_EQ(ll_symbol_function(sym), f);
    EXPECT_EQ(llv_len_function_system_fields(f), 8);
    EXPECT_EQ(LL_SFUNCALL(sym, 2, fix(1), fix(2)), fix(77));
    EXPECT_EQ(vlk_test_last_call.argc, 2);
}

TEST(SpreadCalls, ZeroOneAndSixtyArgumentsArePassed)
{
    LL_object f = lli_make_function(vlk_test_recording_entry, 0, 0);
    LL_object a[61];
    for (int i = 0; i < 61; i++) a[i] = fix(100 + i);
    for (long n : {0L, 1L, 60L}) {
        vlk_test_last_call.argc = -1;
        EXPECT_EQ(ll_array_apply(f, n, a), fix(77));
        ASSERT_EQ(vlk_test_last_call.argc, n);
        for (long i = 0; i < n; i++) EXPECT_EQ(vlk_test_last_call.args[i], a[i]) << n << " " << i;
    }
}

TEST(SpreadCalls, SixtyOneOrNegativeCountsReportInsteadOfCalling)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object callee = lli_make_function(one_or_more, 0, 0);
    LL_object a[61] = {};
    for (long n : {61L, -1L}) {
        vlk_test_call_count = 0;
        EXPECT_EQ(ll_array_apply(callee, n, a), fix(77));  // error's value, no call
        EXPECT_EQ(vlk_test_call_count, 1);
        ASSERT_EQ(vlk_test_last_call.argc, 4);
        EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol("array_apply"));
        EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol("internal.apply-too-many-args"));
        EXPECT_EQ(vlk_test_last_call.args[2], fix(n));
        EXPECT_EQ(vlk_test_last_call.args[3], fix(60));
    }
}

TEST(ArgumentFaults, WrongCountsReachErrorwnaWithMinimumMaximumGiven)
{
    vlk_test_define("internal.errorwna", vlk_test_recording_entry);
    struct Case {
        LL_code code;
        const char *name;
        long given, min, max;
    } cases[] = {
        {two_args, "two-args", 0, 2, 2},
        {two_args, "two-args", 1, 2, 2},
        {two_args, "two-args", 3, 2, 2},
        {two_args, "two-args", 60, 2, 2},
        {one_or_more, "one-or-more", 0, 1, -1},
    };
    LL_object a[60] = {};
    for (const Case &c : cases) {
        vlk_test_call_count = 0;
        LL_object f = lli_make_function(c.code, 0, 0);
        EXPECT_EQ(ll_array_apply(f, c.given, a), fix(77));
        EXPECT_EQ(vlk_test_call_count, 1) << c.name << " " << c.given;
        ASSERT_EQ(vlk_test_last_call.argc, 4);
        EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol(c.name));
        EXPECT_EQ(vlk_test_last_call.args[1], fix(c.min));
        EXPECT_EQ(vlk_test_last_call.args[2], fix(c.max));
        EXPECT_EQ(vlk_test_last_call.args[3], fix(c.given)) << c.name;
    }
    a[1] = fix(9);
    EXPECT_EQ(ll_array_apply(lli_make_function(two_args, 0, 0), 2, a), fix(9));
}

TEST(MultipleApply, LeadingArgumentsAndFrameValuesUpToSixty)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object f = lli_make_function(vlk_test_recording_entry, 0, 0);
    LL_object mark = ll_current_stack_pointer();
    LL_object frame = ll_push_multiple_frame(58);
    for (long i = 0; i < 58; i++) ll_set_multiple_nth(frame, fix(i), fix(i));
    ll_multiple_apply2(f, fix(-1), fix(-2), frame);
    ASSERT_EQ(vlk_test_last_call.argc, 60);
    EXPECT_EQ(vlk_test_last_call.args[1], fix(-2));
    EXPECT_EQ(vlk_test_last_call.args[59], fix(57));
    ll_pop_multiple_frame(frame);

    frame = ll_push_multiple_frame(59);
    vlk_test_call_count = 0;
    ll_multiple_apply2(f, fix(-1), fix(-2), frame);
    EXPECT_EQ(vlk_test_call_count, 1);
    ASSERT_EQ(vlk_test_last_call.argc, 4);
    EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol("internal.multiple-apply"));
    EXPECT_EQ(vlk_test_last_call.args[2], fix(61));
    ll_pop_multiple_frame(frame);
    EXPECT_EQ(ll_current_stack_pointer(), mark);
}

TEST(ErrorEntries, ArgumentsReachingError)
{
    vlk_test_define("error", vlk_test_recording_entry);
    ll_lisp_error("internal", "caller", nullptr, "msg", LL_object(0));
    ASSERT_EQ(vlk_test_last_call.argc, 2);
    EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol("internal.caller"));
    EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol("msg"));

    ll_lisp_error(nullptr, "caller", "internal", "msg", fix(1), fix(2), LL_object(0));
    ASSERT_EQ(vlk_test_last_call.argc, 4);
    EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol("internal.msg"));
    EXPECT_EQ(vlk_test_last_call.args[3], fix(2));

    ll_runtime_error("Something broke");
    ASSERT_EQ(vlk_test_last_call.argc, 3);
    EXPECT_STREQ(vlk_test_chars(vlk_test_last_call.args[0]), "velk runtime");
    EXPECT_STREQ(vlk_test_chars(vlk_test_last_call.args[1]), "Something broke");
    EXPECT_EQ(vlk_test_last_call.args[2], 0u);

    EXPECT_EQ(ll_user_error(fix(1), fix(2), fix(3)), fix(77));
    EXPECT_EQ(vlk_test_last_call.argc, 3);
}

TEST(KernelSymbols, WordsOfTheStateRecord)
{
    EXPECT_EQ(vlkcrtbss[VLK_BSS_ERROR], vlk_test_symbol("error"));
    EXPECT_EQ(vlkcrtbss[VLK_BSS_ERRORWNA], vlk_test_symbol("internal.errorwna"));
    EXPECT_EQ(vlkcrtbss[VLK_BSS_TOPLEVEL_TAG], vlk_test_symbol("system.toplevel-tag"));
    EXPECT_EQ(llsym_errudf, vlk_test_symbol("errudf"));
    EXPECT_EQ(vlkcrtbss[5], 0u);
}

TEST(StaticCells, OneCellPerNameStartingUnbound)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object name = vlk_test_symbol("test.*global*");
    EXPECT_EQ(vlk_gboundp(name), 0u);
    LL_object cell = ll_static_addr(name);
    EXPECT_EQ(ll_static_addr(name), cell);
    EXPECT_EQ(vlk_gboundp(name), cell);
    EXPECT_EQ(ll_car(cell), ll_undef());
    EXPECT_FALSE(ll_global_boundp(cell));

    vlk_test_call_count = 0;
    vlk_check_static(cell);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_EQ(vlk_test_last_call.args[0], 0u);
    EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol("internal.errudg"));
    EXPECT_EQ(vlk_test_last_call.args[2], name);

    ll_global_set(cell, fix(4));
    EXPECT_EQ(vlk_check_static(cell), cell);
    EXPECT_EQ(ll_dynamic_value(cell), fix(4));
}

std::string undefined_function_output(long n)
{
    FILE *saved = vlkstdout;
    FILE *out = tmpfile();
    vlkstdout = out;
    LL_object a[20] = {};
    EXPECT_EQ(ll_array_apply(vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION], n, a), 0u);
    vlkstdout = saved;
    EXPECT_EQ(vlktraceout, saved);
    rewind(out);
    char buffer[8192];
    size_t got = fread(buffer, 1, sizeof buffer - 1, out);
    fclose(out);
    return std::string(buffer, got);
}

TEST(UndefinedFunction, ReportsTheCallAndReturnsNil)
{
    LL_object undefined = vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION];
    EXPECT_EQ(ll_row_clan_word(undefined), LL_CLAN_WORD(LL_CLAN_UNDEFINED_FUNCTION));
    EXPECT_EQ(ll_symbol_function(vlk_test_symbol("test.never-defined")), undefined);

    std::string two = undefined_function_output(2);
    EXPECT_EQ(two.rfind(";;; *** Undefined function called.\n;;; *** To debug, consider setting a breakpoint at 0x", 0),
              0u);
    EXPECT_NE(two.find(";;; *** There were 2 arguments passed:\n;;; *** Argument #0 : "), std::string::npos);
    EXPECT_NE(two.find(";;; *** Argument #1 : "), std::string::npos);

    std::string twenty = undefined_function_output(20);
    EXPECT_NE(twenty.find(";;; *** The function called is: "), std::string::npos);
    EXPECT_EQ(twenty.find("arguments passed"), std::string::npos);
    const char *last = ";;; *** Continuing execution returning nil.\n";
    EXPECT_EQ(twenty.substr(twenty.size() - strlen(last)), last);
}

}  // namespace
