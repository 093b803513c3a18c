// Module vlkbdmprim2: primitive predicates, whose C form only gives a truth
// value: a primitive with a predicate C name for test positions, and an open
// macro that turns a call in value position into (if (name x) x ()), the
// value of a form x computed once.
#include <cstdio>

#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("progn"), sym("internal.defprimitive"), sym("internal.defmacro-open"), sym("mcons"), sym("cons"),
             sym("quote"), sym("if"), sym("t"), sym("let"), sym("list"), sym("consp"), sym("gensym"),
             sym("internal"), sym("errnia"), str("_temp_var_"), elab(sym("internal.define-primitive-predicate")))

// The symbol of no package _arg_<i>.
Word argument_symbol(long i)
{
    char name[32];
    std::snprintf(name, sizeof name, "_arg_%ld", i);
    return vlk_symbol(0, ll_make_string_copying_c(name));
}

// The form that builds the call's argument list: (cons a1 ()) for one
// argument; several are listed by (mcons a1 ... an ()), none is ().
Word argument_list_form(Word args)
{
    if (!args) return 0;
    if (!ll_cdr(args)) return list(SYM("cons"), ll_car(args), Word(0));
    Tail f;
    f.add(SYM("mcons"));
    for (Word l = args; l; l = ll_cdr(l)) f.add(ll_car(l));
    f.add(0);
    return f.head;
}

// The expander's body with its first argument computed once: when that
// argument is a compound form, the code becomes (let ((temp form)) code'),
// code' being built by body with the argument replaced by temp:
// (if (consp a1)
//     (let ((_arg_0 a1) (a1 (gensym "_temp_var_" (quote internal))))
//       (list (quote let) (list (list a1 _arg_0)) body))
//     body)
Word once(Word first_arg, Word body)
{
    Word form = argument_symbol(0);
    Word temp = list(SYM("gensym"), STR("_temp_var_"), quoted(SYM("internal")));
    Word binding = list(SYM("list"), list(SYM("list"), first_arg, form));
    Word bound = list(SYM("list"), quoted(SYM("let")), binding, body);
    Word rebound = list(SYM("let"), list(list(form, first_arg), list(first_arg, temp)), bound);
    return list(SYM("if"), list(SYM("consp"), first_arg), rebound, body);
}

VLK_ENTRY(define_primitive_predicate_expander, "internal.define-primitive-predicate", Word defined, Word arity,
          Word predicate_target)
{
    if (!ll_fixnump(arity) || ll_obj2int(arity) < 0) return raise(SELF, SYM("errnia"), arity);
    Tail args;
    for (long i = 1; i <= long(ll_obj2int(arity)); i++) args.add(argument_symbol(i));
    // The value is the first argument; a predicate of no argument answers t.
    Word value = args.head ? ll_car(args.head) : quoted(SYM("t"));
    Word call_form = list(SYM("cons"), quoted(defined), argument_list_form(args.head));
    Word body = list(SYM("mcons"), quoted(SYM("if")), call_form, value, quoted(0));
    if (args.head) body = once(ll_car(args.head), body);
    return list(SYM("progn"), list(SYM("internal.defprimitive"), defined, arity, Word(0), predicate_target),
                list(SYM("internal.defmacro-open"), defined, args.head, body));
}

void top_level()
{
    define_macro(SYM("internal.define-primitive-predicate"), &entry<define_primitive_predicate_expander>);
}

}  // namespace

VLK_MODULE(vlkbdmprim2, "standard", top_level)
