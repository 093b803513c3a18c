// Module vlkcondm: the macros that define condition handlers (generic
// functions of the class <handler-function>) and their methods, pass a
// condition on to the next active handler, and run a body under a handler,
// and their messages.
//
// While a handler method's body is walked, the walk-time variables
// internal.*in-handler-method-p* and internal.*handler-name* (symbols bound
// by dynamic-compiler-let, each its own value cell) hold the method's
// condition parameter and the handler's name; call-next-handler reads them.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("defgeneric"), sym("defmethod"), sym("condition"), kw("class"), sym("<handler-function>"),
             sym("dynamic-compiler-let"), sym("internal.*in-handler-method-p*"), sym("internal.*handler-name*"),
             sym("internal.call-next-handler"), sym("call-next-handler"), sym("define-handler-method"),
             sym("with-handler"), sym("let"), sym("dynamic"), sym("assert"), sym("dynamic-let"), sym("cdr"),
             sym("car"), sym("funcall"), sym("quote"), sym("message"), sym("list"), sym("cons"), sym("function"),
             sym("prog1"), sym("progn"), sym("free-row"), sym("unknown-handler"), sym("internal.*next-handlers*"),
             sym("internal.*current-handlers*"), sym("internal.default-handle-error"),
             sym("internal.called-outside-handlers"), sym("errsym"), sym("internal.bad-handler-lambda-list"),
             sym("internal.unnamed-handler"), sym("internal.called-outside-handler-method"))

const MessageText kMessages[] = {
    {"internal.bad-handler-lambda-list", "in handler `%A', `%A' is not a legal lambda list",
     "dans le handler `%A', `%A' n'est pas une liste de paramètres légale"},
    {"internal.unnamed-handler", "`%A' is not a handler name", "`%A' n'est pas le nom d'un handler"},
    {"internal.called-outside-handler-method", "called outside of a handler method",
     "appelé hors d'une méthode de handler"},
};

Word walk_time_value(Word variable) { return ll_symbol_value(variable); }

// (defgeneric NAME (condition) class: <handler-function>)
VLK_ENTRY(defhandler_expander, "defhandler", Word handler)
{
    if (!is_symbol(handler)) return raise(SELF, SYM("errsym"), handler);
    return list(SYM("defgeneric"), handler, list(SYM("condition")), KEY("class"), SYM("<handler-function>"));
}

// ((VAR CLASS)), both symbols.
bool handler_lambda_list_p(Word lambda_list)
{
    if (!ll_consp(lambda_list) || ll_cdr(lambda_list)) return false;
    Word parameter = ll_car(lambda_list);
    return ll_consp(parameter) && ll_consp(ll_cdr(parameter)) && !ll_cdr(ll_cdr(parameter)) &&
           is_symbol(ll_car(parameter)) && is_symbol(second(parameter));
}

VLK_ENTRY(define_handler_method_expander, "define-handler-method", Word handler, Word lambda_list, Rest body)
{
    if (!is_symbol(handler)) return raise(SELF, SYM("errsym"), handler);
    if (!handler_lambda_list_p(lambda_list))
        return raise(SELF, SYM("internal.bad-handler-lambda-list"), handler, lambda_list);
    Word bindings = list(list(SYM("internal.*in-handler-method-p*"), ll_car(ll_car(lambda_list))),
                         list(SYM("internal.*handler-name*"), handler));
    return list(SYM("defmethod"), handler, lambda_list,
                cons(SYM("dynamic-compiler-let"), cons(bindings, list_of(body))));
}

// The condition goes to the next handler of the chain, with the chain
// advanced by one; at the chain's end, the default error handling.
VLK_ENTRY(internal_call_next_handler_expander, "internal.call-next-handler", Word condition)
{
    Word next = fresh("next-handlers-");
    Word handler_name = walk_time_value(SYM("internal.*handler-name*"));
    if (!handler_name) handler_name = SYM("unknown-handler");
    Word at_end = list(SYM("internal.default-handle-error"), quoted(handler_name),
                       list(SYM("message"), SYM("internal.called-outside-handlers")), list(SYM("list"), condition));
    Word advanced = list(SYM("dynamic-let"), list(list(SYM("internal.*next-handlers*"), list(SYM("cdr"), next))),
                         list(SYM("funcall"), list(SYM("car"), next), condition));
    return list(SYM("let"), list(list(next, list(SYM("dynamic"), SYM("internal.*next-handlers*")))),
                list(SYM("assert"), next, at_end), advanced);
}

VLK_ENTRY(call_next_handler_expander, "call-next-handler")
{
    Word variable = walk_time_value(SYM("internal.*in-handler-method-p*"));
    if (!variable) return raise(SELF, SYM("internal.called-outside-handler-method"), Word(0));
    return list(SYM("internal.call-next-handler"), variable);
}

// BODY runs with the handler first in the active handlers; on a normal exit
// the list cell added goes back to the memory manager before the binding
// ends.
VLK_ENTRY(with_handler_expander, "with-handler", Word handler, Rest body)
{
    if (!is_symbol(handler)) return raise(SELF, SYM("internal.unnamed-handler"), handler);
    Word h = fresh("_handler_");
    Word handlers = list(SYM("dynamic"), SYM("internal.*current-handlers*"));
    Word run = list(SYM("prog1"), cons(SYM("progn"), list_of(body)), list(SYM("free-row"), handlers));
    return list(SYM("let"), list(list(h, list(SYM("function"), handler))),
                list(SYM("dynamic-let"),
                     list(list(SYM("internal.*current-handlers*"), list(SYM("cons"), h, handlers))), run));
}

void top_level()
{
    define_macro("defhandler", &entry<defhandler_expander>);
    // The walk-time variables are () outside handler methods.
    ll_row_set(SYM("internal.*in-handler-method-p*"), VLK_SYM_VALUE, 0);
    ll_row_set(SYM("internal.*handler-name*"), VLK_SYM_VALUE, 0);
    define_macro("define-handler-method", &entry<define_handler_method_expander>);
    define_macro("internal.call-next-handler", &entry<internal_call_next_handler_expander>);
    define_macro("call-next-handler", &entry<call_next_handler_expander>);
    define_macro("with-handler", &entry<with_handler_expander>);
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE(vlkcondm, "standard", top_level)
