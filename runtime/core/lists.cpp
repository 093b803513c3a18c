// Module vlkliste: lists: construction, access, equal, search, copying, appending, removal.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkliste, "standard", top_level)
