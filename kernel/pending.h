// Entry points of subsystems that are not complete yet, as this kernel's code
// calls them; pending.cpp holds the minimal (weak) forms of those not built.
#pragma once

#include <cstdio>

#include "vlk/image.h"    // image status and the proclaimed library pointers
#include "vlk/modules.h"  // the library nesting stack
#include "vlk/print.h"    // the kernel printer

extern "C" {


}
