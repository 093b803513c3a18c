// Part of module vlkwlke: module definitions, exports, primitives, constants and walker signalling.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE_PART(walker_modules, top_level)
