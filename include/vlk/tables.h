/* The kernel's tables: canon tables (one canonical row per content, weak or
 * not), stack and boot tables, the open-addressing hash tables of four kinds
 * (eq, eqstring, general, eqn) and the n-ary eq tables and sets.
 * Arguments and results are raw words unless a comment says otherwise. */
#ifndef VLK_TABLES_H
#define VLK_TABLES_H

#include "object.h"

VLK_BEGIN_C

/* ---- Canon tables and F tables ---- */

long vlk_init_canon(void);
LL_object vlk_make_canon_table(long skip, long weakp);
LL_object vlk_canonize(LL_object table, LL_object candidate, long freep);
/* The entry of a canon table equal to a row of that body length and clan word
 * whose body, from the table's key offset to the end rounded to a word, holds
 * the key bytes; 0 when there is none. A look-up without a candidate row. */
LL_object vlk_canon_lookup(LL_object table, uint32_t body_length, int32_t clan_word, const void *key);
long vlk_ctrem(LL_object table, LL_object row);
long vlk_blow_ct(LL_object table, long n);
long vlk_map_ct(LL_object table, LL_object function);
long vlk_map_ct_c(LL_object table, void (*cfunction)(LL_object entry, void *data), void *data);
long vlk_find_cte(LL_object table, LL_object candidate, LL_object **out);
LL_object vlk_make_f_table(LL_object indices, long weakp);
LL_object vlk_ftref(LL_object table, ...);
long vlk_ftset(LL_object table, LL_object row);
long vlk_ftrem(LL_object table, ...);
long vlk_ftclr(LL_object table);
long vlk_find_fte(LL_object table, const LL_object *keys, LL_object **out, long n, const LL_object *indices);
/* The collector's hooks, called first and last in every collection. */
void vlk_canon_before_gc(void);
void vlk_canon_after_gc(void);

/* ---- Stack tables and boot tables ---- */

LL_object ll_stable_make(void);
LL_object ll_stable_push(LL_object stable, LL_object element);
long ll_stable_index(LL_object stable, LL_object element);
long ll_eqstring_stable_index(LL_object stable, LL_object string);
LL_object ll_map_stable(LL_object function, LL_object stable);
LL_object clean_up_stable(LL_object stable);

LL_object ll_make_boot_hash_table(void);
LL_object ll_atable_make(void);
LL_object ll_make_boot_eqstring_hash_table(void);
LL_object ll_eqstring_atable_make(void);
LL_object ll_put_boot_hash(LL_object key, LL_object table, LL_object value);
LL_object ll_atable_put(LL_object key, LL_object table, LL_object value);
LL_object ll_get_boot_hash(LL_object key, LL_object table, LL_object dflt);
LL_object ll_atable_get(LL_object key, LL_object table, LL_object dflt);
LL_object ll_get_boot_hash_key(LL_object value, LL_object table, LL_object dflt);
LL_object ll_atable_get_key(LL_object value, LL_object table, LL_object dflt);
LL_object ll_map_boot_hash(LL_object function, LL_object table);
LL_object ll_map_atable(LL_object function, LL_object table);

/* ---- Open-addressing hash tables (clans 70 to 73) ---- */

/* The marker word: a key of 4 is an empty pair, a value of 4 an absent value.
 * 4 is no Velk value (not a fixnum, character, () or row). */
#define VLK_HASH_EMPTY ((LL_object)4)

enum {
    VLK_HT_HASH_FN = 0,
    VLK_HT_TEST_FN = 1,
    VLK_HT_INITIAL = 2, /* initial capacity in pairs */
    VLK_HT_CAPACITY = 3,
    VLK_HT_MASK = 4,    /* 2 x capacity - 2: an even word index */
    VLK_HT_ITEMS = 5,   /* vector of 2 x capacity words: key, value, ... */
    VLK_HT_WORDS = 6
};

LL_object ll_make_hash_table(LL_object clan_word, long size);
LL_object ll_make_hash_table_eq(long size);
LL_object ll_make_hash_table_eqstring(long size);
LL_object ll_make_hash_table_eqn(long size);
LL_object ll_make_hash_table_gen(long size, LL_object hash_fn, LL_object test_fn);
LL_object ll_gethash(LL_object key, LL_object table, LL_object dflt);
LL_object ll_puthash(LL_object key, LL_object table, LL_object value);
long ll_remhash(LL_object key, LL_object table);
LL_object ll_clrhash(LL_object table);
void ll_maphash(LL_object table, void (*cfunction)(void *data, LL_object key, LL_object value), void *data);
LL_object ll_maphash_lisp(LL_object table, LL_object function);
long ll_hash_table_count(LL_object table);
long ll_next_hash_table_index(LL_object items, long word_count, long i);
LL_object ll_hash_table_hash_fn(LL_object table);
LL_object ll_hash_table_compare_fn(LL_object table);
LL_object ll_hash_table_values(LL_object table);
unsigned long ll_hash_string(LL_object string);

/* ---- N-ary eq tables and sets (clans 24, 28) and unique strings (36) ---- */

#define VLK_HASH_MAX_ARITY 21

/* Words of the table row; key i has its shift at 16 + 2i and its type at 17 + 2i. */
enum {
    VLK_HTE_NULL = 0,      /* address of the null entry */
    VLK_HTE_LOG = 1,       /* 2^log main entries */
    VLK_HTE_EXTRA = 2,     /* extra entries */
    VLK_HTE_NOT_FOUND = 3, /* Velk function called with (table, keys...) */
    VLK_HTE_ARITY = 4,
    VLK_HTE_ENTRY_SIZE = 5, /* bytes, a power of two */
    VLK_HTE_VALUEP = 6,
    VLK_HTE_FIRST = 7,     /* address of the first entry: the entries vector */
    VLK_HTE_MASK = 8,      /* (2^log - 1) x entry size */
    VLK_HTE_AFTER_GROWTH = 9,
    VLK_HTE_ZERO = 10,
    VLK_HTE_DENSITY = 11,
    VLK_HTE_SECOND = 12,   /* stored, never read */
    VLK_HTE_COUNT = 13,
    VLK_HTE_ENTRIES = 14,  /* main + extra */
    VLK_HTE_THRESHOLD = 15,
    VLK_HTE_KEYS = 16
};
/* Key types. */
enum { VLK_KEY_RAW = 0, VLK_KEY_IMMEDIATE = 1, VLK_KEY_ROW = 2 };

LL_object vlk_init_h(void);
LL_object vlk_make_row_hash(LL_object arity, LL_object not_found, long valuep, long density, long second);
LL_object vlk_make_hash_table_eq(LL_object not_found, long arity, long valuep, ...);
LL_object vlk_make_string_hash(LL_object arity, LL_object not_found, long valuep, long density, long second);
LL_object vlk_put_hash_table_eq(LL_object table, ...);
LL_object vlk_put_hash_table_eq_1_fn(LL_object table, LL_object key, LL_object value);
LL_object vlk_put_hash_table_eq_2_fn(LL_object table, LL_object key1, LL_object key2, LL_object value);
LL_object vlk_get_hash_table_eq(LL_object table, ...);
LL_object vlk_get_hash_table_eq_1_fn(LL_object table, LL_object key);
LL_object vlk_get_hash_table_eq_2_fn(LL_object table, LL_object key1, LL_object key2);
LL_object vlk_rem_hash_table_eq(LL_object table, ...);
LL_object vlk_clear_hash_table(LL_object table);
LL_object vlk_clear_hash_set(LL_object table);
LL_object vlk_clr_hash_table_eq(LL_object table);
LL_object vlk_hash_table_count(LL_object table);
LL_object vlk_hash_table_key_type(LL_object table);
LL_object vlk_set_ht_after_growth_fn(LL_object table, LL_object function);
LL_object vlk_ht_fn(LL_object table);
LL_object vlk_hash_table_statistics(LL_object table, LL_object vector);
LL_object vlk_string_hash_table_statistics(LL_object table, LL_object vector);
LL_object vlk_unique_string(LL_object string);

VLK_END_C

#endif
