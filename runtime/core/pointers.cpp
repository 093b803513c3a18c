// Module vlkptre: raw machine words: arithmetic, unsigned comparison, memory access.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkptre, "standard", top_level)
