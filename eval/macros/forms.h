// What the expanders of the language macros share: building forms from
// conses and symbols, fresh variables, and the registration of an expander.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::macros {

using Word = LL_object;

inline bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline Word cons(Word a, Word b) { return ll_make_cons(a, b); }
// The parts of a list that may end early: () past its end.
inline Word first(Word x) { return ll_consp(x) ? ll_car(x) : 0; }
inline Word rest(Word x) { return ll_consp(x) ? ll_cdr(x) : 0; }
inline Word second(Word x) { return first(rest(x)); }
inline Word third(Word x) { return first(rest(rest(x))); }

// The list of the given words, in order.
template <class... A> Word list(A... items)
{
    const Word v[] = {Word(items)..., 0};
    return kit::list_of(long(sizeof...(A)), v);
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

// A fresh symbol of the package internal whose name starts with prefix.
inline Word fresh(const char *prefix)
{
    return kit::call(VLK_NAMED("gensym"), ll_make_string_copying_c(prefix), VLK_NAMED("internal"));
}
// The same without a package.
inline Word fresh_unpackaged(const char *prefix)
{
    return kit::call(VLK_NAMED("gensym"), ll_make_string_copying_c(prefix));
}

// The message record of a message name, for an error's arguments.
inline Word message_record(Word name) { return kit::call(VLK_NAMED("internal.find-message-error"), name); }

// Registers code (an entry named for its macro) as the expander of the
// macro name: the macro function applies it to the call's arguments.
inline void define_macro(const char *name, LL_code code)
{
    kit::call(VLK_NAMED("walk.define-macro"), vlk_string2symbol(name), lli_make_function(code, 0, 0));
}

}  // namespace vlk::macros
