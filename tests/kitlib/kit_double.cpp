// Test library module kitdouble: kit-double, and a global the next modules read.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("kit.*counter*")), elab(str("only while elaborating")))

VLK_DEFUN(kit_double, "kit-double", Word n) { return ll_int2obj(2 * ll_obj2int(n)); }

void top_level() { ll_global_set(SYM("kit.*counter*"), ll_int2obj(1)); }

}  // namespace

VLK_MODULE(kitdouble, "standard", top_level)
