// What the image code uses of the library protocol.
#pragma once

#include "vlk/library.h"

namespace vlk {

// Calls the entry with the probe count; true when it answered as an entry of
// the current protocol does.
bool probe_library(LL_library_locator entry);

}  // namespace vlk
