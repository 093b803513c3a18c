// Part of module vlkwlke: the walker's entry and the dispatch of a form by its shape.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE_PART(walker_dispatch, top_level)
