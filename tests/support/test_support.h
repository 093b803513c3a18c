// What the kernel test programs share: where their static heap lies.
#pragma once

void *vlk_test_heap_area();
long vlk_test_heap_length();

#include "vlk/object.h"
// The generated-code header's object test, compiled as C.
extern "C" int vlk_test_c_rowp(LL_object x);
