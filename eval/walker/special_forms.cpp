// Part of module vlkwlke: the walking of the special forms.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE_PART(walker_special_forms, top_level)
