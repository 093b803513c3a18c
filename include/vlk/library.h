/* The kernel's own library, libvlkcrt: its entry and locators. The protocol
 * every library follows is in modules.h. */
#ifndef VLK_LIBRARY_H
#define VLK_LIBRARY_H

#include "modules.h"

VLK_BEGIN_C

/* Elaborates nothing (the kernel initializes itself); locates libvlkcrt. */
LL_object llo_libvlkcrt_elaborate_libvlkcrt(LL_object self, long argc, LL_object *begin, LL_object *end,
                                            unsigned long *build_time);
void ll_commonrt_begin_locator(LL_object *record);
void ll_commonrt_end_locator(LL_object *record);

VLK_END_C

#endif
