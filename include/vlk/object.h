/* Value words, row headers and kernel clans: the tag scheme every layer shares.
 *
 * A value word is one 64-bit machine word; its two low bits are the tag:
 *   11  fixnum n, stored as 4n + 3; n keeps the 30-bit range below, whatever the
 *       word size, so every number a program sees behaves the same everywhere;
 *   10  character, (code << 2) | 2, code 0 to 255;
 *   00  the word 0 is (), the only false value; any other such word is a row:
 *       the address of its first body byte, a multiple of 16, below 4 GB.
 * A row's 8-byte header lies just before its address, as two 32-bit fields:
 * the body length in bytes at -8 and the clan word (4k + 3) at -4.
 * Layouts given in words use 8-byte words (VLK_WORD_BYTES); strings, floats and
 * big-int digits keep their byte layouts.
 *
 * This header is valid C (generated code) and C++ (kernel and libraries). */
#ifndef VLK_OBJECT_H
#define VLK_OBJECT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VLK_BEGIN_C extern "C" {
#define VLK_END_C }
#else
#define VLK_BEGIN_C
#define VLK_END_C
#endif

typedef uintptr_t LL_object;

#define VLK_WORD_BYTES 8 /* one value word; replaces every "4 x" that counts words */
#define VLK_WORD_SHIFT 3
#define VLK_QUANTUM 16   /* row alignment and allocation granule */

#define LL_FIXNUM_MIN (-536870912L)
#define LL_FIXNUM_MAX 536870911L

/* Tags. */
static inline int ll_fixnump(LL_object x) { return (x & 3) == 3; }
static inline int ll_charp(LL_object x) { return (x & 3) == 2; }
static inline int ll_nullp(LL_object x) { return x == 0; }
/* A word that may be a row: low four bits clear and not (). */
static inline int ll_row_candidate(LL_object x) { return x != 0 && (x & 15) == 0; }

/* Fixnums. ll_int2obj takes a value already known to be in range. */
static inline LL_object ll_int2obj(int64_t n) { return ((uint64_t)n << 2) | 3; }
static inline int64_t ll_obj2int(LL_object x) { return (int64_t)x >> 2; }
static inline int ll_fixnum_fits(int64_t n) { return n >= LL_FIXNUM_MIN && n <= LL_FIXNUM_MAX; }
/* n sign-extended from bit 29: the 30-bit wrap-around of the i-functions. */
static inline int64_t ll_wrap30(int64_t n) { return (int64_t)((uint64_t)n << 34) >> 34; }

/* Characters. */
static inline LL_object ll_char2obj(unsigned code) { return ((LL_object)(code & 255) << 2) | 2; }
static inline unsigned ll_obj2char(LL_object x) { return (unsigned)(x >> 2) & 255; }

/* Row headers. */
static inline uint32_t ll_row_length(LL_object r) { return ((const uint32_t *)r)[-2]; }
static inline int32_t ll_row_clan_word(LL_object r) { return ((const int32_t *)r)[-1]; }
static inline void ll_set_row_length(LL_object r, uint32_t len) { ((uint32_t *)r)[-2] = len; }
static inline void ll_set_row_header(LL_object r, uint32_t len, int32_t clan_word)
{
    ((uint32_t *)r)[-2] = len;
    ((int32_t *)r)[-1] = clan_word;
}
static inline LL_object *ll_row_words(LL_object r) { return (LL_object *)r; }
static inline unsigned char *ll_row_bytes(LL_object r) { return (unsigned char *)r; }
static inline LL_object ll_row_ref(LL_object r, size_t i) { return ((LL_object *)r)[i]; }
static inline void ll_row_set(LL_object r, size_t i, LL_object v) { ((LL_object *)r)[i] = v; }
/* Words in a body of len bytes (rounded up). */
static inline size_t ll_words_for_bytes(size_t len) { return (len + VLK_WORD_BYTES - 1) >> VLK_WORD_SHIFT; }

/* Kernel clans: X(name, clan). The clan word is 4 x clan + 3. */
#define LL_KERNEL_CLANS(X)                                                                  \
    X(NULL, 0) X(CHAR, 2) X(INT, 3) X(SYMBOL, 9) X(KEYWORD, 10) X(FILENAME, 11)            \
    X(STREAM_REGION, 12) X(FLOAT, 17) X(STRING, 18) X(VECTOR, 19) X(CODEPTR_VECTOR, 20)   \
    X(CONS, 22) X(MODULE, 23) X(HASH_TABLE, 24) X(HASH_SET, 28) X(SMALL_FUNCTION, 31)     \
    X(FUNCTION, 32) X(BIG_INT, 33) X(RATIO, 34) X(HTVECTOR, 35) X(UNIQUE_STRINGS, 36)     \
    X(NOT_AN_OBJECT, 48) X(LONER_HANDLE, 49) X(CHUNK_HANDLE, 50) X(FREE_ROW, 65)          \
    X(EQ_TABLE, 70) X(EQSTRING_TABLE, 71) X(GENERAL_TABLE, 72) X(EQN_TABLE, 73)           \
    X(UNDEF, 76) X(UNDEFINED_FUNCTION, 77) X(ADDRESS, 98)

#define LL_CLAN_WORD(k) (4 * (k) + 3)
#define VLK_DEFINE_CLAN(name, k) LL_CLAN_##name = (k), LL_CW_##name = LL_CLAN_WORD(k),
enum { LL_KERNEL_CLANS(VLK_DEFINE_CLAN) LL_CLAN_END_ };
#undef VLK_DEFINE_CLAN

/* Conses: the car and cdr of a row known to be a cons. */
static inline LL_object ll_car(LL_object c) { return ((LL_object *)c)[0]; }
static inline LL_object ll_cdr(LL_object c) { return ((LL_object *)c)[1]; }

/* Strings: n characters have body length n + 1. */
static inline size_t ll_string_length(LL_object s) { return ll_row_length(s) - 1; }
static inline char *ll_string_chars(LL_object s) { return (char *)s; }

/* Vectors: body length is 8 x element count. */
static inline size_t ll_vector_length(LL_object v) { return ll_row_length(v) >> VLK_WORD_SHIFT; }

#endif
