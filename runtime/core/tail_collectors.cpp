// Module vlkfore: tail collectors, the lists that loops build at their end.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkfore, "standard", top_level)
