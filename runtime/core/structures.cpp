// Module vlkstre: structures before the object system: descriptions, constructors, accessors.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkstre, "standard", top_level)
