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
// Clear the idle native stack beyond the current frame.
void vlk_zero_stack(void);
// A collection asked for by the user; answers t.
LL_object ll_gc(void);
// The configuration flag gc-between-modules.
int vlk_gc_between_modules_p(void);
// The image code's segment records of a library, by segment type.
void vlk_find_library_segment_records(const char *name, long *records);
// The kernel printer.
void ll_prin_object(FILE *file, LL_object x);

}
