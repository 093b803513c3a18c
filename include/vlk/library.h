/* The library and module elaboration protocol, from the kernel's side. */
#ifndef VLK_LIBRARY_H
#define VLK_LIBRARY_H

#include "image.h"

VLK_BEGIN_C

/* A module's elaboration function or a library's entry, called with (0, 0).
 * Generated C passes both without a cast, so there the type has no prototype. */
#ifdef __cplusplus
typedef LL_object (*LL_elaboration_function)(LL_object self, long argc);
#else
typedef LL_object (*LL_elaboration_function)();
#endif

LL_object elaborate_one_module(const char *name, LL_elaboration_function function, unsigned long build_time);
void vlk_library_elaboration_starting(const char *name);
void vlk_library_elaboration_ending(void);
void vlk_library_elaboration_failed(const char *name);
/* The kernel's own library entry: nothing to elaborate; locates libvlkcrt. */
LL_object llo_libvlkcrt_elaborate_libvlkcrt(LL_object self, long argc, LL_object *begin, LL_object *end,
                                            unsigned long *build_time);

VLK_END_C

#endif
