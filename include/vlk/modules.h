/* Module and library elaboration: the protocol between compiled (or
 * hand-written) units and the kernel, the nesting stack of libraries being
 * elaborated and the table of registered modules.
 *
 * A module exports `llo_<m>_elaborate_<m>`(self, argc): it registers its
 * literal-vector cell as a root, decodes its literal text, runs its body under
 * a catch of internal.*error-tag* (an error abandons this module only),
 * registers its record and shrinks its literal vector. A library exports
 * `llo_<lib>_elaborate_<lib>`(self, argc, begin, end, stamp): argc 0 or less
 * elaborates its modules in order, VLK_LIBELAB_CHECK fills the two locator
 * records and the build time, anything else answers the probe. */
#ifndef VLK_MODULES_H
#define VLK_MODULES_H

#include <time.h>

#include "object.h"

VLK_BEGIN_C

enum { VLK_LIBELAB_PROBE = 291, VLK_LIBELAB_CHECK = 292, VLK_LIBRARY_NESTING = 5 };

/* Locator record: the bounds of a library's six segments and its name. */
typedef struct LL_library_location {
    void *zero;
    void *private_bss, *exported_bss, *private_data, *exported_data;
    void (*private_text)(void);
    void (*exported_text)(void);
    const char *name;
} LL_library_location;

typedef LL_object (*LL_module_elaborator)(LL_object self, long argc);
typedef LL_object (*LL_library_locator)(LL_object self, long argc, LL_library_location *begin,
                                        LL_library_location *end, unsigned long *build_time);

void elaborate_one_module(const char *name, LL_module_elaborator function, unsigned long build_time);
long ll_check_in_module_root(LL_object *cell);

/* The module table: module name symbol -> module record. */
void ll_init_module_registration(void);
LL_object ll_register_module_level(LL_object name, long code_size, LL_object level);
LL_object ll_register_module(LL_object record);
LL_object ll_unregister_module(LL_object record);
LL_object ll_module_loaded_p(LL_object name);
LL_object ll_map_modules(LL_object function);
time_t vlk_current_unit_time(void);
void vlk_set_current_unit_time(time_t t);

/* The nesting stack of libraries being elaborated. */
void vlk_library_elaboration_starting(const char *name);
void vlk_library_elaboration_ending(void);
void vlk_library_elaboration_failed(const char *name);
/* Calls a library entry with the probe count: 1 when it answered. */
int vlk_probe_library(LL_library_locator entry);
const char *vlk_elaborating_library(void);

VLK_END_C

#endif
