// Module vlkapplye: no function of its own; its elaboration installs the
// kernel's apply family in the function cells of the apply symbols.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("apply")), elab(sym("%apply")), elab(sym("internal.apply0")), elab(sym("internal.apply1")),
             elab(sym("internal.apply2")), elab(sym("internal.apply3")), elab(sym("internal.apply4")),
             elab(sym("internal.apply5")), elab(sym("internal.array-apply")),
             elab(sym("internal.%array-apply")), elab(sym("internal.array-apply0")))

// The cells are cleared first, then the kernel binds each symbol to its entry.
void top_level()
{
    const Word symbols[] = {SYM("apply"),           SYM("%apply"),           SYM("internal.apply0"),
                            SYM("internal.apply1"), SYM("internal.apply2"),  SYM("internal.apply3"),
                            SYM("internal.apply4"), SYM("internal.apply5"),  SYM("internal.array-apply"),
                            SYM("internal.%array-apply"), SYM("internal.array-apply0")};
    for (Word s : symbols) ll_set_symbol_function(s, 0);
    ll_init_apply();
}

}  // namespace

VLK_MODULE(vlkapplye, "standard", top_level)
