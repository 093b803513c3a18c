// Module vlkbasice: basic utilities: identity, constant functions, mapping, module lookup.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkbasice, "standard", top_level)
