// Adding the methods of the number modules to generic functions of the object
// system, and the kernel's number kinds told by their clans.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::numbers {

using vlk::kit::Word;

// The number kinds of the kernel, by their clans (fixnums by their tag).
enum Kind { kNotNumber, kFixnum, kBigInt, kRatio, kFloat };

inline Kind kind_of(Word x)
{
    if (ll_fixnump(x)) return kFixnum;
    if (!ll_pred_arrayp(x)) return kNotNumber;
    switch (ll_row_clan_word(x)) {
    case LL_CW_BIG_INT: return kBigInt;
    case LL_CW_RATIO: return kRatio;
    case LL_CW_FLOAT: return kFloat;
    default: return kNotNumber;
    }
}

// A big-int row as an integer: a fixnum when its value fits, else the row
// itself, which stays untouched (it may be part of a ratio).
inline Word integer_of_row(Word b)
{
    if (BzNumDigits(b) != 1) return b;
    long v = long(ll_bigint_digits(b)[0]) * (ll_bigint_sign(b) < 0 ? -1 : 1);
    return ll_fixnum_fits(v) ? ll_int2obj(v) : b;
}

// Adds a method of argument specification spec to the generic function gf,
// specialised on the classes named in the list specializers, with the method
// function fn.
inline void add_method(Word gf, long spec, Word specializers, Word fn)
{
    vlk::kit::call(VLK_NAMED("telos.make-defined-method"), gf, 0, ll_int2obj(spec), specializers, fn, 0, 0);
}

}  // namespace vlk::numbers
