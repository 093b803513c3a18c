/* The run-time library libvlkrt: its entry and locators. */
#ifndef VLK_RUNTIME_H
#define VLK_RUNTIME_H

#include "modules.h"

VLK_BEGIN_C

LL_object llo_libvlkrt_elaborate_libvlkrt(LL_object self, long argc, LL_object *begin, LL_object *end,
                                          unsigned long *build_time);
void ll_libvlkrt_begin_locator(LL_object *record);
void ll_libvlkrt_end_locator(LL_object *record);

VLK_END_C

#endif
