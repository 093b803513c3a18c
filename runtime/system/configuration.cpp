// Module vlkconfige: configuration flags, environment, version and herald.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkconfige, "standard", top_level)
