// Module vlkbdmmac: defmacro, the definition of an ordinary macro whose
// expander is a named function, keyword parameters allowed.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("macro"), sym("quote"), sym("walk.define-macro"), sym("internal.named-lambda"),
             sym("internal.verify-legal-definition-name"), sym("internal.expand-keyword-lambda"), kw("key"),
             elab(sym("defmacro")))

VLK_ENTRY(defmacro_expander, "defmacro", Word defined, Word lambda_list, Rest body)
{
    call(SYM("internal.verify-legal-definition-name"), defined, SELF);
    // The lambda list, which may hold key: parameters, is expanded together with the body forms,
    // with SELF passed along as the caller.
    Word x = call(SYM("internal.expand-keyword-lambda"), defined, lambda_list, list_of(body), KEY("key"), SELF);
    // The expander is (internal.named-lambda defined . x), which carries the macro's name.
    Word expander = list_then(x, SYM("internal.named-lambda"), defined);
    // The expansion is (define defined macro (walk.define-macro 'defined expander)).
    return list(SYM("define"), defined, SYM("macro"), list(SYM("walk.define-macro"), quoted(defined), expander));
}

// Registered when the module loads, so defmacro forms expand through defmacro_expander.
void top_level() { define_macro(SYM("defmacro"), &entry<defmacro_expander>); }

}  // namespace

VLK_MODULE(vlkbdmmac, "standard", top_level)
