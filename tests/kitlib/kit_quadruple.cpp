// Test library module kitquadruple: kit-quadruple calls kit-double through
// its symbol; the top-level form counts itself in kit.*counter*.
#include <cstdarg>

#include "vlk/module_kit.h"

using namespace vlk::kit;

namespace {

// Functions use the literals before L_COUNTER; the rest serve the elaboration.
enum { L_QUADRUPLE, L_DOUBLE, L_COUNTER };
const Lit literals[] = {sym("kit-quadruple"), sym("kit-double"), sym("kit.*counter*")};
LL_object v;

LL_object kit_quadruple(LL_object, long argc, ...)
{
    if (argc != 1) return llabc_argument_fault(lit(v, L_QUADRUPLE), 1, 1, argc);
    va_list ap;
    va_start(ap, argc);
    LL_object x = va_arg(ap, LL_object);
    va_end(ap);
    LL_object twice = LL_SFUNCALL(lit(v, L_DOUBLE), 1, x);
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
