/* The header that generated C code includes: the kernel's C interface and the
 * macros compiled modules use without a call. Valid C and C++. */
#ifndef LLINCLUDES_H
#define LLINCLUDES_H

#include "vlkcrt.h"

/* The inline object test: x is a live row start when it is a multiple of 16
 * below 4 GB and the INVALID flag of its quantum, in the bitmap page found
 * through the directory in word 18 of vlkcrtbss, is clear. */
#define LLO_PRED_ARRAYP(x)                                                                              \
    ((((LL_object)(x)) & 15) == 0 && ((LL_object)(x)) < VLK_HEAP_LIMIT &&                            \
     !((((uint32_t **)vlkcrtbss[18])[((LL_object)(x)) >> 19][(((LL_object)(x)) >> 8) & 2047] >>        \
        ((((LL_object)(x)) >> 3) & 31)) &                                                             \
       1))

#endif
