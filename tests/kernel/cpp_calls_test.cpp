// C++ call support: integer conversions at their boundaries, overloaded and
// member calls against a stand-in C++ interface run time, the general call of
// one signature, callback tables, and the foreign-call test cells.
#include <gtest/gtest.h>

#include <cstdarg>

#include "call_checks.h"
#include "spread_args.h"
#include "vlkcrt.h"

namespace {

// Test symbols are looked up by their dotted name through vlk_test_symbol, so the same text gives
// the same symbol in every test.
LL_object sym(const char *name) { return vlk_test_symbol(name); }
LL_object fn(LL_code code) { return lli_make_function(code, 0, 0); }
// Parses a string of decimal digits, with an optional leading minus, into an integer object, so
// each case can start past the C ranges it probes.
LL_object big(const char *digits) { return BzFromString(digits, 10); }

// ---- Integer conversions

enum Kind { Long, Int, Ulong, Uint, Short, Ushort, Schar };

// Sends b to the converter for kind k. Unsigned answers are cast to long so one expected column
// serves every kind; for example Ulong of 18446744073709551615 comes back as -1.
long convert(Kind k, LL_object b, LL_object caller)
{
    switch (k) {
    case Long: return vlk_b_to_long(b, caller);
    case Int: return vlk_b_to_int(b, caller);
    case Ulong: return long(vlk_b_to_ulong(b, caller));
    case Uint: return long(vlk_b_to_uint(b, caller));
    case Short: return vlk_b_to_short(b, caller);
    case Ushort: return vlk_b_to_ushort(b, caller);
    case Schar: return vlk_b_to_schar(b, caller);
    }
    // Reached only for a value outside the enum.
    return 0;
}

// One conversion case: the target kind, its decimal text, the answer expected, and whether exactly
// one range-error report must follow.
struct ToCCase {
    Kind kind;
    const char *value;
    long expected;
    bool range_error;
};

TEST(CppIntegers, BigIntToCAnswersOrReportsTheRangeError)
{
    // The narrow kinds keep only their low bits once the value passes the 32-bit check: 1073807359
    // is 2^30 + 65535, whose low 16 bits are all ones, so Short answers -1. Where a range error is
    // expected, the converter still returns to the loop and the case expects 0.
    const ToCCase cases[] = {
        {Long, "-2147483648", -2147483648L, false},
        {Long, "2147483648", 2147483648L, false}, // C long is 64 bits
        {Long, "9223372036854775807", 9223372036854775807L, false},
        {Long, "-9223372036854775808", long(1UL << 63), false},
        {Long, "9223372036854775808", 0, true},
        {Long, "-9223372036854775809", 0, true},
        {Int, "-2147483648", -2147483648L, false},
        {Int, "2147483647", 2147483647L, false},
        {Int, "2147483648", 0, true},
        {Int, "-2147483649", 0, true},
        {Ulong, "4294967295", 4294967295L, false},
        {Ulong, "18446744073709551615", -1L, false},
        {Ulong, "18446744073709551616", 0, true},
        {Ulong, "-1000000000", 0, true},
        {Uint, "4294967295", 4294967295L, false},
        {Uint, "4294967296", 0, true},
        {Uint, "-1000000000", 0, true},
        {Short, "1073741824", 0, false}, // 2^30: low 16 bits
        {Short, "1073807359", -1, false},
        {Short, "1099511627776", 0, true}, // 2^40 fails the 32-bit check
        {Ushort, "4294967295", 65535, false},
        {Ushort, "-1000000000", 0, true},
        {Schar, "536871167", -1, false}, // 2^29 + 255
        {Schar, "2147483648", 0, true},
    };
    // With the recording entry in place of internal.erroroob, each range error is counted and its
    // arguments are kept, and the converter returns instead of leaving the loop.
    vlk_test_define("internal.erroroob", vlk_test_recording_entry);
    LL_object caller = sym("test.caller");
    for (const ToCCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " of " << c.value);
        // Reset for each case, so the assertion below sees this conversion's reports and no
        // earlier ones.
        vlk_test_call_count = 0;
        LL_object b = big(c.value);
        EXPECT_EQ(convert(c.kind, b, caller), c.expected);
        ASSERT_EQ(vlk_test_call_count, c.range_error ? 1 : 0);
        if (c.range_error) {
            // The report carries the integer that did not fit, then the caller that was passed in.
            EXPECT_TRUE(vlk_test_last_call_was({b, caller}));
        }
    }
}

// The Velk integer x as decimal text.
std::string text_of(LL_object x)
{
    // Fixnums print through their C integer, bignums through base-10 text, so both forms compare
    // as the same decimal string.
    if (ll_fixnump(x)) return std::to_string(ll_obj2int(x));
    return ll_string_chars(BzToString(x, 10));
}

TEST(CppIntegers, CToVelkIntegerIsAFixnumOnlyInTheFixnumRange)
{
    // The cases put the fixnum range at -2^29 through 2^29 - 1, since 2^29 - 1 and -2^29 stay
    // fixnums while 2^29 and -2^29 - 1 do not. The narrow forms drop high bits first: 0x18000
    // keeps 0x8000, which is -32768 as a short and 32768 as an unsigned short.
    struct Case {
        LL_object result;
        bool fixnum;
        const char *text;
    } cases[] = {
        {vlk_ulong_to_vlkint((1UL << 29) - 1), true, "536870911"},
        {vlk_ulong_to_vlkint(1UL << 29), false, "536870912"},
        {vlk_ulong_to_vlkint(~0UL), false, "18446744073709551615"},
        {vlk_uint_to_vlkint(~0U), false, "4294967295"},
        {vlk_long_to_vlkint(-(1L << 29)), true, "-536870912"},
        {vlk_long_to_vlkint(-(1L << 29) - 1), false, "-536870913"},
        {vlk_long_to_vlkint(long(1UL << 63)), false, "-9223372036854775808"},
        {vlk_int_to_vlkint(-2147483647 - 1), false, "-2147483648"},
        {vlk_short_to_vlkint(0x18000), true, "-32768"},
        {vlk_ushort_to_vlkint(0x18000), true, "32768"},
        {vlk_schar_to_vlkint(0x1ff), true, "-1"},
        {vlk_schar_to_vlkint(0x7f), true, "127"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(bool(ll_fixnump(c.result)), c.fixnum) << c.text;
        EXPECT_EQ(text_of(c.result), c.text);
    }
}

// Each init form stores through its pointer and answers the stored value. Each reader then builds
// the integer object from the C variable at that width, so 1L << 40 reads back as 1099511627776.
TEST(CppIntegers, ReferenceFormsReadAndWriteWithTheirWidth)
{
    long l = 0;
    unsigned long ul = 0;
    int i = 0;
    unsigned u = 0;
    short s = 0;
    unsigned short us = 0;
    signed char sc = 0;
    EXPECT_EQ(vlk_init_longr(&l, 1L << 40), 1L << 40);
    EXPECT_EQ(vlk_init_ulongr(&ul, ~0UL), ~0UL);
    EXPECT_EQ(vlk_init_intr(&i, -7), -7);
    EXPECT_EQ(vlk_init_uintr(&u, 7u), 7u);
    EXPECT_EQ(vlk_init_shortr(&s, -3), -3);
    EXPECT_EQ(vlk_init_ushortr(&us, 65535), 65535);
    EXPECT_EQ(vlk_init_scharr(&sc, -128), -128);
    EXPECT_EQ(text_of(vlk_longr_to_vlkint(&l)), "1099511627776");
    EXPECT_EQ(text_of(vlk_ulongr_to_vlkint(&ul)), "18446744073709551615");
    EXPECT_EQ(text_of(vlk_intr_to_vlkint(&i)), "-7");
    EXPECT_EQ(text_of(vlk_uintr_to_vlkint(&u)), "7");
    EXPECT_EQ(text_of(vlk_shortr_to_vlkint(&s)), "-3");
    EXPECT_EQ(text_of(vlk_ushortr_to_vlkint(&us)), "65535");
    EXPECT_EQ(text_of(vlk_scharr_to_vlkint(&sc)), "-128");
}

// ---- A stand-in C++ interface run time

constexpr int kMemberClan = 100;
constexpr size_t kProxyClan = LL_CLAN_VECTOR;

// Rows the run time's stand-ins answer, held in a registered root.
struct Fixture {
    // Every field is an LL_object, so the whole struct can be registered as a run of root words;
    // the rows it holds then stay reachable while the run time reads them.
    LL_object protos, base_classes, class_table, converters;
    LL_object class_vector;
};
Fixture fx;

// Which dispatcher ran, and with what.
long dispatched_entry;
RecordedCall dispatched;

// All 17 prototypes share this entry. It finds its own slot in fx.protos to learn which arity was
// chosen, records the arguments in dispatched, and answers fixnum 5 as a marker.
LL_object dispatcher_entry(LL_object self, long argc, ...)
{
    for (long i = 0; i <= 16; i++)
        if (ll_row_ref(fx.protos, size_t(i)) == self) dispatched_entry = i;
    va_list ap;
    va_start(ap, argc);
    vlk_test_record(&dispatched, argc, ap);
    va_end(ap);
    return ll_int2obj(5);
}

LL_object answer_protos(LL_object, long, ...) { return fx.protos; }
LL_object answer_base_classes(LL_object, long, ...) { return fx.base_classes; }
LL_object answer_class_table(LL_object, long, ...) { return fx.class_table; }
LL_object answer_converters(LL_object, long, ...) { return fx.converters; }
LL_object answer_clan(LL_object, long, ...) { return LL_CLAN_WORD(kMemberClan); }

// Answers its first argument. It is installed as find-message, so each lookup answers the object
// it was given.
LL_object first_argument(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object a = va_arg(ap, LL_object);
    va_end(ap);
    return a;
}

// A fresh eq hash table. Each lookup row and member cache gets its own.
LL_object one_key_table() { return vlk_make_hash_table_eq(0, 1, 1, long(VLK_KEY_ROW)); }

void install_run_time()
{
    static bool registered = false;
    if (!registered) {
        ll_check_in_roots(reinterpret_cast<LL_object *>(&fx), sizeof fx / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
        vlk_test_root_call(&dispatched);
    }
    registered = true;
    // Seventeen prototypes serve arities 0 to 16, and a larger arity shares slot 16; for example,
    // 59 arguments go to entry 16.
    fx.protos = llv_make_vector(17 * VLK_WORD_BYTES, 0);
    for (size_t i = 0; i <= 16; i++) ll_row_set(fx.protos, i, fn(dispatcher_entry));
    fx.base_classes = one_key_table();
    fx.class_table = one_key_table();
    fx.converters = one_key_table();
    vlk_test_define("internal.overloaded-prototypes", answer_protos);
    vlk_test_define("internal.cpp-base-classes", answer_base_classes);
    vlk_test_define("internal.cpp-class-table", answer_class_table);
    vlk_test_define("internal.cpp-converters", answer_converters);
    vlk_test_define("find-message", first_argument);
    vlk_test_define("type-clan", answer_clan);
    vlk_test_trap_errors();
    vlk_init_cpp();
    fx.class_vector = llv_make_vector(128 * VLK_WORD_BYTES, 0);
    // The class vector goes into word 0 of the static cell of telos.class-table. Member calls then
    // find a class there by clan, for example at kProxyClan or at LL_CLAN_INT.
    ll_row_set(ll_static_addr(sym("telos.class-table")), 0, fx.class_vector);
}

class CppCalls : public testing::Test {
protected:
    void SetUp() override
    {
        install_run_time();
        // -1 matches no slot, so a test can check that no dispatcher ran.
        dispatched_entry = -1;
        vlk_test_call_count = 0;
    }
};

LL_object overloaded(const char *name)
{
    // Word 1 of the function holds the name. Argument faults report this name, and member caches
    // are keyed by it.
    LL_object f = lli_make_function(vlk_ovl_fn_prototype, 0, 0);
    ll_row_set(f, 1, sym(name)); // word 1: the name, as the run time's objects hold it
    return f;
}

// Arguments are fixnums 0 to n-1. The array holds 64 words, and the tests pass at most 60.
LL_object call_array(LL_object f, long n)
{
    LL_object args[64];
    for (long i = 0; i < n; i++) args[i] = ll_int2obj(i);
    return ll_array_apply(f, n, args);
}

TEST_F(CppCalls, OverloadedCallPicksTheDispatcherOfItsArity)
{
    LL_object f = overloaded("test.ovl");
    struct {
        long n;
        long entry;
    } cases[] = {{0, 0}, {1, 1}, {15, 15}, {16, 16}, {59, 16}};
    for (auto c : cases) {
        EXPECT_EQ(call_array(f, c.n), ll_int2obj(5));
        EXPECT_EQ(dispatched_entry, c.entry) << c.n;
        // The dispatcher receives the overloaded function itself first, so it sees one more
        // argument than the call passed.
        ASSERT_EQ(dispatched.argc, c.n + 1);
        EXPECT_EQ(dispatched.args[0], f);
        for (long i = 0; i < c.n; i++) EXPECT_EQ(dispatched.args[i + 1], ll_int2obj(i));
    }
}

TEST_F(CppCalls, OverloadedCallWithSixtyArgumentsIsAnArgumentFault)
{
    LL_object f = overloaded("test.ovl");
    // Sixty arguments fault before any dispatcher is chosen. The report names the function, then
    // holds 0, 59 and the count 60.
    EXPECT_TRUE(vlk_test_caught(vlk_test_error_tag(), [&] { call_array(f, 60); }));
    EXPECT_EQ(dispatched_entry, -1);
    EXPECT_TRUE(vlk_test_last_call_was({sym("test.ovl"), ll_int2obj(0), ll_int2obj(59), ll_int2obj(60)}));
}

// ---- Member calls

LL_object stub_pointer;
// Keeps the C++ pointer it received. It answers p + 1 so the result converter can show it was
// given the stub's result, which is 0x1001 for a proxy of 0x1000.
LL_object recording_stub(LL_object p)
{
    stub_pointer = p;
    return p + 1;
}

LL_object add_sixteen(LL_object, long, ...);
// A caster that moves the pointer by 16; two of them in the casters list turn 0x1000 into 0x1020.
LL_object add_sixteen(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object p = va_arg(ap, LL_object);
    va_end(ap);
    return p + 16;
}

LL_object casters_list;
LL_object answer_casters(LL_object, long, ...) { return casters_list; }

struct MemberWorld {
    LL_object klass, cache, name, member, proxy;
};

// A proxy class with a member cache, a proxy of the C++ pointer 0x1000, and a
// member-overloaded object for name with the given result type.
MemberWorld member_world(const char *result_type)
{
    MemberWorld w;
    w.klass = llv_make_vector(13 * VLK_WORD_BYTES, 0);
    w.cache = one_key_table();
    ll_row_set(w.klass, 12, w.cache);
    vlk_put_hash_table_eq_1_fn(fx.base_classes, w.klass, ll_t());
    ll_row_set(fx.class_vector, kProxyClan, w.klass);
    w.name = lli_make_function(vlk_member_fn_proto, 0, 0);
    ll_row_set(w.name, 1, sym("test.size"));
    w.member = lli_make_array(5 * VLK_WORD_BYTES, LL_CLAN_WORD(kMemberClan));
    ll_row_set(w.member, 2, LL_object(recording_stub));
    ll_row_set(w.member, 3, sym("test.thing*"));
    ll_row_set(w.member, 4, sym(result_type));
    vlk_put_hash_table_eq_1_fn(w.cache, sym("test.size"), w.member);
    w.proxy = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    ll_row_set(w.proxy, 0, 0x1000);
    return w;
}

LL_object converter_row(LL_object super, LL_object result_converter)
{
    // Word 1 names the supertype to try when word 3 holds no result converter.
    LL_object row = llv_make_vector(4 * VLK_WORD_BYTES, 0);
    ll_row_set(row, 1, super);
    ll_row_set(row, 3, result_converter);
    return row;
}

TEST_F(CppCalls, MemberCallWithVoidResultCallsTheStubAndIgnoresFurtherArguments)
{
    MemberWorld w = member_world("void");
    stub_pointer = 0;
    // A void result answers 0, and arguments after the proxy are not passed to the stub.
    EXPECT_EQ(LL_FUNCALL(w.name, 1, w.proxy), LL_object(0));
    EXPECT_EQ(stub_pointer, LL_object(0x1000));
    stub_pointer = 0;
    EXPECT_EQ(LL_FUNCALL(w.name, 3, w.proxy, ll_int2obj(1), ll_int2obj(2)), LL_object(0));
    EXPECT_EQ(stub_pointer, LL_object(0x1000));
    EXPECT_EQ(dispatched_entry, -1);
}

TEST_F(CppCalls, MemberCallCastsThePointerAlongTheCasters)
{
    MemberWorld w = member_world("void");
    LL_object target = llv_make_vector(13 * VLK_WORD_BYTES, 0);
    // The this-type now has an entry in the class table. The call then applies every caster in the
    // list to the pointer before the stub sees it.
    vlk_put_hash_table_eq_1_fn(fx.class_table, sym("test.thing*"), target);
    ll_check_in_roots(&casters_list, 1, VLK_SEG_PRIVATE_BSS);
    casters_list = ll_make_cons(fn(add_sixteen), ll_make_cons(fn(add_sixteen), 0));
    vlk_test_define("internal.casters", answer_casters);
    LL_FUNCALL(w.name, 1, w.proxy);
    EXPECT_EQ(stub_pointer, LL_object(0x1000 + 32));
}

TEST_F(CppCalls, MemberCallWithoutArgumentsIsAnArgumentFault)
{
    MemberWorld w = member_world("void");
    EXPECT_TRUE(vlk_test_caught(vlk_test_error_tag(), [&] { LL_FUNCALL(w.name, 0); }));
    // A member call needs at least the object. The report holds the name, then 1, 59 and the count
    // 0.
    EXPECT_TRUE(vlk_test_last_call_was({sym("test.size"), ll_int2obj(1), ll_int2obj(59), ll_int2obj(0)}));
}

TEST_F(CppCalls, MemberCallOfAnOrdinaryOverloadGoesToTheDispatcher)
{
    MemberWorld w = member_world("void");
    LL_object ovl = overloaded("test.size");
    // Replacing the member object with an ordinary overload sends the call to the dispatcher for
    // two arguments, with the overload first and then the proxy and 9.
    vlk_put_hash_table_eq_1_fn(w.cache, sym("test.size"), ovl);
    EXPECT_EQ(LL_FUNCALL(w.name, 2, w.proxy, ll_int2obj(9)), ll_int2obj(5));
    EXPECT_EQ(dispatched_entry, 2);
    EXPECT_TRUE(vlk_test_call_was(dispatched, {ovl, w.proxy, ll_int2obj(9)}));
}

TEST_F(CppCalls, MemberCallLooksUpWhatTheCacheLacksAndRefusesOtherClasses)
{
    MemberWorld w = member_world("void");
    vlk_test_define("internal.lookup-member-fn-ovl-exported", vlk_test_recording_entry);
    LL_object other = sym("test.other-name");
    LL_object f = lli_make_function(vlk_member_fn_proto, 0, 0);
    ll_row_set(f, 1, other);
    // test.other-name is not in the cache. The lookup entry receives the function, the name, and
    // the proxy's class twice.
    LL_FUNCALL(f, 1, w.proxy);
    EXPECT_TRUE(vlk_test_last_call_was({f, other, w.klass, w.klass}));

    // A fixnum's class (element 3) is no C++ class.
    LL_object fixnum_class = llv_make_vector(13 * VLK_WORD_BYTES, 0);
    ll_row_set(fx.class_vector, LL_CLAN_INT, fixnum_class);
    // The throwing entry ends the call by throw, so vlk_test_caught sees the error tag. The report
    // names the member and the class it refused.
    vlk_test_define("internal.no-member-function-overloaded", vlk_test_throwing_entry);
    EXPECT_TRUE(vlk_test_caught(vlk_test_error_tag(), [&] { LL_FUNCALL(w.name, 1, ll_int2obj(4)); }));
    EXPECT_TRUE(vlk_test_last_call_was({sym("test.size"), fixnum_class}));
}

// Records its arguments into dispatched and answers 99, so a test can see both the call and its
// result.
LL_object answer_converted(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    vlk_test_record(&dispatched, argc, ap);
    va_end(ap);
    return ll_int2obj(99);
}

TEST_F(CppCalls, ResultConvertersFollowAliasesAndSupers)
{
    LL_object conv = fn(answer_converted);
    // A converters entry is either a row or a symbol naming another type. test.alias2 leads
    // through test.alias1 to test.int, whose row holds conv. test.sub has no converter of its own,
    // but its super test.alias2 reaches conv.
    vlk_put_hash_table_eq_1_fn(fx.converters, sym("test.int"), converter_row(0, conv));
    vlk_put_hash_table_eq_1_fn(fx.converters, sym("test.alias1"), sym("test.int"));
    vlk_put_hash_table_eq_1_fn(fx.converters, sym("test.alias2"), sym("test.alias1"));
    vlk_put_hash_table_eq_1_fn(fx.converters, sym("test.sub"), converter_row(sym("test.alias2"), 0));
    vlk_put_hash_table_eq_1_fn(fx.converters, sym("test.orphan"), converter_row(0, 0));
    vlk_put_hash_table_eq_1_fn(fx.converters, sym("test.lost"), sym("test.missing"));

    for (const char *type : {"test.alias2", "test.sub"}) {
        MemberWorld w = member_world(type);
        EXPECT_EQ(LL_FUNCALL(w.name, 1, w.proxy), ll_int2obj(99)) << type;
        // The converter gets the member name, the stub's result 0x1001, and the declared result
        // type, not the type the aliases resolved to.
        EXPECT_TRUE(vlk_test_call_was(dispatched, {sym("test.size"), LL_object(0x1001), sym(type)}));
    }
    struct {
        const char *type, *named;
    } errors[] = {{"test.orphan", "test.orphan"}, {"test.lost", "test.missing"}, {"test.nothing", "test.nothing"}};
    for (auto e : errors) {
        MemberWorld w = member_world(e.type);
        EXPECT_TRUE(vlk_test_caught(vlk_test_error_tag(), [&] { LL_FUNCALL(w.name, 1, w.proxy); }));
        EXPECT_TRUE(vlk_test_last_call_was({sym("test.size"), sym("internal.no-res-converter"), sym(e.named)})) << e.type;
    }
}

// ---- The general call of one signature

LL_object digits3(LL_object a, LL_object b, LL_object c) { return 100 * a + 10 * b + c; }

// An argument converter answering the raw integer of a fixnum.
LL_object raw_integer(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    va_arg(ap, LL_object);
    LL_object v = va_arg(ap, LL_object);
    va_end(ap);
    return LL_object(ll_obj2int(v));
}

LL_object extern_call(void *function, long m, const char *result_type)
{
    // Slot i of the frame holds fixnum i. Every argument is typed test.int and converted by
    // raw_integer, and answer_converted converts the result. Each push is paired with the pop
    // below.
    LL_object frame = ll_push_multiple_frame(m);
    for (long i = 0; i < m; i++) ll_set_multiple_nth(frame, ll_int2obj(i), ll_int2obj(i));
    LL_object types = llv_make_vector(m * VLK_WORD_BYTES, sym("test.int"));
    LL_object converters = llv_make_vector(m * VLK_WORD_BYTES, fn(raw_integer));
    LL_object r = vlk_callextern_multiple(function, sym("test.fn"), types, converters, sym(result_type),
                                          fn(answer_converted), frame);
    ll_pop_multiple_frame(frame);
    return r;
}

TEST_F(CppCalls, CallexternConvertsEveryArgumentAndTheResult)
{
    EXPECT_EQ(extern_call(reinterpret_cast<void *>(digits3), 3, "test.int"), ll_int2obj(99));
    // digits3 answers the raw word 12, and the result converter receives it unconverted together
    // with the result type.
    EXPECT_TRUE(vlk_test_call_was(dispatched, {sym("test.fn"), LL_object(12), sym("test.int")}));  // digits 0 1 2
    // A void result answers 0.
    EXPECT_EQ(extern_call(reinterpret_cast<void *>(digits3), 3, "void"), LL_object(0));
}

// ---- Callbacks

TEST(CppCallbacks, FindersReadTheInstalledTables)
{
    // While no callback table is installed here, the finder answers 0.
    EXPECT_EQ(vlk_find_callback(sym("test.cb-type"), 0), LL_object(0));
    // The pool is indexed by the second argument of vlk_find_callback. Index 1 holds 11, and index
    // 3 lies past the pool's three words, so it answers 0.
    LL_object pool = llv_make_vector(3 * VLK_WORD_BYTES, 0);
    ll_row_set(pool, 1, ll_int2obj(11));
    LL_object table = one_key_table();
    vlk_put_hash_table_eq_1_fn(table, sym("test.cb-type"), pool);
    vlk_set_callback_ht(table);
    LL_object compiled = one_key_table();
    vlk_put_hash_table_eq_1_fn(compiled, sym("test.cb"), ll_int2obj(12));
    vlk_set_compiled_callback_ht(compiled);
    EXPECT_EQ(vlk_find_callback(sym("test.cb-type"), 1), ll_int2obj(11));
    EXPECT_EQ(vlk_find_callback(sym("test.cb-type"), 3), LL_object(0));
    EXPECT_EQ(vlk_find_callback(sym("test.other-type"), 0), LL_object(0));
    EXPECT_EQ(vlk_find_compiled_callback(sym("test.cb")), ll_int2obj(12));
}

// ---- Test cells and type checks

TEST(ForeignTestCells, CellsShareOneWordAndStoresAnswerZero)
{
    // No cell has been stored yet in this test, and the cell reads 0.
    EXPECT_EQ(recall_fix(), 0);
    intptr_t (*stores[])(intptr_t) = {store_fix,  store_rfloat,   store_string,  store_vector,
                                      store_t,    store_external, store_boolean, store_address};
    intptr_t (*recalls[])(void) = {recall_fix, recall_rfloat,   recall_string,  recall_vector,
                                   recall_t,   recall_external, recall_boolean, recall_address};
    // Every store answers 0, and every recall then reads the word just stored, whichever store
    // wrote it, so all eight names reach one word.
    for (intptr_t (*store)(intptr_t) : stores) {
        intptr_t word = intptr_t(ll_make_string_copying_c("x"));
        EXPECT_EQ(store(word), 0);
        for (intptr_t (*recall)(void) : recalls) EXPECT_EQ(recall(), word);
    }
    store_fix(7);
    store_string(8);
    // store_string overwrote the 7 that store_fix left.
    EXPECT_EQ(recall_fix(), 8);
}

TEST(ForeignTestCells, TypeChecksAnswerTheirArgument)
{
    intptr_t (*checks[])(intptr_t) = {lltype_int,    lltype_unsigned, lltype_fos,      lltype_bos,    lltype_vos,
                                      lltype_object, lltype_fix,      lltype_function, lltype_symbol, lltype_string,
                                      lltype_vector, lltype_cons,     lltype_float};
    // Each check answers its argument unchanged, whether it is 0, -1, a fixnum or a word above 32
    // bits.
    for (auto check : checks)
        for (intptr_t x : {intptr_t(0), intptr_t(-1), intptr_t(ll_int2obj(5)), intptr_t(1) << 40})
            EXPECT_EQ(check(x), x);
}

}  // namespace
