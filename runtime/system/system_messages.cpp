// Module vlksysmsge: the system messages and their texts.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlksysmsge, "standard", top_level)
