// Module vlkapplye: the apply family, set up by the kernel.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkapplye, "standard", top_level)
