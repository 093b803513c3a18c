// What the expanders of the language macros share: building forms from
// conses and symbols, fresh variables, and the registration of an expander.
#pragma once

#include "definers.h"

namespace vlk::macros {

using Word = LL_object;
using definers::is_symbol;
using definers::list;
using definers::quoted;
using definers::Tail;

inline Word cons(Word a, Word b) { return ll_make_cons(a, b); }
// The parts of a list that may end early: () past its end.
inline Word first(Word x) { return ll_consp(x) ? ll_car(x) : 0; }
inline Word rest(Word x) { return ll_consp(x) ? ll_cdr(x) : 0; }
inline Word second(Word x) { return first(rest(x)); }
inline Word third(Word x) { return first(rest(rest(x))); }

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
inline void define_macro(const char *name, LL_code code) { definers::define_macro(vlk_string2symbol(name), code); }

}  // namespace vlk::macros
