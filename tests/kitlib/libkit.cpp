// The test library's entry: its modules in order, with their build times.
#include "kitlib.h"

VLK_MODULE_DECLARE(kitdouble)
VLK_MODULE_DECLARE(kitbroken)
VLK_MODULE_DECLARE(kitquadruple)

namespace {
const vlk::kit::Unit units[] = {
    VLK_UNIT(kitdouble, 1600000000),
    VLK_UNIT(kitbroken, 1600000001),
    VLK_UNIT(kitquadruple, 1600000002),
};
}  // namespace

VLK_LIBRARY(libkit, 1700000000, units)
