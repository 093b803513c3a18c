// The apply family: spreading lists and vectors, and what each entry reports.
#include <gtest/gtest.h>

#include <cstdarg>

#include "test_calls.h"

namespace {

LL_object fix(long n) { return ll_int2obj(n); }

extern "C" LL_object test_functionp(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object x = va_arg(ap, LL_object);
    va_end(ap);
    long cw = long(ll_thing_clan(x));
    return cw == LL_CW_FUNCTION || cw == LL_CW_SMALL_FUNCTION ? x : 0;
}

LL_object list_of(std::initializer_list<long> xs)
{
    LL_object l = 0;
    for (auto it = std::rbegin(xs); it != std::rend(xs); ++it) l = ll_make_cons(fix(*it), l);
    return l;
}

LL_object vector_of(long n)
{
    LL_object v = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) ll_row_set(v, size_t(i), fix(i));
    return v;
}

class Apply : public testing::Test {
protected:
    void SetUp() override
    {
        ll_init_apply();
        vlk_test_define("functionp", test_functionp);
        vlk_test_define("error", vlk_test_recording_entry);
        vlk_test_define("internal.errorwna", vlk_test_recording_entry);
        callee = lli_make_function(vlk_test_recording_entry, 0, 0);
    }
    LL_object call(const char *name, long argc, const LL_object *args)
    {
        vlk_test_call_count = 0;
        return ll_array_apply(ll_symbol_function(vlk_test_symbol(name)), argc, args);
    }
    void expect_error(const char *caller, const char *message, std::initializer_list<LL_object> values)
    {
        EXPECT_EQ(vlk_test_call_count, 1);
        ASSERT_EQ(vlk_test_last_call.argc, long(2 + values.size()));
        EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol(caller));
        EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol(message));
        long i = 2;
        for (LL_object v : values) EXPECT_EQ(vlk_test_last_call.args[i++], v);
    }
    LL_object callee;
};

TEST_F(Apply, SpreadsLeadingArgumentsThenTheList)
{
    LL_object none[] = {callee, 0};
    EXPECT_EQ(call("apply", 2, none), fix(77));
    EXPECT_EQ(vlk_test_last_call.argc, 0);

    LL_object some[] = {callee, fix(1), fix(2), list_of({3, 4})};
    for (const char *name : {"apply", "%apply", "internal.apply2"}) {
        call(name, 4, some);
        ASSERT_EQ(vlk_test_last_call.argc, 4) << name;
        for (long i = 0; i < 4; i++) EXPECT_EQ(vlk_test_last_call.args[i], fix(i + 1)) << name;
    }
    LL_object vec[] = {callee, fix(9), vector_of(3)};
    for (const char *name : {"internal.array-apply", "internal.%array-apply"}) {
        call(name, 3, vec);
        ASSERT_EQ(vlk_test_last_call.argc, 4) << name;
        EXPECT_EQ(vlk_test_last_call.args[0], fix(9));
        EXPECT_EQ(vlk_test_last_call.args[3], fix(2));
    }
    LL_object in_place[] = {callee, vector_of(60)};
    call("internal.array-apply0", 2, in_place);
    EXPECT_EQ(vlk_test_last_call.argc, 60);
    EXPECT_EQ(vlk_test_last_call.args[59], fix(59));
}

TEST_F(Apply, ChecksInTheirOrder)
{
    LL_object only[] = {callee};
    call("apply", 1, only);
    ASSERT_EQ(vlk_test_last_call.argc, 4);  // internal.errorwna: (apply 2 -1 1)
    EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol("apply"));
    EXPECT_EQ(vlk_test_last_call.args[1], fix(2));
    EXPECT_EQ(vlk_test_last_call.args[2], fix(-1));
    EXPECT_EQ(vlk_test_last_call.args[3], fix(1));

    LL_object not_function[] = {fix(5), ll_make_cons(fix(1), fix(2))};
    call("apply", 2, not_function);
    expect_error("apply", "errfun", {fix(5)});

    LL_object dotted[] = {callee, ll_make_cons(fix(1), fix(2))};
    call("apply", 2, dotted);
    expect_error("apply", "errbal", {dotted[1]});

    LL_object not_vector[] = {callee, fix(1), list_of({1})};
    call("internal.array-apply", 3, not_vector);
    expect_error("internal.array-apply", "errvec", {not_vector[2]});
}

TEST_F(Apply, SixtyArgumentsAtMost)
{
    LL_object args[62];
    args[0] = callee;
    for (long i = 1; i <= 58; i++) args[i] = fix(i);
    args[59] = list_of({59, 60});
    call("apply", 60, args);
    EXPECT_EQ(vlk_test_last_call.argc, 60);
    EXPECT_EQ(vlk_test_last_call.args[59], fix(60));

    args[59] = list_of({59, 60, 61});
    call("apply", 60, args);
    expect_error("apply", "internal.apply-too-many-args", {fix(61), fix(60)});

    LL_object three[] = {callee, fix(1), fix(2), fix(3), list_of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                                                   17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                                                                   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                                                                   43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
                                                                   56, 57, 58})};
    call("internal.apply3", 5, three);
    expect_error("internal.apply3", "internal.apply-too-many-args", {fix(61), fix(60)});

    LL_object big[] = {callee, vector_of(61)};
    call("internal.array-apply", 2, big);
    expect_error("internal.array-apply", "internal.apply-too-many-args", {fix(61), fix(60)});
    call("internal.array-apply0", 2, big);
    expect_error("internal.array-apply0", "internal.apply-too-many-args", {fix(61), fix(60)});
}

TEST_F(Apply, ThirteenthDefinitionAborts)
{
    LL_DEFUN(nullptr, "test-twelfth", vlk_test_recording_entry);
    EXPECT_EXIT(LL_DEFUN(nullptr, "test-thirteenth", vlk_test_recording_entry), testing::ExitedWithCode(1),
                "Korvel Velk internal error: defun 438, quitting.");
}

}  // namespace
