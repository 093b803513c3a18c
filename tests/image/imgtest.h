/* The test library's interface to the test executables' boot file. */
#ifndef IMGTEST_H
#define IMGTEST_H

#include <stdio.h>

#include "vlkcrt.h"

VLK_BEGIN_C

extern const unsigned long imgtest_stamp;
LL_object llo_libimgtest_elaborate_libimgtest(LL_object self, long argc, LL_object *begin, LL_object *end,
                                              unsigned long *build_time);
/* Prints the module's state; with the run flag "kernel-state" N, the kernel's
 * state and the heap's growth over N garbage conses; with the run flag
 * "verify", checks every item. */
void imgtest_report(FILE *out);

VLK_END_C

#endif
