// Module vlkstringe: strings: access, comparison, search, copying, case.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkstringe, "standard", top_level)
