// Open-addressing hash tables of four kinds told apart by their clan: eq
// (keys by identity), eqstring (Velk strings by content), general (a Velk hash
// function and test function) and eqn.
//
// Table: a six-word row (see VLK_HT_*); its items vector holds the pairs key,
// value. The word 4 marks an empty key or an absent value; a pair with a key
// and the value 4 is dead: it keeps its place until a resize or a clear.
// Indices are word indices: the mask 2n - 2 keeps them even.
#include <cstdio>

#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/tables.h"

namespace {

constexpr LL_object kEmpty = VLK_HASH_EMPTY;

LL_object *W(LL_object r) { return reinterpret_cast<LL_object *>(r); }

bool hash_table_clan(int32_t cw)
{
    return cw == LL_CW_EQ_TABLE || cw == LL_CW_EQSTRING_TABLE || cw == LL_CW_GENERAL_TABLE || cw == LL_CW_EQN_TABLE;
}

LL_object new_items(long capacity) { return llv_make_vector(2 * capacity * VLK_WORD_BYTES, kEmpty); }

long capacity_for(long size)
{
    long n = 1;
    while (n < size) n *= 2;
    return n;
}

void set_capacity(LL_object table, long capacity, LL_object items)
{
    W(table)[VLK_HT_CAPACITY] = LL_object(capacity);
    W(table)[VLK_HT_MASK] = LL_object(2 * capacity - 2);
    W(table)[VLK_HT_ITEMS] = items;
}

// ---- Hashing: the first word index of a key's probe, always even.
//
// eq: identity hashing of a word. Rows are 16-byte aligned and most cells are
// 16 or 32 bytes, fixnums and characters differ from their neighbours in the
// bits above the tag: every bit counts. The word is multiplied by 2^64 / phi
// and the top log2(capacity) bits of the product, which depend on every bit
// of the word, give the pair. Keys a stride of 16, 32 or 64 bytes apart take
// different pairs in every table of 16 pairs or more.
// eqn: an immediate (fixnum or character) by its value: the pair is the
// value modulo the capacity, so consecutive numbers take consecutive pairs;
// any other word as in eq.
constexpr LL_object kGoldenMultiplier = 0x9E3779B97F4A7C15ull;

// The pair is the top L bits of the product for a capacity of 2^L pairs:
// its top 32 bits scaled to twice the capacity, the lowest bit dropped by the
// mask, give the pair's even word index.
inline long eq_index(LL_object key, LL_object table)
{
    LL_object mask = W(table)[VLK_HT_MASK];
    return long((((key * kGoldenMultiplier) >> 32) * (mask + 2)) >> 32 & mask);
}

inline long eqn_index(LL_object key, LL_object table)
{
    if (key & 2) return long(LL_object(intptr_t(key) >> 1) & W(table)[VLK_HT_MASK]);
    return eq_index(key, table);
}

enum class Kind { Eq, Eqn, Eqstring, General };

template <Kind K> long first_index(LL_object table, LL_object key)
{
    LL_object mask = W(table)[VLK_HT_MASK];
    if constexpr (K == Kind::Eq) return eq_index(key, table);
    else if constexpr (K == Kind::Eqn) return eqn_index(key, table);
    else if constexpr (K == Kind::Eqstring) return long(ll_hash_string(key) & mask);
    else {
        LL_object h = vlk::call_velk(W(table)[VLK_HT_HASH_FN], key);
        return long(LL_object(intptr_t(h) >> 2) & mask);
    }
}

template <Kind K> bool same_key(LL_object table, LL_object searched, LL_object stored)
{
    if (searched == stored) return true;
    if constexpr (K == Kind::Eqstring) return lli_eqstring(searched, stored) != 0;
    else if constexpr (K == Kind::General) return vlk::call_velk(W(table)[VLK_HT_TEST_FN], searched, stored) != 0;
    else return false;
}

// Probe: pair i0, then steps of i0 OR 2 words (an odd number of pairs, so
// every pair of a power-of-two capacity is visited once) until i0 again. The
// index of the pair holding key or of the empty pair where it belongs; -1
// after a full cycle.
template <Kind K> [[gnu::always_inline]] inline long find_pair(LL_object table, LL_object key)
{
    long i0 = first_index<K>(table, key);
    // A general table's functions may run a collection, never a resize of
    // this table: the items vector and the mask stay.
    const LL_object *items = W(W(table)[VLK_HT_ITEMS]);
    long mask = long(W(table)[VLK_HT_MASK]);
    long step = i0 | 2;
    long i = i0;
    do {
        LL_object k = items[i];
        if (k == kEmpty || same_key<K>(table, key, k)) return i;
        i = (i + step) & mask;
    } while (i != i0);
    return -1;
}

Kind kind_of(int32_t clan_word)
{
    switch (clan_word) {
    case LL_CW_EQ_TABLE: return Kind::Eq;
    case LL_CW_EQN_TABLE: return Kind::Eqn;
    case LL_CW_EQSTRING_TABLE: return Kind::Eqstring;
    default: return Kind::General;
    }
}

long find_pair(LL_object table, LL_object key)
{
    switch (kind_of(ll_row_clan_word(table))) {
    case Kind::Eq: return find_pair<Kind::Eq>(table, key);
    case Kind::Eqn: return find_pair<Kind::Eqn>(table, key);
    case Kind::Eqstring: return find_pair<Kind::Eqstring>(table, key);
    default: return find_pair<Kind::General>(table, key);
    }
}

void resize_hash_table(LL_object table);

// Store value under key: 1 when a live value was replaced, else 0.
long put_pair(LL_object table, LL_object key, LL_object value)
{
    for (;;) {
        long i = find_pair(table, key);
        if (i < 0) {
            resize_hash_table(table);
            continue;
        }
        LL_object *items = W(W(table)[VLK_HT_ITEMS]);
        long replaced = items[i] != kEmpty && items[i + 1] != kEmpty;
        items[i] = key;
        items[i + 1] = value;
        return replaced;
    }
}

// Double the capacity and put the live pairs again in item order; dead pairs
// are dropped. The new vector exists before the table changes.
void resize_hash_table(LL_object table)
{
    LL_object old = W(table)[VLK_HT_ITEMS];
    long n = long(W(table)[VLK_HT_CAPACITY]);
    LL_object items = new_items(2 * n);
    set_capacity(table, 2 * n, items);
    for (long i = 0; i < 2 * n; i += 2)
        if (W(old)[i + 1] != kEmpty) put_pair(table, W(old)[i], W(old)[i + 1]);
    ll_free_row(old);
}

bool live_pair(const LL_object *items, long i) { return items[i] != kEmpty && items[i + 1] != kEmpty; }

// "** ll_gethash: unknown hash table clan %d" and its siblings.
bool check_table(LL_object table, const char *operation, const char *what)
{
    int32_t cw = ll_row_clan_word(table);
    if (hash_table_clan(cw)) return true;
    fprintf(vlkstdout, "** %s: unknown hash table %s %d\n", operation, what, cw);
    return false;
}

LL_object get_value(LL_object table, long i, LL_object dflt)
{
    if (i < 0) return dflt;
    const LL_object *items = W(W(table)[VLK_HT_ITEMS]);
    return live_pair(items, i) ? items[i + 1] : dflt;
}

}  // namespace

extern "C" {

unsigned long ll_hash_string(LL_object string)
{
    uint32_t len = ll_row_length(string);
    if (len == 0) return 2;
    const unsigned char *b = ll_row_bytes(string);
    uint32_t a = len - 1;
    if (len <= 10) {
        for (uint32_t i = 0; i < len; i++) a = 2 * a + b[i];
    } else {
        for (uint32_t i = 0; i < 5; i++) a = 2 * a + b[i];
        for (uint32_t i = len - 6; i < len; i++) a = 2 * a + b[i];
    }
    return uint32_t(2 * a);
}

LL_object ll_make_hash_table(LL_object clan_word, long size)
{
    if (!hash_table_clan(int32_t(clan_word))) {
        fprintf(vlkstdout, "** ll_make_hash_table: unknown hash table clan %d\n", int(clan_word));
        return 0;
    }
    long capacity = capacity_for(size);
    LL_object items = new_items(capacity);
    LL_object table = lli_make_array(VLK_HT_WORDS * VLK_WORD_BYTES, int32_t(clan_word));
    W(table)[VLK_HT_HASH_FN] = 0;
    W(table)[VLK_HT_TEST_FN] = 0;
    W(table)[VLK_HT_INITIAL] = LL_object(capacity);
    set_capacity(table, capacity, items);
    return table;
}

LL_object ll_make_hash_table_eq(long size) { return ll_make_hash_table(LL_CW_EQ_TABLE, size); }
LL_object ll_make_hash_table_eqstring(long size) { return ll_make_hash_table(LL_CW_EQSTRING_TABLE, size); }
LL_object ll_make_hash_table_eqn(long size) { return ll_make_hash_table(LL_CW_EQN_TABLE, size); }

LL_object ll_make_hash_table_gen(long size, LL_object hash_fn, LL_object test_fn)
{
    LL_object table = ll_make_hash_table(LL_CW_GENERAL_TABLE, size);
    W(table)[VLK_HT_HASH_FN] = hash_fn;
    W(table)[VLK_HT_TEST_FN] = test_fn;
    return table;
}

LL_object ll_gethash(LL_object key, LL_object table, LL_object dflt)
{
    // The eq kind first: the module table and most kernel tables are eq.
    if (ll_row_clan_word(table) == LL_CW_EQ_TABLE) return get_value(table, find_pair<Kind::Eq>(table, key), dflt);
    if (!check_table(table, "ll_gethash", "clan")) return dflt;
    return get_value(table, find_pair(table, key), dflt);
}

LL_object ll_puthash(LL_object key, LL_object table, LL_object value)
{
    // An eq table's pair found at once, holding the key or empty.
    if (ll_row_clan_word(table) == LL_CW_EQ_TABLE) {
        long i = find_pair<Kind::Eq>(table, key);
        if (i >= 0) {
            LL_object *items = W(W(table)[VLK_HT_ITEMS]);
            items[i] = key;
            items[i + 1] = value;
            return value;
        }
    }
    if (check_table(table, "ll_puthash", "type")) put_pair(table, key, value);
    return value;
}

long ll_remhash(LL_object key, LL_object table)
{
    if (!check_table(table, "ll_remhash", "type")) return 0;
    return put_pair(table, key, kEmpty);
}

LL_object ll_clrhash(LL_object table)
{
    long initial = long(W(table)[VLK_HT_INITIAL]);
    LL_object items = W(table)[VLK_HT_ITEMS];
    if (long(W(table)[VLK_HT_CAPACITY]) == initial) {
        for (long i = 0, n = 2 * initial; i < n; i++) W(items)[i] = kEmpty;
        return table;
    }
    LL_object fresh = new_items(initial);
    set_capacity(table, initial, fresh);
    ll_free_row(items);
    return table;
}

void ll_maphash(LL_object table, void (*cfunction)(void *, LL_object, LL_object), void *data)
{
    LL_object items = W(table)[VLK_HT_ITEMS];
    long words = long(ll_vector_length(items));
    for (long i = ll_next_hash_table_index(items, words, 0); i >= 0; i = ll_next_hash_table_index(items, words, i + 2))
        cfunction(data, W(items)[i], W(items)[i + 1]);
}

LL_object ll_maphash_lisp(LL_object table, LL_object function)
{
    ll_maphash(
        table,
        [](void *fn, LL_object k, LL_object v) { vlk::call_velk(*static_cast<LL_object *>(fn), k, v); },
        &function);
    return 0;
}

long ll_hash_table_count(LL_object table)
{
    LL_object items = W(table)[VLK_HT_ITEMS];
    long words = long(ll_vector_length(items)), n = 0;
    for (long i = 0; i < words; i += 2) n += live_pair(W(items), i);
    return n;
}

long ll_next_hash_table_index(LL_object items, long word_count, long i)
{
    for (long j = (i + 1) & ~1L; j < word_count; j += 2)
        if (live_pair(W(items), j)) return j;
    return -1;
}

LL_object ll_hash_table_hash_fn(LL_object table) { return W(table)[VLK_HT_HASH_FN]; }
LL_object ll_hash_table_compare_fn(LL_object table) { return W(table)[VLK_HT_TEST_FN]; }
LL_object ll_hash_table_values(LL_object table) { return W(table)[VLK_HT_ITEMS]; }

}  // extern "C"
