// Module vlkbdmmacopen: open macros, whose calls are replaced by the code
// their body builds in modules of level standard or delivery and by a call of
// the function of the same name at the other levels, the argument count of a
// call being tested first.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("macro"), sym("quote"), sym("lambda"), sym("mcons"), sym("case-level"),
             sym("standard"), sym("delivery"), sym("t"), sym("funcall"), sym("function"), sym("walk.make-macro"),
             sym("internal.verify-legal-definition-name"), kw("optional"), kw("rest"), kw("multiple"),
             elab(sym("internal.defmacro-open")))

// The shape of a lambda list as the argument check of the calls sees it.
struct Arity {
    Word count, restp, max;
};

// Required parameters come before the first of optional:, rest: and
// multiple:; any of them, or a dotted tail, lets more arguments come, and
// only optional: ones set a maximum.
Arity arity_of(Word lambda_list)
{
    long count = 0, optionals = -1;
    bool more = false, unbounded = !proper_list_p(lambda_list);
    for (Word l = lambda_list; ll_consp(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (x == KEY("rest") || x == KEY("multiple")) {
            unbounded = more = true;
        } else if (x == KEY("optional") && !more) {
            more = true;
            optionals = 0;
        } else if (!more) {
            count++;
        } else if (optionals >= 0) {
            optionals++;
        }
    }
    Word max = 0;
    if (unbounded) max = SYM("t");
    else if (optionals >= 0) max = ll_int2obj(count + optionals);
    return {ll_int2obj(count), more || unbounded ? SYM("t") : 0, max};
}

// (mcons x1 ... xn tail)
Word mcons_form(Word items, Word tail)
{
    Tail f;
    f.add(SYM("mcons"));
    for (; ll_consp(items); items = ll_cdr(items)) f.add(ll_car(items));
    f.add(tail);
    return f.head;
}

// The expander's body: it builds (case-level ((standard delivery) V1 ...)
// (t (funcall (function name) P1 ...))) from the values of the body forms and
// the parameters. A dotted parameter's list of forms ends the call.
Word expander_code(Word name, Word lambda_list, Word body)
{
    Word levels = mcons_form(ll_make_cons(quoted(list(SYM("standard"), SYM("delivery"))), body), 0);
    Tail params;
    Word l = lambda_list;
    for (; ll_consp(l); l = ll_cdr(l)) params.add(ll_car(l));
    Word function = mcons_form(list(quoted(SYM("function")), quoted(name)), 0);
    Word call_form = mcons_form(list_then(params.head, quoted(SYM("funcall")), function), l);
    Word other = mcons_form(list(quoted(SYM("t")), call_form), 0);
    return mcons_form(list(quoted(SYM("case-level")), levels, other), 0);
}

VLK_ENTRY(defmacro_open_expander, "internal.defmacro-open", Word defined, Word lambda_list, Rest body)
{
    call(SYM("internal.verify-legal-definition-name"), defined, SELF);
    Arity a = arity_of(lambda_list);
    Word expander = list(SYM("lambda"), lambda_list, expander_code(defined, lambda_list, list_of(body)));
    Word made = list(SYM("walk.make-macro"), expander, quoted(defined), a.count, a.restp, a.max);
    return list(SYM("define"), defined, SYM("macro"), made);
}

void top_level() { define_macro(SYM("internal.defmacro-open"), &entry<defmacro_open_expander>); }

}  // namespace

VLK_MODULE(vlkbdmmacopen, "standard", top_level)
