// Module vlklowose: internal.out: leaving the process.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlklowose, "standard", top_level)
