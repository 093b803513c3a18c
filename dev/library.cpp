// The development library's entry: its modules in their elaboration order
// (none is written yet, so its elaboration is an empty bracket), its
// locators and its build stamp.
#include "vlk/dev.h"
#include "vlk/module_kit.h"

namespace {
const vlk::kit::Unit units[0] = {};
}  // namespace

VLK_LIBRARY(libvlkdev, 0, units)
