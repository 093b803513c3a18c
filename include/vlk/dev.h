/* The development library libvlkdev: its entry and locators. */
#ifndef VLK_DEV_H
#define VLK_DEV_H

#include "modules.h"

VLK_BEGIN_C

LL_object llo_libvlkdev_elaborate_libvlkdev(LL_object self, long argc, LL_object *begin, LL_object *end,
                                            unsigned long *build_time);
void ll_libvlkdev_begin_locator(LL_object *record);
void ll_libvlkdev_end_locator(LL_object *record);

VLK_END_C

#endif
