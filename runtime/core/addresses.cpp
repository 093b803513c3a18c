// Module vlkaddresse: address objects: raw machine words boxed in rows.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkaddresse, "standard", top_level)
