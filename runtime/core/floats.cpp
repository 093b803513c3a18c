// Module vlkfloate: float-only arithmetic, comparisons and elementary functions.
//
// Every result is IEEE 754: no operation here reports an overflow, a division
// by zero or an invalid operation. The elementary functions compute in the
// processor's extended precision (long double) and keep the classic x87
// results where they differ from the C library's: sine and cosine leave an
// argument of magnitude 2^63 or more unchanged, exponentials of an infinity
// are NaN, and fpow raises to an integral exponent by repeated squaring.
#include <cmath>
#include <cstdint>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<float>"), sym("<object>"), sym("o"), sym("arg1"), sym("arg2"), sym("arg"), sym("errnfa"),
             sym("internal.<float>0"), sym("internal.<float>1"), flt(0.0), flt(1.0))

constexpr long double kLog2E = 1.442695040888963407359924681001892137L;
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
constexpr long double kLog10Of2 = 0.301029995663981195213738894724493027L;
// Beyond this binary exponent every double is already infinite or zero.
constexpr long double kScaleLimit = 70000.0L;

// A float is a live row of clan 17; the verifying test and the clan test
// accept the same words and differ only in their reports. The clan is read
// only from a live row, so a word that is no object is refused, not followed.
bool is_float(Word x) { return ll_pred_arrayp(x) && ll_row_clan_word(x) == LL_CW_FLOAT; }
double value(Word f) { return ll_float_value(f); }
void store(Word f, double v) { *reinterpret_cast<double *>(f) = v; }

// The verifying test's report: internal.verification-failed-1 with <float>.
Word not_float(Word caller, Word argument_name, Word x) { return not_a(caller, SYM("<float>"), argument_name, x); }
// The clan test's report.
Word errnfa(Word caller, Word x) { return raise(caller, SYM("errnfa"), x); }

// ---- comparisons

enum class Rel { less, less_equal, greater, greater_equal, equal, not_equal };

// Every relation but not_equal is false when an operand is NaN.
bool holds(Rel r, double x, double y)
{
    switch (r) {
    case Rel::less: return x < y;
    case Rel::less_equal: return x <= y;
    case Rel::greater: return x > y;
    case Rel::greater_equal: return x >= y;
    case Rel::equal: return x == y;
    case Rel::not_equal: return x != y;
    }
    return false;
}

Word compare2(Word caller, Rel r, Word a, Word b)
{
    if (!is_float(a)) return not_float(caller, SYM("arg1"), a);
    if (!is_float(b)) return not_float(caller, SYM("arg2"), b);
    return holds(r, value(a), value(b)) ? a : 0;
}

// The n-ary forms: every argument checked first, then each neighbouring pair.
Word compare_n(Word caller, Rel r, Word a, Word b, Rest more)
{
    if (!is_float(a)) return not_float(caller, SYM("arg"), a);
    if (!is_float(b)) return not_float(caller, SYM("arg"), b);
    for (Word x : more)
        if (!is_float(x)) return not_float(caller, SYM("arg"), x);
    if (!holds(r, value(a), value(b))) return 0;
    double previous = value(b);
    for (Word x : more) {
        if (!holds(r, previous, value(x))) return 0;
        previous = value(x);
    }
    return a;
}

// ---- elementary functions, on extended precision

// 2^z as the processor's instructions give it: z splits into its nearest
// integer n and a fraction f = z - n; the result is 2^f scaled by 2^n. A z
// that is infinite or NaN gives NaN, as z - n does.
long double exp2_split(long double z)
{
    if (!std::isfinite(z)) return NAN;
    long double n = std::nearbyint(z);
    long double m = std::exp2(z - n);
    // The clamp keeps the exponent an int; beyond it the result is 0 or infinite anyway.
    long double e = n < -kScaleLimit ? -kScaleLimit : n > kScaleLimit ? kScaleLimit : n;
    return std::scalbn(m, int(e));
}

// Sine and cosine: an infinity is invalid (NaN); from 2^63 on the argument
// is out of the instructions' reach and comes back unchanged.
long double trig_in_reach(long double x, long double (*fn)(long double))
{
    if (std::isinf(x)) return NAN;
    if (std::fabs(x) >= 0x1p63L) return x;
    return fn(x);
}

long double sine(long double x) { return trig_in_reach(x, [](long double v) { return std::sin(v); }); }
long double cosine(long double x) { return trig_in_reach(x, [](long double v) { return std::cos(v); }); }
long double arcsine(long double x) { return std::atan2(x, std::sqrt(1 - x * x)); }
long double arccosine(long double x) { return std::atan2(std::sqrt(1 - x * x), x); }
long double arctangent(long double x) { return std::atan2(x, 1.0L); }
long double exponential(long double x) { return exp2_split(x * kLog2E); }
long double natural_log(long double x) { return kLn2 * std::log2(x); }
long double decimal_log(long double x) { return kLog10Of2 * std::log2(x); }
long double square_root(long double x) { return std::sqrt(x); }

// y truncated toward zero to 64 bits. NaN and values outside the range give
// the processor's integer indefinite value, INT64_MIN, instead of undefined
// behaviour.
int64_t truncate64(double y)
{
    if (y >= -0x1p63 && y < 0x1p63) return int64_t(y);
    return INT64_MIN;
}

// x to the integral power p by repeated squaring; a negative p raises 1/x to
// -p, taken as unsigned so that -2^63 too has its exact magnitude.
long double integral_power(long double x, int64_t p)
{
    if (p == 0) return 1;
    uint64_t k = uint64_t(p);
    if (p < 0) {
        k = 0 - k;
        x = 1 / x;
    }
    long double r = 1;
    for (;;) {
        if (k & 1) r *= x;
        k >>= 1;
        if (k == 0) return r;
        x *= x;
    }
}

long double power(double x, double y)
{
    int64_t p = truncate64(y);
    if (x == 0.0 && y > 0.0) return 0.0;
    if (static_cast<long double>(y) == static_cast<long double>(p)) return integral_power(x, p);
    // A negative x gives NaN (its log2), and so does an infinite y * log2 x.
    return exp2_split(y * std::log2(static_cast<long double>(x)));
}

// The result float is made before the computation, as compiled code does.
Word elementary(Word caller, Word x, long double (*fn)(long double))
{
    if (!is_float(x)) return errnfa(caller, x);
    Word result = ll_make_float();
    store(result, double(fn(value(x))));
    return result;
}

// ---- predicate and construction

VLK_DEFUN(floatp, "floatp", Word o)
{
    if (!ll_pred_objectp(o)) return not_a(SELF, SYM("<object>"), SYM("o"), o);
    return is_float(o) ? o : 0;
}

VLK_DEFUN(make_float, "internal.make-float") { return ll_make_float(); }

// The argument names of these two are those the foreign declarations generate.
VLK_DEFUN(make_string_from_float, "internal.make-string-from-float", Word f)
{
    if (!is_float(f)) return not_float(SELF, SYM("internal.<float>0"), f);
    double v = value(f);
    return vlk_gcvt(&v);
}

VLK_DEFUN(finitep, "internal.finitep", Word f)
{
    if (!is_float(f)) return not_float(SELF, SYM("internal.<float>1"), f);
    return ll_finitep(f);
}

// ---- comparisons

VLK_DEFUN(f_lt2, "internal.f<", Word a, Word b) { return compare2(SELF, Rel::less, a, b); }
VLK_DEFUN(f_le2, "internal.f<=", Word a, Word b) { return compare2(SELF, Rel::less_equal, a, b); }
VLK_DEFUN(f_gt2, "internal.f>", Word a, Word b) { return compare2(SELF, Rel::greater, a, b); }
VLK_DEFUN(f_ge2, "internal.f>=", Word a, Word b) { return compare2(SELF, Rel::greater_equal, a, b); }
VLK_DEFUN(f_eq2, "internal.f=", Word a, Word b) { return compare2(SELF, Rel::equal, a, b); }
VLK_DEFUN(f_ne2, "internal.f<>", Word a, Word b) { return compare2(SELF, Rel::not_equal, a, b); }

VLK_DEFUN(f_lt, "f<", Word a, Word b, Rest more) { return compare_n(SELF, Rel::less, a, b, more); }
VLK_DEFUN(f_le, "f<=", Word a, Word b, Rest more) { return compare_n(SELF, Rel::less_equal, a, b, more); }
VLK_DEFUN(f_gt, "f>", Word a, Word b, Rest more) { return compare_n(SELF, Rel::greater, a, b, more); }
VLK_DEFUN(f_ge, "f>=", Word a, Word b, Rest more) { return compare_n(SELF, Rel::greater_equal, a, b, more); }
VLK_DEFUN(f_eq, "f=", Word a, Word b, Rest more) { return compare_n(SELF, Rel::equal, a, b, more); }
VLK_DEFUN(f_ne, "f<>", Word a, Word b, Rest more) { return compare_n(SELF, Rel::not_equal, a, b, more); }

// ---- arithmetic

VLK_DEFUN(f_add2, "internal.f+", Word a, Word b)
{
    if (!is_float(a)) return not_float(SELF, SYM("arg1"), a);
    if (!is_float(b)) return not_float(SELF, SYM("arg2"), b);
    return llo_make_fadd(a, b);
}

VLK_DEFUN(f_mul2, "internal.f*", Word a, Word b)
{
    if (!is_float(a)) return not_float(SELF, SYM("arg1"), a);
    if (!is_float(b)) return not_float(SELF, SYM("arg2"), b);
    return llo_make_fmul(a, b);
}

// The n-ary sum and product: the literal identity without arguments, the
// argument itself alone, else folded from the left, a new float per step.
Word fold(Word caller, Rest args, Word identity, Word (*op)(Word, Word))
{
    for (Word x : args)
        if (!is_float(x)) return not_float(caller, SYM("arg"), x);
    if (args.n == 0) return identity;
    Word acc = args[0];
    for (long i = 1; i < args.n; i++) acc = op(acc, args[i]);
    return acc;
}

VLK_DEFUN(f_add, "f+", Rest args) { return fold(SELF, args, FLT(0.0), llo_make_fadd); }
VLK_DEFUN(f_mul, "f*", Rest args) { return fold(SELF, args, FLT(1.0), llo_make_fmul); }

// With one argument, 0.0 - a: (f- 0.0) is 0.0, not -0.0.
VLK_DEFUN(f_sub, "f-", Word a, Opt b)
{
    if (!is_float(a)) return not_float(SELF, SYM("arg1"), a);
    if (!b.given) return llo_make_fsub(FLT(0.0), a);
    if (!is_float(b.value)) return not_float(SELF, SYM("arg2"), b.value);
    return llo_make_fsub(a, b.value);
}

VLK_DEFUN(f_div, "f/", Word a, Word b)
{
    if (!is_float(a)) return not_float(SELF, SYM("arg1"), a);
    if (!is_float(b)) return not_float(SELF, SYM("arg2"), b);
    return llo_make_fdiv(a, b);
}

// x itself unless it is less than 0.0: -0.0 and NaN come back unchanged.
VLK_DEFUN(fabs_, "fabs", Word x)
{
    if (!is_float(x)) return errnfa(SELF, x);
    return value(x) < 0.0 ? llo_make_fsub(FLT(0.0), x) : x;
}

// The argument objects; b on a tie or a NaN.
VLK_DEFUN(fmin_, "fmin", Word a, Word b)
{
    if (!is_float(a)) return errnfa(SELF, a);
    if (!is_float(b)) return errnfa(SELF, b);
    return value(a) < value(b) ? a : b;
}

VLK_DEFUN(fmax_, "fmax", Word a, Word b)
{
    if (!is_float(a)) return errnfa(SELF, a);
    if (!is_float(b)) return errnfa(SELF, b);
    return value(a) > value(b) ? a : b;
}

// ---- elementary functions

VLK_DEFUN(fsin_, "fsin", Word x) { return elementary(SELF, x, sine); }
VLK_DEFUN(fcos_, "fcos", Word x) { return elementary(SELF, x, cosine); }
VLK_DEFUN(fasin_, "fasin", Word x) { return elementary(SELF, x, arcsine); }
VLK_DEFUN(facos_, "facos", Word x) { return elementary(SELF, x, arccosine); }
VLK_DEFUN(fatan_, "fatan", Word x) { return elementary(SELF, x, arctangent); }
VLK_DEFUN(fexp_, "fexp", Word x) { return elementary(SELF, x, exponential); }
VLK_DEFUN(flog_, "flog", Word x) { return elementary(SELF, x, natural_log); }
VLK_DEFUN(flog10_, "flog10", Word x) { return elementary(SELF, x, decimal_log); }
VLK_DEFUN(fsqrt_, "fsqrt", Word x) { return elementary(SELF, x, square_root); }

VLK_DEFUN(fpow_, "fpow", Word x, Word y)
{
    if (!is_float(x)) return errnfa(SELF, x);
    if (!is_float(y)) return errnfa(SELF, y);
    Word result = ll_make_float();
    store(result, double(power(value(x), value(y))));
    return result;
}

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkfloate, "standard", top_level)
