/* Rows, object tests and the memory manager's exported interface. */
#ifndef VLK_HEAP_H
#define VLK_HEAP_H

#include <time.h>

#include "object.h"
#include "state.h"

VLK_BEGIN_C

/* The object bitmap: two flags per 16-byte quantum, INVALID (the even bit of
 * the pair) and TRACED (the odd bit). A page is 2048 32-bit words covering
 * 512 KB; the directory (word 18 of vlkcrtbss) holds 8192 page pointers, one
 * per 512 KB of the 4 GB below which all heap memory lies. A quantum's INVALID
 * flag is clear exactly when a row, a free cell, a chunk header or a loner node
 * starts there. */
#define VLK_BITMAP_PAGE_WORDS 2048
#define VLK_BITMAP_DIR_ENTRIES 8192
#define VLK_BITMAP_ALL_INVALID 0x55555555u
#define VLK_HEAP_LIMIT ((LL_object)1 << 32)

/* The inline object test: x is a live row start. Generated code spells the
 * same test out as LLO_PRED_ARRAYP. */
static inline int ll_rowp(LL_object x)
{
    if ((x & 15) != 0 || x >= VLK_HEAP_LIMIT)
        return 0;
    const uint32_t *page = ((uint32_t *const *)vlkcrtbss[VLK_BSS_BITMAP_DIR])[x >> 19];
    return !((page[(x >> 8) & 2047] >> ((x >> 3) & 31)) & 1);
}

/* Object tests (any value word). */
LL_object ll_object_clan(LL_object x);
LL_object ll_thing_clan(LL_object x); /* any word at all */
int ll_pred_arrayp(LL_object x);  /* 1 or 0 */
int ll_pred_objectp(LL_object x);
LL_object ll_consp(LL_object x);
LL_object ll_stringp(LL_object x);

/* Conses and lists. */
LL_object ll_make_cons(LL_object car, LL_object cdr);
LL_object ll_rplaca(LL_object cons, LL_object value);
LL_object ll_rplacd(LL_object cons, LL_object value);
LL_object make_raw_list(long n);

/* Strings: lengths are raw C integers, characters raw bytes. */
LL_object lli_make_raw_string(long n);
LL_object lli_make_string(long n, int byte);
LL_object ll_make_string_copying_c(const char *s);
LL_object ll_make_substring_copying_c(const char *p, long n);
int lli_eqstring(LL_object s1, LL_object s2);
unsigned lli_sset(LL_object s, long i, long value);
signed char lli_bset(LL_object s, long i, long value);
LL_object lli_string_copy(LL_object dst, long dst_offset, long ignored, LL_object src, long src_offset,
                          long n);
LL_object lli_string_catenate(LL_object dst, LL_object s1, long n1, LL_object s2, long n2);

/* Vectors and other rows. */
LL_object llv_make_vector(long byte_length, LL_object value);
LL_object llo_vset_kludge(LL_object vector, LL_object index, LL_object value);
LL_object llo_address_clan(void);
LL_object ll_make_module(LL_object name, LL_object level, long code_size, LL_object state,
                         LL_object load_date, time_t mtime);

/* Allocation. */
LL_object lli_make_array(long body_length, LL_object clan_word);
LL_object vlk_copy_row(LL_object row);
LL_object ll_free_row(LL_object row);
LL_object ll_free_list(LL_object list);
void ll_heap_location(void *start, long length);
void ll_init_mm(const long *initial_chunk_counts);
void *malloc_forced(size_t size, int during_collection);
void enable_heap_malloc(void);
int ll_heap_malloc_enabled_pred(void);
void ll_set_free_row_mode(int on);
int ll_free_row_mode(void);

/* Collections allowed or not; the allocation speed of the collection test. */
void ll_gc_enable(int flag);
int ll_gc_enable_p(void);
long lli_get_minimum_byte_allocation_speed(void);
void lli_set_minimum_byte_allocation_speed(long speed);
long lli_default_minimum_byte_allocation_speed(void);

/* Counters. */
long lli_total_heap_length(void);
long lli_max_total_heap_length(void);
long lli_gcinfo_heap_length(void);
long lli_static_heap_reserve(void);
long lli_ideal_max_static_heap_size(void);
long lli_actual_max_static_heap_size(void);
long lli_number_of_arrays_swept_for_length(long body_length);
long ll_actual_data_base(void);
long ll_optimal_data_base(void);
long vlk_set_aside_count(void);

/* Kernel start-up of the singletons. */
void ll_init_undef(void);

VLK_END_C

#endif
