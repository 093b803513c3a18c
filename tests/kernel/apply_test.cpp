// The apply family: spreading lists and vectors, and what each entry reports.
// The 60-argument limit of every spreading entry: calls_test.
#include <gtest/gtest.h>

#include <cstdio>

#include "call_checks.h"

namespace {

LL_object fix(long n) { return ll_int2obj(n); }
LL_object sym(const char *name) { return vlk_test_symbol(name); }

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

// `error` and internal.errorwna record their call and return.
class Apply : public testing::Test {
protected:
    void SetUp() override
    {
        vlk_test_init_apply();
        vlk_test_define("error", vlk_test_recording_entry);
        vlk_test_define("internal.errorwna", vlk_test_recording_entry);
        callee = lli_make_function(vlk_test_recording_entry, 0, 0);
    }
    LL_object call(const char *name, long argc, const LL_object *args)
    {
        vlk_test_call_count = 0;
        return ll_array_apply(ll_symbol_function(sym(name)), argc, args);
    }
    LL_object callee;
};

TEST_F(Apply, SpreadsLeadingArgumentsThenTheList)
{
    LL_object none[] = {callee, 0};
    EXPECT_EQ(call("apply", 2, none), fix(77));
    EXPECT_TRUE(vlk_test_last_call_was({}));

    LL_object some[] = {callee, fix(1), fix(2), list_of({3, 4})};
    for (const char *name : {"apply", "%apply", "internal.apply2"}) {
        call(name, 4, some);
        EXPECT_TRUE(vlk_test_last_call_was({fix(1), fix(2), fix(3), fix(4)})) << name;
    }
    LL_object vec[] = {callee, fix(9), vector_of(3)};
    for (const char *name : {"internal.array-apply", "internal.%array-apply"}) {
        call(name, 3, vec);
        EXPECT_TRUE(vlk_test_last_call_was({fix(9), fix(0), fix(1), fix(2)})) << name;
    }
    LL_object in_place[] = {callee, vector_of(2)};
    call("internal.array-apply0", 2, in_place);
    EXPECT_TRUE(vlk_test_last_call_was({fix(0), fix(1)}));
}

// Each report is the only call made.
TEST_F(Apply, ChecksInTheirOrder)
{
    LL_object only[] = {callee};
    LL_object not_function[] = {fix(5), ll_make_cons(fix(1), fix(2))};
    LL_object dotted[] = {callee, ll_make_cons(fix(1), fix(2))};
    LL_object not_vector[] = {callee, fix(1), list_of({1})};

    call("apply", 1, only);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_TRUE(vlk_test_last_call_was({sym("apply"), fix(2), fix(-1), fix(1)}));  // internal.errorwna

    call("apply", 2, not_function);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_TRUE(vlk_test_last_call_was({sym("apply"), sym("errfun"), fix(5)}));

    call("apply", 2, dotted);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_TRUE(vlk_test_last_call_was({sym("apply"), sym("errbal"), dotted[1]}));

    call("internal.array-apply", 3, not_vector);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_TRUE(vlk_test_last_call_was({sym("internal.array-apply"), sym("errvec"), not_vector[2]}));
}

// The kernel's eleven leave room for one more definition; a thirteenth ends
// the process. Both run in the child, so the test leaves the count as it was.
TEST_F(Apply, ThirteenthDefinitionAborts)
{
    EXPECT_EXIT(
        {
            LL_DEFUN(nullptr, "test-twelfth", vlk_test_recording_entry);
            fputs("twelfth defined\n", stderr);
            LL_DEFUN(nullptr, "test-thirteenth", vlk_test_recording_entry);
        },
        testing::ExitedWithCode(1), "twelfth defined\n.*Korvel Velk internal error: defun 438, quitting.");
}

}  // namespace
