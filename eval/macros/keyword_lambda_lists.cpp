// Module vlkbdmfun2: keyword parameters of lambda lists. Everything after the
// marker keyword is turned into a multiple parameter and a let form that
// scans it as keyword, value, keyword, value... before the body runs.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("defun"), sym("let"), sym("while"), sym("case"), sym("assert"), sym("setq"), sym("if"),
             sym("progn"), sym("pushf"), sym("error"), sym("message"), sym("quote"), sym("t"), sym("not"),
             sym("eq"), sym("keywordp"), sym("nreverse"), sym("i1-"), sym("i1+"), sym("i+"), sym("i<="),
             sym("mlen"), sym("mref"), sym("warn"), sym("gensym"), sym("internal"), sym("errsym"),
             sym("internal.errkey"), sym("internal.find-message-error"), sym("internal.improper-argument-list"),
             sym("internal.obsolete-key"), sym("internal.missing-rest-argument"),
             sym("internal.malformed-keyword-binding"), sym("internal.missing-keyword-value"),
             sym("internal.keyword-not-symbol"), sym("internal.unknown-keyword"), kw("rest"), kw("multiple"),
             str("_mult_"), str("_index_"), str("_nargs_"), str("_key_"), str("_presentp_"))

constexpr MessageText kMessages[] = {
    {"internal.improper-argument-list", "improper argument list for function `%A': %A",
     "liste d'arguments de la fonction `%A' impropre : %A"},
    {"internal.obsolete-key", "obsolete key `%A' in lambda-list", "clef `%A' obsolete dans une lambda-list"},
    {"internal.missing-rest-argument", "missing `rest:' argument: %A", "il manque l'argument du `rest:' : %A"},
    {"internal.malformed-keyword-binding", "malformed keyword binding `%A'", "liaison de keyword mal formée `%A'"},
};

Word fresh(Word prefix) { return call(SYM("gensym"), prefix, SYM("internal")); }

// The parts of a list that may end early: () past its end.
Word first(Word x) { return ll_consp(x) ? ll_car(x) : 0; }
Word rest(Word x) { return ll_consp(x) ? ll_cdr(x) : 0; }
Word second(Word x) { return first(rest(x)); }

// Warns about each symbol of the lambda list whose name begins with "&".
void warn_obsolete_keys(Word lambda_list, Word caller)
{
    for (Word l = lambda_list; ll_consp(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (!is_symbol(x)) continue;
        Word name = vlk_id_name(x);
        if (ll_string_length(name) > 0 && ll_string_chars(name)[0] == '&')
            call(SYM("warn"), caller, call(SYM("internal.find-message-error"), SYM("internal.obsolete-key")), x);
    }
}

// One parsed keyword parameter: (var keyword default present).
Word spec_var(Word s) { return ll_car(s); }
Word spec_keyword(Word s) { return second(s); }
Word spec_default(Word s) { return first(rest(rest(s))); }
Word spec_present(Word s) { return first(rest(rest(rest(s)))); }

Word keyword_of(Word symbol) { return vlk_keyword(vlk_id_package(symbol), vlk_id_name(symbol)); }

// Parses one specification: var, (var [default [present]]) or
// ((keyword var) [default [present]]). *failed tells that report is the
// value of the error call.
Word parse_spec(Word spec, Word caller, bool *failed)
{
    *failed = true;
    Word malformed = SYM("internal.malformed-keyword-binding");
    if (is_symbol(spec)) {
        *failed = false;
        return list(spec, keyword_of(spec), 0, 0);
    }
    if (!ll_consp(spec) || !proper_list_p(spec)) return raise(caller, malformed, spec);
    Word head = ll_car(spec), var, keyword;
    if (is_symbol(head)) {
        var = head;
        keyword = keyword_of(head);
    } else if (ll_consp(head) && proper_list_p(head)) {
        keyword = ll_car(head);
        if (!is_keyword(keyword)) return raise(caller, SYM("internal.errkey"), keyword);
        if (!ll_cdr(head)) return raise(caller, malformed, spec);
        var = second(head);
        if (!is_symbol(var)) return raise(caller, SYM("errsym"), var);
        if (ll_cdr(ll_cdr(head))) return raise(caller, malformed, spec);
    } else {
        return raise(caller, malformed, spec);
    }
    Word fallback = second(spec), present = first(rest(rest(spec)));
    if (present && !is_symbol(present)) return raise(caller, SYM("errsym"), present);
    if (fallback && !present) present = fresh(STR("_presentp_"));
    *failed = false;
    return list(var, keyword, fallback, present);
}

// (error (quote name) (message message-name) value)
Word error_form(Word name, Word message_name, Word value)
{
    return list(SYM("error"), quoted(name), list(SYM("message"), message_name), value);
}

// (assert (not (eq index nargs)) error-form): a keyword must have a value.
Word value_assertion(Word index, Word nargs, Word name, Word value)
{
    Word test = list(SYM("not"), list(SYM("eq"), index, nargs));
    return list(SYM("assert"), test, error_form(name, SYM("internal.missing-keyword-value"), value));
}

// The clause of one parsed specification: its keyword sets its variable to
// the value after it, and its presence variable to t.
Word clause(Word spec, Word mult, Word index, Word nargs, Word name)
{
    Tail c;
    c.add(spec_keyword(spec));
    c.add(value_assertion(index, nargs, name, quoted(spec_keyword(spec))));
    c.add(list(SYM("setq"), spec_var(spec), list(SYM("mref"), mult, list(SYM("i1+"), index))));
    if (spec_present(spec)) c.add(list(SYM("setq"), spec_present(spec), SYM("t")));
    return c.head;
}

// The last clause: a non-keyword is refused; another keyword is refused, or
// pushed with its value onto the rest variable when there is one.
Word otherwise(Word mult, Word index, Word nargs, Word key, Word rest_var, Word name)
{
    Word check = list(SYM("assert"), list(SYM("keywordp"), key), error_form(name, SYM("internal.keyword-not-symbol"), key));
    Word last;
    if (!rest_var) {
        last = error_form(name, SYM("internal.unknown-keyword"), key);
    } else {
        Word value = list(SYM("mref"), mult, list(SYM("i+"), index, ll_int2obj(1)));
        last = list(SYM("progn"), value_assertion(index, nargs, name, key), list(SYM("pushf"), rest_var, key),
                    list(SYM("pushf"), rest_var, value));
    }
    return list(SYM("t"), check, last);
}

// The let form that parses the multiple and then runs the body.
Word let_form(Word specs, Word mult, Word rest_var, Word body, Word name)
{
    Word index = fresh(STR("_index_")), nargs = fresh(STR("_nargs_")), key = fresh(STR("_key_"));
    Tail bindings;
    bindings.add(list(nargs, list(SYM("i1-"), list(SYM("mlen"), mult))));
    bindings.add(list(index, ll_int2obj(0)));
    bindings.add(list(key, 0));
    Tail cases;
    cases.add(SYM("case"));
    cases.add(key);
    for (Word l = specs; l; l = ll_cdr(l)) {
        Word s = ll_car(l);
        bindings.add(list(spec_var(s), 0));
        if (spec_present(s)) bindings.add(list(spec_present(s), 0));
        cases.add(clause(s, mult, index, nargs, name));
    }
    if (rest_var) bindings.add(list(rest_var, 0));
    cases.add(otherwise(mult, index, nargs, key, rest_var, name));
    Word loop = list(SYM("while"), list(SYM("i<="), index, nargs),
                     list(SYM("setq"), key, list(SYM("mref"), mult, index)), cases.head,
                     list(SYM("setq"), index, list(SYM("i+"), index, ll_int2obj(2))));
    Tail tail;
    if (rest_var) tail.add(list(SYM("setq"), rest_var, list(SYM("nreverse"), rest_var)));
    for (Word l = specs; l; l = ll_cdr(l)) {
        Word s = ll_car(l);
        if (spec_default(s))
            tail.add(list(SYM("if"), spec_present(s), 0, list(SYM("setq"), spec_var(s), spec_default(s))));
    }
    return list_then(tail.then(body), SYM("let"), bindings.head, loop);
}

VLK_DEFUN(expand_keyword_lambda, "internal.expand-keyword-lambda", Word name, Word lambda_list, Word body,
          Word marker, Word caller)
{
    if (!proper_list_p(lambda_list))
        return raise(SYM("defun"), SYM("internal.improper-argument-list"), name, lambda_list);
    warn_obsolete_keys(lambda_list, caller);
    if (!memq(marker, lambda_list)) return ll_make_cons(lambda_list, body);
    Tail required;
    Word keys = lambda_list;
    for (; ll_car(keys) != marker; keys = ll_cdr(keys)) required.add(ll_car(keys));
    keys = ll_cdr(keys);
    Word rest_var = 0;
    if (memq(KEY("rest"), keys)) {
        Tail before;
        Word l = keys;
        for (; ll_car(l) != KEY("rest"); l = ll_cdr(l)) before.add(ll_car(l));
        rest_var = second(l);
        if (!rest_var) return raise(caller, SYM("internal.missing-rest-argument"), lambda_list);
        keys = before.head;
    }
    Word mult = fresh(STR("_mult_"));
    Word new_lambda_list = required.then(list(KEY("multiple"), mult));
    Tail specs;
    for (Word l = keys; l; l = ll_cdr(l)) {
        bool failed;
        Word s = parse_spec(ll_car(l), caller, &failed);
        if (failed) return s;
        specs.add(s);
    }
    return list(new_lambda_list, let_form(specs.head, mult, rest_var, body, name));
}

void top_level() { add_messages(kMessages); }

}  // namespace

VLK_MODULE(vlkbdmfun2, "standard", top_level)
