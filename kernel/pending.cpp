// Minimal forms of entry points that the kernel calls before the subsystems
// that own them exist. Each is weak: the real definition takes its place.
#include "pending.h"

#include <cstring>

#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"

namespace {

// Symbols interned in one list, compared by package and name.
LL_object symbols;
bool symbols_root;

LL_object find_symbol(LL_object package, LL_object name)
{
    size_t n = ll_string_length(name);
    for (LL_object l = symbols; l; l = ll_cdr(l)) {
        LL_object s = ll_car(l);
        if (ll_row_ref(s, 2) == package && ll_row_length(s) == 3 * VLK_WORD_BYTES + n + 1 &&
            memcmp(reinterpret_cast<char *>(s) + 3 * VLK_WORD_BYTES, ll_string_chars(name), n) == 0)
            return s;
    }
    return 0;
}

}  // namespace

extern "C" {

__attribute__((weak)) void vlk_proclaim_elaborating_library_pointer(const void *, long) {}
__attribute__((weak)) void vlk_library_elaboration_starting(const char *) {}
__attribute__((weak)) void vlk_library_elaboration_ending(void) {}
__attribute__((weak)) long ll_an_error_occured(void) { return 0; }
__attribute__((weak)) LL_object vlk_symbol(LL_object package, LL_object name)
{
    if (!symbols_root) symbols_root = ll_check_in_roots(&symbols, 1, VLK_SEG_PRIVATE_BSS) > 0;
    if (LL_object s = find_symbol(package, name)) return s;
    size_t n = ll_string_length(name);
    LL_object s = lli_make_array(long(3 * VLK_WORD_BYTES + n + 1), LL_CW_SYMBOL);
    memset(reinterpret_cast<char *>(s), 0, 3 * VLK_WORD_BYTES + n + 1);
    ll_row_set(s, 0, ll_undef());
    ll_row_set(s, 1, vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION]);
    ll_row_set(s, 2, package);
    memcpy(reinterpret_cast<char *>(s) + 3 * VLK_WORD_BYTES, ll_string_chars(name), n);
    symbols = ll_make_cons(s, symbols);
    return s;
}

__attribute__((weak)) LL_object vlk_keyword(LL_object package, LL_object name)
{
    LL_object sym = vlk_symbol(package, name);
    for (LL_object l = symbols; l; l = ll_cdr(l))
        if (ll_row_clan_word(ll_car(l)) == LL_CW_KEYWORD && ll_row_ref(ll_car(l), 1) == sym) return ll_car(l);
    LL_object k = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_KEYWORD);
    ll_row_set(k, 0, 0);
    ll_row_set(k, 1, sym);
    symbols = ll_make_cons(k, symbols);
    return k;
}

__attribute__((weak)) LL_object vlk_string2symbol(const char *dotted)
{
    LL_object package = 0;
    for (;;) {
        const char *dot = strchr(dotted, '.');
        size_t n = dot ? size_t(dot - dotted) : strlen(dotted);
        package = vlk_symbol(package, ll_make_substring_copying_c(dotted, long(n)));
        if (!dot) return package;
        dotted = dot + 1;
    }
}

// A boot table as a cons whose car is an association list, newest first.
__attribute__((weak)) LL_object ll_make_boot_hash_table(void) { return ll_make_cons(0, 0); }

__attribute__((weak)) LL_object ll_put_boot_hash(LL_object key, LL_object table, LL_object value)
{
    LL_object pair = ll_make_cons(key, value);
    ll_rplaca(table, ll_make_cons(pair, ll_car(table)));
    return value;
}

__attribute__((weak)) LL_object ll_get_boot_hash(LL_object key, LL_object table, LL_object dflt)
{
    for (LL_object l = ll_car(table); l; l = ll_cdr(l))
        if (ll_car(ll_car(l)) == key) return ll_cdr(ll_car(l));
    return dflt;
}

__attribute__((weak)) LL_object ll_get_boot_hash_key(LL_object value, LL_object table, LL_object dflt)
{
    for (LL_object l = ll_car(table); l; l = ll_cdr(l))
        if (ll_cdr(ll_car(l)) == value) return ll_car(ll_car(l));
    return dflt;
}

__attribute__((weak)) void ll_prin_object(FILE *file, LL_object x) { fprintf(file, "#<0x%lx>", (unsigned long)x); }

}  // extern "C"
