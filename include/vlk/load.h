/* Dynamic loading of compiled modules into the running process.
 *
 * An object file is linked by the C or C++ compiler driver (spawned with an
 * argument vector, no shell) into a temporary shared object inside a private
 * directory made under TMPDIR; the object is opened, the module's elaboration
 * function is found by name and called with no function object and no
 * argument, and the temporaries are removed. Loaded code is never unmapped: a
 * reloaded module's earlier functions stay callable. Every failure is a Velk
 * error with the caller "ll_load_module". */
#ifndef VLK_LOAD_H
#define VLK_LOAD_H

#include "object.h"

VLK_BEGIN_C

/* Make internal.currently-loading-module and switch loading off (heap build). */
void ll_init_load(void);
/* At every start, once the heap is ready: switch loading on. */
void ll_allow_load(void);

/* Load the object at object_path (a shared object itself when sharedp), as
 * module id (a symbol), and call its elaboration function of that name. The
 * strings of externals and options (vectors of strings, or ()) follow the
 * object on the link command; each string may hold several blank-separated
 * arguments. unused1 and unused2 are not read. */
LL_object ll_load_module(LL_object module_id, long sharedp, const char *object_path, const char *elaboration_name,
                         const char *unused1, const char *unused2, LL_object externals, LL_object options,
                         long cplusplusp);

/* Every module registers its literal-vector cell here; during a load the
 * ticket is recorded under the module being loaded. Answers the ticket. */
long ll_check_in_module_root(LL_object *address);
/* Give up every root recorded for the module. */
void ll_check_out_module_roots(LL_object module_id);

/* The modification time of the object being loaded, stamped on the modules it
 * elaborates; 0 outside loads. */
extern long current_binary_mtime;

/* The address of a global C symbol: in the loaded objects first, in the order
 * they were first loaded, then in the executable; NULL when absent. */
void *getgloba(const char *name);
long has_getglobal_p(void);
long ll_not_loadable_p(void);
void ll_terminate_load(void);

const char *vlk_obj_extension(void);
const char *vlk_executable_extension(void);
const char *vlk_library_obj_extension(void);

VLK_END_C

#endif
