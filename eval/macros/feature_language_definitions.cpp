// Module vlkbdmmisc: deffeature and deflanguage, definitions whose value adds
// the feature to the run-time features or records the language among those
// messages may be written in.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("feature"), sym("language"), sym("add-feature"), sym("internal.record-language"),
             sym("errsym"), elab(sym("deffeature")), elab(sym("deflanguage")))

// (define name type (registrar (quote name)))
Word registration(Word caller, Word name, Word type, Word registrar)
{
    if (!is_symbol(name)) return raise(caller, SYM("errsym"), name);
    return list(SYM("define"), name, type, list(registrar, quoted(name)));
}

VLK_ENTRY(deffeature_expander, "deffeature", Word defined)
{
    return registration(SELF, defined, SYM("feature"), SYM("add-feature"));
}

VLK_ENTRY(deflanguage_expander, "deflanguage", Word defined)
{
    return registration(SELF, defined, SYM("language"), SYM("internal.record-language"));
}

void top_level()
{
    define_macro(SYM("deffeature"), &entry<deffeature_expander>);
    define_macro(SYM("deflanguage"), &entry<deflanguage_expander>);
}

}  // namespace

VLK_MODULE(vlkbdmmisc, "standard", top_level)
