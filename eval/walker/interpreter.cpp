// Module vlkinterpe: the interpreter, which evaluates node trees.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE(vlkinterpe, "standard", top_level)
