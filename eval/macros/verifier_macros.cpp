// Module vlktypedm: the verifier table and the macros that use it. A
// verifier is a function called at expansion time with the names of the
// values to check; it answers a test form over those names. defverified,
// verify and verify-return turn verification specifications into assertions
// compiled into the code, so nothing here runs when the checked code runs.
//
// A verification specification is (verifier arg ...), or (debug: verifier
// arg ...) for a check present only at the levels interactive and debug; a
// return specification is a verifier's name or such a list, the checked
// value coming first among the verifier's arguments.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;
using vlk::macros::first;
using vlk::macros::rest;

VLK_LITERALS(sym("define"), sym("verifier"), sym("lambda"), sym("defun"), sym("let"), sym("progn"),
             sym("error"), sym("message"), sym("assert"), sym("debug-assert"), sym("apply"), sym("gensym"),
             sym("id-name"), sym("functionp"), sym("make-hash-table"), sym("defverifier"), sym("defverified"),
             sym("internal.add-verifier"), sym("internal.find-verifier"),
             sym("internal.use-compilation-definition"), sym("internal.verification-failed-1"),
             sym("internal.verification-failed"), sym("internal.return-verification-failed"),
             sym("internal.no-verifier"), sym("internal.bad-verifier-argument-list"), sym("internal.repeated-state"),
             sym("internal.illegal-verify-arg"), sym("internal.bad-return-value"), sym("errsym"), sym("errfun"),
             sym("errnla"), sym("internal.errnpl"), kw("debug"), kw("optional"), kw("multiple"), kw("rest"),
             kw("verify"), kw("return"), elab(sym("verify")), elab(sym("verify-return")))

constexpr MessageText kMessages[] = {
    {"internal.no-verifier", "`%A' is not a known verifier", "`%A' n'est pas un vérificateur connu"},
    {"internal.bad-verifier-argument-list", "for verifier `%A', the lambda list `%A' is illegal",
     "pour le vérificateur `%A', la liste de paramètres `%A' est mauvaise"},
    {"internal.repeated-state", "in `%A', repeated keyword `%A': `%A' and `%A'",
     "dans `%A', mot clef `%A' répété : `%A' et `%A'"},
    {"internal.illegal-verify-arg", "in `%A', illegal verification argument `%A'",
     "dans `%A', mauvais argument de vérification `%A'"},
    {"internal.bad-return-value", "in `%A', bad return specification `%A'",
     "dans `%A', mauvaise spécification de retour `%A'"},
};

// The verifier table (name -> function), from a root; entries are added or
// replaced, never removed.
struct State {
    Word table;
} st;

// ---- The table ----

VLK_DEFUN(add_verifier, "internal.add-verifier", Word verifier, Word function)
{
    if (!is_symbol(verifier)) return raise(SELF, SYM("errsym"), verifier);
    if (!call(SYM("functionp"), function)) return raise(SELF, SYM("errfun"), function);
    vlk_put_hash_table_eq_1_fn(st.table, verifier, function);
    return verifier;
}

VLK_DEFUN(find_verifier, "internal.find-verifier", Word verifier)
{
    if (!is_symbol(verifier)) return raise(SELF, SYM("errsym"), verifier);
    return vlk_get_hash_table_eq_1_fn(st.table, verifier);
}

// ---- Checks ----

// A check being built: the failure is reported under name, the lookup and
// the arguments' faults under caller.
struct Check {
    Word name, caller;
};

// The verifier of a specification, its definition's use recorded; *failed
// tells that the answer is the value of the error call.
Word verifier_of(const Check &c, Word verifier, Word args, bool *failed)
{
    Word function = call(SYM("internal.find-verifier"), verifier);
    *failed = !function;
    if (!function) return raise(c.caller, SYM("internal.no-verifier"), verifier, c.name, args);
    call(SYM("internal.use-compilation-definition"), verifier, SYM("verifier"));
    return function;
}

// (op test failure): op is debug-assert for a check of the debug levels.
Word assertion(bool debug, Word test, Word failure)
{
    return list(debug ? SYM("debug-assert") : SYM("assert"), test, failure);
}

// The check of one verification specification. Every argument must be a
// symbol and, unless any_symbol, one of the parameters.
Word check_form(const Check &c, Word spec, bool any_symbol, Word parameters)
{
    if (!ll_consp(spec)) return raise(c.caller, SYM("errnla"), spec);
    if (!proper_list_p(spec)) return raise(c.caller, SYM("internal.errnpl"), spec);
    bool debug = ll_car(spec) == KEY("debug");
    if (debug) spec = ll_cdr(spec);
    Word verifier = first(spec), args = rest(spec);
    bool failed;
    Word function = verifier_of(c, verifier, args, &failed);
    if (failed) return function;
    for (Word l = args; l; l = ll_cdr(l)) {
        Word arg = ll_car(l);
        if (!is_symbol(arg)) return raise(c.caller, SYM("errsym"), arg);
        if (!any_symbol && !memq(arg, parameters))
            return raise(c.caller, SYM("internal.illegal-verify-arg"), c.name, arg);
    }
    Word test = call(SYM("apply"), function, args);
    bool one = args && !ll_cdr(args);
    Word message = one ? SYM("internal.verification-failed-1") : SYM("internal.verification-failed");
    Tail failure;
    failure.add(SYM("error"));
    failure.add(quoted(c.name));
    failure.add(list(SYM("message"), message));
    failure.add(quoted(verifier));
    for (Word l = args; l; l = ll_cdr(l)) {
        failure.add(quoted(ll_car(l)));
        failure.add(ll_car(l));
    }
    return assertion(debug, test, failure.head);
}

// The checks of the specifications, in order.
Word checks(const Check &c, Word specs, bool any_symbol, Word parameters)
{
    Tail forms;
    for (Word l = specs; ll_consp(l); l = ll_cdr(l)) forms.add(check_form(c, ll_car(l), any_symbol, parameters));
    return forms.head;
}

// The check of a return specification on the value of var.
Word return_check(const Check &c, Word spec, Word var)
{
    bool debug = false;
    Word verifier = spec, args = 0;
    if (ll_consp(spec)) {
        if (!proper_list_p(spec)) return raise(c.caller, SYM("internal.errnpl"), spec);
        debug = ll_car(spec) == KEY("debug");
        if (debug) spec = ll_cdr(spec);
        verifier = first(spec);
        args = rest(spec);
    } else if (!spec || !is_symbol(spec)) {
        return raise(c.caller, SYM("internal.bad-return-value"), c.name, spec);
    }
    bool failed;
    Word function = verifier_of(c, verifier, args, &failed);
    if (failed) return function;
    Word test = call(SYM("apply"), function, ll_make_cons(var, args));
    Word failure = list(SYM("error"), quoted(c.name), list(SYM("message"), SYM("internal.return-verification-failed")),
                        quoted(verifier), var);
    return assertion(debug, test, failure);
}

// ---- The macros ----

VLK_ENTRY(defverifier_expander, "defverifier", Word defined, Word lambda_list, Rest body)
{
    if (!is_symbol(defined)) return raise(SELF, SYM("errsym"), defined);
    bool legal = proper_list_p(lambda_list);
    for (Word l = lambda_list; legal && l; l = ll_cdr(l)) legal = is_symbol(ll_car(l));
    if (!legal) return raise(SELF, SYM("internal.bad-verifier-argument-list"), defined, lambda_list);
    Word function = list_then(list_of(body), SYM("lambda"), lambda_list);
    return list(SYM("define"), defined, SYM("verifier"), list(SYM("internal.add-verifier"), quoted(defined), function));
}

VLK_ENTRY(verify_expander, "verify", Word place, Rest specs)
{
    Check c = {place, SELF};
    return ll_make_cons(SYM("progn"), checks(c, list_of(specs), true, 0));
}

VLK_ENTRY(verify_return_expander, "verify-return", Word defined, Word spec, Rest body)
{
    Check c = {defined, SELF};
    Word check = return_check(c, spec, defined);
    Word value = ll_make_cons(SYM("progn"), list_of(body));
    return list(SYM("let"), list(list(defined, value)), check, defined);
}

// The parts of a defverified lambda list, gathered by one walk whose state
// the keywords switch.
struct Parts {
    Tail required, optionals, specs, names;
    Word rest, multiple, return_spec;
    bool has_rest, has_multiple, has_return;
};

// The second rest:, multiple: or return: element is refused.
Word repeated(Word name, Word keyword, bool seen, Word first_one, Word second_one, bool *failed)
{
    *failed = seen;
    return seen ? raise(SYM("defverified"), SYM("internal.repeated-state"), name, keyword, first_one, second_one)
                : Word(0);
}

Word gather(Word name, Word lambda_list, Parts &p, bool *failed)
{
    *failed = true;
    if (!proper_list_p(lambda_list)) return raise(SYM("defverified"), SYM("internal.errnpl"), lambda_list);
    Word state = 0;  // () while required
    for (Word l = lambda_list; l; l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (x == KEY("optional") || x == KEY("multiple") || x == KEY("rest") || x == KEY("verify") ||
            x == KEY("return")) {
            state = x;
            continue;
        }
        Word report;
        if (!state) {
            p.required.add(x);
            p.names.add(x);
        } else if (state == KEY("optional")) {
            p.optionals.add(x);
            p.names.add(ll_consp(x) ? ll_car(x) : x);
        } else if (state == KEY("rest") || state == KEY("multiple")) {
            bool is_rest = state == KEY("rest");
            report = repeated(name, state, is_rest ? p.has_rest : p.has_multiple, is_rest ? p.rest : p.multiple,
                              x, failed);
            if (*failed) return report;
            *failed = true;
            if (!is_symbol(x)) return raise(SYM("defverified"), SYM("errsym"), x);
            if (is_rest) {
                p.rest = x;
                p.has_rest = true;
                p.names.add(x);
            } else {
                p.multiple = x;
                p.has_multiple = true;
            }
        } else if (state == KEY("verify")) {
            p.specs.add(x);
        } else {
            report = repeated(name, state, p.has_return, p.return_spec, x, failed);
            if (*failed) return report;
            *failed = true;
            p.return_spec = x;
            p.has_return = true;
        }
    }
    *failed = false;
    return 0;
}

// required ... [optional: o ...] [rest: r] [multiple: m]
Word defun_lambda_list(Parts &p)
{
    Tail l;
    for (Word r = p.required.head; r; r = ll_cdr(r)) l.add(ll_car(r));
    if (p.optionals.head) {
        l.add(KEY("optional"));
        for (Word o = p.optionals.head; o; o = ll_cdr(o)) l.add(ll_car(o));
    }
    if (p.has_rest) {
        l.add(KEY("rest"));
        l.add(p.rest);
    }
    if (p.has_multiple) {
        l.add(KEY("multiple"));
        l.add(p.multiple);
    }
    return l.head;
}

VLK_ENTRY(defverified_expander, "defverified", Word defined, Word lambda_list, Rest body_args)
{
    Parts p = {};
    bool failed;
    Word report = gather(defined, lambda_list, p, &failed);
    if (failed) return report;
    Check c = {defined, SELF};
    Word body = list_of(body_args);
    Word checked = checks(c, p.specs.head, false, p.names.head);
    if (p.has_return) {
        Word var = memq(defined, p.names.head) ? call(SYM("gensym"), call(SYM("id-name"), defined)) : defined;
        Word check = return_check(c, p.return_spec, var);
        body = list(list(SYM("let"), list(list(var, ll_make_cons(SYM("progn"), body))), check, var));
    }
    Tail all;
    for (Word l = checked; l; l = ll_cdr(l)) all.add(ll_car(l));
    return list_then(all.then(body), SYM("defun"), defined, defun_lambda_list(p));
}

void top_level()
{
    ll_check_in_roots(&st.table, sizeof(State) / sizeof(Word), VLK_SEG_PRIVATE_BSS);
    st.table = call(SYM("make-hash-table"), ll_int2obj(1));
    add_messages(kMessages);
    define_macro(SYM("defverifier"), &entry<defverifier_expander>);
    define_macro(SYM("defverified"), &entry<defverified_expander>);
    define_macro(SYM("verify"), &entry<verify_expander>);
    define_macro(SYM("verify-return"), &entry<verify_return_expander>);
}

}  // namespace

VLK_MODULE(vlktypedm, "standard", top_level)
