// The expansions of the definition-reference macros: a recorded use of the
// named definition (an internal.use-definition form) followed by the form
// that finds it at run time.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::walk {

inline bool is_symbol(LL_object x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline LL_object list2(LL_object a, LL_object b) { return ll_make_cons(a, ll_make_cons(b, 0)); }
inline LL_object quoted(LL_object x) { return list2(VLK_NAMED("quote"), x); }

// (progn (internal.use-definition name type . extra) value)
inline LL_object reference(LL_object name, LL_object type, LL_object extra, LL_object value)
{
    LL_object use = ll_make_cons(VLK_NAMED("internal.use-definition"), ll_make_cons(name, ll_make_cons(type, extra)));
    return ll_make_cons(VLK_NAMED("progn"), list2(use, value));
}

// A name that is not a symbol, reported under the macro's name.
inline LL_object not_symbol(LL_object caller, LL_object name) { return kit::raise(caller, VLK_NAMED("errsym"), name); }

}  // namespace vlk::walk
