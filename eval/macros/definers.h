// What the defining macros share beyond the language macros' form building:
// dotted lists, keyword tests and the registration of an expander by symbol.
#pragma once

#include "forms.h"
#include "vlk/module_kit.h"

namespace vlk::definers {

using Word = LL_object;

using macros::is_symbol;
using macros::list;
using macros::quoted;
using macros::Tail;
inline bool is_keyword(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }
inline bool is_string(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_STRING; }

// (a b ... . tail)
template <class... A> Word list_then(Word tail, A... items)
{
    const Word v[] = {Word(items)..., 0};
    for (long i = long(sizeof...(A)) - 1; i >= 0; i--) tail = ll_make_cons(v[i], tail);
    return tail;
}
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
