// Module vlkbignume: the Velk side of big-ints, their text in a base, their
// nearest double and their string method.
#include "number_methods.h"

namespace {
using namespace vlk::kit;
using vlk::numbers::kBigInt;
using vlk::numbers::kind_of;

VLK_LITERALS(sym("<int>"), sym("<big-int>"), sym("internal.<int>1"), sym("x"), sym("internal.bsprint"),
             elab(sym("string")))

// Neither function is meant for another value than a big-int; one is
// reported instead of being read as digits.
Word not_big_int(Word caller, Word x) { return not_a(caller, SYM("<big-int>"), SYM("x"), x); }

// The digits of x in base 2 to 16, upper-case letters, "-" first when
// negative; () for another base.
VLK_DEFUN(bsprint, "internal.bsprint", Word x, Word base)
{
    if (kind_of(x) != kBigInt) return not_big_int(SELF, x);
    if (!ll_fixnump(base)) return not_a(SELF, SYM("<int>"), SYM("internal.<int>1"), base);
    long b = ll_obj2int(base);
    if (b < 2 || b > 16) return 0;
    return BzToString(x, int(b));
}

// The double nearest to x, ties to even; an infinity beyond the doubles.
VLK_DEFUN(b2f, "internal.b2f", Word x)
{
    if (kind_of(x) != kBigInt) return not_big_int(SELF, x);
    return vlk_btodouble(x);
}

VLK_ENTRY(string_method, "string", Word next, Word zero, Word x)
{
    return call(SYM("internal.bsprint"), x, ll_int2obj(10));
}

void top_level()
{
    vlk::numbers::add_method(ll_symbol_function(SYM("string")), 257, ll_make_cons(SYM("<big-int>"), 0),
                             closure(&entry<string_method>));
}

}  // namespace

VLK_MODULE(vlkbignume, "standard", top_level)
