// Every kernel table kind against a plain reference map: random put, get,
// remove and clear (fixed seeds) across several resizes, with colliding keys.
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "velk_functions.h"
#include "vlkcrt.h"

namespace {

// Default handed to the look-ups, with all bits set; a miss returns it unchanged, so the expected
// result on a miss is kNone itself.
constexpr LL_object kNone = ~LL_object(0);

// A pool of keys kept alive by a vector row held on the stack.
struct Pool {
    LL_object holder;
    // The same keys as the holder's words, in the same order; index i here is the int key the
    // reference maps use.
    std::vector<LL_object> keys;
};

// Builds n keys that alternate by parity: even i gives a new cons whose car is fixnum i, odd i
// gives fixnum i itself, so n = 4 yields cons(0), 1, cons(2), 3. The holder has exactly n words,
// one per key.
Pool fixnum_and_row_keys(int n)
{
    Pool p{llv_make_vector(n * VLK_WORD_BYTES, 0), {}};
    for (int i = 0; i < n; i++) {
        // Fixnums close together and conses side by side share hash bits.
        LL_object k = i % 2 ? ll_int2obj(i) : ll_make_cons(ll_int2obj(i), 0);
        // Each key goes into the holder before the std::vector copy, so the conses are kept by a
        // kernel row and not only by the vector.
        ll_row_words(p.holder)[i] = k;
        p.keys.push_back(k);
    }
    return p;
}

// Long strings that differ only in their middle bytes all hash alike.
std::string key_text(int i)
{
    // Indices divisible by 3 give the long form and others the short one: i = 3 gives
    // "abcde-3-middle-vwxyz", i = 4 gives "k4".
    return i % 3 ? "k" + std::to_string(i) : "abcde-" + std::to_string(i) + "-middle-vwxyz";
}

// general tables: hash n mod 3, so most keys collide; test by identity.
LL_object general_hash(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object key = va_arg(ap, LL_object);
    va_end(ap);
    return ll_int2obj(ll_obj2int(key) % 3);
}

// Compares the two key words by identity, answering ll_t() for the same word and 0 otherwise;
// every General key here is a fixnum made by ll_int2obj.
LL_object same_fixnum(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object a = va_arg(ap, LL_object), b = va_arg(ap, LL_object);
    va_end(ap);
    return a == b ? ll_t() : 0;
}

// int(kind) adds 0 to 3 to the seed, so each kind runs its own fixed sequence.
enum class Kind { Eq, Eqn, Eqstring, General };

// Initial sizes of 1 to 4 are far below the 300 keys, so the run has to resize each table
// repeatedly; the trailing return 0 is reached only for a value outside the enum.
LL_object make_table(Kind kind)
{
    switch (kind) {
    case Kind::Eq: return ll_make_hash_table_eq(2);
    case Kind::Eqn: return ll_make_hash_table_eqn(1);
    case Kind::Eqstring: return ll_make_hash_table_eqstring(3);
    case Kind::General:
        return ll_make_hash_table_gen(4, vlk_test_function(general_hash), vlk_test_function(same_fixnum));
    }
    return 0;
}

class OpenAddressing : public testing::TestWithParam<Kind> {};

TEST_P(OpenAddressing, AgreesWithReferenceMap)
{
    Kind kind = GetParam();
    constexpr int kKeys = 300;
    Pool pool = fixnum_and_row_keys(kKeys);
    // Eqn and General tables get fixnum keys i*7 - 1000 instead, from -1000 at i = 0 to 1093 at i
    // = 299, because general_hash unpacks keys as integers.
    if (kind == Kind::Eqn || kind == Kind::General)
        for (int i = 0; i < kKeys; i++) pool.keys[i] = ll_int2obj(i * 7 - 1000);
    LL_object table = make_table(kind);
    std::map<int, LL_object> model;
    std::mt19937 rng(1234 + int(kind));
    // The key used for a look-up: for eqstring tables a fresh equal string.
    auto key = [&](int i) {
        return kind == Kind::Eqstring ? ll_make_string_copying_c(key_text(i).c_str()) : pool.keys[i];
    };
    // Each step picks one of 300 keys and an operation from rng() % 10: 0 to 3 put, 4 and 5
    // remove, 6 to 9 look up.
    for (int step = 0; step < 6000; step++) {
        int i = int(rng() % kKeys);
        switch (rng() % 10) {
        case 0: case 1: case 2: case 3: {
            LL_object v = ll_int2obj(step);
            // ll_puthash answers the value it stored; the model keeps the latest value per key, as
            // the table must.
            EXPECT_EQ(ll_puthash(key(i), table, v), v);
            model[i] = v;
            break;
        }
        case 4: case 5: {
            // Erasing from the model first tells whether the key was live; ll_remhash must answer
            // 1 then and 0 for an absent key.
            bool present = model.erase(i) > 0;
            EXPECT_EQ(ll_remhash(key(i), table), present ? 1 : 0) << step;
            break;
        }
        default: {
            auto it = model.find(i);
            EXPECT_EQ(ll_gethash(key(i), table, kNone), it == model.end() ? kNone : it->second) << step;
        }
        }
        // At steps 1499, 2999, 4499 and 5999 the table must have reached at least 64 pairs; then
        // both sides are emptied together.
        if (step % 1500 == 1499) {
            EXPECT_GE(long(ll_row_ref(table, VLK_HT_CAPACITY)), 64);  // grew through several resizes
            ll_clrhash(table);
            model.clear();
        }
        // ASSERT stops at the first count mismatch rather than letting later steps pile up
        // follow-on failures.
        ASSERT_EQ(ll_hash_table_count(table), long(model.size())) << step;
    }
    for (auto &[i, v] : model) EXPECT_EQ(ll_gethash(key(i), table, kNone), v);
}

// One run per table kind, four in all.
INSTANTIATE_TEST_SUITE_P(Kinds, OpenAddressing,
                         testing::Values(Kind::Eq, Kind::Eqn, Kind::Eqstring, Kind::General));

// Variadic entry points read exactly the words their table needs; passing
// all 22 slots lets one call serve every arity.
LL_object put_n(LL_object t, const LL_object *w)
{
    // w[arity] carries the value and every later word is 0, since callers zero-fill the 22-word
    // array; get and remove pass one word fewer as they take no value.
    return vlk_put_hash_table_eq(t, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                                 w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19], w[20], w[21]);
}
LL_object get_n(LL_object t, const LL_object *w)
{
    return vlk_get_hash_table_eq(t, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                                 w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19], w[20]);
}
LL_object rem_n(LL_object t, const LL_object *w)
{
    return vlk_rem_hash_table_eq(t, w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11],
                                 w[12], w[13], w[14], w[15], w[16], w[17], w[18], w[19], w[20]);
}

// arity is the number of key words, 1 to 21 here; valuep picks a table holding values (1) or a set
// (0).
struct NaryCase {
    long arity;
    long valuep;
};

class NaryTables : public testing::TestWithParam<NaryCase> {};

TEST_P(NaryTables, AgreesWithReferenceMap)
{
    auto [arity, valuep] = GetParam();
    Pool pool = fixnum_and_row_keys(12);
    // No not-found function (0), so misses answer 0.
    LL_object table = vlk_make_row_hash(ll_int2obj(arity), 0, valuep, 33, 3);
    std::map<std::vector<LL_object>, LL_object> model;
    std::mt19937 rng(99 + int(arity) * 2 + int(valuep));
    // Few distinct key words, so tuples share homes and spill into the extra area.
    int spread = arity == 1 ? 12 : arity == 2 ? 6 : 3;
    for (int step = 0; step < 4000; step++) {
        LL_object w[22] = {};
        std::vector<LL_object> k(static_cast<size_t>(arity));
        // Words after the third draw from the first 2 pool keys only; w, the call's arguments, and
        // k, the model's tuple, get the same words. Arity 2 with spread 6 gives 36 possible
        // tuples.
        for (long j = 0; j < arity; j++) w[j] = k[size_t(j)] = pool.keys[rng() % (j < 3 ? spread : 2)];
        switch (rng() % 8) {
        case 0: case 1: case 2: {
            LL_object v = ll_int2obj(step);
            w[arity] = v;
            // A table answers the stored value and a set answers 1; the model stores the same so
            // later look-ups compare alike.
            EXPECT_EQ(put_n(table, w), valuep ? v : 1);
            model[k] = valuep ? v : 1;
            break;
        }
        case 3: case 4: {
            bool present = model.erase(k) > 0;
            // These removals answer ll_t() when a tuple went away and 0 otherwise, unlike
            // ll_remhash's 1 and 0.
            EXPECT_EQ(rem_n(table, w), present ? ll_t() : 0) << step;
            break;
        }
        default: {
            auto it = model.find(k);
            EXPECT_EQ(get_n(table, w), it == model.end() ? 0 : it->second) << step;
        }
        }
        // Cleared at steps 999, 1999, 2999 and 3999.
        if (step % 1000 == 999) {
            vlk_clear_hash_table(table);
            model.clear();
        }
        // vlk_hash_table_count answers a fixnum, hence the ll_int2obj around the model's size.
        ASSERT_EQ(vlk_hash_table_count(table), ll_int2obj(long(model.size()))) << step;
    }
    for (auto &[k, v] : model) {
        LL_object w[22] = {};
        std::copy(k.begin(), k.end(), w);
        EXPECT_EQ(get_n(table, w), v);
    }
    // Five-word statistics row; word 1 holds the live entry count as a fixnum.
    LL_object stats = llv_make_vector(5 * VLK_WORD_BYTES, 0);
    vlk_hash_table_statistics(table, stats);
    EXPECT_EQ(ll_row_ref(stats, 1), ll_int2obj(long(model.size())));
}

INSTANTIATE_TEST_SUITE_P(Arities, NaryTables,
                         testing::Values(NaryCase{1, 1}, NaryCase{1, 0}, NaryCase{2, 1}, NaryCase{3, 0},
                                         NaryCase{3, 1}, NaryCase{21, 1}));

// Each step draws one of 150 texts and canonizes (two in three) or removes (one in three) a fresh
// string with it, checking the stored count after each.
TEST(CanonModel, CanonizeAndRemoveAgreeWithReferenceSet)
{
    LL_object table = vlk_make_canon_table(0, 0);
    std::map<std::string, LL_object> model;
    std::mt19937 rng(7);
    for (int step = 0; step < 4000; step++) {
        std::string text = key_text(int(rng() % 150));
        LL_object candidate = ll_make_string_copying_c(text.c_str());
        auto it = model.find(text);
        if (rng() % 3) {
            // A present entry with equal contents wins over the candidate; otherwise the candidate
            // itself is entered and returned.
            LL_object got = vlk_canonize(table, candidate, 0);
            EXPECT_EQ(got, it == model.end() ? candidate : it->second);
            model[text] = got;
        } else {
            // Removal matches by contents, so the fresh candidate reaches the entry entered
            // earlier.
            vlk_ctrem(table, candidate);
            model.erase(text);
        }
        // The entries vector's last word holds the live count as a raw integer, not a fixnum.
        LL_object entries = ll_row_ref(table, 0);
        ASSERT_EQ(long(ll_row_ref(entries, ll_vector_length(entries) - 1)), long(model.size()));
    }
    LL_object *slot;
    for (auto &[text, row] : model) {
        // vlk_find_cte answers 1 on a hit and points slot at the entry's word, which must be the
        // row canonize first answered.
        ASSERT_EQ(vlk_find_cte(table, ll_make_string_copying_c(text.c_str()), &slot), 1) << text;
        EXPECT_EQ(*slot, row);
    }
}

// Each step draws one of 20 × 8 = 160 key pairs; stored rows leave word 1 at 0.
TEST(CanonModel, FTablesAgreeWithReferenceMap)
{
    // Rows of three words keyed on words 0 and 2.
    LL_object table = vlk_make_f_table(ll_make_cons(ll_int2obj(0), ll_make_cons(ll_int2obj(2), 0)), 0);
    std::map<std::pair<long, long>, LL_object> model;
    std::mt19937 rng(8);
    for (int step = 0; step < 4000; step++) {
        long a = long(rng() % 20), b = long(rng() % 8);
        LL_object ka = ll_int2obj(a), kb = ll_int2obj(b);
        switch (rng() % 4) {
        case 0: case 1: {
            LL_object row = llv_make_vector(3 * VLK_WORD_BYTES, 0);
            ll_row_words(row)[0] = ka;
            ll_row_words(row)[2] = kb;
            // The row carries its own keys; a later row with the same words 0 and 2 replaces it,
            // as model[{a, b}] does.
            vlk_ftset(table, row);
            model[{a, b}] = row;
            break;
        }
        case 2:
            // Removal and look-up take the key words directly; ftref answers 0 when no row is
            // stored.
            vlk_ftrem(table, ka, kb);
            model.erase({a, b});
            break;
        default: {
            auto it = model.find({a, b});
            EXPECT_EQ(vlk_ftref(table, ka, kb), it == model.end() ? 0 : it->second);
        }
        }
        // Cleared once, at step 3000, so the last 999 steps refill it before the final check.
        if (step == 3000) {
            vlk_ftclr(table);
            model.clear();
        }
    }
    for (auto &[k, row] : model) EXPECT_EQ(vlk_ftref(table, ll_int2obj(k.first), ll_int2obj(k.second)), row);
}

// Each put goes to an eq table keyed by fixnum i and an eqstring table keyed by a fresh string of
// key_text(i), so one model serves both; puts use i below 40 and look-ups j below 50, so j of 40
// to 49 always misses.
TEST(BootModel, BootTablesAgreeWithReferenceMap)
{
    LL_object eq = ll_make_boot_hash_table();
    LL_object eqs = ll_make_boot_eqstring_hash_table();
    std::map<int, LL_object> model;
    std::mt19937 rng(9);
    for (int step = 0; step < 600; step++) {
        int i = int(rng() % 40);
        LL_object v = ll_int2obj(step);
        ll_put_boot_hash(ll_int2obj(i), eq, v);
        ll_put_boot_hash(ll_make_string_copying_c(key_text(i).c_str()), eqs, v);
        model[i] = v;
        int j = int(rng() % 50);
        auto it = model.find(j);
        LL_object want = it == model.end() ? kNone : it->second;
        EXPECT_EQ(ll_get_boot_hash(ll_int2obj(j), eq, kNone), want);
        EXPECT_EQ(ll_get_boot_hash(ll_make_string_copying_c(key_text(j).c_str()), eqs, kNone), want);
    }
}

TEST(UniqueStrings, FirstEnteredStringIsAnsweredForEqualContents)
{
    std::map<std::string, LL_object> model;
    std::mt19937 rng(10);
    // Holds all 400 strings, one per step, so every string entered stays held while the table
    // answers it.
    LL_object holder = llv_make_vector(400 * VLK_WORD_BYTES, 0);
    for (int step = 0; step < 400; step++) {
        std::string text = key_text(int(rng() % 200));
        LL_object s = ll_make_string_copying_c(text.c_str());
        ll_row_words(holder)[step] = s;
        LL_object u = vlk_unique_string(s);
        auto it = model.find(text);
        EXPECT_EQ(u, it == model.end() ? s : it->second) << text;
        // emplace leaves an existing text alone, so the model keeps the first string answered for
        // each text.
        model.emplace(text, u);
    }
}

}  // namespace
