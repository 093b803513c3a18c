/* The evaluator library libvlkeval: its entry and locators. */
#ifndef VLK_EVAL_H
#define VLK_EVAL_H

#include "modules.h"

VLK_BEGIN_C

LL_object llo_libvlkeval_elaborate_libvlkeval(LL_object self, long argc, LL_object *begin, LL_object *end,
                                              unsigned long *build_time);
void ll_libvlkeval_begin_locator(LL_object *record);
void ll_libvlkeval_end_locator(LL_object *record);

VLK_END_C

#endif
