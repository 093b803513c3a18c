// Module vlkfne: function objects and small functions: making, copying, their fields.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkfne, "standard", top_level)
