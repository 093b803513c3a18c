// Module vlkbdmvar: definitions of literals (constants of the walker),
// dynamic and global variables, and set, the assignment of the dynamic value
// of a symbol computed at run time.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("literal"), sym("dynamic-variable"), sym("global-variable"),
             sym("walk.add-constant"), sym("let"), sym("rizadez.dynamic-set"), elab(sym("defliteral")),
             elab(sym("defdynamic")), elab(sym("set")), elab(sym("defglobal")))

VLK_ENTRY(defliteral_expander, "defliteral", Word defined, Word value)
{
    return list(SYM("define"), defined, SYM("literal"), list(SYM("walk.add-constant"), quoted(defined), value));
}

VLK_ENTRY(defdynamic_expander, "defdynamic", Word defined, Opt value)
{
    return list(SYM("define"), defined, SYM("dynamic-variable"), value.value);
}

VLK_ENTRY(defglobal_expander, "defglobal", Word defined, Opt value)
{
    return list(SYM("define"), defined, SYM("global-variable"), value.value);
}

// Each argument is evaluated once, in order, before the assignment.
VLK_ENTRY(set_expander, "set", Word symbol, Word value)
{
    Word s = vlk::macros::fresh_unpackaged("_sym_"), v = vlk::macros::fresh_unpackaged("_val_");
    return list(SYM("let"), list(list(s, symbol), list(v, value)), list(SYM("rizadez.dynamic-set"), s, v), v);
}

void top_level()
{
    define_macro(SYM("defliteral"), &entry<defliteral_expander>);
    define_macro(SYM("defdynamic"), &entry<defdynamic_expander>);
    define_macro(SYM("set"), &entry<set_expander>);
    define_macro(SYM("defglobal"), &entry<defglobal_expander>);
}

}  // namespace

VLK_MODULE(vlkbdmvar, "standard", top_level)
