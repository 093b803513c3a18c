// A small printer for test output, until the kernel printer exists: writes a
// value in reader syntax into a C++ string.
#pragma once

#include <string>

#include "vlkcrt.h"

std::string vlk_test_print(LL_object x);
