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

/* Until symbols and function calls exist: a C function that the kernel calls
 * where it calls the Velk function of that dotted name (the hooks of saving
 * and starting an image, the code-pointer clan list). */
void vlk_pending_define_named(const char *dotted_name, LL_object (*function)(void));

VLK_END_C

#endif
