/* The kernel's own printer, usable when Velk code may not be. */
#ifndef VLK_PRINT_H
#define VLK_PRINT_H

#include <stdio.h>

#include "object.h"

VLK_BEGIN_C

void ll_prin_object(FILE *file, LL_object x);
/* ll_prin_object and a line end. */
void ll_print_object(FILE *file, LL_object x);

VLK_END_C

#endif
