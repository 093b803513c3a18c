// The iterator kinds of `for`, as the loop's expander sees them and as their
// part files of module vlkform share them: the elaboration of the protocol
// and every kind (one module part, for_iterators, which runs the numeric and
// table kinds' parts itself), the registry's lookup, and the helpers the
// kinds' methods are written with.
#pragma once

#include <initializer_list>

#include "definers.h"
#include "forms.h"
#include "io/io_kit.h"

// Makes the generic protocol, the registry and every kind; the module vlkform
// runs it before its own macros use the kinds.
VLK_PART_DECLARE(for_iterators)
// The numeric and row kinds, and the table kinds: run by for_iterators.
VLK_PART_DECLARE(for_iterators_numeric)
VLK_PART_DECLARE(for_iterators_tables)

namespace vlk::for_iterators {

using Word = LL_object;
using definers::is_keyword;
using macros::cons;
using macros::first;
using macros::fresh;
using macros::list;
using macros::quoted;
using macros::Tail;

// The keyword of the package internal of that name (internal.name:).
inline Word internal_keyword(const char *name)
{
    return vlk_keyword(VLK_NAMED("internal"), ll_make_string_copying_c(name));
}

// The iterator class registered for the kind keyword, or ().
Word class_of_kind(Word kind);

// The slots of an iterator, read and written through their accessors.
#define VLK_FOR_SLOT(c_name, reader)                                                                      \
    inline Word c_name(Word it) { return kit::call(VLK_NAMED("internal.for-iterator-" reader), it); }
#define VLK_FOR_SLOT_SET(c_name, reader)                                                                  \
    inline void c_name(Word it, Word v)                                                                  \
    {                                                                                                    \
        kit::call(VLK_NAMED("telos.internal._setf_for_for-iterator-" reader), it, v);                    \
    }
VLK_FOR_SLOT(vars_of, "vars")
VLK_FOR_SLOT(var_of, "var")
VLK_FOR_SLOT(value_of, "value")
VLK_FOR_SLOT(ivar_of, "ivar")
VLK_FOR_SLOT(prepositions_of, "prepositions")
VLK_FOR_SLOT_SET(set_var, "var")
VLK_FOR_SLOT_SET(set_ivar, "ivar")

// A method of the protocol's generic function gf (an object) on the class
// named klass: code is an entry of (next-methods, 0, iterator).
inline void add_method(Word gf, Word klass, LL_code code)
{
    io::define_method(gf, io::kOne, list(klass), code);
}

// The protocol's generic functions, in the order the loop asks them.
enum Question { TEMPS, BINDINGS, INDEX_BINDINGS, TESTS, CHECKS, SETTERS, STEPS, PREPOSITIONS, QUESTIONS };
inline const char *question_name(Question q)
{
    static const char *const names[QUESTIONS] = {
        "internal.compute-for-iterator-temp-bindings", "internal.compute-for-iterator-bindings",
        "internal.compute-for-iterator-ivar-bindings", "internal.compute-for-tests",
        "internal.compute-for-iterator-verifs",        "internal.compute-for-iteration-setters",
        "internal.compute-for-index-setters",          "internal.for-iterator-legal-preps"};
    return names[q];
}
struct Answer {
    Question question;
    LL_code code;
};
// The methods of a kind's class, named by its dotted name.
inline void add_methods(const char *klass, std::initializer_list<Answer> answers)
{
    for (const Answer &a : answers)
        add_method(ll_symbol_function(vlk_string2symbol(question_name(a.question))), vlk_string2symbol(klass), a.code);
}
// A method of initialize-instance on (klass <object>): code is an entry of
// (next-methods, 0, iterator, initialization list).
inline void add_initialize_method(const char *klass, LL_code code)
{
    io::define_method(ll_symbol_function(VLK_NAMED("initialize-instance")), io::kTwo,
                      list(vlk_string2symbol(klass), VLK_NAMED("<object>")), code);
}
// Registers the kind keyword for the class of that name, which must exist.
inline void add_kind(Word kind, const char *klass)
{
    Word c = kit::call(VLK_NAMED("internal.find-class-or-error"), vlk_string2symbol(klass));
    kit::call(VLK_NAMED("internal.add-for-iterator"), kind, c);
}

// A method of the protocol, of (next-methods, 0, iterator).
#define VLK_FOR_METHOD(c_name) VLK_ENTRY(c_name, "internal.for-iterator-method", Word next, Word zero, Word it)
// A method of initialize-instance, of (next-methods, 0, iterator,
// initialization list).
#define VLK_FOR_INITIALIZE(c_name)                                                                        \
    VLK_ENTRY(c_name, "initialize-instance", Word next, Word zero, Word it, Word initlist)

// Runs the next method of a method of (iterator, initialization list).
inline Word call_next(Word next, Word it, Word initlist)
{
    Word rest = ll_cdr(next);
    return kit::funcall(ll_car(rest), rest, ll_int2obj(0), it, initlist);
}

// In a method of the protocol: the answer of the next method.
inline Word next_answer(Word next, Word it)
{
    Word rest = ll_cdr(next);
    return kit::funcall(ll_car(rest), rest, ll_int2obj(0), it);
}

// The value of the first occurrence of key in the property list, and whether
// it is there at all.
inline bool plfind(Word plist, Word key, Word *value)
{
    for (; ll_consp(plist) && ll_consp(ll_cdr(plist)); plist = ll_cdr(ll_cdr(plist)))
        if (ll_car(plist) == key) {
            *value = ll_car(ll_cdr(plist));
            return true;
        }
    return false;
}
inline Word last_of(Word l)
{
    while (ll_consp(ll_cdr(l))) l = ll_cdr(l);
    return ll_car(l);
}

// (debug-assert (TEST X) (error (quote for) (message MESSAGE) X)): a check of
// the generated code at the levels interactive and debug.
inline Word debug_check(Word test, Word x, Word message)
{
    return list(VLK_NAMED("debug-assert"), list(test, x),
                list(VLK_NAMED("error"), quoted(VLK_NAMED("for")), list(VLK_NAMED("message"), message), x));
}

// Error reports of the expansion, with the caller for.
template <class... A> Word expansion_error(Word message, A... values)
{
    return kit::raise(VLK_NAMED("for"), message, values...);
}

// Kinds that bind their index variable need a symbol there: a one-element
// variable list gets a fresh one, and three or more variables, which would
// make a list the index, are a syntax error.
inline void need_index_symbol(Word it)
{
    Word i = ivar_of(it);
    if (!i) set_ivar(it, fresh("_ix_"));
    else if (ll_consp(i)) expansion_error(VLK_NAMED("errstx"), vars_of(it));
}

}  // namespace vlk::for_iterators
