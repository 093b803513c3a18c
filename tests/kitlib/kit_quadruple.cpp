// Test library module kitquadruple: kit-quadruple calls kit-double through
// its symbol; the top-level form counts itself in kit.*counter*.
#include "vlk/module_kit.h"

using namespace vlk::kit;

namespace {

// Functions use the literals before L_COUNTER; the rest serve the elaboration.
enum { L_QUADRUPLE, L_DOUBLE, L_COUNTER };
const Lit literals[] = {sym("kit-quadruple"), sym("kit-double"), sym("kit.*counter*")};
LL_object v;

LL_object kit_quadruple(LL_object, long argc, ...)
{
    LL_object a[1];
    VLK_ARGUMENTS(argc, a, lit(v, L_QUADRUPLE));
    LL_object twice = LL_SFUNCALL(lit(v, L_DOUBLE), 1, a[0]);
    return LL_SFUNCALL(lit(v, L_DOUBLE), 1, twice);
}

void body(LL_object v)
{
    defun(v, L_QUADRUPLE, kit_quadruple);
    LL_object counter = lit(v, L_COUNTER);
    ll_global_set(counter, ll_int2obj(ll_obj2int(ll_dynamic_value(counter)) + 1));
}

}  // namespace

VLK_MODULE(kitquadruple, "standard", literals, L_COUNTER, v, body)
