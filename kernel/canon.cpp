// Canon tables: one canonical row per content, found by open addressing over
// the row's key words; F tables index rows by a few chosen words of each row.
// Weak tables are listed in a registry so that the collector's hooks can hide
// their entries while marking and drop the dead ones afterwards.
//
// Canon table: a vector of two words, the entries vector and the key offset in
// bytes (8 x the leading words that are not part of the content key).
// F table: a row of n + 1 words, the entries vector then the n key indices
// (raw word indices into the entries); clan 19, or 22 when weak.
// Entries vector: a vector of 2^k slots, then a sentinel that is always 0 (a
// probe reaching it goes on at slot 0), then the entry count, a raw integer.
// A slot is 0 (empty) or an entry row. Between the collector's two hooks every
// slot of a weak table has its low bit set (an empty one is 1): the marker only
// takes multiples of 16, so a weak table then keeps none of its entries alive.
#include <cstdarg>
#include <cstring>

#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/tables.h"

namespace {

constexpr long kInitialSlots = 8;
constexpr long kMaxFKeys = 10;

LL_object *W(LL_object r) { return reinterpret_cast<LL_object *>(r); }

// The registry of weak tables: each element is a table's header address
// (table - 8, never a multiple of 16, so the registry holds its tables weakly)
// or a free-list link, the index of the next free element, -1 at the end.
LL_object weak_canon_table_table;
LL_object first_weak_canon_table_table_free_slot;

long &first_free() { return reinterpret_cast<long &>(first_weak_canon_table_table_free_slot); }

long slots_of(LL_object entries) { return long(ll_vector_length(entries)) - 2; }
LL_object &count_of(LL_object entries) { return W(entries)[slots_of(entries) + 1]; }

LL_object new_entries(long slots)
{
    LL_object v = lli_make_array((slots + 2) * VLK_WORD_BYTES, LL_CW_VECTOR);
    memset(W(v), 0, size_t(slots + 2) * VLK_WORD_BYTES);
    return v;
}

size_t key_end(LL_object row) { return (ll_row_length(row) + VLK_WORD_BYTES - 1) & ~size_t(VLK_WORD_BYTES - 1); }

// Folds the key's 32-bit units with a multiply per unit, then mixes every bit
// into every other: linear probing clusters badly on a weak hash, and names
// that differ only in one character (or only in their first units) are the
// common case.
uint32_t fold(const void *p, size_t units)
{
    const uint32_t *u = static_cast<const uint32_t *>(p);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < units; i++) h = (h ^ u[i]) * 0x01000193u;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

uint32_t hash_code(LL_object row, size_t offset)
{
    size_t end = key_end(row);
    return offset < end ? fold(ll_row_bytes(row) + offset, (end - offset) / 4) : 0;
}

uint32_t hash_code_f(const LL_object *keys, long n) { return fold(keys, size_t(n) * (VLK_WORD_BYTES / 4)); }

bool eq_key(LL_object candidate, LL_object entry, size_t offset)
{
    if (candidate == entry) return true;
    if (ll_row_length(candidate) != ll_row_length(entry) || ll_row_clan_word(candidate) != ll_row_clan_word(entry))
        return false;
    size_t end = key_end(entry);
    return offset >= end || memcmp(ll_row_bytes(candidate) + offset, ll_row_bytes(entry) + offset, end - offset) == 0;
}

bool eq_key_f(LL_object entry, const LL_object *keys, long n, const LL_object *indices)
{
    for (long i = 0; i < n; i++)
        if (W(entry)[indices[i]] != keys[i]) return false;
    return true;
}

// Open-addressing probe from (h >> 2) AND (slots - 1): the slot of the entry
// that eq accepts (found) or of the empty slot where it belongs.
template <class Eq> long probe(LL_object entries, uint32_t h, Eq eq, bool *found)
{
    long s = slots_of(entries);
    long i = long(h >> 2) & (s - 1);
    for (;;) {
        LL_object e = W(entries)[i];
        if (e == 0) {
            if (i == s) {
                i = 0;
                continue;
            }
            *found = false;
            return i;
        }
        if (eq(e)) {
            *found = true;
            return i;
        }
        i++;
    }
}

// How a table finds its entries: by content from the key offset (canon
// tables), or by the words at its key indices (F tables).
struct Kind {
    LL_object table;
    bool f;
    size_t offset = 0;
    long n = 0;
    const LL_object *indices = nullptr;

    Kind(LL_object t, bool ftable) : table(t), f(ftable)
    {
        if (f) {
            n = long(ll_vector_length(t)) - 1;
            indices = W(t) + 1;
        } else {
            offset = size_t(W(t)[1]);
        }
    }
    LL_object entries() const { return W(table)[0]; }

    long probe_keys(LL_object entries, const LL_object *keys, bool *found) const
    {
        return probe(entries, hash_code_f(keys, n), [&](LL_object e) { return eq_key_f(e, keys, n, indices); },
                     found);
    }
    long probe_row(LL_object entries, LL_object row, bool *found) const
    {
        if (!f)
            return probe(entries, hash_code(row, offset), [&](LL_object e) { return eq_key(row, e, offset); }, found);
        LL_object keys[kMaxFKeys];
        for (long i = 0; i < n; i++) keys[i] = W(row)[indices[i]];
        return probe_keys(entries, keys, found);
    }
};

// After an insertion: when more than 80 % of the slots are used, move the
// entries into a vector of twice the slots. The new vector is allocated before
// the table changes, so a collection it triggers sees the old, whole table.
void check_sparseness(const Kind &k)
{
    LL_object old = k.entries();
    long s = slots_of(old);
    long c = long(count_of(old));
    if (5 * c <= 4 * s) return;
    LL_object fresh = new_entries(2 * s);
    W(k.table)[0] = fresh;
    long moved = 0;
    for (long i = 0; i < s; i++) {
        LL_object e = W(old)[i];
        if (e == 0) continue;
        bool found;
        W(fresh)[k.probe_row(fresh, e, &found)] = e;
        moved++;
    }
    ll_free_row(old);
    count_of(fresh) = LL_object(moved);
}

// Passes over all slots, moving each entry to the slot its probe ends on,
// until a pass moves nothing: probe chains are whole again after slots were
// emptied anywhere.
void replace_entries(const Kind &k)
{
    LL_object entries = k.entries();
    long s = slots_of(entries);
    bool moved;
    do {
        moved = false;
        for (long i = 0; i < s; i++) {
            LL_object e = W(entries)[i];
            if (e == 0) continue;
            bool found;
            long j = k.probe_row(entries, e, &found);
            if (j != i) {
                W(entries)[j] = e;
                W(entries)[i] = 0;
                moved = true;
            }
        }
    } while (moved);
}

void insert_at(const Kind &k, long slot, LL_object row)
{
    LL_object entries = k.entries();
    W(entries)[slot] = row;
    count_of(entries) += 1;
    check_sparseness(k);
}

void register_weak(LL_object table)
{
    LL_object reg = weak_canon_table_table;
    if (first_free() == -1) {
        long n = long(ll_vector_length(reg));
        LL_object grown = llv_make_vector(2 * n * VLK_WORD_BYTES, LL_object(-1));
        memcpy(W(grown), W(reg), size_t(n) * VLK_WORD_BYTES);
        for (long i = n; i < 2 * n - 1; i++) W(grown)[i] = LL_object(i + 1);
        weak_canon_table_table = reg = grown;
        first_free() = n;
    }
    long i = first_free();
    first_free() = long(W(reg)[i]);
    W(reg)[i] = table - 8;
}

bool weak_table_clan(int32_t cw) { return cw == LL_CW_VECTOR || cw == LL_CW_CONS; }

// Calls visit(table) for every registered table still alive, after giving the
// elements of dead ones back to the free list.
template <class F> void for_each_weak_table(F visit)
{
    LL_object reg = weak_canon_table_table;
    long n = long(ll_vector_length(reg));
    for (long i = 0; i < n; i++) {
        long v = long(W(reg)[i]);
        if (v <= n) continue;  // a free-list link
        LL_object t = LL_object(v) + 8;
        if (!ll_rowp(t) || !weak_table_clan(ll_row_clan_word(t))) {
            W(reg)[i] = LL_object(first_free());
            first_free() = i;
            continue;
        }
        visit(t);
    }
}

void cypher_wct(LL_object table)
{
    LL_object entries = W(table)[0];
    for (long i = 0, s = slots_of(entries); i < s; i++) W(entries)[i] |= 1;
}

void uncypher_wct(LL_object table)
{
    LL_object entries = W(table)[0];
    long s = slots_of(entries), dropped = 0;
    for (long i = 0; i < s; i++) {
        LL_object e = W(entries)[i];
        if (!(e & 1)) continue;
        e &= ~LL_object(1);
        if (e != 0 && !ll_rowp(e)) {
            e = 0;
            dropped++;
        }
        W(entries)[i] = e;
    }
    if (dropped == 0) return;
    count_of(entries) -= LL_object(dropped);
    int32_t cw = ll_row_clan_word(table);
    if (!weak_table_clan(cw)) {
        fprintf(vlkstdout, "** bad weak table 0x%lx\n", (unsigned long)table);
        return;
    }
    replace_entries(Kind(table, cw == LL_CW_CONS));
}

// The probe of an F table for the key words that follow in ap.
long probe_variadic_keys(const Kind &k, va_list ap, bool *found)
{
    LL_object keys[kMaxFKeys];
    for (long i = 0; i < k.n; i++) keys[i] = va_arg(ap, LL_object);
    return k.probe_keys(k.entries(), keys, found);
}

}  // namespace

extern "C" {

long vlk_init_canon(void)
{
    ll_check_in_roots(&weak_canon_table_table, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&first_weak_canon_table_table_free_slot, 1, VLK_SEG_PUBLIC_DATA);
    weak_canon_table_table = llv_make_vector(VLK_WORD_BYTES, LL_object(-1));
    first_free() = 0;
    return 0;
}

LL_object vlk_make_canon_table(long skip, long weakp)
{
    LL_object entries = new_entries(kInitialSlots);
    LL_object table = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_VECTOR);
    W(table)[0] = entries;
    W(table)[1] = LL_object(skip * VLK_WORD_BYTES);
    if (weakp) register_weak(table);
    return table;
}

long vlk_find_cte(LL_object table, LL_object candidate, LL_object **out)
{
    Kind k(table, false);
    bool found;
    long i = k.probe_row(k.entries(), candidate, &found);
    *out = &W(k.entries())[i];
    return found;
}

LL_object vlk_canonize(LL_object table, LL_object candidate, long freep)
{
    Kind k(table, false);
    bool found;
    long i = k.probe_row(k.entries(), candidate, &found);
    if (found) {
        LL_object e = W(k.entries())[i];
        if (freep && e != candidate) ll_free_row(candidate);
        return e;
    }
    insert_at(k, i, candidate);
    return candidate;
}

LL_object vlk_canon_lookup(LL_object table, uint32_t body_length, int32_t clan_word, const void *key)
{
    Kind k(table, false);
    size_t end = (body_length + VLK_WORD_BYTES - 1) & ~size_t(VLK_WORD_BYTES - 1);
    size_t bytes = k.offset < end ? end - k.offset : 0;
    bool found;
    long i = probe(k.entries(), bytes ? fold(key, bytes / 4) : 0,
                   [&](LL_object e) {
                       return ll_row_length(e) == body_length && ll_row_clan_word(e) == clan_word &&
                              memcmp(ll_row_bytes(e) + k.offset, key, bytes) == 0;
                   },
                   &found);
    return found ? W(k.entries())[i] : 0;
}

long vlk_ctrem(LL_object table, LL_object row)
{
    Kind k(table, false);
    LL_object entries = k.entries();
    bool found;
    long i = k.probe_row(entries, row, &found);
    if (!found) return 0;
    count_of(entries) -= 1;
    W(entries)[i] = 0;
    replace_entries(k);
    return 0;
}

long vlk_blow_ct(LL_object table, long n)
{
    LL_object real = count_of(W(table)[0]);
    count_of(W(table)[0]) = LL_object(n);
    check_sparseness(Kind(table, false));
    LL_object entries = W(table)[0];
    count_of(entries) = real;
    return long(ll_vector_length(entries));
}

long vlk_map_ct_c(LL_object table, void (*cfunction)(LL_object, void *), void *data)
{
    // The function may add entries: the vector is read again at each step.
    for (long i = 0; i < slots_of(W(table)[0]); i++) {
        LL_object e = W(W(table)[0])[i];
        if (e) cfunction(e, data);
    }
    return 0;
}

long vlk_map_ct(LL_object table, LL_object function)
{
    return vlk_map_ct_c(
        table, [](LL_object e, void *fn) { vlk::call_velk(*static_cast<LL_object *>(fn), e); }, &function);
}

LL_object vlk_make_f_table(LL_object indices, long weakp)
{
    long n = 0;
    for (LL_object l = indices; l; l = ll_cdr(l)) n++;
    LL_object entries = new_entries(kInitialSlots);
    LL_object table = lli_make_array((n + 1) * VLK_WORD_BYTES, weakp ? LL_CW_CONS : LL_CW_VECTOR);
    W(table)[0] = entries;
    long i = 1;
    for (LL_object l = indices; l; l = ll_cdr(l)) W(table)[i++] = LL_object(ll_obj2int(ll_car(l)));
    if (weakp) register_weak(table);
    return table;
}

long vlk_find_fte(LL_object table, const LL_object *keys, LL_object **out, long n, const LL_object *indices)
{
    LL_object entries = W(table)[0];
    bool found;
    long i = probe(entries, hash_code_f(keys, n), [&](LL_object e) { return eq_key_f(e, keys, n, indices); },
                   &found);
    *out = &W(entries)[i];
    return found;
}

LL_object vlk_ftref(LL_object table, ...)
{
    Kind k(table, true);
    bool found;
    va_list ap;
    va_start(ap, table);
    long i = probe_variadic_keys(k, ap, &found);
    va_end(ap);
    return found ? W(k.entries())[i] : 0;
}

long vlk_ftset(LL_object table, LL_object row)
{
    Kind k(table, true);
    bool found;
    long i = k.probe_row(k.entries(), row, &found);
    if (found)
        W(k.entries())[i] = row;
    else
        insert_at(k, i, row);
    return 0;
}

long vlk_ftrem(LL_object table, ...)
{
    Kind k(table, true);
    bool found;
    va_list ap;
    va_start(ap, table);
    long i = probe_variadic_keys(k, ap, &found);
    va_end(ap);
    LL_object entries = k.entries();
    if (!found) return 0;
    W(entries)[i] = 0;
    count_of(entries) -= 1;
    // Walk the cluster after the emptied slot, moving each entry into the
    // hole its own probe now meets first.
    long s = slots_of(entries);
    for (long j = i + 1;; j++) {
        if (j == s) j = 0;
        LL_object e = W(entries)[j];
        if (e == 0) break;
        long to = k.probe_row(entries, e, &found);
        if (!found) {
            W(entries)[to] = e;
            W(entries)[j] = 0;
        }
    }
    return 0;
}

long vlk_ftclr(LL_object table)
{
    LL_object entries = W(table)[0];
    memset(W(entries), 0, ll_row_length(entries));
    return 0;
}

void vlk_canon_before_gc(void)
{
    for_each_weak_table(cypher_wct);
}

void vlk_canon_after_gc(void)
{
    for_each_weak_table(uncypher_wct);
}

}  // extern "C"
