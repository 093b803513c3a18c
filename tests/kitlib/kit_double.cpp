// Test library module kitdouble: kit-double, and a global the next modules read.
#include "vlk/module_kit.h"

using namespace vlk::kit;

namespace {

// Functions use the literals before L_COUNTER; the rest serve the elaboration.
enum { L_DOUBLE, L_COUNTER, L_NOTE };
const Lit literals[] = {sym("kit-double"), sym("kit.*counter*"), str("only while elaborating")};
LL_object v;

LL_object kit_double(LL_object, long argc, ...)
{
    LL_object a[1];
    VLK_ARGUMENTS(argc, a, lit(v, L_DOUBLE));
    return ll_int2obj(2 * ll_obj2int(a[0]));
}

void body(LL_object v)
{
    defun(v, L_DOUBLE, kit_double);
    ll_global_set(lit(v, L_COUNTER), ll_int2obj(1));
}

}  // namespace

VLK_MODULE(kitdouble, "standard", literals, L_COUNTER, v, body)
