/* Starting the kernel. */
#ifndef VLK_STARTUP_H
#define VLK_STARTUP_H

#include "object.h"

VLK_BEGIN_C

/* The kernel's own initialization, in its fixed order, run when a heap is
 * built (not when one is restored). The list of initial chunk counts, one per
 * size class and ended by -1, may be null. */
void vlk_init_kernel(const long *initial_chunk_counts);

/* 1 once ll_application_main has started; vlk_assert_started aborts the
 * process when it has not. */
int vlk_started_p(void);
void vlk_assert_started(void);
/* Stores the symbol of the dotted name in the cell and answers it; the cell
 * becomes a root unless an image is being built or restored. */
LL_object vlk_retrieve_symbol(LL_object *cell, const char *dotted_name);

VLK_END_C

#endif
