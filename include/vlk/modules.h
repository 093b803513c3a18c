/* Module and library elaboration: the protocol between compiled (or
 * hand-written) units and the kernel, the nesting stack of libraries being
 * elaborated and the table of registered modules.
 *
 * A module exports `llo_<m>_elaborate_<m>`(self, argc): it checks that argc is
 * 0, registers its literal-vector cell as a root (ll_check_in_module_root,
 * load.h),
 * decodes its literal text, runs its body under a catch of
 * internal.*error-tag* (a throw there abandons this module only: it is
 * neither registered nor shrunk), registers its record
 * (ll_register_module_level) and shrinks its literal vector.
 *
 * A library exports `llo_<lib>_elaborate_<lib>`(self, argc, begin, end,
 * build_time):
 *   argc <= 0          starting(lib); elaborate_one_module for each module in
 *                      order; ending(lib); ll_register_module_level(lib, 0, ())
 *   VLK_LIBELAB_CHECK  fills the begin and end locator records and stores the
 *                      library's build time (raw seconds) in *build_time
 *   anything else      vlk_library_elaboration_failed(lib): a probe's answer
 * and returns 0. */
#ifndef VLK_MODULES_H
#define VLK_MODULES_H

#include "object.h"

VLK_BEGIN_C

enum {
    VLK_LIBELAB_PROBE = 291,
    VLK_LIBELAB_CHECK = 292,
    VLK_LIBRARY_NESTING = 5,  /* names on the nesting stack, the bottom one included */
    VLK_MODULE_TABLE_SIZE = 300,
    VLK_SEGMENT_TYPES = 8     /* VLK_SEG_* of roots.h */
};

/* Locator record: 8 words a library's locator fills. The begin locator answers
 * the library's first markers (aa_<lib>_...), the end locator its last
 * (zz_<lib>_...); the two records bound each of its six segments. */
enum {
    VLK_LOCATOR_ZERO = 0,         /* always 0 */
    VLK_LOCATOR_PRIVATE_BSS = 1,  /* address of the private bss marker */
    VLK_LOCATOR_EXPORTED_BSS = 2,
    VLK_LOCATOR_PRIVATE_DATA = 3,
    VLK_LOCATOR_EXPORTED_DATA = 4,
    VLK_LOCATOR_PRIVATE_TEXT = 5, /* address of the private text marker function */
    VLK_LOCATOR_EXPORTED_TEXT = 6,
    VLK_LOCATOR_NAME = 7,         /* the library's name, a C string */
    VLK_LOCATOR_WORDS = 8
};

/* A library entry. */
typedef LL_object (*LL_library_locator)(LL_object self, long argc, LL_object *begin, LL_object *end,
                                        unsigned long *build_time);
/* A module's elaboration function, called with (0, 0). Every elaboration call
 * goes through the callee's own type: a module's through this one, a library
 * entry's through LL_library_locator. */
typedef LL_object (*LL_elaboration_function)(LL_object self, long argc);

/* ---- Elaboration ---- */

/* Elaborates one module under the current unit time build_time, with timing
 * and trace; a null function is reported and skipped. Returns (). */
LL_object elaborate_one_module(const char *name, LL_elaboration_function function, unsigned long build_time);
/* The same for a library: its entry is called with (0, 0, NULL, NULL, NULL). */
LL_object vlk_elaborate_one_library(const char *name, LL_library_locator entry, unsigned long build_time);
/* The time every registered module record takes as its word 6 is the current
 * unit time, current_binary_mtime (load.h). */

/* ---- The module table: an eq hash table from name symbol to record ---- */

void ll_init_module_registration(void);
/* name: a symbol, or a string interned as a symbol without package. Makes
 * {name, level, code size, compiled, (), (), current unit time}, registers it
 * and returns it. */
LL_object ll_register_module_level(LL_object name, long code_size, LL_object level);
LL_object ll_register_module(LL_object record);
LL_object ll_unregister_module(LL_object record);
LL_object ll_module_loaded_p(LL_object name);
/* Calls the Velk function with (name, record) for every module; returns (). */
LL_object ll_map_modules(LL_object function);

/* ---- The nesting stack of libraries being elaborated ----
 * Level 0 is the executable's own entry, pushed by the start-up and never
 * popped. While an image is built or restored (word 15 of vlkcrtbss), each
 * level also holds the numbers of the library's segment records, one per
 * segment type (-1 when there is none), which the image code gives through
 * vlk_find_library_segment_records. */
typedef struct VlkElaborationLevel {
    const char *name;
    long segment_records[VLK_SEGMENT_TYPES];
} VlkElaborationLevel;

/* Push: fatal beyond VLK_LIBRARY_NESTING names. */
void vlk_library_elaboration_starting(const char *name);
/* Pop: fatal when only the bottom is left. Generated boot files pass the
 * library's name, checked against the popped one; the kernel may pass NULL. */
void vlk_library_elaboration_ending(const char *name);
/* A library entry got a count it does not know: during a probe, notes the
 * answer; otherwise ends the process ("can't restore image"). */
void vlk_library_elaboration_failed(const char *name);
int vlk_elaboration_depth(void);
/* Level i (0 is the bottom), or NULL. */
const VlkElaborationLevel *vlk_elaboration_level(int i);
/* Provided by the image code: finds or creates the library's segment records
 * and stores their numbers by segment type. */
void vlk_find_library_segment_records(const char *name, long *records);

/* ---- Library records: what the image code asks of each library entry ---- */
typedef struct VlkLibraryRecord {
    LL_library_locator entry;
    int answered;              /* answered the probe: the current protocol */
    unsigned long build_time;  /* 0 when it did not answer */
    LL_object begin[VLK_LOCATOR_WORDS], end[VLK_LOCATOR_WORDS]; /* zero when it did not answer */
} VlkLibraryRecord;

/* Calls the entry with the probe count: 1 when it answered. */
int vlk_probe_library(LL_library_locator entry);
/* Probes the entry and, when it answers, calls it with VLK_LIBELAB_CHECK to
 * fill the record's locators and build time. Returns record->answered. */
int vlk_locate_library(LL_library_locator entry, VlkLibraryRecord *record);

VLK_END_C

#endif
