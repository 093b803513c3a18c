// Module vlklowose: internal.out, leaving the process with a status.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("code"))

// ll_out closes the redirected kernel streams before the process exits.
VLK_DEFUN(out, "internal.out", Word code)
{
    if (!ll_fixnump(code)) return not_int(SELF, SYM("code"), code);
    ll_out(int(ll_obj2int(code)));
}

void top_level() {}

}  // namespace

VLK_MODULE(vlklowose, "standard", top_level)
