// Module vlkratioe: the parts of ratios, their arithmetic and comparisons for
// the generic arithmetic, their conversions and their text.
//
// A ratio's numerator and denominator are big-int rows, reduced, the
// denominator positive (the kernel's vlk_make_rational). Arithmetic never
// turns a ratio into an integer: 1/2 + 1/2 is the ratio 1/1. Rows of a ratio
// may be shared with other ratios, so nothing here changes one.
#include "number_methods.h"

namespace {
using namespace vlk::kit;
using vlk::numbers::kind_of;
using vlk::numbers::kRatio;

VLK_LITERALS(sym("errnra"), sym("string"), sym("catenate"), str("/"), elab(sym("<ratio>")),
             elab(sym("internal.big-int-one")), elab(sym("internal.add-message")),
             elab(str("`%A' is not a ratio")), elab(str("`%A' n'est pas un ratio")))

Word num(Word r) { return ll_ratio_numerator(r); }
Word den(Word r) { return ll_ratio_denominator(r); }

bool is_ratio(Word x) { return kind_of(x) == kRatio; }
Word not_ratio(Word caller, Word x) { return raise(caller, SYM("errnra"), x); }

// The internal functions serve the generic arithmetic, which passes ratios
// only; another value given directly is reported, never read as a ratio.
bool both_ratios(Word x, Word y) { return is_ratio(x) && is_ratio(y); }
Word first_non_ratio(Word x, Word y) { return is_ratio(x) ? y : x; }

Word part(Word caller, Word r, Word (*which)(Word))
{
    if (!is_ratio(r)) return not_ratio(caller, r);
    return vlk::numbers::integer_of_row(which(r));
}

VLK_DEFUN(ratio_numerator, "ratio-numerator", Word r) { return part(SELF, r, num); }
VLK_DEFUN(ratio_denominator, "ratio-denominator", Word r) { return part(SELF, r, den); }

// a·b + sign·c·d as a new big-int; the products are given back at once.
Word cross(Word a, Word b, Word c, Word d, bool subtract)
{
    Word p = BzMultiply(a, b), q = BzMultiply(c, d);
    Word s = subtract ? BzSubtract(p, q) : BzAdd(p, q);
    ll_free_row(p);
    ll_free_row(q);
    return s;
}

VLK_DEFUN(r_add, "internal.r+", Word x, Word y)
{
    if (!both_ratios(x, y)) return not_ratio(SELF, first_non_ratio(x, y));
    return vlk_make_rational(cross(num(x), den(y), num(y), den(x), false), BzMultiply(den(x), den(y)));
}
VLK_DEFUN(r_sub, "internal.r-", Word x, Word y)
{
    if (!both_ratios(x, y)) return not_ratio(SELF, first_non_ratio(x, y));
    return vlk_make_rational(cross(num(x), den(y), num(y), den(x), true), BzMultiply(den(x), den(y)));
}
VLK_DEFUN(r_mul, "internal.r*", Word x, Word y)
{
    if (!both_ratios(x, y)) return not_ratio(SELF, first_non_ratio(x, y));
    return vlk_make_rational(BzMultiply(num(x), num(y)), BzMultiply(den(x), den(y)));
}
// The caller excludes a zero y; the kernel reports one all the same.
VLK_DEFUN(r_div, "internal.r/", Word x, Word y)
{
    if (!both_ratios(x, y)) return not_ratio(SELF, first_non_ratio(x, y));
    return vlk_make_rational(BzMultiply(num(x), den(y)), BzMultiply(den(x), num(y)));
}

// Both are reduced, so equal values have equal parts.
VLK_DEFUN(r_eq, "internal.r=", Word x, Word y)
{
    if (!both_ratios(x, y)) return not_ratio(SELF, first_non_ratio(x, y));
    return BzCompare(den(x), den(y)) == 0 && BzCompare(num(x), num(y)) == 0 ? ll_t() : 0;
}

VLK_DEFUN(r_lt, "internal.r<", Word x, Word y)
{
    if (!both_ratios(x, y)) return not_ratio(SELF, first_non_ratio(x, y));
    Word p = BzMultiply(num(x), den(y)), q = BzMultiply(num(y), den(x));
    bool less = BzCompare(p, q) < 0;
    ll_free_row(p);
    ll_free_row(q);
    return less ? ll_t() : 0;
}

VLK_DEFUN(r_zerop, "internal.r0=", Word x)
{
    if (!is_ratio(x)) return not_ratio(SELF, x);
    return vlk_bzerop(num(x)) ? ll_t() : 0;
}

VLK_DEFUN(r_minusp, "internal.r<0", Word x)
{
    if (!is_ratio(x)) return not_ratio(SELF, x);
    return ll_bigint_sign(num(x)) < 0 ? ll_t() : 0;
}

// The quotient of the two nearest doubles, not the double nearest the ratio.
VLK_DEFUN(r2f, "internal.r2f", Word x)
{
    if (!is_ratio(x)) return not_ratio(SELF, x);
    return llo_make_fdiv(vlk_btodouble(num(x)), vlk_btodouble(den(x)));
}

// Truncated toward zero.
VLK_DEFUN(r2igen, "internal.r2igen", Word x)
{
    if (!is_ratio(x)) return not_ratio(SELF, x);
    return vlk_btrunc_gen(num(x), den(x));
}

VLK_ENTRY(string_method, "string", Word next, Word zero, Word x)
{
    return call(SYM("catenate"), call(SYM("string"), num(x)), STR("/"), call(SYM("string"), den(x)));
}

void top_level()
{
    set_static_value(ll_static_addr(SYM("internal.big-int-one")), BzFromInteger(1));
    vlk::numbers::add_method(ll_symbol_function(SYM("string")), 257, ll_make_cons(SYM("<ratio>"), 0),
                             closure(&entry<string_method>));
    call(SYM("internal.add-message"), SYM("errnra"), STR("`%A' is not a ratio"), STR("`%A' n'est pas un ratio"), 0);
}

}  // namespace

VLK_MODULE(vlkratioe, "standard", top_level)
