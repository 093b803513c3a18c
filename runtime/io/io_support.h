// What the search-path, regular-expression, product and event-loop modules
// add to io_kit.h: kind tests of value words, and the records that are
// structures until the object system makes classes.
#pragma once

#include "io/io_kit.h"
#include "vlk/module_kit.h"

namespace vlk::io {

using kit::Word;

inline bool is_clan(Word x, int clan_word) { return ll_row_candidate(x) && ll_row_clan_word(x) == clan_word; }
inline bool is_string(Word x) { return stringp(x); }
inline bool is_symbol(Word x) { return is_clan(x, LL_CW_SYMBOL); }
inline bool is_float(Word x) { return is_clan(x, LL_CW_FLOAT); }
inline bool is_cons(Word x) { return is_clan(x, LL_CW_CONS); }

// Whether the object system makes classes: the metaclass <structure-class>
// is a class. Until then the records of these modules are structures, and
// their predicates and instances come from the structures module.
inline bool classes_ready()
{
    return kit::fbound(VLK_NAMED("telos.find-class")) &&
           kit::call(VLK_NAMED("telos.find-class"), VLK_NAMED("<structure-class>"));
}

// Whether x is an instance of the structure named or of one below it (by
// the structures module's subclassp until the object system replaces it).
inline bool instance_of(Word x, Word structure_name)
{
    return kit::call(VLK_NAMED("subclassp"), kit::call(VLK_NAMED("type-of"), x), structure_name) != 0;
}

// Once classes are made: the predicate bound to the symbol becomes the
// object system's predicate generic function on the class.
inline void install_predicate_generic_function(Word predicate, Word class_name)
{
    if (!classes_ready()) return;
    ll_set_symbol_function(predicate,
                           kit::call(VLK_NAMED("telos.make-predicate-generic-function"), predicate, class_name));
}

}  // namespace vlk::io
