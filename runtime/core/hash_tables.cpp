// Module vlkhe: hash tables, hash sets, pattern tables and canon tables over the kernel tables.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkhe, "standard", top_level)
