// Kernel numbers: fixnum overflow into big-ints and back, big-int operations,
// ratios, conversions, float printing and the random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "call_checks.h"
#include "vlkcrt.h"

namespace {

constexpr long kMax = LL_FIXNUM_MAX;  // 2^29 - 1
constexpr long kMin = LL_FIXNUM_MIN;  // -2^29

// Wraps a C long as a fixnum object; the callers pass only values in the fixnum range.
LL_object fix(long n) { return ll_int2obj(n); }
// Parses decimal text into a big-int; the "255b" case below shows that parsing keeps even small
// values big, so operation tests see their operands as big-ints. Malformed text gives 0.
LL_object big(const char *decimal) { return BzFromString(decimal, 10); }

// "5" for a fixnum, "5b" for a big-int, "n/d" for a ratio of two big-ints.
std::string show(LL_object x)
{
    // Fixnums print bare, big-ints with a trailing "b", floats through ll_cvftoa, and any other
    // clan prints as "?".
    if (ll_fixnump(x)) return std::to_string(ll_obj2int(x));
    switch (ll_object_clan(x)) {
    case LL_CW_BIG_INT:
        return std::string(ll_string_chars(BzToString(x, 10))) + "b";
    case LL_CW_RATIO: {
        std::string n = show(ll_ratio_numerator(x)), d = show(ll_ratio_denominator(x));
        // Each part's last character, its "b", is cut off, and "?" is appended unless both parts
        // were big-ints. A fixnum part would lose a digit and mark the result, so an expected
        // "3/2" also proves that both parts are big-ints.
        return n.substr(0, n.size() - 1) + "/" + d.substr(0, d.size() - 1) + (n.back() == 'b' && d.back() == 'b' ? "" : "?");
    }
    case LL_CW_FLOAT: {
        char buf[LL_CVFTOA_BUFFER_BYTES];
        double v = ll_float_value(x);
        ll_cvftoa(&v, buf);
        return buf;
    }
    default:
        return "?";
    }
}

struct FixCase {
    const char *op;
    long a, b;
    const char *expected;
};

// Any operator other than "+", "-" or "*" falls through to division.
LL_object apply_fix(const char *op, long a, long b)
{
    if (!strcmp(op, "+")) return vlk_iadd_gen(fix(a), fix(b));
    if (!strcmp(op, "-")) return vlk_isub_gen(fix(a), fix(b));
    if (!strcmp(op, "*")) return vlk_imul_gen(fix(a), fix(b));
    return vlk_idiv_gen(fix(a), fix(b));
}

TEST(FixnumGlue, ResultsLeaveTheFixnumRangeInBothDirections)
{
    // Results inside [kMin, kMax] stay fixnums; others become big-ints. For example, -(1 << 15) *
    // (1 << 14) = -2^29 = kMin stays a fixnum, while (1 << 15) * (1 << 14) = 2^29 = kMax + 1
    // becomes big. Inexact quotients become ratios whose sign sits in the numerator: 7 / kMin
    // gives -7/536870912.
    const FixCase cases[] = {
        {"+", kMax, 1, "536870912b"},
        {"+", kMin, -1, "-536870913b"},
        {"+", kMax, kMax, "1073741822b"},
        {"+", kMin, kMin, "-1073741824b"},
        {"+", kMax, -1, "536870910"},
        {"+", kMin, 1, "-536870911"},
        {"-", kMin, 1, "-536870913b"},
        {"-", kMax, -1, "536870912b"},
        {"-", 0, kMin, "536870912b"},
        {"-", kMin, kMax, "-1073741823b"},
        {"-", -1, kMax, "-536870912"},
        {"*", 1 << 15, 1 << 14, "536870912b"},
        {"*", 1 << 15, (1 << 14) - 1, "536838144"},
        {"*", -(1 << 15), 1 << 14, "-536870912"},
        {"*", -(1 << 15), -(1 << 14), "536870912b"},
        {"*", (1 << 15) + 1, -(1 << 14), "-536887296b"},
        {"*", kMax, kMax, "288230375077969921b"},
        {"*", kMin, kMin, "288230376151711744b"},
        {"*", kMin, -1, "536870912b"},
        {"/", 6, 3, "2"},
        {"/", 6, 4, "3/2"},
        {"/", -6, 4, "-3/2"},
        {"/", 6, -4, "-3/2"},
        {"/", kMin, -1, "536870912b"},
        {"/", kMin, 1, "-536870912"},
        {"/", 0, 7, "0"},
        {"/", 7, kMin, "-7/536870912"},
    };
    // The streamed operands name the failing case, because the loop stops at nothing.
    for (const FixCase &c : cases)
        EXPECT_EQ(show(apply_fix(c.op, c.a, c.b)), c.expected) << c.a << " " << c.op << " " << c.b;
}

TEST(FixnumGlue, FixpAnswersFixnumsOnly)
{
    // ll_fixp answers with the fixnum itself and with 0 for characters and big-ints.
    EXPECT_EQ(ll_fixp(fix(0)), fix(0));
    EXPECT_EQ(ll_fixp(ll_char2obj('a')), 0u);
    EXPECT_EQ(ll_fixp(big("99999999999")), 0u);
}

struct BigCase {
    LL_object (*op)(LL_object, LL_object);
    const char *x, *y, *expected;
};

TEST(BigInts, OperationsNormaliseTheirResults)
{
    // Results that fit the fixnum range come back as fixnums: 536870912 + -1 = kMax prints without
    // "b". Truncation rounds toward zero, so -7 / 2 gives -3. The remainder takes the dividend's
    // sign. Division yields an integer when it is exact and otherwise a reduced ratio, so 6 / -4
    // gives -3/2.
    const BigCase cases[] = {
        {vlk_badd_gen, "536870912", "-1", "536870911"},
        {vlk_badd_gen, "-536870913", "1", "-536870912"},
        {vlk_badd_gen, "536870911", "1", "536870912b"},
        {vlk_badd_gen, "18446744073709551615", "1", "18446744073709551616b"},
        {vlk_bsub_gen, "18446744073709551616", "1", "18446744073709551615b"},
        {vlk_bsub_gen, "4294967296", "4294967296", "0"},
        {vlk_bmul_gen, "4294967296", "4294967296", "18446744073709551616b"},
        {vlk_bmul_gen, "-4294967296", "4294967297", "-18446744078004518912b"},
        {vlk_bgcd_gen, "-12", "18", "6"},
        {vlk_bgcd_gen, "18446744073709551616", "36893488147419103232", "18446744073709551616b"},
        {vlk_btrunc_gen, "-7", "2", "-3"},
        {vlk_btrunc_gen, "7", "-2", "-3"},
        {vlk_btrunc_gen, "-18446744073709551617", "2", "-9223372036854775808b"},
        {vlk_brem_gen, "-7", "2", "-1"},
        {vlk_brem_gen, "7", "-2", "1"},
        {vlk_brem_gen, "-7", "-2", "-1"},
        {vlk_bdiv_gen, "18446744073709551616", "4294967296", "4294967296b"},
        {vlk_bdiv_gen, "-6", "3", "-2"},
        {vlk_bdiv_gen, "6", "-4", "-3/2"},
        {vlk_bdiv_gen, "18446744073709551617", "18446744073709551616", "18446744073709551617/18446744073709551616"},
    };
    for (const BigCase &c : cases) EXPECT_EQ(show(c.op(big(c.x), big(c.y))), c.expected) << c.x << " " << c.y;
}

TEST(BigInts, NormalisationKeepsOnlyOutOfRangeValuesBig)
{
    const struct {
        const char *text, *expected;
    } cases[] = {
        {"-536870912", "-536870912"}, {"536870911", "536870911"},  {"536870912", "536870912b"},
        {"-536870913", "-536870913b"}, {"0", "0"},                 {"4294967296", "4294967296b"},
    };
    // vlk_btoi_gen turns a big-int whose value lies in [kMin, kMax] into a fixnum and leaves the
    // others big; kMax + 1 and kMin - 1 are the first values to stay big.
    for (auto &c : cases) EXPECT_EQ(show(vlk_btoi_gen(big(c.text))), c.expected);

    // Leading zero digits do not count as significant.
    LL_object b = BzCreate(4);
    // BzCreate(4) makes a zeroed big-int with room for four 32-bit digits. The three digits above
    // the first stay zero.
    ll_bigint_digits(b)[0] = 5;
    // Writing -1 into row word 1 makes the value negative, as the expected "-5" shows.
    ll_row_words(b)[1] = LL_object(-1L);
    EXPECT_EQ(BzNumDigits(b), 1);
    EXPECT_EQ(show(vlk_btoi_gen(b)), "-5");
}

// Operands with leading zero digits, whole zero limbs among them, compare
// and compute by their value.
TEST(BigInts, LeadingZeroDigitsDoNotChangeTheValue)
{
    // Five digit slots hold a value that needs only two, leaving three whole zero limbs above it.
    LL_object padded = BzCreate(5);
    ll_bigint_digits(padded)[0] = 7;
    ll_bigint_digits(padded)[1] = 1;  // 2^32 + 7
    // A 1 in row word 1 keeps the sign positive.
    ll_row_words(padded)[1] = 1;
    LL_object exact = big("4294967303");
    EXPECT_EQ(BzCompare(padded, exact), 0);
    EXPECT_EQ(BzCompare(exact, padded), 0);
    EXPECT_EQ(show(vlk_bsub_gen(padded, exact)), "0");
    EXPECT_EQ(show(vlk_badd_gen(padded, big("-4294967296"))), "7");
    EXPECT_EQ(show(vlk_bmul_gen(padded, big("2"))), "8589934606b");
    // The product is trimmed to its two significant digits rather than keeping the operand's five
    // slots.
    EXPECT_EQ(ll_bigint_digit_count(vlk_bmul_gen(padded, big("2"))), 2);
}

TEST(BigInts, LayoutHasTwoHeaderWordsThen32BitDigits)
{
    // Digits are stored least significant first: 2^32 + 2 gives digit 0 = 2 and digit 1 = 1, with
    // the sign held apart from them.
    LL_object b = big("-4294967298");  // -(2^32 + 2)
    EXPECT_EQ(ll_object_clan(b), LL_object(LL_CW_BIG_INT));
    EXPECT_EQ(ll_bigint_digit_count(b), 2);
    EXPECT_EQ(ll_bigint_sign(b), -1);
    EXPECT_EQ(ll_bigint_digits(b)[0], 2u);
    EXPECT_EQ(ll_bigint_digits(b)[1], 1u);
    // The row is two 8-byte header words followed by two 4-byte digits: 16 + 8 bytes.
    EXPECT_EQ(ll_row_length(b), 16u + 8u);
    EXPECT_EQ(BzCompare(b, big("-4294967297")), -1);
    EXPECT_EQ(BzCompare(big("5"), big("5")), 0);
    // A freshly created big-int counts as zero.
    EXPECT_TRUE(vlk_bzerop(BzCreate(3)));
}

TEST(BigInts, RationalsAreReducedWithAPositiveDenominator)
{
    // vlk_make_rational keeps a ratio even when the denominator reduces to 1, so 4/2 prints as
    // "2/1" and zero as "0/1". A negative sign moves to the numerator.
    EXPECT_EQ(show(vlk_make_rational(big("4"), big("2"))), "2/1");
    EXPECT_EQ(show(vlk_make_rational(big("0"), big("-5"))), "0/1");
    EXPECT_EQ(show(vlk_make_rational(big("6"), big("-4"))), "-3/2");
    EXPECT_EQ(show(vlk_make_rational(big("-6"), big("-4"))), "3/2");
}

TEST(BigInts, TextInBases)
{
    // Hex digits are upper case, and a negative value gets a leading minus.
    EXPECT_STREQ(ll_string_chars(BzToString(big("1099511627776"), 16)), "10000000000");
    EXPECT_STREQ(ll_string_chars(BzToString(big("-4294967295"), 16)), "-FFFFFFFF");
    EXPECT_STREQ(ll_string_chars(BzToString(big("0"), 2)), "0");
    EXPECT_STREQ(ll_string_chars(BzToString(big("99"), 10)), "99");
    EXPECT_EQ(ll_string_length(BzToString(big("99"), 10)), 2u);
    // Bases 1 and 17 are refused with 0. Text with a stray character is refused the same way, and
    // a leading '+' is accepted.
    EXPECT_EQ(BzToString(big("99"), 1), 0u);
    EXPECT_EQ(BzToString(big("99"), 17), 0u);
    EXPECT_EQ(BzFromString("12x", 10), 0u);
    EXPECT_EQ(show(BzFromString("+ff", 16)), "255b");
}

TEST(Conversions, CLongsAndBigInts)
{
    // vlk_btolong answers 0 for anything outside the signed 32-bit range, as 2^31 and 2^32 show.
    // vlk_btoulong answers 0 for a negative value.
    EXPECT_EQ(vlk_btolong(big("-2147483648")), -2147483648L);
    EXPECT_EQ(vlk_btolong(big("2147483648")), 0);
    EXPECT_EQ(vlk_btolong(big("2147483647")), 2147483647L);
    EXPECT_EQ(vlk_btolong(big("4294967296")), 0);
    EXPECT_EQ(vlk_btoulong(big("4294967295")), 4294967295UL);
    EXPECT_EQ(vlk_btoulong(big("-1")), 0UL);
    EXPECT_EQ(show(vlk_longtoi_gen(-536870912L)), "-536870912");
    EXPECT_EQ(show(vlk_longtoi_gen(-9223372036854775807L - 1)), "-9223372036854775808b");
    EXPECT_EQ(show(vlk_ulongtoi_gen(18446744073709551615UL)), "18446744073709551615b");
    // 536870912 is kMax + 1, so even an unsigned long this small comes back big.
    EXPECT_EQ(show(vlk_ulongtoi_gen(536870912UL)), "536870912b");
}

TEST(Conversions, FloatsToIntegersTruncate)
{
    const struct {
        double x;
        const char *expected;
    } cases[] = {
        {536870911.9, "536870911"},   {536870912.5, "536870912b"},      {-536870912.9, "-536870912"},
        {-536870913.0, "-536870913b"}, {-1e10, "-10000000000b"},       {-0.5, "0"},
        {1e20, "100000000000000000000b"}, {4294967296.75, "4294967296b"},
    };
    // Conversion truncates toward zero, so 536870911.9 becomes the fixnum kMax and -0.5 becomes 0.
    // Only a truncated value outside the fixnum range becomes big.
    for (auto &c : cases) EXPECT_EQ(show(vlk_ftoi_gen(&c.x)), c.expected) << c.x;
}

// NaN and the infinities go to `error` with the caller integer, the message
// and the float; when `error` returns, the result is 0.
TEST(Conversions, NonFiniteFloatsAreErrors)
{
    // "error" is replaced with a recording entry that returns, so vlk_ftoi_gen carries on and its
    // result can be checked.
    vlk_test_define("error", vlk_test_recording_entry);
    for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        vlk_test_call_count = 0;
        EXPECT_EQ(vlk_ftoi_gen(&x), ll_int2obj(0)) << x;
        ASSERT_EQ(vlk_test_call_count, 1);
        ASSERT_TRUE(vlk_test_last_call_was(
            {vlk_test_symbol("integer"), "`%s' cannot be converted to an integer", vlk_test_any}));
        // The third argument to `error` is the float that failed to convert.
        LL_object f = vlk_test_last_call.args[2];
        // NaN never equals itself, so NaN is matched by isnan and only the infinities by value.
        EXPECT_EQ(std::isnan(x), std::isnan(ll_float_value(f)));
        if (!std::isnan(x)) {
            EXPECT_EQ(ll_float_value(f), x);
        }
    }
}

// 2^53 + 1 is half-way between two doubles: ties go to the even mantissa,
// where truncation would not round up the cases just above a half.
TEST(Conversions, BigIntsToDoublesRoundToNearestEven)
{
    // Doubles near 2^54 are 4 apart, so 2^54 + 3 lies above the midpoint 2^54 + 2 and rounds up.
    // Near 2^80 they are 2^28 apart, so the tie is at 2^27.
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"9007199254740993", 9007199254740992.0},    // 2^53 + 1: tie, down to even
        {"9007199254740995", 9007199254740996.0},    // 2^53 + 3: tie, up to even
        {"-9007199254740995", -9007199254740996.0},
        {"18014398509481987", 18014398509481988.0},  // 2^54 + 3: above half, up
        {"18014398509481985", 18014398509481984.0},  // 2^54 + 1: below half, down
        // 2^80 + 2^27 + 1: just above a tie, by a bit far below the top digits.
        {"1208925819614629308923905", 1208925819614629443141632.0},
        {"1208925819614629308923904", 1208925819614629174706176.0},
        {"123", 123.0},
        {"0", 0.0},
    };
    for (auto &c : cases) EXPECT_EQ(ll_float_value(vlk_btodouble(big(c.text))), c.expected) << c.text;
    // The digit at index 39 gives 2^(39 * 32). Together with the negative sign word, the value is
    // far below the smallest double and so converts to minus infinity.
    LL_object huge = BzCreate(40);  // 2^1248
    ll_bigint_digits(huge)[39] = 1;
    ll_row_words(huge)[1] = LL_object(-1L);
    EXPECT_EQ(ll_float_value(vlk_btodouble(huge)), -INFINITY);
}

TEST(Floats, PrintedForms)
{
    // Whole numbers end in a dot. Exponents have at least two digits. Large values switch to
    // exponent form with twelve significant digits, and the non-finite values also end in a dot.
    const struct {
        double x;
        const char *text;
    } cases[] = {
        {0.1, "0.1"},       {1.0, "1."},
        {-0.0, "-0."},      {1.5, "1.5"},
        {1e20, "1e+20"},    {123456789012345.0, "1.23456789012e+14"},
        {1e-5, "1e-05"},    {100.0, "100."},
        {INFINITY, "Infinity."}, {-INFINITY, "-Infinity."},
        {NAN, "NaN."},
    };
    for (auto &c : cases) {
        char buf[LL_CVFTOA_BUFFER_BYTES];
        // ll_cvftoa returns the length of the text it wrote.
        int n = ll_cvftoa(&c.x, buf);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(n, int(strlen(c.text)));
    }
}

TEST(Floats, BoxingAndArithmetic)
{
    LL_object f = ll_make_float_copying_c(2.5);
    EXPECT_EQ(ll_object_clan(f), LL_object(LL_CW_FLOAT));
    // A boxed float's row is just its 8-byte double.
    EXPECT_EQ(ll_row_length(f), 8u);
    EXPECT_EQ(ll_float_value(ll_make_float()), 0.0);
    LL_object two = ll_make_float_copying_c(2.0);
    EXPECT_EQ(ll_float_value(llo_make_fadd(f, two)), 4.5);
    EXPECT_EQ(ll_float_value(llo_make_fsub(f, two)), 0.5);
    EXPECT_EQ(ll_float_value(llo_make_fmul(f, two)), 5.0);
    // ll_make_float() is 0.0, so this divides by zero and gives infinity. ll_finitep answers with
    // its argument when the value is finite and with 0 when it is not.
    EXPECT_EQ(ll_float_value(llo_make_fdiv(f, ll_make_float())), INFINITY);
    EXPECT_EQ(ll_finitep(f), f);
    EXPECT_EQ(ll_finitep(llo_make_fdiv(f, ll_make_float())), 0u);
    double out;
    llo_fixmul2float(fix(kMax), fix(kMax), &out);
    EXPECT_EQ(out, 288230375077969921.0);
    llo_fixdiv2float(fix(1), fix(4), &out);
    EXPECT_EQ(out, 0.25);
    ll_floatc(-7, &out);
    EXPECT_EQ(out, -7.0);
    double v = -7.9, nan = NAN, large = 1e10;
    // fixc truncates toward zero and returns INT32_MIN both for NaN and for values beyond 32 bits.
    EXPECT_EQ(fixc(&v), -7);
    EXPECT_EQ(fixc(&nan), INT32_MIN);
    EXPECT_EQ(fixc(&large), INT32_MIN);
    EXPECT_EQ(ll_float_value(ll_cvatof("1e3")), 1000.0);
    EXPECT_EQ(vlk_pred_fbeq(f, f), 0);
}

TEST(Random, SequenceAfterReseeding)
{
    // Reseeding restarts the sequence. With the same seed, each draw bounded by 1000000 comes out
    // exactly 1000 times the first draws bounded by 1000.
    ll_srandom(123456);
    const long expected[] = {459, 416, 123, 820, 27, 473, 983, 529, 631, 332};
    for (long e : expected) EXPECT_EQ(ll_random(1000), e);
    ll_srandom(123456);
    EXPECT_EQ(ll_random(1000000), 459000);
    EXPECT_EQ(ll_random(1000000), 416000);
    EXPECT_EQ(ll_random(1000000), 123000);
}
}  // namespace
