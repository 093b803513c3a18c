// Entry points of subsystems that are not built yet, as this kernel's code
// calls them; pending.cpp holds their minimal (weak) forms.
#pragma once

#include <cstdio>

#include "vlk/object.h"

extern "C" {

// Widen the library being elaborated over a pointer of that segment type.
void vlk_proclaim_elaborating_library_pointer(const void *address, long type);
// Set bit 0 of the image status word.
int ll_an_error_occured(void);
// The kernel printer.
void ll_prin_object(FILE *file, LL_object x);

}
