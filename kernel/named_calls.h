// The Velk functions the kernel calls by their dotted names, skipped while
// undefined.
#pragma once

#include "vlk/object.h"

namespace vlk {

// Calls the function named by the dotted name with no argument when it is
// defined and answers its value; *defined tells whether it was.
LL_object call_named_if_defined(const char *dotted_name, bool *defined);

}  // namespace vlk
