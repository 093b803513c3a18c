/* The garbage collector: collections, their counters and the native stack. */
#ifndef VLK_GC_H
#define VLK_GC_H

#include "object.h"

VLK_BEGIN_C

/* A collection asked for by the user, through the gc hook; returns t. */
LL_object ll_gc(void);
/* One full collection, with the repairs and retries after a memory fault. */
void ll_rockbottom_gc(void);
/* Sweep every chunk not swept whole since the last collection. */
void sweep_all_arrays(void);

/* Counters: times are milliseconds of process CPU time; class 0 counts the
 * collections caused by loners. */
long lli_user_gc_time(void);
long lli_total_gc_time(void);
long lli_last_gc_time(void);
long lli_number_of_user_gc(void);
long lli_total_of_alloc_gc(void);
long lli_number_of_alloc_gc(long size_class);
long lli_alloc_gc_time(long size_class);

/* Repairs after a memory fault during a collection. */
LL_object ll_rectify_lengths(void);
void ll_rectify_roots(void);

/* The native stack: its bottom (word 16 of vlkcrtbss), its orientation and
 * the clearing of its idle part. */
void vlk_find_stack_bottom(char **envp);
void vlk_remember_stack_orientation(void);
int vlk_stack_grows_up(void);
void vlk_zero_stack(void);

/* Kernel start of the collector: registers its state as roots and reads the
 * stress setting VLK_GC_STRESS (a collection every N allocations). */
void vlk_init_gc(void);

VLK_END_C

#endif
