// The fixed points of the kernel tables: growth points, key order, markers,
// string hashing, not-found calls and canonical rows.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "velk_functions.h"
#include "vlkcrt.h"

namespace {

// Default handed to look-ups; a miss must answer it unchanged.
constexpr LL_object kNone = ~LL_object(0);

LL_object str(const char *s) { return ll_make_string_copying_c(s); }
// Reads the capacity word raw, with no fixnum unpacking.
long capacity(LL_object t) { return long(ll_row_ref(t, VLK_HT_CAPACITY)); }
// The table stores the base-2 log of its main entries, so log 3 gives 8.
long main_entries(LL_object t) { return 1L << ll_row_ref(t, VLK_HTE_LOG); }
long extra_entries(LL_object t) { return long(ll_row_ref(t, VLK_HTE_EXTRA)); }
// The entries vector holds the slots, then a zero sentinel word, then the count word, hence the
// minus 2.
long canon_slots(LL_object t) { return long(ll_vector_length(ll_row_ref(t, 0))) - 2; }
long canon_count(LL_object t)
{
    LL_object e = ll_row_ref(t, 0);
    return long(ll_row_ref(e, ll_vector_length(e) - 1));
}

// ---- Open-addressing tables ----

TEST(HashTables, CapacityIsThePowerOfTwoNotBelowSize)
{
    // Capacity is the least power of two at or above size, with 0 giving 1; the mask is 2 ×
    // capacity − 2 because items are key/value pairs, so capacity 8 has mask 14, the item index of
    // its last key.
    struct Case {
        long size, capacity;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {5, 8}, {8, 8}, {9, 16}};
    for (const Case &c : cases) {
        LL_object t = ll_make_hash_table_eq(c.size);
        EXPECT_EQ(capacity(t), c.capacity) << c.size;
        EXPECT_EQ(ll_row_ref(t, VLK_HT_MASK), LL_object(2 * c.capacity - 2)) << c.size;
        EXPECT_EQ(ll_row_clan_word(t), LL_CW_EQ_TABLE);
    }
    // ll_make_hash_table takes a clan word and the row carries it unchanged.
    EXPECT_EQ(ll_row_clan_word(ll_make_hash_table(287, 1)), 287);
    EXPECT_EQ(ll_row_clan_word(ll_make_hash_table(295, 1)), 295);
}

TEST(HashTables, TableFillsCompletelyBeforeItDoubles)
{
    // Size 5 rounds up to 8 pairs; keys 0, 8, ..., 56 fill all 8 with no resize, the ninth put
    // doubles to 16, and every earlier key still reads back.
    LL_object t = ll_make_hash_table_eq(5);
    for (int i = 0; i < 8; i++) ll_puthash(ll_int2obj(i * 8), t, ll_int2obj(i));
    EXPECT_EQ(capacity(t), 8);
    ll_puthash(ll_int2obj(100), t, ll_int2obj(100));
    EXPECT_EQ(capacity(t), 16);
    for (int i = 0; i < 8; i++) EXPECT_EQ(ll_gethash(ll_int2obj(i * 8), t, kNone), ll_int2obj(i));
    EXPECT_EQ(ll_hash_table_count(t), 9);
}

TEST(HashTables, RemovedKeyLeavesADeadPairThatPutReuses)
{
    LL_object t = ll_make_hash_table_eq(4);
    LL_object k = ll_make_cons(0, 0);
    ll_puthash(k, t, ll_int2obj(1));
    ll_puthash(ll_int2obj(2), t, ll_int2obj(2));
    // Four pairs, two live keys; after removal the count is 1 and ll_maphash visits only the live
    // entry, and putting k back leaves capacity at 4.
    EXPECT_EQ(ll_remhash(k, t), 1);
    EXPECT_EQ(ll_gethash(k, t, kNone), kNone);
    EXPECT_EQ(ll_hash_table_count(t), 1);
    int seen = 0;
    // The callback gets the closure pointer passed last, then each live key and value; it only
    // counts visits.
    ll_maphash(t, [](void *n, LL_object, LL_object) { ++*static_cast<int *>(n); }, &seen);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(ll_remhash(k, t), 0);  // already dead
    ll_puthash(k, t, ll_int2obj(3));
    EXPECT_EQ(capacity(t), 4);
    EXPECT_EQ(ll_gethash(k, t, kNone), ll_int2obj(3));
}

TEST(HashTables, RemovingAnAbsentKeyTakesAPairAndCanGrowTheTable)
{
    // One pair, one live key: removing an absent key grows the table to 2 pairs with the count
    // still 1, and scanning from index 0 still finds a live item.
    LL_object t = ll_make_hash_table_eq(1);
    ll_puthash(ll_int2obj(1), t, ll_int2obj(1));
    EXPECT_EQ(ll_remhash(ll_int2obj(2), t), 0);
    EXPECT_EQ(capacity(t), 2);
    EXPECT_EQ(ll_hash_table_count(t), 1);
    LL_object items = ll_hash_table_values(t);
    EXPECT_EQ(ll_next_hash_table_index(items, long(ll_vector_length(items)), 0) >= 0, true);
}

TEST(HashTables, ClearReturnsToTheInitialCapacity)
{
    // A table that never grew keeps its very items vector through ll_clrhash, which answers the
    // table.
    LL_object kept = ll_make_hash_table_eqn(4);
    LL_object items = ll_hash_table_values(kept);
    ll_puthash(ll_int2obj(1), kept, ll_int2obj(1));
    EXPECT_EQ(ll_clrhash(kept), kept);
    EXPECT_EQ(ll_hash_table_values(kept), items);
    EXPECT_EQ(ll_gethash(ll_int2obj(1), kept, kNone), kNone);

    LL_object grown = ll_make_hash_table_eqn(2);
    // Twenty puts from 2 pairs double at the 3rd, 5th, 9th and 17th put, ending at 32.
    for (int i = 0; i < 20; i++) ll_puthash(ll_int2obj(i), grown, ll_int2obj(i));
    EXPECT_EQ(capacity(grown), 32);
    // Clearing a grown table returns it to its initial 2 pairs: mask 2 and a 4-word items vector.
    ll_clrhash(grown);
    EXPECT_EQ(capacity(grown), 2);
    EXPECT_EQ(ll_row_ref(grown, VLK_HT_MASK), 2u);
    EXPECT_EQ(ll_vector_length(ll_hash_table_values(grown)), 4u);
    EXPECT_EQ(ll_hash_table_count(grown), 0);
}

TEST(HashTables, StringHash)
{
    struct Case {
        const char *text;
        unsigned long hash;
    } cases[] = {
        {"", 0},
        {"a", 2 * (2 * 1 + 'a') * 2},  // a = 1; a = 2a + 'a'; a = 2a + NUL; hash 2a
    };
    for (const Case &c : cases) EXPECT_EQ(ll_hash_string(str(c.text)), c.hash) << c.text;
    // A zero-length string row from lli_make_array hashes to 2, unlike str("") above, which hashes
    // to 0.
    LL_object zero = lli_make_array(0, LL_CW_STRING);
    EXPECT_EQ(ll_hash_string(zero), 2u);
    // Only bytes 0..4 and L-6..L-1 count once L exceeds 10.
    LL_object s1 = str("abcdeXXXXXXvwxyz"), s2 = str("abcdeYYYYYYvwxyz");
    // Both strings are 16 bytes and differ only in bytes 5 to 10, so they hash alike while
    // eqstring tells them apart; the table keeps both, and each look-up with fresh equal text
    // finds its own value.
    EXPECT_EQ(ll_hash_string(s1), ll_hash_string(s2));
    EXPECT_FALSE(lli_eqstring(s1, s2));
    LL_object t = ll_make_hash_table_eqstring(2);
    ll_puthash(s1, t, ll_int2obj(1));
    ll_puthash(s2, t, ll_int2obj(2));
    EXPECT_EQ(ll_gethash(str("abcdeXXXXXXvwxyz"), t, kNone), ll_int2obj(1));
    EXPECT_EQ(ll_gethash(str("abcdeYYYYYYvwxyz"), t, kNone), ll_int2obj(2));
}

// The pair a key takes in an empty table of that capacity.
long first_pair(LL_object (*make)(long), long capacity, LL_object key)
{
    // A fresh table each call, so the key lands where its probe starts; halving the item index
    // turns it into a pair number.
    LL_object t = make(capacity);
    ll_puthash(key, t, ll_int2obj(1));
    LL_object items = ll_hash_table_values(t);
    return ll_next_hash_table_index(items, long(ll_vector_length(items)), 0) / 2;
}

// Neighbouring cells of 16 bytes (one-word vectors), 32 bytes (conses) and
// 64 bytes (five-word vectors) start their probes at different pairs in eq
// tables of 16 pairs and more, and so do neighbouring fixnums and characters.
TEST(HashTables, EqNeighboursTakeDifferentPairs)
{
    constexpr int kRows = 64;
    // One holder keeps all 192 cells held: 64 one-word vectors, 64 conses, then 64 five-word
    // vectors.
    LL_object holder = llv_make_vector(3 * kRows * VLK_WORD_BYTES, 0);
    LL_object *h = ll_row_words(holder);
    for (int i = 0; i < kRows; i++) h[i] = llv_make_vector(VLK_WORD_BYTES, 0);
    for (int i = 0; i < kRows; i++) h[kRows + i] = ll_make_cons(0, 0);
    for (int i = 0; i < kRows; i++) h[2 * kRows + i] = llv_make_vector(5 * VLK_WORD_BYTES, 0);
    long compared = 0;
    for (long capacity = 16; capacity <= 4096; capacity *= 2) {
        for (int k = 0; k < 3 * kRows; k++) {
            // Each cell is paired with the next one in the holder, the last with 0; only pairs
            // whose addresses differ by exactly 16, 32 or 64 bytes are compared.
            LL_object a = h[k], b = k + 1 < 3 * kRows ? h[k + 1] : 0;
            uintptr_t stride = a > b ? a - b : b - a;
            if (stride != 16 && stride != 32 && stride != 64) continue;  // not allocated side by side
            compared++;
            EXPECT_NE(first_pair(ll_make_hash_table_eq, capacity, a), first_pair(ll_make_hash_table_eq, capacity, b))
                << capacity << " " << stride;
        }
        // Fixnums -20 to 19 against their successors and characters 'a' to 'y' against theirs, at
        // every capacity from 16 to 4096.
        for (int v = -20; v < 20; v++)
            EXPECT_NE(first_pair(ll_make_hash_table_eq, capacity, ll_int2obj(v)),
                      first_pair(ll_make_hash_table_eq, capacity, ll_int2obj(v + 1)));
        for (unsigned c = 'a'; c < 'z'; c++)
            EXPECT_NE(first_pair(ll_make_hash_table_eq, capacity, ll_char2obj(c)),
                      first_pair(ll_make_hash_table_eq, capacity, ll_char2obj(c + 1)));
    }
    // Over 9 capacities at most 191 neighbour pairs each can count; the test asks for more than
    // 448.
    EXPECT_GT(compared, 7 * kRows);  // most cells were allocated side by side
}

// An eqn table places a number by its value modulo the capacity, so a run of
// numbers fills consecutive pairs, in item order.
TEST(HashTables, EqnNumbersTakeThePairOfTheirValue)
{
    for (int v = -40; v < 40; v++) {
        // The expected pair is the value reduced to 0..15 even when negative: v = -3 gives (-3 %
        // 16 + 16) % 16 = 13. In a one-pair table every value lands at pair 0.
        EXPECT_EQ(first_pair(ll_make_hash_table_eqn, 16, ll_int2obj(v)), (v % 16 + 16) % 16) << v;
        EXPECT_EQ(first_pair(ll_make_hash_table_eqn, 1, ll_int2obj(v)), 0) << v;
    }
    // A character goes to the pair of its code in a 256-pair table.
    EXPECT_EQ(first_pair(ll_make_hash_table_eqn, 256, ll_char2obj('a')), 'a');
    LL_object t = ll_make_hash_table_eqn(8);
    // Inserting 7 down to 0 still leaves key v at item index 2v, since each value owns its pair
    // whatever the order.
    for (int v = 7; v >= 0; v--) ll_puthash(ll_int2obj(v), t, ll_int2obj(-v));
    LL_object items = ll_hash_table_values(t);
    for (int v = 0; v < 8; v++) EXPECT_EQ(ll_row_ref(items, 2 * v), ll_int2obj(v));
}

TEST(HashTables, UnknownClanIsReportedOnStandardOutput)
{
    testing::internal::CaptureStdout();
    // A vector clan word is refused with 0; a plain six-word vector used as a table makes get
    // answer the default and remove answer 0, and each of the four calls writes one line.
    EXPECT_EQ(ll_make_hash_table(LL_CW_VECTOR, 4), 0u);
    LL_object v = llv_make_vector(6 * VLK_WORD_BYTES, 0);
    EXPECT_EQ(ll_gethash(1, v, kNone), kNone);
    ll_puthash(1, v, 1);
    EXPECT_EQ(ll_remhash(1, v), 0);
    // Output goes through vlkstdout, so it is flushed before the capture ends.
    fflush(vlkstdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "** ll_make_hash_table: unknown hash table clan 79\n"
              "** ll_gethash: unknown hash table clan 79\n"
              "** ll_puthash: unknown hash table type 79\n"
              "** ll_remhash: unknown hash table type 79\n");
}

// ---- Stack and boot tables ----

TEST(BootTables, StackTableGrowsIntoANewVector)
{
    // A new stack table is an 11-word vector; ten pushes fit in place and the eleventh returns a
    // new 22-word vector, so callers must keep the returned vector.
    LL_object s = ll_stable_make();
    EXPECT_EQ(ll_vector_length(s), 11u);
    LL_object first = s;
    for (int i = 0; i < 10; i++) s = ll_stable_push(s, ll_int2obj(i));
    EXPECT_EQ(s, first);
    s = ll_stable_push(s, ll_int2obj(10));
    EXPECT_NE(s, first);
    EXPECT_EQ(ll_vector_length(s), 22u);
    // ll_stable_index answers a pushed value's position or -1; after clean_up_stable the earlier
    // values are gone.
    EXPECT_EQ(ll_stable_index(s, ll_int2obj(10)), 10);
    EXPECT_EQ(ll_stable_index(s, ll_int2obj(99)), -1);
    clean_up_stable(s);
    EXPECT_EQ(ll_stable_index(s, ll_int2obj(0)), -1);
}

TEST(BootTables, MostRecentValueAndKeyOfTheVeryCell)
{
    LL_object t = ll_make_boot_eqstring_hash_table();
    LL_object cell1 = ll_make_cons(0, 0), cell2 = ll_make_cons(0, 0);
    ll_put_boot_hash(str("one"), t, cell1);
    ll_put_boot_hash(str("two"), t, cell2);
    // A fresh equal string finds the entry; putting "two" again replaces its value, and
    // ll_atable_get reads the same table.
    EXPECT_EQ(ll_get_boot_hash(str("two"), t, kNone), cell2);
    ll_put_boot_hash(str("two"), t, ll_int2obj(2));
    EXPECT_EQ(ll_atable_get(str("two"), t, kNone), ll_int2obj(2));
    // ll_get_boot_hash_key searches by value identity and answers the key of the entry holding
    // that very cell.
    LL_object key = ll_get_boot_hash_key(cell1, t, kNone);
    ASSERT_NE(key, kNone);
    EXPECT_STREQ(ll_string_chars(key), "one");
    EXPECT_EQ(ll_get_boot_hash_key(ll_make_cons(0, 0), t, kNone), kNone);  // equal contents, other cell

    // ll_atable_make gives a table that compares keys by identity.
    LL_object eq = ll_atable_make();
    ll_put_boot_hash(str("k"), eq, 1);
    EXPECT_EQ(ll_get_boot_hash(str("k"), eq, kNone), kNone);  // eq keys: another string is another key
}

// ---- N-ary tables ----

TEST(NaryTables, SeventhInsertionDoublesTheMainEntries)
{
    // A one-key table starts with 8 main entries, 10 extra entries, threshold 5 and 16-byte
    // entries; six puts fit, and the seventh doubles the main entries to 16 and the threshold to
    // 10.
    LL_object t = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
    EXPECT_EQ(main_entries(t), 8);
    EXPECT_EQ(extra_entries(t), 10);
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_THRESHOLD)), 5);
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_ENTRY_SIZE)), 16);
    for (int i = 0; i < 6; i++) vlk_put_hash_table_eq_1_fn(t, ll_int2obj(i), ll_int2obj(i));
    EXPECT_EQ(main_entries(t), 8);
    vlk_put_hash_table_eq_1_fn(t, ll_int2obj(6), ll_int2obj(6));
    EXPECT_EQ(main_entries(t), 16);
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_THRESHOLD)), 10);
    EXPECT_EQ(vlk_hash_table_count(t), ll_int2obj(7));
}

TEST(NaryTables, TwoKeysAreOrdered)
{
    LL_object t = vlk_make_row_hash(ll_int2obj(2), 0, 1, 33, 3);
    LL_object a = ll_make_cons(0, 0), b = ll_make_cons(0, 0);
    // (a, b) and (b, a) are separate entries, and the variadic get finds each by the same words as
    // the two-key form.
    vlk_put_hash_table_eq_2_fn(t, a, b, ll_int2obj(1));
    EXPECT_EQ(vlk_get_hash_table_eq_2_fn(t, a, b), ll_int2obj(1));
    EXPECT_EQ(vlk_get_hash_table_eq_2_fn(t, b, a), 0u);
    vlk_put_hash_table_eq_2_fn(t, b, a, ll_int2obj(2));
    EXPECT_EQ(vlk_get_hash_table_eq(t, a, b), ll_int2obj(1));
    EXPECT_EQ(vlk_get_hash_table_eq(t, b, a), ll_int2obj(2));
}

int growths;
// Counts calls to the after-growth hook and answers 0.
LL_object count_growth(LL_object, long, ...)
{
    growths++;
    return 0;
}

// Keys that are multiples of the prime share one home: they fill the extra
// area, which doubles when full, and survive removals in any order.
TEST(NaryTables, CollidingKeysSpillIntoTheExtraArea)
{
    // One immediate key with values, using the defaults of vlk_make_hash_table_eq.
    LL_object t = vlk_make_hash_table_eq(0, 1, 1, VLK_KEY_IMMEDIATE);
    vlk_set_ht_after_growth_fn(t, vlk_test_function(count_growth));
    growths = 0;
    // log 3: prime 7. Entries go at home 0 and upward; 5 fit before the main expansion.
    std::vector<LL_object> keys;
    for (int i = 0; i < 5; i++) keys.push_back(ll_int2obj(0) + LL_object(7 * 4 * i));  // words 3 + 28i: 3 mod 7 alike
    for (LL_object k : keys) vlk_put_hash_table_eq_1_fn(t, k, k);
    LL_object stats = llv_make_vector(5 * VLK_WORD_BYTES, 0);
    vlk_hash_table_statistics(t, stats);
    // Statistics word 0 holds the main entries (8), word 1 the count (5) and word 4 the extra
    // entries (10); word 2 reads 4 here and 24 below, one less than the colliding count in both
    // checks.
    EXPECT_EQ(ll_row_ref(stats, 0), ll_int2obj(8));
    EXPECT_EQ(ll_row_ref(stats, 1), ll_int2obj(5));
    EXPECT_EQ(ll_row_ref(stats, 2), ll_int2obj(4));
    EXPECT_EQ(ll_row_ref(stats, 3), ll_int2obj(200));
    EXPECT_EQ(ll_row_ref(stats, 4), ll_int2obj(10));

    // A set that does not expand its main entries before 32 (density 200):
    // fixnums 6 + 7i all have home 6 and run through the extra area.
    LL_object s = vlk_make_row_hash(ll_int2obj(1), 0, 0, 200, 3);
    vlk_set_ht_after_growth_fn(s, vlk_test_function(count_growth));
    growths = 0;
    std::vector<LL_object> rows;
    for (int i = 0; i < 25; i++) rows.push_back(ll_int2obj(6 + 7 * i));
    // Set puts answer 1; the main entries stay at 8 while the extra area grows 10 to 20 to 40, two
    // growths, each counted by the hook.
    for (int i = 0; i < 25; i++) EXPECT_EQ(vlk_put_hash_table_eq_1_fn(s, rows[i], 0), 1u);
    EXPECT_EQ(main_entries(s), 8);
    EXPECT_EQ(extra_entries(s), 40);
    EXPECT_EQ(growths, 2);
    vlk_hash_table_statistics(s, stats);
    EXPECT_EQ(ll_row_ref(stats, 2), ll_int2obj(24));
    // Removing i = 0, 3, ..., 24, nine keys spread along the chain, leaves the other sixteen
    // findable; removing rows[0] again answers 0.
    for (int i = 0; i < 25; i += 3) EXPECT_EQ(vlk_rem_hash_table_eq(s, rows[i]), ll_t());
    for (int i = 0; i < 25; i++) EXPECT_EQ(vlk_get_hash_table_eq_1_fn(s, rows[i]), i % 3 ? 1u : 0u) << i;
    EXPECT_EQ(vlk_rem_hash_table_eq(s, rows[0]), 0u);
}

std::vector<LL_object> not_found_args;
// Records each of the argc arguments passed and answers fixnum -1, so the caller's result shows
// the answer passed through.
LL_object record_not_found(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    not_found_args.clear();
    for (long i = 0; i < argc; i++) not_found_args.push_back(va_arg(ap, LL_object));
    va_end(ap);
    return ll_int2obj(-1);
}

TEST(NaryTables, Arity21NotFoundGetsTheTableAndEveryKey)
{
    // A 21-key table uses 256-byte entries; the miss calls record_not_found with 22 arguments, the
    // table first and then the 21 keys in order.
    LL_object t = vlk_make_row_hash(ll_int2obj(21), vlk_test_function(record_not_found), 1, 33, 3);
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_ENTRY_SIZE)), 256);
    LL_object k[21];
    for (int i = 0; i < 21; i++) k[i] = ll_int2obj(i + 100);
    LL_object got = vlk_get_hash_table_eq(t, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10],
                                          k[11], k[12], k[13], k[14], k[15], k[16], k[17], k[18], k[19], k[20]);
    EXPECT_EQ(got, ll_int2obj(-1));
    ASSERT_EQ(not_found_args.size(), 22u);
    EXPECT_EQ(not_found_args[0], t);
    for (int i = 0; i < 21; i++) EXPECT_EQ(not_found_args[i + 1], k[i]);
    // vlk_ht_fn reads back the not-found slot.
    EXPECT_EQ(vlk_ht_fn(t), ll_row_ref(t, VLK_HTE_NOT_FOUND));
}

TEST(NaryTables, SetsAnswerOneOrNilAndClearKeepsTheSize)
{
    LL_object set = vlk_make_row_hash(ll_int2obj(1), 0, 0, 33, 3);
    LL_object table = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
    // valuep 0 gives the set clan and 1 the table clan.
    EXPECT_EQ(ll_row_clan_word(set), LL_CW_HASH_SET);
    EXPECT_EQ(ll_row_clan_word(table), LL_CW_HASH_TABLE);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(vlk_put_hash_table_eq(set, ll_int2obj(i)), 1u);
        vlk_put_hash_table_eq(table, ll_int2obj(i), ll_int2obj(-i));
    }
    // A set answers 1 for a member and 0 for a non-member.
    EXPECT_EQ(vlk_get_hash_table_eq(set, ll_int2obj(3)), 1u);
    EXPECT_EQ(vlk_get_hash_table_eq(set, ll_int2obj(30)), 0u);
    EXPECT_EQ(vlk_get_hash_table_eq(table, ll_int2obj(30)), 0u);  // the default not-found function
    // Unlike ll_clrhash, clearing keeps the grown main entries; the count drops to 0 and old keys
    // miss.
    long main = main_entries(table);
    vlk_clear_hash_table(table);
    vlk_clear_hash_set(set);
    EXPECT_EQ(main_entries(table), main);
    EXPECT_EQ(vlk_hash_table_count(table), ll_int2obj(0));
    EXPECT_EQ(vlk_get_hash_table_eq(table, ll_int2obj(3)), 0u);
    EXPECT_EQ(vlk_get_hash_table_eq(set, ll_int2obj(3)), 0u);
}

// The home entry of one key is its word, read as a signed 32-bit integer,
// modulo the prime of the table's size, with C's signed remainder: a negative
// fixnum's word goes to the home of its negated remainder masked, as the
// entry's byte offset is masked.
TEST(NaryTables, HomeIsTheSignedRemainderByThePrime)
{
    // Indexed by the table's log, so log 3 uses 7; each value gets a fresh table, so its one key
    // sits at its home.
    const long primes[] = {1, 2, 3, 7, 13, 31, 61, 127, 251, 509, 1021, 2047};
    for (long v : {0L, 1L, 5L, 6L, 100L, 536870911L, -1L, -2L, -7L, -100L, -536870912L}) {
        LL_object t = vlk_make_hash_table_eq(0, 1, 1, VLK_KEY_IMMEDIATE);
        LL_object key = ll_int2obj(v);
        vlk_put_hash_table_eq_1_fn(t, key, key);
        long log = long(ll_row_ref(t, VLK_HTE_LOG));
        long esize = long(ll_row_ref(t, VLK_HTE_ENTRY_SIZE));
        // Truncates the key word to signed 32 bits, takes C's remainder by the prime, scales by
        // the entry size and masks, then adds VLK_HTE_FIRST, the address of the first entry, whose
        // first word must be the key.
        long home = long(LL_object((int64_t(int32_t(key)) % primes[log]) * esize) & ll_row_ref(t, VLK_HTE_MASK));
        LL_object at = ll_row_ref(t, VLK_HTE_FIRST) + LL_object(home);
        EXPECT_EQ(ll_row_ref(at, 0), key) << v;
    }
    // Raw keys beyond 32 bits count by their low 32 bits.
    LL_object t = vlk_make_hash_table_eq(0, 1, 1, VLK_KEY_RAW);
    vlk_put_hash_table_eq_1_fn(t, (LL_object(1) << 40) + 9, 1);
    // The home offset is 2 × 16 = 32 bytes past the first entry.
    EXPECT_EQ(ll_row_ref(ll_row_ref(t, VLK_HTE_FIRST) + 2 * 16, 0), (LL_object(1) << 40) + 9);  // 9 mod 7 = 2
}

TEST(NaryTables, KeyTypesAndShifts)
{
    LL_object t = vlk_make_hash_table_eq(0, 3, 0, VLK_KEY_RAW, VLK_KEY_IMMEDIATE, VLK_KEY_ROW);
    // The key type list comes back in argument order, RAW, IMMEDIATE and ROW as 0, 1 and 2.
    LL_object types = vlk_hash_table_key_type(t);
    std::vector<LL_object> got;
    for (LL_object l = types; l; l = ll_cdr(l)) got.push_back(ll_car(l));
    EXPECT_EQ(got, (std::vector<LL_object>{ll_int2obj(0), ll_int2obj(1), ll_int2obj(2)}));
    // 3 words: 32-byte entries (log 5); shift = typedrop - 5 + 8.
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_KEYS)), 3);
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_KEYS + 2)), 5);
    EXPECT_EQ(long(ll_row_ref(t, VLK_HTE_KEYS + 4)), 8);
}

TEST(NaryTables, SecondInitOnlyWarns)
{
    testing::internal::CaptureStderr();
    // The hash init has already run before this test, so a second call only writes a warning to
    // vlkstderr, flushed before the capture ends.
    vlk_init_h();
    fflush(vlkstderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "* Warning: hash init already performed\n");
}

TEST(UniqueStrings, EqualContentsGiveTheFirstString)
{
    // The first string entered for a text is answered for every later equal string; "unique-one-"
    // is one byte longer and gets its own entry, and the empty string follows the same rule.
    LL_object a = str("unique-one");
    EXPECT_EQ(vlk_unique_string(a), a);
    EXPECT_EQ(vlk_unique_string(str("unique-one")), a);
    LL_object b = str("unique-one-");
    EXPECT_EQ(vlk_unique_string(b), b);
    LL_object empty = str("");
    EXPECT_EQ(vlk_unique_string(empty), empty);
    EXPECT_EQ(vlk_unique_string(str("")), empty);
}

// ---- Canon tables ----

TEST(CanonTables, SeventhEntryDoublesAndBlowWidensOnce)
{
    LL_object t = vlk_make_canon_table(0, 0);
    // The entries vector starts at 80 bytes with 8 slots; six entries fit, and the seventh doubles
    // the slots to 16.
    EXPECT_EQ(ll_row_length(ll_row_ref(t, 0)), 80u);
    for (int i = 0; i < 6; i++) vlk_canonize(t, str(std::to_string(i).c_str()), 0);
    EXPECT_EQ(canon_slots(t), 8);
    vlk_canonize(t, str("7th"), 0);
    EXPECT_EQ(canon_slots(t), 16);
    EXPECT_EQ(canon_count(t), 7);

    LL_object blown = vlk_make_canon_table(2, 0);
    // vlk_blow_ct on a new table answers 18 and leaves 16 slots and no entries.
    EXPECT_EQ(vlk_blow_ct(blown, 6000), 18);
    EXPECT_EQ(canon_slots(blown), 16);
    EXPECT_EQ(canon_count(blown), 0);
}

TEST(CanonTables, SameWordsOtherClanOrLengthAreOtherEntries)
{
    LL_object t = vlk_make_canon_table(0, 0);
    LL_object v = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    LL_object s = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_STRING);
    memset(ll_row_bytes(s), 0, 16);
    LL_object shorter = lli_make_array(2 * VLK_WORD_BYTES - 1, LL_CW_VECTOR);
    memset(ll_row_bytes(shorter), 0, 16);
    // A two-word zero vector, a zeroed 16-byte string and a zeroed 15-byte vector differ in clan
    // or length, so each becomes its own entry; a fresh two-word zero vector then canonizes to v.
    EXPECT_EQ(vlk_canonize(t, v, 0), v);
    EXPECT_EQ(vlk_canonize(t, s, 0), s);
    EXPECT_EQ(vlk_canonize(t, shorter, 0), shorter);
    EXPECT_EQ(canon_count(t), 3);
    EXPECT_EQ(vlk_canonize(t, llv_make_vector(2 * VLK_WORD_BYTES, 0), 1), v);
}

TEST(CanonTables, CanonizingTheEntryItselfNeverFreesIt)
{
    LL_object t = vlk_make_canon_table(0, 0);
    LL_object s = str("itself");
    // s is entered first; canonizing s itself again with third argument 1 and free-row mode on
    // still answers s, and s keeps its string clan word.
    vlk_canonize(t, s, 1);
    ll_set_free_row_mode(1);
    EXPECT_EQ(vlk_canonize(t, s, 1), s);
    ll_set_free_row_mode(0);
    EXPECT_EQ(ll_row_clan_word(s), LL_CW_STRING);
}

TEST(CanonTables, SymbolKeySkipsValueAndFunction)
{
    LL_object s = vlk_string2symbol("skip-test");
    // Changing the value and function words does not change which symbol the same name finds;
    // another name gives another symbol.
    ll_row_words(s)[VLK_SYM_VALUE] = ll_int2obj(5);
    ll_row_words(s)[VLK_SYM_FUNCTION] = ll_int2obj(6);
    EXPECT_EQ(vlk_string2symbol("skip-test"), s);
    EXPECT_NE(vlk_string2symbol("pkg.skip-test"), s);
}

TEST(CanonTables, RemovalKeepsProbeChainsWhole)
{
    LL_object t = vlk_make_canon_table(0, 0);
    std::vector<LL_object> rows;
    LL_object holder = llv_make_vector(60 * VLK_WORD_BYTES, 0);
    for (int i = 0; i < 60; i++) rows.push_back(ll_row_words(holder)[i] = str(("r" + std::to_string(i)).c_str()));
    for (LL_object r : rows) vlk_canonize(t, r, 0);
    // Removal by fresh equal strings answers 0 here for present and absent keys alike.
    for (int i = 0; i < 60; i += 2) EXPECT_EQ(vlk_ctrem(t, str(("r" + std::to_string(i)).c_str())), 0);
    EXPECT_EQ(vlk_ctrem(t, str("absent")), 0);
    EXPECT_EQ(canon_count(t), 30);
    LL_object *slot;
    // After the even keys go, every odd key must still be found and every even key must miss.
    for (int i = 0; i < 60; i++)
        EXPECT_EQ(vlk_find_cte(t, str(("r" + std::to_string(i)).c_str()), &slot), i % 2) << i;
}

TEST(CanonTables, FTableClearAndReplace)
{
    LL_object t = vlk_make_f_table(ll_make_cons(ll_int2obj(1), 0), 0);
    LL_object r1 = llv_make_vector(2 * VLK_WORD_BYTES, ll_int2obj(9));
    LL_object r2 = llv_make_vector(2 * VLK_WORD_BYTES, ll_int2obj(9));
    vlk_ftset(t, r1);
    // Both rows hold 9 in every word, so they share key word 1; the second replaces the first and
    // the count stays 1.
    vlk_ftset(t, r2);
    EXPECT_EQ(canon_count(t), 1);
    EXPECT_EQ(vlk_ftref(t, ll_int2obj(9)), r2);
    vlk_ftclr(t);
    EXPECT_EQ(canon_count(t), 0);
    EXPECT_EQ(vlk_ftref(t, ll_int2obj(9)), 0u);
    // With second argument 1 the result carries the cons clan word.
    EXPECT_EQ(ll_row_clan_word(vlk_make_f_table(ll_make_cons(ll_int2obj(0), 0), 1)), LL_CW_CONS);
}

// The collector's hooks, run without a collection in between: every slot of
// a weak table is hidden, then uncovered unchanged.
TEST(CanonTables, HooksHideAndUncoverWeakSlots)
{
    // Weak canon table (second argument 1); between the hooks every slot word, empty ones
    // included, has bit 0 set while the sentinel stays 0, and the after hook restores the entry so
    // it is found again.
    LL_object t = vlk_make_canon_table(0, 1);
    LL_object s = str("weakly-held");
    vlk_canonize(t, s, 0);
    vlk_canon_before_gc();
    LL_object entries = ll_row_ref(t, 0);
    for (long i = 0; i < canon_slots(t); i++) EXPECT_EQ(ll_row_ref(entries, i) & 1, 1u) << i;
    EXPECT_EQ(ll_row_ref(entries, canon_slots(t)), 0u);  // the sentinel
    vlk_canon_after_gc();
    EXPECT_EQ(canon_count(t), 1);
    EXPECT_EQ(vlk_canonize(t, str("weakly-held"), 0), s);
}

// A weak entry whose row became invalid is dropped by the after hook.
TEST(CanonTables, AfterHookDropsInvalidEntries)
{
    LL_object t = vlk_make_canon_table(0, 1);
    LL_object big[3];
    for (int i = 0; i < 3; i++) {
        big[i] = llv_make_vector(40 * VLK_WORD_BYTES, ll_int2obj(i));  // loners: ll_free_row invalidates them
        vlk_canonize(t, big[i], 0);
    }
    // The before hook runs first, then big[1] is freed with free-row mode on; the after hook drops
    // its entry, leaving 2, and the other two rows are still found.
    vlk_canon_before_gc();
    ll_set_free_row_mode(1);
    ll_free_row(big[1]);
    ll_set_free_row_mode(0);
    vlk_canon_after_gc();
    EXPECT_EQ(canon_count(t), 2);
    LL_object *slot;
    EXPECT_EQ(vlk_find_cte(t, big[0], &slot), 1);
    EXPECT_EQ(vlk_find_cte(t, big[2], &slot), 1);
}

}  // namespace
