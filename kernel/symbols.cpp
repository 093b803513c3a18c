// Symbols and keywords: interning in the two weak canon tables, dotted C
// names, the creation hook and the named-undefined-function mode.
#include <cstring>

#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/roots.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

namespace {

// The symbol table's key skips the value and function words: a symbol is its
// package, name bytes, body length and clan. The keyword table's key skips
// word 0: a keyword is its symbol.
constexpr long kSymbolSkip = 2;
constexpr long kKeywordSkip = 1;
constexpr long kSymbolBlow = 6000;
constexpr long kKeywordBlow = 500;

// Kernel cells, registered roots.
struct SymbolState {
    LL_object symbol_table, keyword_table;
    LL_object creation_hook;       // Velk function of one argument, or 0
    LL_object named_undefined;     // 1 once the named-undefined-function mode is on
} st;
LL_object make_undefined_fn;  // by-name cell of internal.make-undefined-function

LL_object *W(LL_object r) { return reinterpret_cast<LL_object *>(r); }

void run_creation_hook(LL_object id)
{
    if (st.creation_hook) vlk::call_velk(st.creation_hook, id);
}

// A candidate symbol of n name bytes: package and zero-filled name in place,
// words 0 and 1 not yet set.
LL_object symbol_candidate(LL_object package, const char *name, size_t n)
{
    size_t len = VLK_SYMBOL_NAME_OFFSET + n;
    LL_object s = lli_make_array(long(len), LL_CW_SYMBOL);
    if (n) W(s)[(len - 1) >> VLK_WORD_SHIFT] = 0;
    W(s)[VLK_SYM_PACKAGE] = package;
    memcpy(ll_row_bytes(s) + VLK_SYMBOL_NAME_OFFSET, name, n);
    return s;
}

void complete_new_symbol(LL_object s)
{
    W(s)[VLK_SYM_VALUE] = ll_undef();
    W(s)[VLK_SYM_FUNCTION] = vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION];
    if (st.named_undefined) {
        LL_object maker = vlk_symbol_by_name(&make_undefined_fn, "internal.make-undefined-function");
        W(s)[VLK_SYM_FUNCTION] = vlk::call_velk(ll_symbol_function(maker), s);
    }
    run_creation_hook(s);
}

// Names up to this length are first looked up with their key built on the
// native stack, so finding an existing symbol allocates nothing.
constexpr size_t kStackKeyName = 256;

LL_object lookup(LL_object package, const char *name, size_t n)
{
    LL_object key[1 + kStackKeyName / VLK_WORD_BYTES];
    key[0] = package;
    if (n) key[1 + (n - 1) / VLK_WORD_BYTES] = 0;
    memcpy(key + 1, name, n);
    return vlk_canon_lookup(st.symbol_table, uint32_t(VLK_SYMBOL_NAME_OFFSET + n), LL_CW_SYMBOL, key);
}

LL_object intern(LL_object package, const char *name, size_t n)
{
    if (n <= kStackKeyName)
        if (LL_object s = lookup(package, name, n)) return s;
    LL_object candidate = symbol_candidate(package, name, n);
    LL_object s = vlk_canonize(st.symbol_table, candidate, 1);
    if (s == candidate) complete_new_symbol(s);
    return s;
}

LL_object symbol_of_id(LL_object id) { return ll_row_clan_word(id) == LL_CW_KEYWORD ? ll_keyword_symbol(id) : id; }

}  // namespace

extern "C" {

LL_object vlk_symbol(LL_object package, LL_object name)
{
    return intern(package, ll_string_chars(name), ll_string_length(name));
}

LL_object ll_symbol(LL_object package, LL_object name) { return vlk_symbol(package, name); }

LL_object vlk_keyword(LL_object package, LL_object name)
{
    LL_object symbol = vlk_symbol(package, name);
    LL_object candidate = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_KEYWORD);
    W(candidate)[0] = 0;
    W(candidate)[1] = symbol;
    LL_object k = vlk_canonize(st.keyword_table, candidate, 1);
    if (k == candidate) run_creation_hook(k);
    return k;
}

LL_object vlk_string2symbol(const char *dotted)
{
    LL_object package = 0;
    for (;;) {
        const char *dot = strchr(dotted, '.');
        size_t n = dot ? size_t(dot - dotted) : strlen(dotted);
        LL_object s = intern(package, dotted, n);
        if (!dot) return s;
        package = s;
        dotted = dot + 1;
    }
}

LL_object ll_symbol_from_strings(const char *package, const char *name)
{
    LL_object p = package ? intern(0, package, strlen(package)) : 0;
    return intern(p, name, strlen(name));
}

LL_object vlk_set_symbol_package(LL_object symbol, LL_object package)
{
    vlk_ctrem(st.symbol_table, symbol);
    LL_object old = ll_symbol_package(symbol);
    W(symbol)[VLK_SYM_PACKAGE] = package;
    if (vlk_canonize(st.symbol_table, symbol, 0) == symbol) return symbol;
    W(symbol)[VLK_SYM_PACKAGE] = old;
    vlk_canonize(st.symbol_table, symbol, 0);
    return 0;
}

LL_object vlk_id_name(LL_object id)
{
    LL_object s = symbol_of_id(id);
    return ll_make_substring_copying_c(ll_symbol_name_chars(s), long(ll_symbol_name_length(s)));
}

LL_object vlk_id_package(LL_object id) { return ll_symbol_package(symbol_of_id(id)); }

char *vlk_symbol_name_ptr(LL_object symbol) { return const_cast<char *>(ll_symbol_name_chars(symbol)); }
LL_object vlk_symbol_name_slen(LL_object symbol) { return ll_int2obj(int64_t(ll_symbol_name_length(symbol))); }
char *vlk_keyword_name_ptr(LL_object keyword) { return vlk_symbol_name_ptr(ll_keyword_symbol(keyword)); }
LL_object vlk_keyword_name_slen(LL_object keyword) { return vlk_symbol_name_slen(ll_keyword_symbol(keyword)); }

LL_object vlk_self_conscious_undef(void)
{
    st.named_undefined = 1;
    return 0;
}

LL_object vlk_set_id_creation_hook(LL_object function) { return st.creation_hook = function; }
LL_object vlk_get_id_creation_hook(void) { return st.creation_hook; }

LL_object vlk_map_symbols(LL_object function) { return LL_object(vlk_map_ct(st.symbol_table, function)); }
LL_object vlk_map_keywords(LL_object function) { return LL_object(vlk_map_ct(st.keyword_table, function)); }
LL_object vlk_symbol_ct(void) { return st.symbol_table; }
LL_object vlk_keyword_ct(void) { return st.keyword_table; }

LL_object vlk_symbol_by_name(LL_object *cell, const char *dotted)
{
    if (*cell == 0) {
        ll_check_in_roots(cell, 1, VLK_SEG_PRIVATE_BSS);
        *cell = vlk_string2symbol(dotted);
    }
    return *cell;
}

void ll_init_symbol(void)
{
    ll_check_in_roots(&st.symbol_table, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.symbol_table = vlk_make_canon_table(kSymbolSkip, 1);
    vlk_blow_ct(st.symbol_table, kSymbolBlow);
    st.keyword_table = vlk_make_canon_table(kKeywordSkip, 1);
    vlk_blow_ct(st.keyword_table, kKeywordBlow);
}

void ll_init_t(void)
{
    LL_object t = intern(0, "t", 1);
    W(t)[VLK_SYM_VALUE] = t;
    ll_check_in_roots(&vlkcrtbss[VLK_BSS_T], 1, VLK_SEG_PUBLIC_BSS);
    vlkcrtbss[VLK_BSS_T] = t;
}

}  // extern "C"
