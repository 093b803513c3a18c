// N-ary eq tables and sets: keys of 1 to 21 words compared by identity, open
// addressing upward from a home entry with no wrap-around, into an area of
// extra entries that grows when full; and the table of unique strings, which
// uses the same machinery with a content hash.
//
// The table row's words are the VLK_HTE_* of tables.h. Entries vector (clan
// 35): 2^log main entries, the extra entries, then the null entry, each of the
// entry size (a power of two of bytes). An entry holds its keys, then (tables)
// its value; an entry whose first word is 4 is empty, and the null entry is
// always empty, so a probe that reaches it means the extra area is full.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "heap.h"
#include "vlk/calls.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/tables.h"

namespace {

constexpr LL_object kEmpty = VLK_HASH_EMPTY;
constexpr long kInitialLog = 3;
constexpr long kInitialExtra = 10;
constexpr long kDensity = 33;
constexpr long kSecondWord = 3;
constexpr unsigned kTraceHash = 0x20000000;

// primest_neighbourg[log]: the prime modulus of keys for 2^log main entries;
// it spreads keys that share their low bits (rows, fixnums).
constexpr long primest_neighbourg[] = {
    1,       2,       3,        7,        13,       31,       61,        127,       251,      509,
    1021,    2047,    4093,     8191,     16381,    32761,    65531,     131071,    262139,   524287,
    1048573, 2097149, 4194301,  8388607,  16777213, 33554429, 67108859,  134217721, 268435451};
// The remainder by primest_neighbourg[log] without a division: Lemire's
// multiply-and-shift, exact for every 32-bit dividend, with the multiplier
// 2^64 / p rounded up computed once per log.
struct PrimeMultipliers {
    uint64_t m[sizeof primest_neighbourg / sizeof *primest_neighbourg];
    constexpr PrimeMultipliers() : m{}
    {
        for (size_t i = 0; i < sizeof m / sizeof *m; i++) m[i] = ~uint64_t(0) / uint64_t(primest_neighbourg[i]) + 1;
    }
};
constexpr PrimeMultipliers prime_multipliers;

// key mod p as C's signed division gives it, key taken as a signed 32-bit
// integer (a fixnum's or character's word exactly, and any heap address).
inline int64_t key_mod_prime(LL_object key, long log)
{
    int32_t k = int32_t(key);
    uint32_t a = k < 0 ? 0u - uint32_t(k) : uint32_t(k);
    uint64_t low = prime_multipliers.m[log] * a;
    auto r = int64_t((static_cast<unsigned __int128>(low) * uint64_t(primest_neighbourg[log])) >> 64);
    return k < 0 ? -r : r;
}

// typedrop[key type]: the low bits of a key of that type that carry nothing.
constexpr long typedrop[] = {0, 2, 5};

// log_bytes_per_hte[w]: the smallest c with 2^c >= 8w, for entries of w words.
struct LogBytes {
    int v[VLK_HASH_MAX_ARITY + 2];
    constexpr LogBytes() : v{}
    {
        for (int w = 1; w <= VLK_HASH_MAX_ARITY + 1; w++) {
            int c = 0;
            while ((1 << c) < VLK_WORD_BYTES * w) c++;
            v[w] = c;
        }
    }
};
constexpr LogBytes log_bytes_per_hte;

// Kernel cells, a registered root.
struct NaryState {
    LL_object default_not_found;
    LL_object unique_strings;
    LL_object initialized;  // 1 once vlk_init_h has run
} st;

LL_object *W(LL_object r) { return reinterpret_cast<LL_object *>(r); }

// One table's geometry, read from its row.
struct Table {
    LL_object row;
    long n, valuep, esize;
    explicit Table(LL_object r)
        : row(r), n(long(W(r)[VLK_HTE_ARITY])), valuep(long(W(r)[VLK_HTE_VALUEP])),
          esize(long(W(r)[VLK_HTE_ENTRY_SIZE]))
    {
    }
    LL_object &word(int i) const { return W(row)[i]; }
    bool strings() const { return ll_row_clan_word(row) == LL_CW_UNIQUE_STRINGS; }
    LL_object *first() const { return reinterpret_cast<LL_object *>(word(VLK_HTE_FIRST)); }
    LL_object *null_entry() const { return reinterpret_cast<LL_object *>(word(VLK_HTE_NULL)); }
    LL_object *at(long offset) const { return reinterpret_cast<LL_object *>(word(VLK_HTE_FIRST) + offset); }
    LL_object *next(LL_object *e) const { return reinterpret_cast<LL_object *>(reinterpret_cast<char *>(e) + esize); }
    long main_entries() const { return 1L << word(VLK_HTE_LOG); }
    long entries() const { return long(word(VLK_HTE_ENTRIES)); }
    long entry_words() const { return n + valuep; }
};

// ---- Hashing ----

// Over the (L + 2) / 4 32-bit units that cover the characters of a string of
// body length L (the zero fill keeps the last one clean).
size_t string_units(LL_object s) { return (ll_row_length(s) + 2) / 4; }

uint32_t unique_string_hash(LL_object s)
{
    const uint32_t *u = reinterpret_cast<const uint32_t *>(s);
    uint32_t a = 0;
    for (size_t i = 0, n = string_units(s); i < n; i++) a = a * 16 + u[i];
    uint32_t h = a ^ (a >> 16);
    return h == 4 ? 0 : h;
}

// Byte offset of the home entry of these keys from the first entry.
long home_offset(const Table &t, const LL_object *keys)
{
    LL_object mask = t.word(VLK_HTE_MASK);
    if (t.strings()) {
        long shift = long(t.word(VLK_HTE_KEYS));
        int32_t h = int32_t(unique_string_hash(keys[0]) << 8);
        return long(LL_object(int64_t(h) >> shift) & mask);
    }
    long log = long(t.word(VLK_HTE_LOG));
    int64_t h = 0;
    for (long i = 0; i < t.n; i++) h += key_mod_prime(keys[i], log) * t.esize;
    return long(LL_object(h) & mask);
}

bool same_keys(const Table &t, const LL_object *e, const LL_object *keys)
{
    if (t.strings())
        return e[0] == keys[0] || (ll_row_length(e[0]) == ll_row_length(keys[0]) &&
                                   memcmp(reinterpret_cast<void *>(e[0]), reinterpret_cast<void *>(keys[0]),
                                          string_units(keys[0]) * 4) == 0);
    for (long i = 0; i < t.n; i++)
        if (e[i] != keys[i]) return false;
    return true;
}

// From the home entry upward: the entry holding the keys (found) or the first
// empty one, possibly the null entry.
LL_object *probe(const Table &t, const LL_object *keys, bool *found)
{
    for (LL_object *e = t.at(home_offset(t, keys));; e = t.next(e)) {
        if (e[0] == kEmpty) {
            *found = false;
            return e;
        }
        if (same_keys(t, e, keys)) {
            *found = true;
            return e;
        }
    }
}

// ---- Growth ----

// Whether the table is whole when a growth starts: true for a growth that a
// put asks for, false for one in the middle of re-entering the entries.
enum class Whole { No, Yes };

// A new entries vector of 2^log main and `extra` extra entries, all words 4,
// and the words of the row that describe it. A loner-sized vector is
// allocated with collections off. Loners are what makes a collection due, so
// a growth of a whole table first runs the collection that has come due:
// otherwise a program that only grows tables would never collect.
LL_object attach_new_htes(const Table &t, long log, long extra, Whole whole)
{
    long count = (1L << log) + extra;
    long bytes = (count + 1) * t.esize;
    bool loner = bytes > vlk::kMaxCellBody;
    if (loner && whole == Whole::Yes && vlk::collections_enabled() && vlk::loner_collection_due())
        vlk::collect_for_allocation(0);
    int was = ll_gc_enable_p();
    if (loner) ll_gc_enable(0);
    LL_object v = lli_make_array(bytes, LL_CW_HTVECTOR);
    if (loner) ll_gc_enable(was);
    for (long i = 0, w = bytes / VLK_WORD_BYTES; i < w; i++) W(v)[i] = kEmpty;
    t.word(VLK_HTE_FIRST) = v;
    t.word(VLK_HTE_NULL) = v + LL_object(count * t.esize);
    t.word(VLK_HTE_LOG) = LL_object(log);
    t.word(VLK_HTE_EXTRA) = LL_object(extra);
    t.word(VLK_HTE_MASK) = LL_object(((1L << log) - 1) * t.esize);
    t.word(VLK_HTE_ENTRIES) = LL_object(count);
    t.word(VLK_HTE_THRESHOLD) = LL_object(long(t.word(VLK_HTE_DENSITY)) * (1L << log) / 50);
    return v;
}

void after_growth(const Table &t)
{
    LL_object fn = t.word(VLK_HTE_AFTER_GROWTH);
    if (fn) vlk::call_velk(fn, t.row);
}

// Twice the extra entries, same log; entries keep their positions.
void grow_extra(const Table &t, Whole whole)
{
    LL_object old = t.word(VLK_HTE_FIRST);
    long used_bytes = t.entries() * t.esize;
    attach_new_htes(t, long(t.word(VLK_HTE_LOG)), 2 * long(t.word(VLK_HTE_EXTRA)), whole);
    memcpy(t.first(), reinterpret_cast<void *>(old), size_t(used_bytes));
    ll_free_row(old);
}

void expand_extra_hte(const Table &t)
{
    grow_extra(t, Whole::Yes);
    after_growth(t);
}

// Put an entry at the first empty entry of its probe under the current log,
// growing the extra area when the probe runs into the null entry.
void reenter(const Table &t, const LL_object *entry)
{
    for (;;) {
        LL_object *e = t.at(home_offset(t, entry));
        while (e[0] != kEmpty) e = t.next(e);
        if (e != t.null_entry()) {
            memcpy(e, entry, size_t(t.entry_words()) * VLK_WORD_BYTES);
            return;
        }
        grow_extra(t, Whole::No);
    }
}

// log + 1, same extra entries; every entry is entered again in order.
void expand_main_hte(const Table &t)
{
    LL_object old = t.word(VLK_HTE_FIRST);
    long old_entries = t.entries();
    attach_new_htes(t, long(t.word(VLK_HTE_LOG)) + 1, long(t.word(VLK_HTE_EXTRA)), Whole::Yes);
    for (long i = 0; i < old_entries; i++) {
        const LL_object *e = reinterpret_cast<const LL_object *>(old + LL_object(i * t.esize));
        if (e[0] != kEmpty) reenter(t, e);
    }
    ll_free_row(old);
    after_growth(t);
}

// ---- Operations ----

LL_object *put_entry(const Table &t, const LL_object *keys, bool *existed)
{
    bool expanded = false;
    for (;;) {
        bool found;
        LL_object *e = probe(t, keys, &found);
        if (found) {
            if (expanded) vlk_abort("inconsistent hashtable (put)");
            *existed = true;
            return e;
        }
        if (e == t.null_entry()) {
            expand_extra_hte(t);
            continue;
        }
        if (!expanded && long(t.word(VLK_HTE_COUNT)) > long(t.word(VLK_HTE_THRESHOLD))) {
            expand_main_hte(t);
            expanded = true;
            continue;
        }
        t.word(VLK_HTE_COUNT) += 1;
        memcpy(e, keys, size_t(t.n) * VLK_WORD_BYTES);
        *existed = false;
        return e;
    }
}

LL_object put(LL_object table, const LL_object *keys, LL_object value)
{
    Table t(table);
    bool existed;
    LL_object *e = put_entry(t, keys, &existed);
    if (!t.valuep) return 1;
    e[t.n] = value;
    return value;
}

LL_object not_found(const Table &t, const LL_object *keys)
{
    LL_object args[VLK_HASH_MAX_ARITY + 1];
    args[0] = t.row;
    memcpy(args + 1, keys, size_t(t.n) * VLK_WORD_BYTES);
    return ll_array_apply(t.word(VLK_HTE_NOT_FOUND), t.n + 1, args);
}

LL_object get(LL_object table, const LL_object *keys)
{
    Table t(table);
    bool found;
    LL_object *e = probe(t, keys, &found);
    if (found) return t.valuep ? e[t.n] : 1;
    return t.valuep ? not_found(t, keys) : 0;
}

// Empty the entry, then fill the hole from the entries after it whose probe
// meets the hole before reaching them; the last hole keeps no stale words.
LL_object rem(LL_object table, const LL_object *keys)
{
    Table t(table);
    bool found;
    LL_object *hole = probe(t, keys, &found);
    if (!found) return 0;
    hole[0] = kEmpty;
    t.word(VLK_HTE_COUNT) -= 1;
    for (LL_object *e = t.next(hole); e[0] != kEmpty; e = t.next(e)) {
        if (t.at(home_offset(t, e)) > hole) continue;
        memcpy(hole, e, size_t(t.entry_words()) * VLK_WORD_BYTES);
        e[0] = kEmpty;
        hole = e;
    }
    for (long i = 1; i < t.entry_words(); i++) hole[i] = 0;
    return ll_t();
}

void read_keys(va_list ap, LL_object *keys, long n)
{
    for (long i = 0; i < n; i++) keys[i] = va_arg(ap, LL_object);
}

// The n words after the argument `last` of a variadic entry point.
#define READ_VARIADIC_WORDS(last, words, n) \
    do {                                    \
        va_list ap;                         \
        va_start(ap, last);                 \
        read_keys(ap, words, n);            \
        va_end(ap);                         \
    } while (0)

LL_object make_table(int32_t clan_word, LL_object not_found_fn, long arity, long valuep, const int *types,
                     long density, long second)
{
    if (not_found_fn == 0) not_found_fn = st.default_not_found;
    long words = 16 + 2 * arity;
    LL_object row = lli_make_array(words * VLK_WORD_BYTES, clan_word);
    memset(W(row), 0, size_t(words) * VLK_WORD_BYTES);
    long log_bytes = log_bytes_per_hte.v[arity + valuep];
    W(row)[VLK_HTE_NOT_FOUND] = not_found_fn;
    W(row)[VLK_HTE_ARITY] = LL_object(arity);
    W(row)[VLK_HTE_ENTRY_SIZE] = LL_object(1L << log_bytes);
    W(row)[VLK_HTE_VALUEP] = LL_object(valuep);
    W(row)[VLK_HTE_DENSITY] = LL_object(density);
    W(row)[VLK_HTE_SECOND] = LL_object(second);
    for (long i = 0; i < arity; i++) {
        W(row)[VLK_HTE_KEYS + 2 * i] = LL_object(typedrop[types[i]] - log_bytes + 8);
        W(row)[VLK_HTE_KEYS + 2 * i + 1] = LL_object(types[i]);
    }
    attach_new_htes(Table(row), kInitialLog, kInitialExtra, Whole::No);
    return row;
}

LL_object make_row_table(int32_t clan_word, LL_object arity, LL_object not_found_fn, long valuep, long density,
                         long second)
{
    int types[VLK_HASH_MAX_ARITY];
    for (int &t : types) t = VLK_KEY_ROW;
    return make_table(clan_word, not_found_fn, long(ll_obj2int(arity)), valuep, types, density, second);
}

LL_object default_not_found(LL_object, long argc, ...)
{
    if (!(ll_get_current_debug() & kTraceHash)) return 0;
    va_list ap;
    va_start(ap, argc);
    unsigned long w[4] = {};
    for (long i = 0; i < argc && i < 4; i++) w[i] = va_arg(ap, LL_object);
    va_end(ap);
    if (argc == 2)
        vlktraceprintf("hash table 0x%lx entry 0x%lx not found\n", w[0], w[1]);
    else if (argc == 3)
        vlktraceprintf("hash table 0x%lx entry (0x%lx,0x%lx) not found\n", w[0], w[1], w[2]);
    else
        vlktraceprintf("hash table 0x%lx entry (0x%lx,0x%lx,0x%lx) not found\n", w[0], w[1], w[2], w[3]);
    return 0;
}

void print_inconsistency(const Table &t)
{
    vlk_errprintf(" ***OOPS!\n** inconsistent hashtable 0x%lx (stat)\n", (unsigned long)t.row);
    vlk_errprintf("clan=%d, hte=0x%lx, mask=0x%lx, arity=%d, valuep=%d, shiftr[0]=%d, not_found=0x%lx, "
                  "log_main_entries=%d, extra_entries=%d, null_hte=0x%lx\n",
                  int(ll_row_clan_word(t.row) >> 2), (unsigned long)t.word(VLK_HTE_FIRST),
                  (unsigned long)t.word(VLK_HTE_MASK), int(t.n), int(t.valuep), int(t.word(VLK_HTE_KEYS)),
                  (unsigned long)t.word(VLK_HTE_NOT_FOUND), int(t.word(VLK_HTE_LOG)), int(t.word(VLK_HTE_EXTRA)),
                  (unsigned long)t.word(VLK_HTE_NULL));
    for (LL_object *e = t.first(); e != t.null_entry(); e = t.next(e)) {
        vlk_errprintf("entry 0x%lx: ", (unsigned long)e);
        for (long i = 0; i < t.n; i++) vlk_errprintf("key[%d] = #p%lx, ", int(i), (unsigned long)e[i]);
        if (t.valuep) vlk_errprintf("val = #p%lx, ", (unsigned long)e[t.n]);
        long bounce = e[0] == kEmpty ? 0 : long(reinterpret_cast<char *>(e) - reinterpret_cast<char *>(t.at(home_offset(t, e)))) / t.esize;
        vlk_errprintf("bounce = %d\n", int(bounce));
    }
}

LL_object statistics(LL_object table, LL_object vector)
{
    Table t(table);
    long used = 0, max = 0, sum = 0;
    for (LL_object *e = t.first(); e != t.null_entry(); e = t.next(e)) {
        if (e[0] == kEmpty) continue;
        LL_object *home = t.at(home_offset(t, e));
        if (home > e) {
            print_inconsistency(t);
            return vector;
        }
        long bounce = long(reinterpret_cast<char *>(e) - reinterpret_cast<char *>(home)) / t.esize;
        used++;
        sum += bounce;
        if (bounce > max) max = bounce;
    }
    LL_object stats[] = {ll_int2obj(t.main_entries()), ll_int2obj(used), ll_int2obj(max),
                         ll_int2obj(used ? sum * 100 / used : 0), ll_int2obj(long(t.word(VLK_HTE_EXTRA)))};
    memcpy(W(vector), stats, sizeof stats);
    return vector;
}

}  // namespace

extern "C" {

LL_object vlk_init_h(void)
{
    if (st.initialized) {
        vlk_errprintf("* Warning: hash init already performed\n");
        return 0;
    }
    if (log_bytes_per_hte.v[2] != 4 || log_bytes_per_hte.v[3] != 5 || log_bytes_per_hte.v[4] != 5)
        vlk_abort("hash table constants error (2)");
    ll_check_in_roots(&st.default_not_found, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.default_not_found = lli_make_function(default_not_found, 0, 0);
    st.unique_strings = vlk_make_string_hash(ll_int2obj(1), 0, 0, kDensity, kSecondWord);
    st.initialized = 1;
    return 0;
}

LL_object vlk_make_row_hash(LL_object arity, LL_object not_found_fn, long valuep, long density, long second)
{
    return make_row_table(valuep ? LL_CW_HASH_TABLE : LL_CW_HASH_SET, arity, not_found_fn, valuep, density, second);
}

LL_object vlk_make_string_hash(LL_object arity, LL_object not_found_fn, long valuep, long density, long second)
{
    return make_row_table(LL_CW_UNIQUE_STRINGS, arity, not_found_fn, valuep, density, second);
}

LL_object vlk_make_hash_table_eq(LL_object not_found_fn, long arity, long valuep, ...)
{
    int types[VLK_HASH_MAX_ARITY];
    va_list ap;
    va_start(ap, valuep);
    for (long i = 0; i < arity; i++) types[i] = va_arg(ap, int);
    va_end(ap);
    return make_table(valuep ? LL_CW_HASH_TABLE : LL_CW_HASH_SET, not_found_fn, arity, valuep, types, kDensity,
                      kSecondWord);
}

LL_object vlk_put_hash_table_eq(LL_object table, ...)
{
    LL_object words[VLK_HASH_MAX_ARITY + 1];
    Table t(table);
    READ_VARIADIC_WORDS(table, words, t.n + t.valuep);
    return put(table, words, t.valuep ? words[t.n] : 0);
}

LL_object vlk_put_hash_table_eq_1_fn(LL_object table, LL_object key, LL_object value)
{
    // A one-key entry found at once takes its new value; a new key goes the
    // whole way of put, growth included.
    const LL_object *w = W(table);
    if (w[VLK_HTE_ARITY] == 1 && ll_row_clan_word(table) != LL_CW_UNIQUE_STRINGS) {
        long esize = long(w[VLK_HTE_ENTRY_SIZE]);
        LL_object home = LL_object(key_mod_prime(key, long(w[VLK_HTE_LOG])) * esize) & w[VLK_HTE_MASK];
        for (auto e = reinterpret_cast<LL_object *>(w[VLK_HTE_FIRST] + home);
             e[0] != kEmpty; e = reinterpret_cast<LL_object *>(reinterpret_cast<char *>(e) + esize))
            if (e[0] == key) {
                if (!w[VLK_HTE_VALUEP]) return 1;
                return e[1] = value;
            }
    }
    return put(table, &key, value);
}

LL_object vlk_put_hash_table_eq_2_fn(LL_object table, LL_object key1, LL_object key2, LL_object value)
{
    LL_object keys[2] = {key1, key2};
    return put(table, keys, value);
}

LL_object vlk_get_hash_table_eq(LL_object table, ...)
{
    LL_object keys[VLK_HASH_MAX_ARITY];
    READ_VARIADIC_WORDS(table, keys, Table(table).n);
    return get(table, keys);
}

LL_object vlk_get_hash_table_eq_1_fn(LL_object table, LL_object key)
{
    // The probe of get for one key, as compiled code and htref use it most.
    const LL_object *w = W(table);
    if (w[VLK_HTE_ARITY] != 1 || ll_row_clan_word(table) == LL_CW_UNIQUE_STRINGS) return get(table, &key);
    long esize = long(w[VLK_HTE_ENTRY_SIZE]);
    LL_object home = LL_object(key_mod_prime(key, long(w[VLK_HTE_LOG])) * esize) & w[VLK_HTE_MASK];
    for (auto e = reinterpret_cast<const char *>(w[VLK_HTE_FIRST] + home);; e += esize) {
        LL_object k = *reinterpret_cast<const LL_object *>(e);
        if (k == kEmpty) break;
        if (k == key) return w[VLK_HTE_VALUEP] ? reinterpret_cast<const LL_object *>(e)[1] : 1;
    }
    return get(table, &key);
}

LL_object vlk_get_hash_table_eq_2_fn(LL_object table, LL_object key1, LL_object key2)
{
    LL_object keys[2] = {key1, key2};
    return get(table, keys);
}

LL_object vlk_rem_hash_table_eq(LL_object table, ...)
{
    LL_object keys[VLK_HASH_MAX_ARITY];
    READ_VARIADIC_WORDS(table, keys, Table(table).n);
    return rem(table, keys);
}

LL_object vlk_clr_hash_table_eq(LL_object table)
{
    Table t(table);
    LL_object *w = t.first();
    for (long i = 0, n = (t.entries() + 1) * t.esize / VLK_WORD_BYTES; i < n; i++) w[i] = kEmpty;
    t.word(VLK_HTE_COUNT) = 0;
    return table;
}

LL_object vlk_clear_hash_table(LL_object table) { return vlk_clr_hash_table_eq(table); }
LL_object vlk_clear_hash_set(LL_object table) { return vlk_clr_hash_table_eq(table); }

LL_object vlk_hash_table_count(LL_object table) { return ll_int2obj(long(W(table)[VLK_HTE_COUNT])); }

LL_object vlk_hash_table_key_type(LL_object table)
{
    LL_object list = 0;
    for (long i = long(W(table)[VLK_HTE_ARITY]) - 1; i >= 0; i--)
        list = ll_make_cons(ll_int2obj(long(W(table)[VLK_HTE_KEYS + 2 * i + 1])), list);
    return list;
}

LL_object vlk_set_ht_after_growth_fn(LL_object table, LL_object function)
{
    return W(table)[VLK_HTE_AFTER_GROWTH] = function;
}

LL_object vlk_ht_fn(LL_object table) { return W(table)[VLK_HTE_NOT_FOUND]; }

LL_object vlk_hash_table_statistics(LL_object table, LL_object vector) { return statistics(table, vector); }
LL_object vlk_string_hash_table_statistics(LL_object table, LL_object vector) { return statistics(table, vector); }

LL_object vlk_unique_string(LL_object string)
{
    Table t(st.unique_strings);
    bool existed;
    LL_object *e = put_entry(t, &string, &existed);
    return e[0];
}

}  // extern "C"
