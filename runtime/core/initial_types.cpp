// Module vlkinttypse: the initial registrations of the type registry.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkinttypse, "standard", top_level)
