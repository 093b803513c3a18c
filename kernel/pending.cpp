// Minimal forms of entry points that the kernel calls before the subsystems
// that own them exist. Each is weak: the real definition takes its place.
#include "pending.h"
#include "vlk/state.h"

extern "C" {

__attribute__((weak)) void vlk_proclaim_elaborating_library_pointer(const void *, long) {}
__attribute__((weak)) int ll_an_error_occured(void) { return 0; }
__attribute__((weak)) void vlk_zero_stack(void) {}
__attribute__((weak)) LL_object ll_gc(void) { return vlkcrtbss[VLK_BSS_T]; }
__attribute__((weak)) int vlk_gc_between_modules_p(void) { return 0; }
__attribute__((weak)) void vlk_find_library_segment_records(const char *, long *) {}
__attribute__((weak)) void ll_prin_object(FILE *file, LL_object x) { fprintf(file, "#<0x%lx>", (unsigned long)x); }

}  // extern "C"
