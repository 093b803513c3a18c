// Module vlksymbole: symbols, keywords and ids: names, packages, values, function cells, gensym.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlksymbole, "standard", top_level)
