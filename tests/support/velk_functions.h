// Velk function objects around C entries, for tests that hand the kernel a
// function to call back (hooks, not-found functions, map functions).
#pragma once

#include "vlkcrt.h"

inline LL_object vlk_test_function(LL_code entry) { return lli_make_function(entry, 0, 0); }
