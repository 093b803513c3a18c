// Module vlktype: the type registry: type names of clans and clans of type names.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlktype, "standard", top_level)
