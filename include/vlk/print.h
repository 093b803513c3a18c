/* The kernel's own printer, usable when Velk code may not be, and the heap
 * walks and statistics built on the allocator's bookkeeping. */
#ifndef VLK_PRINT_H
#define VLK_PRINT_H

#include <stdio.h>

#include "object.h"

VLK_BEGIN_C

/* Printing, bounded by the depth (5), width (10) and token (1000) limits.
 * Past the token limit printing stops and "...etc..." ends the text. */
void ll_prin_object(FILE *file, LL_object x);
/* ll_prin_object and a line end. */
void ll_print_object(FILE *file, LL_object x);
/* The same on the kernel's standard output; return x. */
LL_object llo_prin_object(LL_object x);
LL_object llo_print_object(LL_object x);
/* Sets the three limits (fixnums); returns (). */
LL_object llo_print_control(LL_object depth, LL_object width, LL_object tokens);
/* A recursive dump, one word per line. */
void ll_dump_object(FILE *file, LL_object x);
LL_object llo_dump_object(LL_object x);

VLK_END_C

#endif
