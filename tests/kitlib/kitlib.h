// A hand-made library of three modules in the shape of generated code, for the
// elaboration tests: kitdouble, kitbroken (its top-level form signals an
// error) and kitquadruple (calls kit-double through its symbol).
#pragma once

#include "vlk/module_kit.h"

extern "C" LL_object llo_libkit_elaborate_libkit(LL_object self, long argc, LL_object *begin, LL_object *end,
                                                 unsigned long *stamp);
extern "C" LL_object llo_kitdouble_elaborate_kitdouble(LL_object self, long argc);
extern "C" void ll_libkit_begin_locator(LL_object *record);
extern "C" void aa_libkit_exported_text();
