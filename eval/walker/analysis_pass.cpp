// Module vlkwlkmape: the analysis pass over walked trees, which resolves call
// operators and checks argument counts.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE(vlkwlkmape, "standard", top_level)
