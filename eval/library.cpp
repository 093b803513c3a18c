// The evaluator library's entry: its modules in their elaboration order (a
// module not yet written is absent), its locators and its build stamp. It is
// elaborated after the run-time library.
#include "vlk/module_kit.h"

VLK_MODULE_DECLARE(vlksetf2e)
VLK_MODULE_DECLARE(vlkwlkmsge)
VLK_MODULE_DECLARE(vlkwlkconds)

namespace {
// Stamps 0: each stamp is the time of the library file itself, as in the
// run-time library.
const vlk::kit::Unit units[] = {
    VLK_UNIT(vlksetf2e, 0),
    VLK_UNIT(vlkwlkmsge, 0),
    VLK_UNIT(vlkwlkconds, 0),
};
}  // namespace

VLK_LIBRARY(libvlkeval, 0, units)
