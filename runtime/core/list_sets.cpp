// Module vlksetse: lists as sets: union, intersection and difference.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlksetse, "standard", top_level)
