// Module vlkregexm: the flag constants of the regular-expression library,
// which the walker replaces by their values.
#include "forms.h"

namespace {
using namespace vlk::kit;

// Each SYM in top_level must name a symbol listed here, so a flag added to or dropped from the
// table must be added to or dropped from this list as well.
VLK_LITERALS(elab(sym("walk.add-constant")), elab(sym("internal.REG_BASIC")), elab(sym("internal.REG_EXTENDED")),
             elab(sym("internal.REG_ICASE")), elab(sym("internal.REG_NOSUB")), elab(sym("internal.REG_NEWLINE")),
             elab(sym("internal.REG_NOSPEC")), elab(sym("internal.REG_PEND")), elab(sym("internal.REG_DUMP")),
             elab(sym("internal.REG_NOTBOL")), elab(sym("internal.REG_NOTEOL")),
             elab(sym("internal.REG_STARTEND")), elab(sym("internal.REG_TRACE")), elab(sym("internal.REG_LARGE")),
             elab(sym("internal.REG_BACKR")), elab(sym("internal.REGEXP_NUM_MATCHES")))

void top_level()
{
    // Compile flags, then execute flags, then the number of match records.
    const std::pair<Word, long> constants[] = {
        {SYM("internal.REG_BASIC"), 0},     {SYM("internal.REG_EXTENDED"), 1}, {SYM("internal.REG_ICASE"), 2},
        {SYM("internal.REG_NOSUB"), 4},     {SYM("internal.REG_NEWLINE"), 8},  {SYM("internal.REG_NOSPEC"), 16},
        {SYM("internal.REG_PEND"), 32},     {SYM("internal.REG_DUMP"), 128},   {SYM("internal.REG_NOTBOL"), 1},
        {SYM("internal.REG_NOTEOL"), 2},    {SYM("internal.REG_STARTEND"), 4}, {SYM("internal.REG_TRACE"), 256},
        {SYM("internal.REG_LARGE"), 512},   {SYM("internal.REG_BACKR"), 1024}, {SYM("internal.REGEXP_NUM_MATCHES"), 10},
    };
    // Each symbol is registered with its value as a fixnum. Values repeat across the groups, e.g.
    // REG_EXTENDED and REG_NOTBOL are both 1, so only the symbol tells which flag a constant is.
    for (const auto &c : constants) call(SYM("walk.add-constant"), c.first, ll_int2obj(c.second));
}

}  // namespace

// Registers top_level under the module name vlkregexm.
VLK_MODULE(vlkregexm, "standard", top_level)
