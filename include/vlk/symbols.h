/* Symbols and keywords: one symbol per package and name in the whole process,
 * one keyword per symbol, interned in two weak canon tables.
 *
 * Symbol (clan 9), name of n bytes, body length 24 + n:
 *   word 0  dynamic value (the undef marker while unbound); the symbol is its
 *           own value cell;
 *   word 1  function value, always a function object;
 *   word 2  package: a symbol, or () for none;
 *   then    the name bytes, zero-filled to the next multiple of 8 (no NUL when
 *           n is a multiple of 8).
 * Keyword (clan 10), body length 16: word 0 is 0, word 1 its symbol. */
#ifndef VLK_SYMBOLS_H
#define VLK_SYMBOLS_H

#include "object.h"

VLK_BEGIN_C

enum { VLK_SYM_VALUE = 0, VLK_SYM_FUNCTION = 1, VLK_SYM_PACKAGE = 2 };
#define VLK_SYMBOL_NAME_OFFSET (3 * VLK_WORD_BYTES)

static inline LL_object ll_symbol_value(LL_object s) { return ll_row_ref(s, VLK_SYM_VALUE); }
static inline LL_object ll_symbol_function(LL_object s) { return ll_row_ref(s, VLK_SYM_FUNCTION); }
static inline LL_object ll_symbol_package(LL_object s) { return ll_row_ref(s, VLK_SYM_PACKAGE); }
static inline size_t ll_symbol_name_length(LL_object s) { return ll_row_length(s) - VLK_SYMBOL_NAME_OFFSET; }
static inline const char *ll_symbol_name_chars(LL_object s) { return (const char *)s + VLK_SYMBOL_NAME_OFFSET; }
static inline LL_object ll_keyword_symbol(LL_object k) { return ll_row_ref(k, 1); }

LL_object vlk_symbol(LL_object package, LL_object name);
LL_object ll_symbol(LL_object package, LL_object name);
LL_object vlk_keyword(LL_object package, LL_object name);
/* "a.b.c": the symbol c of package b of package a. */
LL_object vlk_string2symbol(const char *dotted);
/* The symbol name in the package symbol named package (no package when NULL). */
LL_object ll_symbol_from_strings(const char *package, const char *name);
LL_object vlk_set_symbol_package(LL_object symbol, LL_object package);
LL_object vlk_id_name(LL_object id);
LL_object vlk_id_package(LL_object id);
char *vlk_symbol_name_ptr(LL_object symbol);
LL_object vlk_symbol_name_slen(LL_object symbol);
char *vlk_keyword_name_ptr(LL_object keyword);
LL_object vlk_keyword_name_slen(LL_object keyword);
LL_object vlk_self_conscious_undef(void);
LL_object vlk_set_id_creation_hook(LL_object function);
LL_object vlk_get_id_creation_hook(void);
LL_object vlk_map_symbols(LL_object function);
LL_object vlk_map_keywords(LL_object function);
LL_object vlk_symbol_ct(void);
LL_object vlk_keyword_ct(void);

/* A kernel cell naming a Velk symbol by its dotted C name: interned on first
 * use, the cell then being a registered root. Callers call through the
 * symbol's function cell at each use, so redefinitions take effect. */
LL_object vlk_symbol_by_name(LL_object *cell, const char *dotted);

/* Kernel start-up. */
void ll_init_symbol(void);
void ll_init_t(void);

VLK_END_C

#endif
