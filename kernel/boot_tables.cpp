// Stack tables and the boot tables built on them: small association tables
// that the kernel needs before anything else exists, searched linearly from
// the most recent entry down.
//
// Stack table: a vector of m words; words 0 .. m - 2 hold the elements in push
// order, the last word their count (a raw integer).
// Boot table: (kind . (keys . values)), kind the fixnum 0 (eq keys) or 1
// (eqstring keys), keys and values two stack tables kept in step.
#include <cstring>

#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/tables.h"

namespace {

// The last word is the count, so 11 words hold at most 10 elements; the vector starts zeroed, so a
// fresh stack table's count is 0.
constexpr long kStableWords = 11;  // room for 10 elements
constexpr int64_t kEqKind = 0, kEqstringKind = 1;

LL_object *W(LL_object r) { return reinterpret_cast<LL_object *>(r); }
long words_of(LL_object stable) { return long(ll_vector_length(stable)); }
long count_of(LL_object stable) { return long(W(stable)[words_of(stable) - 1]); }

LL_object zeroed_vector(long words) { return llv_make_vector(words * VLK_WORD_BYTES, 0); }

// Scans from the newest element down, so when two elements match, the later push wins; returns -1
// when none matches, including on count 0.
template <class Eq> long stable_find(LL_object stable, Eq eq)
{
    for (long i = count_of(stable) - 1; i >= 0; i--)
        if (eq(W(stable)[i])) return i;
    return -1;
}

LL_object keys_of(LL_object table) { return ll_car(ll_cdr(table)); }
LL_object values_of(LL_object table) { return ll_cdr(ll_cdr(table)); }

// Only the fixnum 1 selects eqstring comparison; any other kind compares keys with eq.
long key_index(LL_object table, LL_object key)
{
    return ll_car(table) == ll_int2obj(kEqstringKind) ? ll_eqstring_stable_index(keys_of(table), key)
                                                      : ll_stable_index(keys_of(table), key);
}

LL_object make_boot_table(int64_t kind)
{
    LL_object keys = ll_stable_make();
    LL_object values = ll_stable_make();
    return ll_make_cons(ll_int2obj(kind), ll_make_cons(keys, values));
}

}  // namespace

extern "C" {

LL_object ll_stable_make(void) { return zeroed_vector(kStableWords); }

// Returns the vector to use from now on, and callers must store it. When the table is full, the
// elements move to a zeroed vector of twice the words and the old one is left behind. Example: m
// 11 and count 10 give m 22, elements at words 0 to 9, the new one at word 10, and count 11 in
// word 21.
LL_object ll_stable_push(LL_object stable, LL_object element)
{
    long m = words_of(stable), count = count_of(stable);
    if (count == m - 1) {
        LL_object grown = zeroed_vector(2 * m);
        // Only the elements are copied, because the old count word would land mid-vector; the
        // count is written afresh at the new last word.
        memcpy(W(grown), W(stable), size_t(count) * VLK_WORD_BYTES);
        stable = grown;
        m *= 2;
    }
    W(stable)[count] = element;
    W(stable)[m - 1] = LL_object(count + 1);
    return stable;
}

long ll_stable_index(LL_object stable, LL_object element)
{
    return stable_find(stable, [=](LL_object e) { return e == element; });
}

long ll_eqstring_stable_index(LL_object stable, LL_object string)
{
    return stable_find(stable, [=](LL_object e) { return lli_eqstring(e, string) != 0; });
}

// Calls function on each element, newest first; the count is read once, so elements pushed during
// the walk are not visited.
LL_object ll_map_stable(LL_object function, LL_object stable)
{
    for (long i = count_of(stable) - 1; i >= 0; i--) vlk::call_velk(function, W(stable)[i]);
    return 0;
}

LL_object clean_up_stable(LL_object stable)
{
    long m = words_of(stable);
    for (long i = count_of(stable); i < m; i++) W(stable)[i] = 0;
    return stable;
}

LL_object ll_make_boot_hash_table(void) { return make_boot_table(kEqKind); }
LL_object ll_atable_make(void) { return ll_make_boot_hash_table(); }
LL_object ll_make_boot_eqstring_hash_table(void) { return make_boot_table(kEqstringKind); }
LL_object ll_eqstring_atable_make(void) { return ll_make_boot_eqstring_hash_table(); }

// A key already present keeps its index, and only its value is replaced. A new key is pushed onto
// both stacks together, so each key stays at the same index as its value.
LL_object ll_put_boot_hash(LL_object key, LL_object table, LL_object value)
{
    long i = key_index(table, key);
    if (i >= 0) {
        W(values_of(table))[i] = value;
        return value;
    }
    LL_object stacks = ll_cdr(table);
    // Either push may return a grown vector, so both results are stored back into the (keys .
    // values) cons.
    ll_rplaca(stacks, ll_stable_push(keys_of(table), key));
    ll_rplacd(stacks, ll_stable_push(values_of(table), value));
    return value;
}

LL_object ll_atable_put(LL_object key, LL_object table, LL_object value)
{
    return ll_put_boot_hash(key, table, value);
}

LL_object ll_get_boot_hash(LL_object key, LL_object table, LL_object dflt)
{
    long i = key_index(table, key);
    return i >= 0 ? W(values_of(table))[i] : dflt;
}

LL_object ll_atable_get(LL_object key, LL_object table, LL_object dflt) { return ll_get_boot_hash(key, table, dflt); }

// This is a reverse lookup: values are compared with eq whatever the table's kind, and the newest
// matching value gives the key, or dflt when none matches.
LL_object ll_get_boot_hash_key(LL_object value, LL_object table, LL_object dflt)
{
    long i = ll_stable_index(values_of(table), value);
    return i >= 0 ? W(keys_of(table))[i] : dflt;
}

LL_object ll_atable_get_key(LL_object value, LL_object table, LL_object dflt)
{
    return ll_get_boot_hash_key(value, table, dflt);
}

// Calls function with each key and its value, newest first. The count is read once, so entries
// added during the walk are skipped, but both stacks are fetched again at each step.
LL_object ll_map_boot_hash(LL_object function, LL_object table)
{
    for (long i = count_of(keys_of(table)) - 1; i >= 0; i--)
        vlk::call_velk(function, W(keys_of(table))[i], W(values_of(table))[i]);
    return 0;
}

LL_object ll_map_atable(LL_object function, LL_object table) { return ll_map_boot_hash(function, table); }

}  // extern "C"
