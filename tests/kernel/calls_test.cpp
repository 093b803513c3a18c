// Function objects, spread calls, argument faults and the error entries.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "call_checks.h"

namespace {

// Wraps a long as a fixnum object; every check below compares results with == against values built
// the same way.
LL_object fix(long n) { return ll_int2obj(n); }
LL_object sym(const char *name) { return vlk_test_symbol(name); }

// A fixed-arity entry of two arguments, checking its count as generated code
// does, answering its second argument.
extern "C" LL_object two_args(LL_object, long argc, ...)
{
    if (argc != 2) return llabc_argument_fault(vlk_test_symbol("two-args"), 2, 2, argc);
    va_list ap;
    va_start(ap, argc);
    // Discards the first argument so that the next va_arg yields the second.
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
    // The expected sizes below read as 8-byte words: 2 and 3 fields give 16 and 24 bytes, and the
    // whole row is 56 bytes. Word 1 holds an address 32 bytes past the object itself.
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

    // With these arguments abc_copy_function answers the very object instead of making a copy.
    LL_object shared = vlk_elab_make_initialized_function(vlk_test_recording_entry, 0, 2);
    EXPECT_EQ(abc_copy_function(shared), shared);

    LL_object g = vlk_elab_make_initialized_function(vlk_test_recording_entry, 2, 1);
    EXPECT_EQ(ll_row_ref(g, 2), 0u);
    EXPECT_EQ(ll_row_ref(g, 3), 0u);

    // A small function is 32 bytes and is called like any other; 77 is the recording entry's
    // answer, and its argument is recorded.
    LL_object small = vlk_elab_make_initialized_smallfunction(vlk_test_recording_entry, 3);
    EXPECT_EQ(ll_row_clan_word(small), LL_CW_SMALL_FUNCTION);
    EXPECT_EQ(ll_row_length(small), 32u);
    EXPECT_EQ(ll_row_ref(small, 3), 0u);
    EXPECT_EQ(LL_FUNCALL(small, 1, fix(5)), fix(77));
    EXPECT_TRUE(vlk_test_last_call_was({fix(5)}));
}

// The function made for a symbol becomes that symbol's function, and LL_SFUNCALL reaches it
// through the symbol.
TEST(FunctionObjects, SymbolFunctionIsCalledThroughItsCell)
{
    LL_object sym = vlk_test_symbol("test.f");
    LL_object f = vlk_elab_make_symbol_function(sym, vlk_test_recording_entry, fix(1));
    EXPECT_EQ(ll_symbol_function(sym), f);
    EXPECT_EQ(llv_len_function_system_fields(f), 8);
    EXPECT_EQ(LL_SFUNCALL(sym, 2, fix(1), fix(2)), fix(77));
    EXPECT_TRUE(vlk_test_last_call_was({fix(1), fix(2)}));
}

TEST(SpreadCalls, ZeroAndOneArgumentsArePassed)
{
    LL_object f = lli_make_function(vlk_test_recording_entry, 0, 0);
    LL_object a[] = {fix(100)};
    // Only the first argc elements are passed: with a count of 0, a[0] never reaches the callee.
    EXPECT_EQ(ll_array_apply(f, 0, a), fix(77));
    EXPECT_TRUE(vlk_test_last_call_was({}));
    EXPECT_EQ(ll_array_apply(f, 1, a), fix(77));
    EXPECT_TRUE(vlk_test_last_call_was({fix(100)}));
}

// A count below 0 reports as a count above 60 does.
TEST(SpreadCalls, NegativeCountReportsInsteadOfCalling)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object callee = lli_make_function(one_or_more, 0, 0);
    LL_object a[1] = {};
    vlk_test_call_count = 0;
    // The result is error's 77 and the only recorded call is the report, so the callee is never
    // entered.
    EXPECT_EQ(ll_array_apply(callee, -1, a), fix(77));  // error's value, no call
    EXPECT_EQ(vlk_test_call_count, 1);
    // The report has the same form as an overflow: entry name, the too-many-args symbol, the given
    // count (-1 here) and the limit 60.
    EXPECT_TRUE(vlk_test_last_call_was({sym("array_apply"), sym("internal.apply-too-many-args"), fix(-1), fix(60)}));
}

// ---- The 60-argument limit of every entry that spreads arguments

// What an entry spreads after its leading arguments: an array, a list, a
// vector, the values of an argument-list frame, or (for the general C call)
// a frame whose values are converted and passed to a C function.
enum class Spread { Array, List, Vector, Frame, ExternFrame };

struct LimitCase {
    const char *entry;  // the name the report gives
    Spread spread;
    long leading;  // arguments given before what is spread
};

// The apply family is called through its symbols, the others directly.
const LimitCase kLimitCases[] = {
    {"array_apply", Spread::Array, 0},
    {"apply", Spread::List, 2},
    {"%apply", Spread::List, 0},
    {"internal.apply0", Spread::List, 0},
    {"internal.apply1", Spread::List, 1},
    {"internal.apply2", Spread::List, 2},
    {"internal.apply3", Spread::List, 3},
    {"internal.apply4", Spread::List, 4},
    {"internal.apply5", Spread::List, 5},
    {"internal.array-apply", Spread::Vector, 1},
    {"internal.%array-apply", Spread::Vector, 0},
    {"internal.array-apply0", Spread::Vector, 0},
    {"internal.multiple-apply", Spread::Frame, 0},
    {"internal.multiple-apply", Spread::Frame, 1},
    {"internal.multiple-apply", Spread::Frame, 2},
    {"internal.multiple-apply", Spread::Frame, 3},
    {"internal.multiple-apply", Spread::Frame, 4},
    {"internal.multiple-apply", Spread::Frame, 5},
    {"internal.callextern-multiple", Spread::ExternFrame, 0},
};

// The C function of the general call: records its 60 arguments as the last
// call, as the recording entry does.
#define P10(b)                                                                                                      \
    LL_object b##0, LL_object b##1, LL_object b##2, LL_object b##3, LL_object b##4, LL_object b##5, LL_object b##6, \
        LL_object b##7, LL_object b##8, LL_object b##9
// P10(a) declares a0 to a9 and A10(a) lists them, so six groups make exactly 60 word parameters,
// a0 through f9.
#define A10(b) b##0, b##1, b##2, b##3, b##4, b##5, b##6, b##7, b##8, b##9
LL_object record_sixty(P10(a), P10(b), P10(c), P10(d), P10(e), P10(f))
{
    // Collected in parameter order, so args[0] is the first value the general call converted and
    // passed.
    const LL_object args[] = {A10(a), A10(b), A10(c), A10(d), A10(e), A10(f)};
    vlk_test_call_count++;
    vlk_test_last_call.argc = 60;
    for (long i = 0; i < 60; i++) vlk_test_last_call.args[i] = args[i];
    return 0;
}

// A converter of the general call (argument or result) that answers the value
// it is given.
LL_object unconverted(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    va_arg(ap, LL_object);
    LL_object value = va_arg(ap, LL_object);
    va_end(ap);
    return value;
}

LL_object list_of(const LL_object *a, long n)
{
    LL_object l = 0;
    // Builds from the last element backwards so the list keeps array order; n of 0 gives the empty
    // list 0.
    for (long i = n; i-- > 0;) l = ll_make_cons(a[i], l);
    return l;
}

LL_object vector_of(const LL_object *a, long n)
{
    // The length is in bytes: n words of VLK_WORD_BYTES each.
    LL_object v = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) ll_row_set(v, size_t(i), a[i]);
    return v;
}

LL_object frame_of(const LL_object *a, long n)
{
    // Pushes a frame on the stack that the caller must pop with ll_pop_multiple_frame; the index
    // is given as a fixnum.
    LL_object frame = ll_push_multiple_frame(n);
    for (long i = 0; i < n; i++) ll_set_multiple_nth(frame, fix(i), a[i]);
    return frame;
}

LL_object multiple_apply(LL_object f, const LL_object *a, long k, LL_object frame)
{
    // k picks the variant that takes that many leading arguments ahead of the frame; the cases
    // only use 0 to 5, and 5 falls to default.
    switch (k) {
    case 0: return ll_multiple_apply(f, frame);
    case 1: return ll_multiple_apply1(f, a[0], frame);
    case 2: return ll_multiple_apply2(f, a[0], a[1], frame);
    case 3: return ll_multiple_apply3(f, a[0], a[1], a[2], frame);
    case 4: return ll_multiple_apply4(f, a[0], a[1], a[2], a[3], frame);
    default: return ll_multiple_apply5(f, a[0], a[1], a[2], a[3], a[4], frame);
    }
}

LL_object extern_call(const LL_object *a, long n)
{
    LL_object frame = frame_of(a, n);
    LL_object types = llv_make_vector(n * VLK_WORD_BYTES, sym("test.word"));
    LL_object converters = llv_make_vector(n * VLK_WORD_BYTES, lli_make_function(unconverted, 0, 0));
    // Every argument type and the result type are test.word, and every converter answers its value
    // unchanged, so record_sixty sees the frame's values as given.
    LL_object r = vlk_callextern_multiple(reinterpret_cast<void *>(record_sixty), sym("test.sixty"), types, converters,
                                          sym("test.word"), lli_make_function(unconverted, 0, 0), frame);
    // Popping after the call keeps the stack pointer at the test's mark, including when the call
    // was refused.
    ll_pop_multiple_frame(frame);
    return r;
}

// Has the case's entry spread the n arguments 1 to n onto callee.
void spread(const LimitCase &c, LL_object callee, long n)
{
    // Room for one value past LL_MAX_SPREAD_ARGS; the test fills up to 61 with fix(1) onward.
    LL_object a[LL_MAX_SPREAD_ARGS + 1];
    for (long i = 0; i < n; i++) a[i] = fix(i + 1);
    const LL_object *rest = a + c.leading;
    // For example "apply" with 2 leading and n 61: a[0] and a[1] are passed singly and the list
    // holds the other 59, so the callee would receive 61.
    const long m = n - c.leading;
    switch (c.spread) {
    // The array entry is itself the spreader, so all n values go straight to the callee.
    case Spread::Array: ll_array_apply(callee, n, a); return;
    case Spread::List:
    case Spread::Vector: {
        // Eight slots cover the worst case: the callee, 5 leading values and the list or vector.
        LL_object args[8] = {callee};  // the function, at most 5 leading, the list or vector
        for (long i = 0; i < c.leading; i++) args[1 + i] = a[i];
        args[1 + c.leading] = c.spread == Spread::List ? list_of(rest, m) : vector_of(rest, m);
        // The entry is reached with only leading+2 arguments, well under the limit, so any report
        // must come from the entry's own spreading.
        ll_array_apply(ll_symbol_function(sym(c.entry)), c.leading + 2, args);
        return;
    }
    case Spread::Frame: {
        LL_object frame = frame_of(rest, m);
        multiple_apply(callee, a, c.leading, frame);
        ll_pop_multiple_frame(frame);
        return;
    }
    // The general call spreads a frame holding all n values, with nothing leading.
    case Spread::ExternFrame: extern_call(a, n); return;
    }
}

// 60 arguments reach the callee in their order; 61 are reported to `error`
// with the entry, the total and the limit, and, when `error` returns, no call
// follows.
TEST(SpreadCalls, SixtyArgumentsAtMost)
{
    vlk_test_init_apply();
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object callee = lli_make_function(vlk_test_recording_entry, 0, 0);
    LL_object stack_mark = ll_current_stack_pointer();
    for (const LimitCase &c : kLimitCases) {
        SCOPED_TRACE(testing::Message() << c.entry << " with " << c.leading << " leading");
        vlk_test_call_count = 0;
        spread(c, callee, 60);
        EXPECT_EQ(vlk_test_call_count, 1);
        EXPECT_EQ(vlk_test_last_call.argc, 60);
        // Bounded by 60 as well, so a wrong recorded count cannot make the loop read past the 60
        // recorded values.
        for (long i = 0; i < vlk_test_last_call.argc && i < 60; i++)
            EXPECT_EQ(vlk_test_last_call.args[i], fix(i + 1)) << "argument " << i;

        vlk_test_call_count = 0;
        spread(c, callee, 61);
        EXPECT_EQ(vlk_test_call_count, 1) << "the report, and no call";
        EXPECT_TRUE(vlk_test_last_call_was({sym(c.entry), sym("internal.apply-too-many-args"), fix(61), fix(60)}));
        EXPECT_EQ(ll_current_stack_pointer(), stack_mark);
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
    // Counts up to 60 are read from this array; the entries fault before they use the values.
    LL_object a[60] = {};
    for (const Case &c : cases) {
        vlk_test_call_count = 0;
        LL_object f = lli_make_function(c.code, 0, 0);
        EXPECT_EQ(ll_array_apply(f, c.given, a), fix(77));
        EXPECT_EQ(vlk_test_call_count, 1) << c.name << " " << c.given;
        EXPECT_TRUE(vlk_test_last_call_was({sym(c.name), fix(c.min), fix(c.max), fix(c.given)})) << c.name;
    }
    // With the right count there is no report, and two_args answers its second argument.
    a[1] = fix(9);
    EXPECT_EQ(ll_array_apply(lli_make_function(two_args, 0, 0), 2, a), fix(9));
}

TEST(ErrorEntries, ArgumentsReachingError)
{
    vlk_test_define("error", vlk_test_recording_entry);
    // A non-null prefix qualifies the name after it with a dot, a null one leaves it plain, and
    // LL_object(0) ends the arguments.
    ll_lisp_error("internal", "caller", nullptr, "msg", LL_object(0));
    EXPECT_TRUE(vlk_test_last_call_was({sym("internal.caller"), sym("msg")}));

    ll_lisp_error(nullptr, "caller", "internal", "msg", fix(1), fix(2), LL_object(0));
    EXPECT_TRUE(vlk_test_last_call_was({sym("caller"), sym("internal.msg"), fix(1), fix(2)}));

    ll_runtime_error("Something broke");
    EXPECT_TRUE(vlk_test_last_call_was({"velk runtime", "Something broke", LL_object(0)}));

    // The arguments reach `error` unchanged, and error's answer is returned.
    EXPECT_EQ(ll_user_error(fix(1), fix(2), fix(3)), fix(77));
    EXPECT_TRUE(vlk_test_last_call_was({fix(1), fix(2), fix(3)}));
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
    // Before ll_static_addr has made a cell, vlk_gboundp answers 0; afterwards it answers that
    // cell, and a second ll_static_addr gives the same one.
    EXPECT_EQ(vlk_gboundp(name), 0u);
    LL_object cell = ll_static_addr(name);
    EXPECT_EQ(ll_static_addr(name), cell);
    EXPECT_EQ(vlk_gboundp(name), cell);
    EXPECT_EQ(ll_car(cell), ll_undef());
    EXPECT_FALSE(ll_global_boundp(cell));

    vlk_test_call_count = 0;
    // An unbound cell is reported to `error` with a nil caller, internal.errudg and the name; once
    // set, the check answers the cell itself.
    vlk_check_static(cell);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_TRUE(vlk_test_last_call_was({LL_object(0), sym("internal.errudg"), name}));

    ll_global_set(cell, fix(4));
    EXPECT_EQ(vlk_check_static(cell), cell);
    EXPECT_EQ(ll_dynamic_value(cell), fix(4));
}

std::string undefined_function_output(long n)
{
    // Output is captured by swapping vlkstdout for a temporary file and restoring it before the
    // file is read back.
    FILE *saved = vlkstdout;
    FILE *out = tmpfile();
    vlkstdout = out;
    LL_object a[20] = {};
    EXPECT_EQ(ll_array_apply(vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION], n, a), 0u);
    vlkstdout = saved;
    // The undefined-function call must leave vlktraceout as the original stream.
    EXPECT_EQ(vlktraceout, saved);
    rewind(out);
    char buffer[8192];
    // At most 8191 bytes are read back; longer output is cut short.
    size_t got = fread(buffer, 1, sizeof buffer - 1, out);
    fclose(out);
    return std::string(buffer, got);
}

TEST(UndefinedFunction, ReportsTheCallAndReturnsNil)
{
    LL_object undefined = vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION];
    EXPECT_EQ(ll_row_clan_word(undefined), LL_CLAN_WORD(LL_CLAN_UNDEFINED_FUNCTION));
    EXPECT_EQ(ll_symbol_function(vlk_test_symbol("test.never-defined")), undefined);

    // Two arguments are listed one by one; twenty give the called function's name instead, and no
    // argument list.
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
