// Module vlkbsm1: sequential bindings (let*, dynamic-let*), the assignment of
// a dynamic variable, parallel assignment of places (psetf), when and unless,
// and internal.make-body, which turns a list of body forms into one form.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("let"), sym("dynamic-let"), sym("progn"), sym("set"), sym("setf"), sym("prog1"), sym("if"),
             sym("internal.odd-bindings"))

// () for no form, the form for one (or (progn form) for an atom when asked),
// (progn . forms) for more.
Word make_body(Word forms, bool atom_in_progn)
{
    if (!ll_consp(forms)) return 0;
    if (ll_cdr(forms)) return cons(SYM("progn"), forms);
    Word form = ll_car(forms);
    return atom_in_progn && !ll_consp(form) ? list(SYM("progn"), form) : form;
}

VLK_DEFUN(make_body_fn, "internal.make-body", Word forms, Opt atom_in_progn)
{
    return make_body(forms, atom_in_progn.or_else(0) != 0);
}

// One binding form per binding, nested; a binding list that does not end in
// () is left to the innermost binding form, whose walk reports it.
Word nested(Word binder, Word bindings, Word body)
{
    if (!ll_consp(bindings)) return bindings ? list(binder, bindings, body) : body;
    return list(binder, list(ll_car(bindings)), nested(binder, ll_cdr(bindings), body));
}

VLK_ENTRY(let_star, "let*", Word bindings, Rest body)
{
    return nested(SYM("let"), bindings, make_body(list_of(body), false));
}

VLK_ENTRY(dynamic_let_star, "dynamic-let*", Word bindings, Rest body)
{
    return nested(SYM("dynamic-let"), bindings, make_body(list_of(body), false));
}

VLK_ENTRY(dynamic_setq, "internal.dynamic-setq", Word symbol, Word value)
{
    return list(SYM("set"), quoted(symbol), value);
}

// All values are computed from left to right before the places are assigned,
// from right to left.
VLK_ENTRY(psetf, "psetf", Rest args)
{
    if (args.n % 2) return raise(SELF, SYM("internal.odd-bindings"), list_of(args));
    if (args.n == 0) return 0;
    Word form = list(SYM("setf"), args[args.n - 2], args[args.n - 1]);
    for (long i = args.n - 4; i >= 0; i -= 2)
        form = list(SYM("setf"), args[i], list(SYM("prog1"), args[i + 1], form));
    return form;
}

VLK_ENTRY(when, "when", Word test, Rest body) { return list(SYM("if"), test, make_body(list_of(body), false), Word(0)); }

VLK_ENTRY(unless, "unless", Word test, Rest body)
{
    return list(SYM("if"), test, Word(0), make_body(list_of(body), false));
}

const MessageText kMessages[] = {
    {"internal.odd-bindings", "odd number of arguments: `%A'", "nombre impair d'arguments: `%A'"},
};

void top_level()
{
    define_macro("dynamic-let*", &entry<dynamic_let_star>);
    define_macro("internal.dynamic-setq", &entry<dynamic_setq>);
    define_macro("let*", &entry<let_star>);
    add_messages(kMessages);
    define_macro("psetf", &entry<psetf>);
    define_macro("when", &entry<when>);
    define_macro("unless", &entry<unless>);
}

}  // namespace

VLK_MODULE(vlkbsm1, "standard", top_level)
