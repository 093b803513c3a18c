// Module vlkcharctre: character classes and case conversion of Latin-1 characters.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkcharctre, "standard", top_level)
