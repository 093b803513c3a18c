// What the lambda-list and closure-analysis parts of the walker share: the
// slot positions they read and write directly in bindings, procedures,
// binding forms and environments (checked against the classes when the
// lambda-list part is elaborated), and the small helpers both use.
#pragma once

#include <cstring>

#include "io/io_kit.h"
#include "vlk/module_kit.h"

namespace vlk::walk {

namespace at {
// walk.<environment>
constexpr long parent = 0, module = 1, binding_form = 2;
// walk.<binding> and walk.<lexical-binding>
constexpr long used_p = 4, name = 5, owner = 6, closed_p = 7, catched_p = 8;
// walk.<optional-binding>
constexpr long optional_initform = 9;
// walk.<procedure> and walk.<local-procedure>
constexpr long procedure_name = 4, arguments = 6, locals = 7, procedure_used_p = 8, body = 9, nary_p = 10,
               multiple_p = 11, cvars = 13, local_variable = 17;
// Binding forms: walk.<let-node>, walk.<flet-node>, walk.<tagbody-node>
// and its tag nodes, walk.<block-node>, walk.<module-definition>.
constexpr long let_bindings = 4, local_functions = 4, tags = 4, tag = 4;
constexpr long block_tag = 4, block_closed_p = 6, block_used_p = 7, block_cvars = 8;
constexpr long internal_bindings = 17;
// walk.<node>
constexpr long node_environment = 1, node_source = 3;
}  // namespace at

using kit::Word;

inline Word slot(Word node, long position) { return ll_row_ref(node, size_t(position)); }
inline void set_slot(Word node, long position, Word value) { ll_row_set(node, size_t(position), value); }

inline bool symbolp(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline bool in_package(Word x, Word package) { return symbolp(x) && ll_symbol_package(x) == package; }

inline bool memq(Word x, Word list)
{
    for (; ll_consp(list); list = ll_cdr(list))
        if (ll_car(list) == x) return true;
    return false;
}

// The current value of a walker special variable.
inline Word special_value(Word symbol) { return kit::static_value(ll_static_addr(symbol)); }

// Reports a walker condition of the class named class_name through
// walk.ssignal; answers what it answers when a handler lets the walk go on.
template <class... A> Word ssignal(Word class_name, Word message, A... arguments)
{
    return kit::call(VLK_NAMED("walk.ssignal"), kit::call(VLK_NAMED("find-class"), class_name), message,
                     Word(arguments)...);
}

// Whether x is an instance of the class named class_name or of a subclass.
inline bool instance_of(Word x, Word class_name)
{
    return kit::call(VLK_NAMED("subclassp"), kit::call(VLK_NAMED("class-of"), x),
                     kit::call(VLK_NAMED("find-class"), class_name)) != 0;
}

// A method of a generic function made by these parts: the generic
// function's name and arity, the class names it is specialised on (second
// nullptr for one argument) and its code, which takes the next-method list
// and 0 before the arguments.
struct MethodSpec {
    const char *generic;
    long arity;
    const char *first, *second;
    LL_code code;
};

// Makes the generic functions of the table, bound to their names, in the
// order they first appear, and adds the methods.
template <size_t N> void define_methods(const MethodSpec (&methods)[N])
{
    for (size_t i = 0; i < N; i++) {
        const MethodSpec &m = methods[i];
        Word name = vlk_string2symbol(m.generic);
        long spec = m.arity * 257;
        bool made = false;
        for (size_t j = 0; j < i && !made; j++) made = strcmp(methods[j].generic, m.generic) == 0;
        Word gf = made ? ll_symbol_function(name) : vlk::io::define_generic(name, spec);
        Word classes = m.second ? ll_make_cons(vlk_string2symbol(m.second), 0) : Word(0);
        classes = ll_make_cons(vlk_string2symbol(m.first), classes);
        vlk::io::define_method(gf, spec, classes, m.code);
    }
}

// A fresh context of kind (value, return, effect or predicate).
inline Word fresh_context(Word kind) { return kit::call(VLK_NAMED("walk.context-instance"), kind); }

}  // namespace vlk::walk
