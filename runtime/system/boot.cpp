// Module vlkboote: boot printing and error functions, until the printer and the error module.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkboote, "standard", top_level)
