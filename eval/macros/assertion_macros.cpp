// Module vlkbsm4: prog1, assertions (assert, and debug-assert and when-debug,
// whose code exists only at the levels interactive and debug), and
// internal.prototype-lambda, a function of a function class given that
// class's clan.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

// Every SYM(...) in this module names one of these literals.
VLK_LITERALS(sym("let"), sym("if"), sym("progn"), sym("error"), sym("message"), sym("assertion-failed"),
             sym("assert"), sym("case-level"), sym("delivery"), sym("standard"), sym("interactive"), sym("debug"),
             sym("t"), sym("fn"), sym("setf"), sym("row-clan"), sym("class-number"), sym("class"),
             sym("internal.class-lambda"), sym("walk.*current-definition*"), sym("walk.name"), sym("slot-value"))

VLK_ENTRY(prog1, "prog1", Rest forms)
{
    // (prog1) expands to 0.
    if (!forms.n) return 0;
    // A single form needs no variable, so it is returned as it is.
    if (forms.n == 1) return forms[0];
    // A fresh unpackaged name keeps the variable from capturing a name used in the later forms.
    Word res = fresh_unpackaged("_prog1_res_");
    Tail body;
    for (long i = 1; i < forms.n; i++) body.add(forms[i]);
    body.add(res);
    // (prog1 a b c) becomes (let ((res a)) b c res), so a is evaluated first and its value is
    // returned after b and c.
    return cons(SYM("let"), cons(list(list(res, forms[0])), body.head));
}

// The name of the definition being walked (the walker's static), or assert
// outside any.
Word assertion_caller()
{
    Word definition = static_value(ll_static_addr(SYM("walk.*current-definition*")));
    // If the walker's static is 0 or undefined, the caller falls back to the symbol assert.
    if (!definition || definition == ll_undef()) return SYM("assert");
    return call(SYM("slot-value"), definition, SYM("walk.name"));
}

VLK_ENTRY(assert_macro, "assert", Word test, Rest forms)
{
    Word failure;
    if (!forms.n)
        failure = list(SYM("error"), quoted(assertion_caller()), list(SYM("message"), SYM("assertion-failed")),
                       quoted(test));
    else if (forms.n == 1) failure = forms[0];
    else failure = cons(SYM("progn"), list_of(forms));
    // (assert p) becomes (if p 0 (error 'caller (message assertion-failed) 'p)). With one extra
    // form f it becomes (if p 0 f), and with several forms they are wrapped in a progn. The
    // failure runs only when p is false.
    return list(SYM("if"), test, Word(0), failure);
}

VLK_ENTRY(debug_assert, "debug-assert", Word test, Rest forms)
{
    Word assertion = cons(SYM("assert"), cons(test, list_of(forms)));
    // (debug-assert p) becomes (case-level ((delivery standard) 0) (t (assert p))).
    return list(SYM("case-level"), list(list(SYM("delivery"), SYM("standard")), Word(0)),
                list(SYM("t"), assertion));
}

VLK_ENTRY(when_debug, "when-debug", Rest forms)
{
    // (when-debug a b) becomes (case-level ((interactive debug) a b)).
    return list(SYM("case-level"), cons(list(SYM("interactive"), SYM("debug")), list_of(forms)));
}

VLK_ENTRY(prototype_lambda, "internal.prototype-lambda", Word klass, Word lambda_list, Rest body)
{
    Word fn = SYM("fn");
    Word lambda = cons(SYM("internal.class-lambda"), cons(klass, cons(lambda_list, list_of(body))));
    Word clan = list(SYM("class-number"), list(SYM("class"), klass));
    // (internal.prototype-lambda C (a) b) becomes (let ((fn (internal.class-lambda C (a) b)))
    // (setf (row-clan fn) (class-number (class C))) fn).
    return list(SYM("let"), list(list(fn, lambda)), list(SYM("setf"), list(SYM("row-clan"), fn), clan), fn);
}

void top_level()
{
    // Each macro is registered under the same name its VLK_ENTRY gives.
    define_macro("prog1", &entry<prog1>);
    define_macro("assert", &entry<assert_macro>);
    define_macro("debug-assert", &entry<debug_assert>);
    define_macro("when-debug", &entry<when_debug>);
    define_macro("internal.prototype-lambda", &entry<prototype_lambda>);
}

}  // namespace

// vlkbsm4 is the 35th entry in the units table of eval/library.cpp.
VLK_MODULE(vlkbsm4, "standard", top_level)
