// Test library module kitbroken: its top-level form converts NaN to an
// integer, which signals an error, after it has defined kit-broken.
#include <cmath>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

VLK_DEFUN(kit_broken, "kit-broken") { return 0; }

void top_level()
{
    double nan = std::nan("");
    vlk_ftoi_gen(&nan);
}

}  // namespace

VLK_MODULE(kitbroken, "standard", top_level)
