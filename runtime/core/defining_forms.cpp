// Module vlkdefune: the macro table and the checks of defining forms.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkdefune, "standard", top_level)
