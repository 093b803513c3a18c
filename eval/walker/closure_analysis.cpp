// Part of module vlkwlke: closure analysis: closed variables and closures.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE_PART(walker_closures, top_level)
