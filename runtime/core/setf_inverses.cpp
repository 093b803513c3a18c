// Module vlksetf1e: setf inverses: the tables that map readers to their writers.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlksetf1e, "standard", top_level)
