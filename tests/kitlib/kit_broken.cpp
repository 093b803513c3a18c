// Test library module kitbroken: its top-level form converts NaN to an
// integer, which signals an error, after it has defined kit-broken.
#include <cmath>

#include "vlk/module_kit.h"

using namespace vlk::kit;

namespace {

enum { L_BROKEN, USED };  // every literal serves the functions
const Lit literals[] = {sym("kit-broken")};
LL_object v;

LL_object kit_broken(LL_object, long, ...) { return 0; }

void body(LL_object v)
{
    defun(v, L_BROKEN, kit_broken);
    double nan = std::nan("");
    vlk_ftoi_gen(&nan);
}

}  // namespace

VLK_MODULE(kitbroken, "standard", literals, USED, v, body)
