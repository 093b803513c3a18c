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
/* Every native stack word from the current frame to the bottom that is a row,
 * with the row printed, on the trace output. */
void vlk_print_stack_roots(void);

/* Heap walks. map_arrays calls visit with every quantum where a row, a free
 * cell, a chunk header or a loner node starts, in address order;
 * ll_map_all_arrays does the same with a Velk function and returns 0. */
void map_arrays(void (*visit)(LL_object row, void *data), void *data);
LL_object ll_map_all_arrays(LL_object function);
/* The highest such start at or below (address - 1) rounded down to 16; 0
 * when there is none. */
LL_object ll_previous_array(LL_object address);

/* Densities of the live rows, into the caller's arrays of n entries: by clan
 * (count and cell bytes; returns the rows of clan n or above), by body length
 * (returns the others), by (clan word, body length) pair (entries 1 on hold
 * the pairs first met, entry 0 the rows left over; returns the entries
 * used). */
long lli_gcinfoc_clan_density(long n, long *count, long *bytes);
long lli_gcinfol_length_density(long n, long *count);
long lli_gcinfo_clangth_density(long n, long *clans, long *lengths, long *count);
/* Reports on the kernel's standard output. */
void ll_gcinfo(void);
void gcinfo_clan(void);
void gcinfo_clangth(void);

/* Memory deltas, by clan below n, into four arrays of n words: raw counts
 * while open, fixnums once ended. Between begin and end, the allocated arrays
 * come to hold what was allocated and the collected arrays what collections
 * freed. ll_end_memory_delta returns t, or () when no delta is open. */
LL_object ll_begin_memory_delta(long n, LL_object *collected_count, LL_object *collected_bytes,
                                LL_object *allocated_count, LL_object *allocated_bytes);
LL_object ll_end_memory_delta(void);
LL_object ll_memory_delta_p(void);

/* Calls function with nine numbers per piece of memory the allocator holds:
 * chunks class by class, loners newest first, root ranges, the bitmap. */
LL_object ll_map_memory_morsels(LL_object function);

VLK_END_C

#endif
