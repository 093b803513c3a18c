// The small list and row helpers the object-system modules share.
#pragma once

#include <initializer_list>

#include "vlk/kit_calls.h"

namespace vlk::telos {

using kit::Word;

inline bool is_cons(Word x) { return ll_consp(x) != 0; }
inline bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline bool is_keyword(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }
inline Word cons(Word a, Word b) { return ll_make_cons(a, b); }
inline Word list1(Word a) { return cons(a, 0); }
inline Word list2(Word a, Word b) { return cons(a, list1(b)); }
inline Word list3(Word a, Word b, Word c) { return cons(a, list2(b, c)); }
inline Word list4(Word a, Word b, Word c, Word d) { return cons(a, list3(b, c, d)); }
// Word i of a row.
inline Word get(Word r, long i) { return ll_row_ref(r, size_t(i)); }
inline void put(Word r, long i, Word v) { ll_row_set(r, size_t(i), v); }

// The list reversed in place.
inline Word nreverse(Word l)
{
    Word r = 0;
    while (is_cons(l)) {
        Word next = ll_cdr(l);
        ll_rplacd(l, r);
        r = l;
        l = next;
    }
    return r;
}
// The list of the symbols of the given dotted names, in order.
inline Word names(std::initializer_list<const char *> dotted)
{
    Word r = 0;
    for (const char *const *it = dotted.end(); it != dotted.begin();) r = cons(vlk_string2symbol(*--it), r);
    return r;
}
inline bool memq(Word x, Word l)
{
    for (; is_cons(l); l = ll_cdr(l))
        if (ll_car(l) == x) return true;
    return false;
}

// Binds the symbol's function and keeps the symbol on the list *kept (held
// by a root), as a module's literals keep the names of its functions: a
// symbol nothing holds is collected with its function.
inline void bind_kept(Word *kept, Word symbol, Word function)
{
    ll_set_symbol_function(symbol, function);
    *kept = cons(symbol, *kept);
}

// In a method function of (a, b): runs the next method, the first function
// of the tail of the method-function list.
inline Word call_next(Word next, Word a, Word b)
{
    Word rest = ll_cdr(next);
    return kit::funcall(ll_car(rest), rest, ll_int2obj(0), a, b);
}

}  // namespace vlk::telos
