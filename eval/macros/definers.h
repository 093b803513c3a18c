// What the defining macros share: building forms from conses and symbols,
// and the registration of an expander as a macro.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::definers {

using Word = LL_object;

inline bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline bool is_keyword(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }

// The list of the given words, in order.
template <class... A> Word list(A... items)
{
    const Word v[] = {Word(items)..., 0};
    return kit::list_of(long(sizeof...(A)), v);
}
// (a b ... . tail)
template <class... A> Word list_then(Word tail, A... items)
{
    const Word v[] = {Word(items)..., 0};
    for (long i = long(sizeof...(A)) - 1; i >= 0; i--) tail = ll_make_cons(v[i], tail);
    return tail;
}
inline Word quoted(Word x) { return list(VLK_NAMED("quote"), x); }

// A list built at its end. It lives in a C++ frame, whose words the collector
// finds on the native stack.
struct Tail {
    Word head = 0, last = 0;
    void add(Word x)
    {
        Word cell = ll_make_cons(x, 0);
        if (last) ll_rplacd(last, cell);
        else head = cell;
        last = cell;
    }
    // Puts rest after the elements added, and answers the whole list.
    Word then(Word rest)
    {
        if (!last) return rest;
        ll_rplacd(last, rest);
        return head;
    }
};

// Whether x is eq to an element of list (a proper list).
inline bool memq(Word x, Word list)
{
    for (; ll_consp(list); list = ll_cdr(list))
        if (ll_car(list) == x) return true;
    return false;
}

// Registers code (an entry named for its macro) as the expander of the
// macro name: the macro function applies it to the call's arguments.
inline void define_macro(Word name, LL_code code)
{
    kit::call(VLK_NAMED("walk.define-macro"), name, lli_make_function(code, 0, 0));
}

}  // namespace vlk::definers
