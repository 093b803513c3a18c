// Module vlklibexte: the error and warning counters the kernel reads, and argv.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlklibexte, "standard", top_level)
