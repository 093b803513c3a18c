// Module vlkfloate: float-only arithmetic, comparisons and elementary functions.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkfloate, "standard", top_level)
