// Module vlkbsmqq: quasiquote, which turns a template into the form that
// builds it, folding its constant parts into quoted lists, and unquote and
// unquote-splicing, which are errors outside a template.
#include "forms.h"
#include "vlk/stack.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("quasiquote"), sym("unquote"), sym("unquote-splicing"), sym("quote"), sym("cons"), sym("list"),
             sym("mcons"), sym("append"), sym("internal.append"), sym("internal.outside-quasiquote"),
             sym("internal.top-level-splicing"))

const MessageText kMessages[] = {
    {"internal.outside-quasiquote", "called outside quasiquote", "appellé hors d'un quasiquote"},
    {"internal.top-level-splicing", "top-level quasiquote splicing illegal",
     "insertion au top-level d'un quasiquote interdit"},
};

// Whether x is (op Y).
bool is_form_of(Word x, Word op) { return ll_consp(x) && ll_car(x) == op && ll_consp(ll_cdr(x)) && !ll_cdr(ll_cdr(x)); }
bool is_call_of(Word x, Word op) { return ll_consp(x) && ll_car(x) == op; }
// A constant construction form: () or (quote Y); its value.
bool is_constant(Word form) { return !form || is_form_of(form, SYM("quote")); }
Word constant_value(Word form) { return form ? second(form) : 0; }
// Whether a template is one of the three quasiquote forms, not a list to build.
bool is_template_form(Word x)
{
    return is_form_of(x, SYM("quasiquote")) || is_form_of(x, SYM("unquote")) || is_form_of(x, SYM("unquote-splicing"));
}

Word construction(Word x);

// The construction form of (a . d), given the form qd that builds d.
Word element_construction(Word a, Word qd)
{
    if (is_form_of(a, SYM("unquote-splicing"))) {
        Word spliced = second(a);
        if (!qd) return spliced;
        if (is_call_of(qd, SYM("append")) || is_call_of(qd, SYM("internal.append")))
            return cons(SYM("internal.append"), cons(spliced, ll_cdr(qd)));
        return list(SYM("internal.append"), spliced, qd);
    }
    if (is_form_of(a, SYM("unquote"))) return list(SYM("cons"), second(a), qd);
    Word qa = construction(a);
    if (!qd) return is_constant(qa) ? quoted(list(constant_value(qa))) : list(SYM("cons"), qa, Word(0));
    if (is_constant(qa) && is_constant(qd)) return quoted(cons(constant_value(qa), constant_value(qd)));
    if (is_call_of(qd, SYM("cons")) && ll_consp(rest(ll_cdr(qd))) && !rest(rest(ll_cdr(qd))))
        return cons(SYM("mcons"), cons(qa, ll_cdr(qd)));
    if (is_call_of(qd, SYM("list")) || is_call_of(qd, SYM("mcons"))) return cons(ll_car(qd), cons(qa, ll_cdr(qd)));
    return list(SYM("cons"), qa, qd);
}

// The construction form of a template. A list is built from its last
// element back, so that its length costs no native stack; nesting recurses.
Word construction(Word x)
{
    VLK_CHECK_NATIVE_STACK();
    if (!x) return 0;
    if (!ll_consp(x)) return quoted(x);
    if (is_form_of(x, SYM("quasiquote"))) return construction(construction(second(x)));
    if (is_form_of(x, SYM("unquote"))) return second(x);
    if (is_form_of(x, SYM("unquote-splicing"))) return raise(SYM("quasiquote"), SYM("internal.top-level-splicing"), x);
    Word reversed = 0, end = x;
    for (; ll_consp(end) && !is_template_form(end); end = ll_cdr(end))
        reversed = cons(ll_car(end), reversed);
    Word built = construction(end);
    for (; reversed; reversed = ll_cdr(reversed)) built = element_construction(ll_car(reversed), built);
    return built;
}

VLK_ENTRY(quasiquote_expander, "quasiquote", Word x) { return construction(x); }

VLK_ENTRY(unquote_expander, "unquote", Word x)
{
    return raise(SYM("unquote"), SYM("internal.outside-quasiquote"), x);
}

VLK_ENTRY(unquote_splicing_expander, "unquote-splicing", Word x)
{
    return raise(SYM("unquote-splicing"), SYM("internal.outside-quasiquote"), x);
}

void top_level()
{
    define_macro("unquote", &entry<unquote_expander>);
    define_macro("unquote-splicing", &entry<unquote_splicing_expander>);
    define_macro("quasiquote", &entry<quasiquote_expander>);
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE(vlkbsmqq, "standard", top_level)
