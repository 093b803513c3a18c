// Module vlkbsmerr: the macro trap-error, which runs a form under the
// trap-error handler and gives its value and the condition it trapped to a
// body, and its message.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("trap-error"), sym("catch"), sym("quote"), sym("with-handler"), sym("let"), sym("dynamic-let"),
             sym("setq"), sym("dynamic"), sym("t"), sym("errnla"), sym("errsym"),
             sym("internal.*trap-error-tag*"), sym("internal.trap-error-handler"), sym("internal.*print-error-p*"),
             sym("internal.*trap-error-p*"), sym("internal.must-specify-vars-with-body"))

const MessageText kMessages[] = {
    {"internal.must-specify-vars-with-body", "must specify bindings when body is supplied",
     "on doit spécifier les liaisons si un corps est fourni"},
};

// () or a symbol, else reported.
Word checked_variable(Word variable)
{
    // () passes through as "no variable", so a binding list such as (() e) binds only the
    // condition; any other non-symbol is raised under trap-error as errsym.
    if (variable && !is_symbol(variable)) return raise(SYM("trap-error"), SYM("errsym"), variable);
    return variable;
}

VLK_ENTRY(trap_error_expander, "trap-error", Word bindings, Word form, Rest body)
{
    Word trap = list(SYM("catch"), quoted(SYM("internal.*trap-error-tag*")),
                     list(SYM("with-handler"), SYM("internal.trap-error-handler"), form));
    if (!bindings) {
        // With no bindings a body would have nothing to receive the values, so it is refused; with
        // no body the expansion is the catch form alone, whose value is the form's.
        if (body.n) return raise(SYM("trap-error"), SYM("internal.must-specify-vars-with-body"));
        return trap;
    }
    // The bindings must be a proper list: in (r . e) the walk reaches e, which is not a cons, and
    // reports it as errnla.
    for (Word tail = bindings; tail; tail = ll_cdr(tail))
        if (!ll_consp(tail)) return raise(SYM("trap-error"), SYM("errnla"), tail);
    Word result_var = checked_variable(first(bindings));
    Word error_var = checked_variable(second(bindings));
    // The third binding element, when present, is put in the expansion as the print flag; when
    // absent the flag is t.
    Word print_p = ll_consp(rest(rest(bindings))) ? third(bindings) : SYM("t");

    Word res = fresh("_te_res_"), erp = fresh("_te_erp_");
    // Both special variables are rebound only around the run; internal.*trap-error-p* starts at ()
    // and is read into erp before the dynamic-let ends, so its value at that point survives the
    // unbinding.
    Word run = list(SYM("dynamic-let"),
                    list(list(SYM("internal.*print-error-p*"), print_p), list(SYM("internal.*trap-error-p*"), Word(0))),
                    list(SYM("setq"), res, trap),
                    list(SYM("setq"), erp, list(SYM("dynamic"), SYM("internal.*trap-error-p*"))));
    Tail user;
    if (result_var) user.add(list(result_var, res));
    if (error_var) user.add(list(error_var, erp));
    // Without a body the inner let answers res, the value of the trapped form.
    Word user_body = body.n ? list_of(body) : list(res);
    return list(SYM("let"), list(list(res, Word(0)), list(erp, Word(0))), run,
                cons(SYM("let"), cons(user.head, user_body)));
}

void top_level()
{
    define_macro("trap-error", &entry<trap_error_expander>);
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE(vlkbsmerr, "standard", top_level)
