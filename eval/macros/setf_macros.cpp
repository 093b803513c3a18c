// Module vlksetfm: setf, which assigns a value to a place (a variable or a
// call whose operator the setf registry knows), and the macros that fill the
// registry from source code: defsetf, define-setf-method and setf-function.
// Every decision is taken at expansion time from the registry and the macro
// table as they are then.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("setq"), sym("let"), sym("let*"), sym("define"), sym("setf"), sym("progn"), sym("lambda"),
             sym("function"), sym("macro"), sym("new-value"), sym("new-value-p"), kw("optional"),
             sym("internal.find-setf-inverse"), sym("internal.get-setf-method"), sym("macro-function"),
             sym("macroexpand-1"), sym("internal.use-compilation-definition"), sym("internal.put-setf-method"),
             sym("internal.put-setf-inverse"), sym("internal.put-setf-expander"), sym("internal.no-setf-method"),
             sym("errbpa"), sym("errsym"))

// (define name setf value)
Word setf_definition(Word name, Word value) { return list(SYM("define"), name, SYM("setf"), value); }

// A copy of list with value appended.
Word append1(Word list, Word value)
{
    Tail t;
    for (; ll_consp(list); list = ll_cdr(list)) t.add(ll_car(list));
    t.add(value);
    return t.head;
}

// The assignment through a setf method list (temps values stores store . _):
// the value is bound to the store variables, the temporaries to the
// argument forms around them.
Word through_method(Word method, Word value)
{
    Word temps = first(method), values = second(method), stores = third(method);
    Word result = first(rest(rest(rest(method))));
    if (stores) {
        Word bindings;
        if (!ll_consp(ll_cdr(stores))) bindings = list(list(first(stores), value));
        else {
            Tail b;
            for (Word v = value; ll_consp(stores) && ll_consp(v); stores = ll_cdr(stores), v = ll_cdr(v))
                b.add(list(ll_car(stores), ll_car(v)));
            bindings = b.head;
        }
        if (bindings) result = list(SYM("let"), bindings, result);
    }
    if (temps) {
        Tail b;
        for (; ll_consp(temps) && ll_consp(values); temps = ll_cdr(temps), values = ll_cdr(values))
            b.add(list(ll_car(temps), ll_car(values)));
        result = list(SYM("let*"), b.head, result);
    }
    return result;
}

// The expansion of (setf place value). An improper place is refused like any
// other bad place rather than read up to its dotted end.
Word expand_setf(Word caller, Word place, Word value)
{
    for (;;) {
        if (is_symbol(place)) return list(SYM("setq"), place, value);
        if (!ll_consp(place) || !is_symbol(ll_car(place)) || !proper_list_p(place))
            return raise(caller, SYM("errbpa"), place);
        Word op = ll_car(place);
        if (Word inverse = call(SYM("internal.find-setf-inverse"), op)) {
            call(SYM("internal.use-compilation-definition"), op, SYM("setf"));
            return cons(inverse, append1(ll_cdr(place), value));
        }
        if (!call(SYM("macro-function"), op)) break;
        call(SYM("internal.use-compilation-definition"), op, SYM("macro"));
        // A macro that answers its own form leaves the place as it is.
        Word expanded = call(SYM("macroexpand-1"), place);
        if (!second(expanded) || first(expanded) == place) break;
        place = first(expanded);
    }
    return through_method(call(SYM("internal.get-setf-method"), place, value), value);
}

VLK_ENTRY(setf, "setf", Word place, Word value) { return expand_setf(SELF, place, value); }

// The lambda list of a setf method: the place's parameters, then the value
// form as the optional new-value (unless the list has optional parameters of
// its own).
Word method_lambda_list(Word lambda_list)
{
    for (Word l = lambda_list; ll_consp(l); l = ll_cdr(l))
        if (ll_car(l) == KEY("optional")) return lambda_list;
    Word optional = list(KEY("optional"), list(SYM("new-value"), Word(0), SYM("new-value-p")));
    Tail t;
    for (; ll_consp(lambda_list); lambda_list = ll_cdr(lambda_list)) t.add(ll_car(lambda_list));
    return t.then(optional);
}

VLK_ENTRY(define_setf_method, "define-setf-method", Word op, Word lambda_list, Rest body)
{
    Word mention = list(SYM("progn"), SYM("new-value"), SYM("new-value-p"));
    Word lambda = cons(SYM("lambda"), cons(method_lambda_list(lambda_list), cons(mention, list_of(body))));
    Word put = list(SYM("internal.put-setf-method"), quoted(op), lambda);
    return setf_definition(op, list(SYM("progn"), put, quoted(op)));
}

VLK_ENTRY(setf_function, "setf-function", Word op)
{
    if (!is_symbol(op)) return raise(SELF, SYM("errsym"), op);
    Word inverse = call(SYM("internal.find-setf-inverse"), op);
    call(SYM("internal.use-compilation-definition"), op, SYM("setf"));
    if (!inverse) return raise(SELF, SYM("internal.no-setf-method"), op);
    return list(SYM("function"), inverse);
}

// (lambda-list (store) form ...): the long form's shape.
bool long_form_p(Word args)
{
    Word after = rest(args);
    if (!ll_consp(after) || !ll_consp(ll_cdr(after))) return false;
    Word store = first(after), form = second(after);
    bool form_listp = form == 0 || ll_consp(form);
    return ll_consp(store) && is_symbol(ll_car(store)) && ll_cdr(store) == 0 && form_listp;
}

VLK_ENTRY(defsetf, "defsetf", Word op, Rest more)
{
    if (!is_symbol(op)) return raise(SELF, SYM("errbpa"), op);
    Word args = list_of(more);
    Word head = first(args);
    if (head == 0 || ll_consp(head)) {
        if (!long_form_p(args)) return raise(SELF, SYM("errbpa"), list(op, args));
        Word store = first(second(args)), form = third(args);
        Word lambda = list(SYM("lambda"), cons(store, head), form);
        return setf_definition(op, list(SYM("internal.put-setf-expander"), quoted(op), lambda));
    }
    if (!is_symbol(head) || rest(args)) return raise(SELF, SYM("errbpa"), args);
    return setf_definition(op, list(SYM("internal.put-setf-inverse"), quoted(op), quoted(head)));
}

void top_level()
{
    define_macro("define-setf-method", &entry<define_setf_method>);
    define_macro("setf", &entry<setf>);
    define_macro("setf-function", &entry<setf_function>);
    define_macro("defsetf", &entry<defsetf>);
}

}  // namespace

VLK_MODULE(vlksetfm, "standard", top_level)
