// Module vlkbdmxcv: define-external-interface, the definition of an external
// interface of defextern: its two converter macros and its two verifiers,
// registered when the definition is evaluated or elaborated.
#include "definers.h"
#include "system/keyword_args.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define-external-interface"), sym("progn"), sym("define"), sym("external-interface"),
             sym("internal.use-definition"), sym("internal.add-external-interface"), sym("macro"), sym("verifier"),
             sym("internal.identity"), sym("ptr"), sym("errsym"), kw("argument-converter"), kw("result-converter"),
             kw("argument-verifier"), kw("result-verifier"))

// (define-external-interface NAME [argument-converter: MACRO]
//   [result-converter: MACRO] [argument-verifier: VERIFIER]
//   [result-verifier: VERIFIER])
VLK_ENTRY(define_external_interface_expander, "define-external-interface", Word interface_name, Rest options)
{
    // The four options in the order of the registration call's arguments after the name: the two
    // converters (macros), then the two verifiers.
    const Word keys[] = {KEY("argument-converter"), KEY("result-converter"), KEY("argument-verifier"),
                         KEY("result-verifier")};
    // A missing converter is internal.identity, which passes the value through unchanged; a
    // missing verifier is ptr, for which defextern adds no verify step.
    const Word defaults[] = {SYM("internal.identity"), SYM("internal.identity"), SYM("ptr"), SYM("ptr")};
    constexpr long n = sizeof keys / sizeof keys[0];
    Word values[n], report;
    bool given[n];
    // On failure, parse leaves in report the form to return for the bad option list.
    if (!vlk::keywords::parse(SELF, options, 0, keys, n, values, given, &report)) return report;
    if (!is_symbol(interface_name)) return raise(SELF, SYM("errsym"), interface_name);
    // The defaults pass the symbol check too, so each value is checked after it is chosen.
    for (long i = 0; i < n; i++) {
        if (!given[i]) values[i] = defaults[i];
        if (!is_symbol(values[i])) return raise(SELF, SYM("errsym"), values[i]);
    }
    Word use = SYM("internal.use-definition");
    // Quoting passes the symbols themselves, not their values; for (define-external-interface
    // <foo> result-verifier: <foo>) this gives (internal.add-external-interface '<foo>
    // 'internal.identity 'internal.identity 'ptr '<foo>).
    Word registration = list(SYM("internal.add-external-interface"), quoted(interface_name), quoted(values[0]),
                             quoted(values[1]), quoted(values[2]), quoted(values[3]));
    // The four internal.use-definition forms record the converter macros and the verifiers this
    // interface depends on, ahead of the define that registers it.
    return list(SYM("progn"), list(use, values[0], SYM("macro")), list(use, values[1], SYM("macro")),
                list(use, values[2], SYM("verifier")), list(use, values[3], SYM("verifier")),
                list(SYM("define"), interface_name, SYM("external-interface"), registration));
}

void top_level() { define_macro(SYM("define-external-interface"), &entry<define_external_interface_expander>); }

}  // namespace

VLK_MODULE(vlkbdmxcv, "standard", top_level)
