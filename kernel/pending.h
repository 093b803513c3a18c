// Entry points of subsystems that are not built yet, as this kernel's code
// calls them; pending.cpp holds their minimal (weak) forms.
#pragma once

#include <cstdio>

#include "vlk/object.h"

extern "C" {

// Widen the library being elaborated over a pointer of that segment type.
void vlk_proclaim_elaborating_library_pointer(const void *address, long type);
// Push and pop the library nesting stack.
void vlk_library_elaboration_starting(const char *name);
void vlk_library_elaboration_ending(void);
// Set bit 0 of the image status word.
long ll_an_error_occured(void);
// Symbols and keywords.
LL_object vlk_symbol(LL_object package, LL_object name);
LL_object vlk_keyword(LL_object package, LL_object name);
LL_object vlk_string2symbol(const char *dotted_name);
// Boot eq tables.
LL_object ll_make_boot_hash_table(void);
LL_object ll_put_boot_hash(LL_object key, LL_object table, LL_object value);
LL_object ll_get_boot_hash(LL_object key, LL_object table, LL_object dflt);
LL_object ll_get_boot_hash_key(LL_object value, LL_object table, LL_object dflt);
// The kernel printer.
void ll_prin_object(FILE *file, LL_object x);

}
