// Module vlkhe: hash tables, hash sets, pattern tables and canon tables over the kernel tables.
//
// Hash tables and hash sets are the kernel's n-ary eq tables (1 to 21 keys
// compared by identity); pattern tables are its general tables, with a hash
// function (hash-pattern by default) and a compare function (equal); canon
// tables keep one row per content. The n-ary operations take their keys from
// the argument vector itself: nothing is allocated for a look-up.
//
// Every table argument is tested before it is used, also where compiled loops
// pass tables the compiler already knows, so that no value of another kind
// is read as a table.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<int>"), sym("<function>"), sym("<object>"), sym("<pattern-table>"), sym("row"),
             sym("internal.<htvector>"), sym("internal.canon-table"), sym("arity"), sym("default-handler"),
             sym("handler"), sym("hash-fn"), sym("compare-fn"), sym("pattern-table"), sym("pattern"), sym("pt"),
             sym("index"), sym("size"), sym("k"), sym("address"), sym("table"), sym("object"), sym("errnht"),
             sym("errnhs"), sym("erroob"), sym("internal.illegal-pt-value"), sym("setf"), sym("htref"),
             sym("ptref"), sym("functionp"), sym("hash-pattern"), sym("equal"),
             sym("internal.pattern-table-hash-function"), sym("internal.pattern-table-compare-function"),
             str("no value"), str("not-found"), sym("internal.count"))

// ---- module state

// The clan words of the three kinds are read from samples made at
// elaboration; the two functions are made there too. A registered root.
struct State {
    Word default_handler;  // ignores its arguments, answers ()
    Word marker_handler;   // answers the "not-found" text
    Word table_clan_word;
    Word set_clan_word;
    Word pattern_clan_word;
} state;

// The kernel's n-ary tables take at most this many keys.
constexpr long kMaxKeys = VLK_HASH_MAX_ARITY;
constexpr long kDensity = 33;
constexpr long kSecondWord = 3;
constexpr long kPatternTableSize = 16;
// Pattern tables of more slots than this would need an items vector beyond
// what a row's 32-bit length can hold.
constexpr long kMaxPatternSize = 1L << 26;
constexpr Word kEmpty = VLK_HASH_EMPTY;
// hash-pattern: the visits a composite key gets (the budget of 10 counts
// down to 0), and the bits of a result.
constexpr int kPatternBudget = 10;
constexpr int64_t kPatternMask = (int64_t(1) << 29) - 1;

Word truth(bool b) { return b ? ll_t() : 0; }
bool row_of(Word x, Word clan_word) { return ll_rowp(x) && Word(ll_row_clan_word(x)) == clan_word; }
bool is_table(Word x) { return row_of(x, state.table_clan_word); }
bool is_set(Word x) { return row_of(x, state.set_clan_word); }
bool is_pattern_table(Word x) { return row_of(x, state.pattern_clan_word); }
bool is_nary(Word x) { return is_table(x) || is_set(x); }
// A function row: a row that functionp accepts.
bool is_function(Word x) { return ll_rowp(x) && call(SYM("functionp"), x); }

Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// ---- n-ary tables

long arity_of(Word table) { return long(ll_row_ref(table, VLK_HTE_ARITY)); }
long entry_bytes(Word table) { return long(ll_row_ref(table, VLK_HTE_ENTRY_SIZE)); }
Word first_entry(Word table) { return ll_row_ref(table, VLK_HTE_FIRST); }
Word null_entry(Word table) { return ll_row_ref(table, VLK_HTE_NULL); }

Word wrong_count(Word caller, long minimum, long maximum, long given)
{
    return call(vlkcrtbss[VLK_BSS_ERRORWNA], caller, ll_int2obj(minimum), ll_int2obj(maximum), ll_int2obj(given));
}

// The key count check: the table counts as an argument. Then the kernel's
// own bound, which only a table of a larger arity could pass the first with.
bool keys_fit(Word table, long keys) { return keys == arity_of(table) && keys <= kMaxKeys; }

// The report of a key count that keys_fit refused.
Word key_count_fault(Word caller, Word table, long keys)
{
    long arity = arity_of(table);
    if (keys != arity) return wrong_count(caller, arity + 1, arity + 1, keys + 1);
    return wrong_count(caller, 1, kMaxKeys, keys);
}

// The kernel's variadic entry points read as many words as the table needs:
// a zero-filled buffer of 22 words, spread whole, serves every arity.
struct Words {
    Word w[kMaxKeys + 1] = {};
    Words(const Word *from, long n)
    {
        for (long i = 0; i < n; i++) w[i] = from[i];
    }
};

Word kernel_get(Word table, const Word *keys, long n)
{
    if (n == 1) return vlk_get_hash_table_eq_1_fn(table, keys[0]);
    if (n == 2) return vlk_get_hash_table_eq_2_fn(table, keys[0], keys[1]);
    Words words(keys, n);
    const Word *k = words.w;
    return vlk_get_hash_table_eq(table, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11],
                                 k[12], k[13], k[14], k[15], k[16], k[17], k[18], k[19], k[20]);
}

// keys then, for a table, the value (a set's put ignores it).
Word kernel_put(Word table, const Word *keys, long n, Word value)
{
    if (n == 1) return vlk_put_hash_table_eq_1_fn(table, keys[0], value);
    if (n == 2) return vlk_put_hash_table_eq_2_fn(table, keys[0], keys[1], value);
    Words words(keys, n);
    words.w[n] = value;
    const Word *k = words.w;
    return vlk_put_hash_table_eq(table, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11],
                                 k[12], k[13], k[14], k[15], k[16], k[17], k[18], k[19], k[20], k[21]);
}

Word kernel_rem(Word table, const Word *keys, long n)
{
    Words words(keys, n);
    const Word *k = words.w;
    return vlk_rem_hash_table_eq(table, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11],
                                 k[12], k[13], k[14], k[15], k[16], k[17], k[18], k[19], k[20]);
}

// A table's or set's arity for a new one: a fixnum from 1 to 21.
bool arity_ok(Word caller, Word arity, Word *report)
{
    if (!ll_fixnump(arity)) {
        *report = not_int(caller, SYM("arity"), arity);
        return false;
    }
    if (ll_obj2int(arity) < 1 || ll_obj2int(arity) > kMaxKeys) {
        *report = raise(caller, SYM("erroob"), arity, ll_int2obj(1), ll_int2obj(kMaxKeys));
        return false;
    }
    return true;
}

Word make_nary(Word arity, Word handler, long valuep)
{
    return vlk_make_row_hash(arity, handler, valuep, kDensity, kSecondWord);
}

// ---- raw entry addresses of the iterators

// The occupied entry nearest below the address `below`, stepping back one
// entry at a time and never below the first entry; one entry before the
// first when there is none. An address beyond the entries counts as the
// null entry, so that the scan stays inside the table's entries whatever it
// is given.
Word occupied_below(Word table, Word below)
{
    Word first = first_entry(table);
    long size = entry_bytes(table);
    Word limit = below > null_entry(table) ? null_entry(table) : below;
    if (limit > first)
        for (Word e = first + (limit - first - 1) / Word(size) * Word(size);; e -= Word(size)) {
            if (ll_row_ref(e, 0) != kEmpty) return e;
            if (e == first) break;
        }
    return first - Word(size);
}

// ---- pattern tables

Word pattern_items(Word pt) { return ll_hash_table_values(pt); }
long pattern_words(Word pt) { return long(ll_vector_length(pattern_items(pt))); }

// The first live slot index from i on, below `end` slots, or ().
Word live_slot_from(Word pt, long i, long end)
{
    Word items = pattern_items(pt);
    long slots = pattern_words(pt) / 2;
    if (end > slots) end = slots;
    for (i = i < 0 ? 0 : i; i < end; i++)
        if (ll_row_ref(items, size_t(2 * i + 1)) != kEmpty) return ll_int2obj(i);
    return 0;
}

// The pattern-table check, then the pattern check, of ptref and its kin.
bool pattern_args_ok(Word caller, Word pt, Word pattern, Word *report)
{
    if (!is_pattern_table(pt)) {
        *report = not_a(caller, SYM("<pattern-table>"), SYM("pattern-table"), pt);
        return false;
    }
    if (!ll_pred_objectp(pattern)) {
        *report = not_a(caller, SYM("<object>"), SYM("pattern"), pattern);
        return false;
    }
    return true;
}

// A slot reader of the object system when it exists, else the kernel's word.
Word pattern_slot(Word reader, Word pt, Word (*kernel)(Word))
{
    if (ll_row_clan_word(ll_symbol_function(reader)) == LL_CW_UNDEFINED_FUNCTION) return kernel(pt);
    return call(reader, pt);
}

// ---- hash-pattern
//
// Values are fixnum values in the 30-bit range, wrapped as fixnum arithmetic
// wraps. The visit budget lives in this walk: no Velk code runs during it, so
// nothing could see internal.count bound, and the end of the budget leaves by
// returning instead of by a throw to a catch.

// The identity hash: the word shifted right by 7, without sign.
int64_t identity_hash(Word w) { return ll_wrap30(int64_t(w >> 7)); }

// A float by the first 32-bit word of its double: shifted left by 2, then
// right by 13 with sign, the two tag bits set, read as a fixnum word.
int64_t float_hash(Word f)
{
    int32_t w = *reinterpret_cast<const int32_t *>(ll_row_bytes(f));
    int32_t word = int32_t(uint32_t(w) << 2) >> 13 | 3;
    return word >> 2;
}

int64_t string_hash(Word s) { return ll_wrap30(int64_t(ll_hash_string(s))); }

// The 32-bit rotation of a fixnum value's pattern left by 7; its low 30 bits.
int64_t rotate7(int64_t a)
{
    uint32_t v = uint32_t(a);
    return ll_wrap30(int64_t(uint32_t(v << 7 | v >> 25)));
}

bool is_string(Word x) { return ll_row_clan_word(x) == LL_CW_STRING; }
bool is_cons(Word x) { return ll_row_clan_word(x) == LL_CW_CONS; }
bool is_float(Word x) { return ll_row_clan_word(x) == LL_CW_FLOAT; }
bool is_symbol(Word x) { return ll_row_clan_word(x) == LL_CW_SYMBOL; }

struct PatternWalk {
    int budget = kPatternBudget;
    bool done = false;

    // Visits one element with accumulator a; false once the budget is spent
    // (*a is then the hash).
    bool visit(Word e, int64_t *a)
    {
        if (--budget == 0) {
            done = true;
            return false;
        }
        int64_t r = rotate7(*a);
        if (e == 0) *a = r;
        else if (ll_fixnump(e)) *a = ll_wrap30(r + ll_obj2int(e));
        else if (ll_charp(e)) *a = ll_wrap30(r + ll_obj2char(e));
        else if (!ll_rowp(e) || is_symbol(e)) *a = ll_wrap30(r + identity_hash(e));
        else if (is_string(e)) *a = ll_wrap30(r + string_hash(e));
        else if (is_float(e)) *a = float_hash(e);
        else if (is_cons(e)) *a = list(e, r);
        else *a = row(e, r);
        return !done;
    }
    // Each car in order, then the final cdr.
    int64_t list(Word l, int64_t a)
    {
        for (; ll_rowp(l) && is_cons(l); l = ll_cdr(l))
            if (!visit(ll_car(l), &a)) return a;
        visit(l, &a);
        return a;
    }
    // The words of the body, those partly covered included, last first.
    int64_t row(Word r, int64_t a)
    {
        for (size_t i = ll_words_for_bytes(ll_row_length(r)); i-- > 0;)
            if (!visit(ll_row_ref(r, i), &a)) return a;
        return a;
    }
};

int64_t hash_pattern_of(Word x)
{
    if (x == 0) return 0;
    if (ll_fixnump(x)) return ll_obj2int(x);
    if (ll_charp(x)) return ll_obj2char(x);
    if (!ll_rowp(x) || is_symbol(x)) return identity_hash(x);
    if (is_float(x)) return float_hash(x);
    if (is_string(x)) return string_hash(x);
    PatternWalk walk;
    return is_cons(x) ? walk.list(x, 0) : walk.row(x, 0);
}

// ---- canon tables

// A canon table as the kernel makes it: a vector of two words, the entries
// vector (2^k slots, a sentinel, the count) and the key offset in bytes.
bool is_canon_table(Word x)
{
    if (!row_of(x, LL_CW_VECTOR) || ll_vector_length(x) != 2) return false;
    Word entries = ll_row_ref(x, 0);
    if (!row_of(entries, LL_CW_VECTOR)) return false;
    size_t n = ll_vector_length(entries);
    size_t slots = n - 2;
    return n >= 3 && (slots & (slots - 1)) == 0 && ll_row_ref(entries, n - 1) <= slots &&
           ll_row_ref(entries, slots) == 0 && ll_row_ref(x, 1) % VLK_WORD_BYTES == 0;
}

bool canon_args_ok(Word caller, Word table, Word object, Word *report)
{
    if (!is_canon_table(table)) {
        *report = not_a(caller, SYM("internal.canon-table"), SYM("table"), table);
        return false;
    }
    if (!ll_rowp(object)) {
        *report = not_a(caller, SYM("row"), SYM("object"), object);
        return false;
    }
    return true;
}

// ---- the module's own functions

Word default_handler(Word, long, ...) { return 0; }
Word marker_handler(Word, long, ...) { return STR("not-found"); }

// ---- hash tables and hash sets

VLK_DEFUN(make_hash_table, "make-hash-table", Opt arity, Opt default_handler)
{
    Word a = arity.or_else(ll_int2obj(1));
    Word handler = default_handler.or_else(state.default_handler);
    if (!ll_fixnump(a)) return not_int(SELF, SYM("arity"), a);
    if (default_handler.given && !is_function(handler))
        return not_a(SELF, SYM("<function>"), SYM("default-handler"), handler);
    Word report;
    if (!arity_ok(SELF, a, &report)) return report;
    return make_nary(a, handler, 1);
}

// Unchecked in principle; the kernel cannot make a table of another arity,
// nor call a handler that is not a function, so those are refused.
VLK_DEFUN(make_hash_table_internal, "internal.make-hash-table", Word arity, Word handler)
{
    Word report;
    if (!arity_ok(SELF, arity, &report)) return report;
    if (handler && !is_function(handler)) return not_a(SELF, SYM("<function>"), SYM("handler"), handler);
    return make_nary(arity, handler, 1);
}

VLK_DEFUN(make_hash_set, "make-hash-set") { return make_nary(ll_int2obj(1), 0, 0); }

VLK_DEFUN(make_hash_set_internal, "internal.make-hash-set", Word arity)
{
    Word report;
    if (!arity_ok(SELF, arity, &report)) return report;
    return make_nary(arity, 0, 0);
}

VLK_DEFUN(hash_table_p, "hash-table-p", Word object) { return is_table(object) ? object : 0; }
VLK_DEFUN(hash_set_p, "hash-set-p", Word object) { return is_set(object) ? object : 0; }
VLK_DEFUN(pattern_table_p, "pattern-table-p", Word object) { return is_pattern_table(object) ? object : 0; }

// The arity readers accept either n-ary kind, as the kernel's word is the same.
VLK_DEFUN(hash_table_arity, "hash-table-arity", Word table)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnht"), table);
    return ll_int2obj(arity_of(table));
}

VLK_DEFUN(hash_set_arity, "hash-set-arity", Word table)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnhs"), table);
    return ll_int2obj(arity_of(table));
}

VLK_DEFUN(htref, "htref", Word table, Rest keys)
{
    if (!is_table(table)) return raise(SELF, SYM("errnht"), table);
    if (!keys_fit(table, keys.n)) return key_count_fault(SELF, table, keys.n);
    return kernel_get(table, keys.v, keys.n);
}

// The last argument is the value, those between the table and it the keys.
VLK_DEFUN(htref_set, "internal.htref-set", Word table, Rest keys_and_value)
{
    long n = keys_and_value.n > 0 ? keys_and_value.n - 1 : 0;
    Word value = keys_and_value.n > 0 ? keys_and_value[n] : 0;
    if (!is_table(table)) return raise(setter_caller(SYM("htref")), SYM("errnht"), table);
    if (!keys_fit(table, n)) return key_count_fault(setter_caller(SYM("htref")), table, n);
    return kernel_put(table, keys_and_value.v, n, value);
}

VLK_DEFUN(htrem, "htrem", Word table, Rest keys)
{
    if (!is_table(table)) return raise(SELF, SYM("errnht"), table);
    if (!keys_fit(table, keys.n)) return key_count_fault(SELF, table, keys.n);
    return kernel_rem(table, keys.v, keys.n);
}

// The one-key set operations also check the set's arity: the kernel would
// read as many keys as a set of another arity has.
bool set_key_ok(Word set) { return is_set(set) && keys_fit(set, 1); }

Word set_key_fault(Word caller, Word set)
{
    return is_set(set) ? key_count_fault(caller, set, 1) : raise(caller, SYM("errnhs"), set);
}

VLK_DEFUN(hsref, "hsref", Word set, Word key)
{
    if (!set_key_ok(set)) return set_key_fault(SELF, set);
    return truth(vlk_get_hash_table_eq_1_fn(set, key));
}

VLK_DEFUN(hsset, "hsset", Word set, Word key)
{
    if (!set_key_ok(set)) return set_key_fault(SELF, set);
    kernel_put(set, &key, 1, 0);
    return 0;
}

VLK_DEFUN(hsrem, "hsrem", Word set, Word key)
{
    if (!set_key_ok(set)) return set_key_fault(SELF, set);
    return kernel_rem(set, &key, 1);
}

VLK_DEFUN(htcount, "htcount", Word table)
{
    if (!is_table(table)) return raise(SELF, SYM("errnht"), table);
    return vlk_hash_table_count(table);
}

VLK_DEFUN(hscount, "hscount", Word set)
{
    if (!is_set(set)) return raise(SELF, SYM("errnhs"), set);
    return vlk_hash_table_count(set);
}

VLK_DEFUN(htclear, "htclear", Word table)
{
    if (!is_table(table)) return raise(SELF, SYM("errnht"), table);
    return vlk_clear_hash_table(table);
}

VLK_DEFUN(hsclear, "hsclear", Word set)
{
    if (!is_set(set)) return raise(SELF, SYM("errnhs"), set);
    return vlk_clear_hash_set(set);
}

VLK_DEFUN(ht_stat, "internal.ht-stat", Word table)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnht"), table);
    return vlk_hash_table_statistics(table, llv_make_vector(10 * VLK_WORD_BYTES, 0));
}

VLK_DEFUN(ht_values, "internal.ht-values", Word table)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnht"), table);
    return first_entry(table);
}

VLK_DEFUN(empty_ht_entry, "internal.empty-ht-entry") { return kEmpty; }

// With the marker handler in place, htref answers the marker text exactly
// when no entry exists; the table's handler is put back however htref ends.
VLK_DEFUN(hash_table_valid_index_p, "hash-table-valid-index-p", Word table, Rest keys)
{
    if (!is_table(table)) return raise(SELF, SYM("errnht"), table);
    long arity = arity_of(table);
    if (keys.n != arity) return wrong_count(SELF, arity, arity, keys.n);
    Word args[kMaxKeys + 1];
    args[0] = table;
    for (long i = 0; i < keys.n; i++) args[i + 1] = keys[i];
    Word *saved = &ll_row_words(table)[VLK_HTE_NOT_FOUND];
    Word handler = *saved;
    *saved = state.marker_handler;
    Word found = protect([&] { return call_array(SYM("htref"), keys.n + 1, args); }, [&] { *saved = handler; });
    return found == STR("not-found") ? 0 : table;
}

VLK_DEFUN(hash_set_valid_index_p, "hash-set-valid-index-p", Word set, Rest keys)
{
    if (!is_set(set)) return raise(SELF, SYM("errnhs"), set);
    long arity = arity_of(set);
    if (keys.n != arity) return wrong_count(SELF, arity, arity, keys.n);
    return kernel_get(set, keys.v, keys.n) ? set : 0;
}

// ---- iteration over n-ary tables

VLK_DEFUN(make_hash_iterator, "internal.make-hash-iterator", Word table)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnht"), table);
    return occupied_below(table, null_entry(table));
}

VLK_DEFUN(pop_hash_iterator, "internal.pop-hash-iterator", Word table, Word iterator)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnht"), table);
    return occupied_below(table, iterator);
}

VLK_DEFUN(hash_iterator_empty_p, "internal.hash-iterator-empty-p", Word table, Word iterator)
{
    if (!is_nary(table)) return raise(SELF, SYM("errnht"), table);
    return truth(iterator < first_entry(table));
}

// The address is an iterator's: a word-aligned place inside an entries
// vector, the first entry being the vector itself. Any other Velk value is
// refused; another raw word is read as the raw pointer functions read.
bool entry_address(Word a)
{
    if (a == 0 || a % VLK_WORD_BYTES != 0) return false;
    return !ll_rowp(a) || ll_row_clan_word(a) == LL_CW_HTVECTOR;
}

VLK_DEFUN(pointer_pointer_ref, "internal.pointer-pointer-ref", Word address, Word k)
{
    if (!entry_address(address))
        return not_a(SELF, SYM("internal.<htvector>"), SYM("address"), address);
    if (!ll_fixnump(k)) return not_int(SELF, SYM("k"), k);
    if (ll_obj2int(k) < 0 || ll_obj2int(k) > kMaxKeys) return raise(SELF, SYM("erroob"), k);
    return ll_row_ref(address, size_t(ll_obj2int(k)));
}

// ---- pattern tables

VLK_DEFUN(make_pattern_table, "make-pattern-table", Opt hash_fn, Opt compare_fn)
{
    Word hash = hash_fn.or_else(ll_symbol_function(SYM("hash-pattern")));
    Word compare = compare_fn.or_else(ll_symbol_function(SYM("equal")));
    if (hash_fn.given && !is_function(hash)) return not_a(SELF, SYM("<function>"), SYM("hash-fn"), hash);
    if (compare_fn.given && !is_function(compare))
        return not_a(SELF, SYM("<function>"), SYM("compare-fn"), compare);
    return ll_make_hash_table_gen(kPatternTableSize, hash, compare);
}

// Unchecked in principle; a size or functions the kernel could not use are
// refused.
VLK_DEFUN(make_pattern_table_internal, "internal.make-pattern-table", Word size, Word hash_fn, Word compare_fn)
{
    if (!ll_fixnump(size)) return not_int(SELF, SYM("size"), size);
    if (ll_obj2int(size) > kMaxPatternSize) return raise(SELF, SYM("erroob"), size);
    if (!is_function(hash_fn)) return not_a(SELF, SYM("<function>"), SYM("hash-fn"), hash_fn);
    if (!is_function(compare_fn)) return not_a(SELF, SYM("<function>"), SYM("compare-fn"), compare_fn);
    return ll_make_hash_table_gen(ll_obj2int(size), hash_fn, compare_fn);
}

VLK_DEFUN(pattern_table_hash_function, "pattern-table-hash-function", Word pt)
{
    if (!is_pattern_table(pt)) return not_a(SELF, SYM("<pattern-table>"), SYM("pt"), pt);
    return pattern_slot(SYM("internal.pattern-table-hash-function"), pt, ll_hash_table_hash_fn);
}

VLK_DEFUN(pattern_table_compare_function, "pattern-table-compare-function", Word pt)
{
    if (!is_pattern_table(pt)) return not_a(SELF, SYM("<pattern-table>"), SYM("pt"), pt);
    return pattern_slot(SYM("internal.pattern-table-compare-function"), pt, ll_hash_table_compare_fn);
}

VLK_DEFUN(ptref, "ptref", Word pattern_table, Word pattern, Opt dflt)
{
    Word report;
    if (!pattern_args_ok(SELF, pattern_table, pattern, &report)) return report;
    return ll_gethash(pattern, pattern_table, dflt.or_else(0));
}

VLK_DEFUN(ptref_set, "internal.ptref-set", Word pattern_table, Word pattern, Word value)
{
    Word report;
    if (!pattern_args_ok(SELF, pattern_table, pattern, &report)) return report;
    if (value == kEmpty) return raise(setter_caller(SYM("ptref")), SYM("internal.illegal-pt-value"), value);
    return ll_puthash(pattern, pattern_table, value);
}

// The key keeps its slot; its value becomes the absent marker.
VLK_DEFUN(ptrem, "ptrem", Word pattern_table, Word pattern)
{
    Word report;
    if (!pattern_args_ok(SELF, pattern_table, pattern, &report)) return report;
    Word old = ll_gethash(pattern, pattern_table, STR("no value"));
    if (old == STR("no value")) return 0;
    ll_remhash(pattern, pattern_table);
    return old ? old : ll_t();
}

VLK_DEFUN(ptclear, "ptclear", Word pattern_table)
{
    if (!is_pattern_table(pattern_table))
        return not_a(SELF, SYM("<pattern-table>"), SYM("pattern-table"), pattern_table);
    return ll_clrhash(pattern_table);
}

VLK_DEFUN(pt_size, "internal.pt-size", Word pt)
{
    if (!is_pattern_table(pt)) return not_a(SELF, SYM("<pattern-table>"), SYM("pt"), pt);
    return ll_int2obj(pattern_words(pt));
}

VLK_DEFUN(pt_vref, "internal.pt-vref", Word pt, Word index)
{
    if (!is_pattern_table(pt)) return not_a(SELF, SYM("<pattern-table>"), SYM("pt"), pt);
    if (!ll_fixnump(index)) return not_int(SELF, SYM("index"), index);
    int64_t i = ll_obj2int(index);
    if (i < 0 || i >= pattern_words(pt)) return raise(SELF, SYM("erroob"), index);
    return ll_row_ref(pattern_items(pt), size_t(i));
}

VLK_DEFUN(pt_null, "internal.pt-null") { return kEmpty; }

VLK_DEFUN(pt_first_index, "internal.pt-first-index", Word pt)
{
    if (!is_pattern_table(pt)) return not_a(SELF, SYM("<pattern-table>"), SYM("pt"), pt);
    return live_slot_from(pt, 0, pattern_words(pt) / 2);
}

// size is the word count internal.pt-size gave; the scan never goes beyond
// the slots the table has now.
VLK_DEFUN(pt_next_index, "internal.pt-next-index", Word pt, Word index, Word size)
{
    if (!is_pattern_table(pt)) return not_a(SELF, SYM("<pattern-table>"), SYM("pt"), pt);
    if (!ll_fixnump(index)) return not_int(SELF, SYM("index"), index);
    if (!ll_fixnump(size)) return not_int(SELF, SYM("size"), size);
    return live_slot_from(pt, long(ll_obj2int(index)) + 1, long(ll_obj2int(size)) / 2);
}

VLK_DEFUN(hash_pattern, "hash-pattern", Word object) { return ll_int2obj(hash_pattern_of(object) & kPatternMask); }

// ---- canon tables

// size: the leading words of a row that are not part of its content.
VLK_DEFUN(make_canon_table, "make-canon-table", Opt size, Opt weakp)
{
    Word s = size.or_else(ll_int2obj(0));
    if (!ll_fixnump(s)) return not_int(SELF, SYM("size"), s);
    bool weak = weakp.given ? weakp.value != 0 : ll_obj2int(s) == 0;
    return vlk_make_canon_table(long(ll_obj2int(s)), weak);
}

Word canonize(Word caller, Word table, Word object, Word free_p)
{
    Word report;
    if (!canon_args_ok(caller, table, object, &report)) return report;
    return vlk_canonize(table, object, free_p != 0);
}

VLK_DEFUN(ctref, "ctref", Word table, Word object, Opt free_p) { return canonize(SELF, table, object, free_p.or_else(0)); }

VLK_DEFUN(ctref_internal, "internal.ctref", Word table, Word object, Word free_p)
{
    return canonize(SELF, table, object, free_p);
}

VLK_DEFUN(ctrem, "ctrem", Word table, Word object)
{
    Word report;
    if (!canon_args_ok(SELF, table, object, &report)) return report;
    vlk_ctrem(table, object);
    return 0;
}

void top_level()
{
    ll_check_in_roots(&state.default_handler, sizeof state / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    state.default_handler = vlk_elab_make_initialized_function(default_handler, 0, 0);
    state.marker_handler = vlk_elab_make_initialized_function(marker_handler, 0, 0);
    state.table_clan_word = Word(ll_row_clan_word(make_nary(ll_int2obj(1), 0, 1)));
    state.set_clan_word = Word(ll_row_clan_word(make_nary(ll_int2obj(1), 0, 0)));
    state.pattern_clan_word = Word(ll_row_clan_word(ll_make_hash_table_gen(1, 0, 0)));
    // The visit budget of hash-pattern, which keeps it in its walk; the
    // literal keeps the symbol, and so the variable, alive.
    ll_global_set(SYM("internal.count"), 0);
}

}  // namespace

VLK_MODULE(vlkhe, "standard", top_level)
