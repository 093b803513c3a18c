// Minimal forms of entry points that the kernel calls before the subsystems
// that own them exist. Each is weak: the real definition takes its place.
#include "pending.h"

#include <cstdarg>

#include "vlk/kernel_io.h"
#include "vlk/tables.h"

extern "C" {

__attribute__((weak)) void vlk_proclaim_elaborating_library_pointer(const void *, long) {}
__attribute__((weak)) void vlk_library_elaboration_starting(const char *) {}
__attribute__((weak)) void vlk_library_elaboration_ending(void) {}
__attribute__((weak)) void vlk_proclaim_elab_lib_code_ptr(void *) {}
__attribute__((weak)) int ll_an_error_occured(void) { return 0; }
__attribute__((weak)) void ll_prin_object(FILE *file, LL_object x) { fprintf(file, "#<0x%lx>", (unsigned long)x); }


// One-key eq tables, as boot tables, until the n-ary tables
// exist: an absent key answers (), the default not-found answer.
__attribute__((weak)) LL_object vlk_make_hash_table_eq(LL_object, long arity, long, ...)
{
    if (arity != 1) vlk_fatal("n-ary eq tables of more than one key are not available");
    return ll_make_boot_hash_table();
}
__attribute__((weak)) LL_object vlk_put_hash_table_eq_1_fn(LL_object table, LL_object key, LL_object value)
{
    return ll_put_boot_hash(key, table, value);
}
__attribute__((weak)) LL_object vlk_get_hash_table_eq_1_fn(LL_object table, LL_object key)
{
    return ll_get_boot_hash(key, table, 0);
}

}  // extern "C"
