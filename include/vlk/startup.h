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

VLK_END_C

#endif
