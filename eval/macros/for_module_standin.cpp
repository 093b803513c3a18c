// Module vlkform until its own file is written: only the iterator kinds of
// `for` (the part for_iterators). Weak, so the module file that also defines
// `for`, `collecting`, `while` and `repeat` replaces it.
#include "for_iterators.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("for"))

void top_level() { vlk_part_for_iterators(); }
}  // namespace

extern "C" __attribute__((weak)) LL_object llo_vlkform_elaborate_vlkform(LL_object, long argc)
{
    VLK_MODULE_RECORD(vlkform, "standard", top_level)
    return ::vlk::kit::elaborate(module, argc);
}
