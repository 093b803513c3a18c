// What the walker's part files share: the one-form walk, implicit progns,
// fresh contexts and environments, node slots by name, abbreviated forms and
// the report of walker conditions through walk.ssignal.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::walk {

using kit::Word;

// The kinds of context, in the order of their constructors.
enum ContextKind { EFFECT, VALUE, RETURN, PREDICATE, CONTEXT_KINDS };

// The one-form walk: form in context and environment, its source recorded.
Word walk_one(Word form, Word context, Word environment);
// The node's source pair (position . form), unless it has one, while the
// walk records sources.
void record_source(Word node, Word form);
// A body of forms: () walks to a literal (), one form to its node, more to a
// progn node whose forms but the last are walked for effect.
Word walk_body(Word context, Word forms, Word environment);
// The nodes of the forms of a list, each walked in a fresh value context.
Word walk_values(Word forms, Word environment);
// A fresh context of the kind, with site ().
Word fresh_context(ContextKind kind);
// A new level below environment whose binding form is binding_form.
Word new_level(Word environment, Word binding_form);
// The form as walker messages show it: (car ...) or (...).
Word abbreviated(Word form);
// A class by its symbol.
Word class_named(Word name);

inline bool symbolp(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline Word list1(Word x) { return ll_make_cons(x, 0); }
inline Word list2(Word x, Word y) { return ll_make_cons(x, list1(y)); }

// A call to a function of a later part or module; () while it is not written.
template <class... A> Word call_if_defined(Word symbol, A... args)
{
    return kit::fbound(symbol) ? kit::call(symbol, args...) : 0;
}

// Slots by name: nodes, contexts and environments are TELOS instances.
Word slot(Word object, Word name);
void set_slot(Word object, Word name, Word value);

// Whether x is a live instance of the class named (or of a subclass).
bool instance_of(Word x, Word class_name);

// Reports a walker condition of the class named through walk.ssignal with
// the message and its arguments; answers what the report answers when a
// handler lets the walk go on.
template <class... A> Word report(Word class_name, Word message, A... arguments)
{
    return kit::call(VLK_NAMED("walk.ssignal"), class_named(class_name), message, Word(arguments)...);
}

}  // namespace vlk::walk

#define SLOT(object, name) ::vlk::walk::slot(object, VLK_NAMED(name))
#define SET_SLOT(object, name, value) ::vlk::walk::set_slot(object, VLK_NAMED(name), value)
#define REPORT(klass, message, ...) ::vlk::walk::report(VLK_NAMED(klass), VLK_NAMED(message), ##__VA_ARGS__)
