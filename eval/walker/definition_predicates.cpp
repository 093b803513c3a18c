// Module vlkbasicdfe: predicates that sort definitions and definition types
// for the walker and the program-unit builder. The two caches of types are
// computed at their first use from the registered definition classes.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("definition-class"), sym("walk.definition-class-subtypes"), sym("dynamic-function"),
             sym("proto-function"), sym("cpp-setf"), sym("subclassp"), sym("class-of"), sym("find-class"),
             sym("walk.<dynamic-function-definition>"))

struct State {
    Word dynamic_types;      // definition types that count as dynamic functions
    Word incremental_types;  // definition types a program unit can take incrementally
} st;

// A fresh copy of the subtypes of the class registered for type, put in
// front of tail.
Word subtypes_onto(Word type, Word tail)
{
    Word klass = call(SYM("definition-class"), type);
    Word subtypes = klass ? call(SYM("walk.definition-class-subtypes"), klass) : Word(0);
    Word head = ll_make_cons(0, 0), last = head;
    for (; ll_consp(subtypes); subtypes = ll_cdr(subtypes)) {
        Word cell = ll_make_cons(ll_car(subtypes), 0);
        ll_rplacd(last, cell);
        last = cell;
    }
    ll_rplacd(last, tail);
    return ll_cdr(head);
}

Word member_tail(Word x, Word list)
{
    for (; ll_consp(list); list = ll_cdr(list))
        if (ll_car(list) == x) return list;
    return 0;
}

VLK_DEFUN(dynamic_definition_p, "walk.dynamic-definition-p", Word definition)
{
    Word klass = call(SYM("find-class"), SYM("walk.<dynamic-function-definition>"));
    return call(SYM("subclassp"), call(SYM("class-of"), definition), klass) ? ll_t() : 0;
}

VLK_DEFUN(dynamic_definition_type_p, "walk.dynamic-definition-type-p", Word type)
{
    if (!st.dynamic_types) st.dynamic_types = subtypes_onto(SYM("dynamic-function"), 0);
    return member_tail(type, st.dynamic_types);
}

VLK_DEFUN(incremental_definition_type_p, "walk.incremental-definition-type-p", Word type)
{
    if (!st.incremental_types)
        st.incremental_types = subtypes_onto(
            SYM("proto-function"), subtypes_onto(SYM("dynamic-function"), subtypes_onto(SYM("cpp-setf"), 0)));
    return member_tail(type, st.incremental_types);
}

VLK_DEFUN(ignored_definition_type_p, "walk.ignored-definition-type-p", Word type)
{
    return type == SYM("proto-function") ? ll_t() : 0;
}

void top_level()
{
    ll_check_in_roots(&st.dynamic_types, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.dynamic_types = st.incremental_types = 0;
}

}  // namespace

VLK_MODULE(vlkbasicdfe, "standard", top_level)
