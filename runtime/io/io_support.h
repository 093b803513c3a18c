// What the modules of runtime/io share: kind tests of value words and the
// registration of a module's message texts.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::io {

using kit::Word;

inline bool is_clan(Word x, int clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
inline bool is_string(Word x) { return is_clan(x, LL_CW_STRING); }
inline bool is_symbol(Word x) { return is_clan(x, LL_CW_SYMBOL); }
inline bool is_float(Word x) { return is_clan(x, LL_CW_FLOAT); }
inline bool is_cons(Word x) { return is_clan(x, LL_CW_CONS); }

// One message of a module: its dotted name, its English and French texts.
struct Message {
    const char *name, *english, *french;
};

// Registers the messages in order; nothing while the registry is absent.
template <size_t N> void add_messages(const Message (&messages)[N])
{
    if (!kit::fbound(VLK_NAMED("internal.add-message"))) return;
    for (const Message &m : messages)
        kit::call(VLK_NAMED("internal.add-message"), vlk_string2symbol(m.name), ll_make_string_copying_c(m.english),
                  ll_make_string_copying_c(m.french), 0);
}

// Whether the symbol's function is a generic function, to which a module
// adds its methods (an early plain function takes none).
inline bool generic_p(Word symbol)
{
    return kit::fbound(symbol) && kit::fbound(VLK_NAMED("generic-function-p")) &&
           kit::call(VLK_NAMED("generic-function-p"), ll_symbol_function(symbol));
}

// Adds a method of `required` arguments on the specializers (a list of class
// names) to the generic function of the symbol.
inline void add_method(Word symbol, long required, Word specializers, Word function)
{
    kit::call(VLK_NAMED("telos.make-defined-method"), ll_symbol_function(symbol), 0, ll_int2obj(required * 257),
              specializers, function, VLK_NAMED("<method>"));
}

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
