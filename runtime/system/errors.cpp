// Module vlkerre: errors and warnings: reports, nesting, argument-count faults, debug mode.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkerre, "standard", top_level)
