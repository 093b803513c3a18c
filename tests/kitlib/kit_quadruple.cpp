// Test library module kitquadruple: kit-quadruple calls kit-double through
// its symbol; the top-level form counts itself in kit.*counter*.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("kit-double"), elab(sym("kit.*counter*")))

VLK_DEFUN(kit_quadruple, "kit-quadruple", Word n) { return call(SYM("kit-double"), call(SYM("kit-double"), n)); }

void top_level()
{
    LL_object counter = SYM("kit.*counter*");
    ll_global_set(counter, ll_int2obj(ll_obj2int(ll_dynamic_value(counter)) + 1));
}

}  // namespace

VLK_MODULE(kitquadruple, "standard", top_level)
