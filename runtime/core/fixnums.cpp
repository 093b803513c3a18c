// Module vlkfixe: fixnum-only arithmetic wrapping in 30 bits, and characters as codes.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkfixe, "standard", top_level)
