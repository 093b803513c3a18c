// The allocator seen from outside: size classes, loners, free-row mode and the
// addresses it never hands out.
#include <gtest/gtest.h>

#include "heap.h"
#include "test_support.h"
#include "vlkcrt.h"

namespace {

// What the allocator does between collections.
class SizeClasses : public WithoutCollections {};
class Loners : public WithoutCollections {};
class FreeRows : public WithoutCollections {};
class Counters : public WithoutCollections {};

constexpr LL_object kDeadBeefWord = 0xDEADBEEFDEADBEEFull;

// The size class a body length lands in: a freed row is the next one handed
// out for its class, so the largest body of class k gets its cell back.
bool lands_in_class(long len, int k)
{
    LL_object row = lli_make_array(len, LL_CW_VECTOR);
    ll_free_row(row);
    LL_object again = lli_make_array(16 * k - 8, LL_CW_VECTOR);
    return again == row;
}

TEST_F(SizeClasses, BodyLengthsPickTheirClass)
{
    struct Case {
        long len;
        int cls;
    } cases[] = {{0, 1}, {8, 1}, {9, 2}, {24, 2}, {25, 3}, {40, 3}, {41, 4}, {152, 10}};
    for (const Case &c : cases) {
        EXPECT_TRUE(lands_in_class(c.len, c.cls)) << c.len;
        if (c.cls < 10) {
            EXPECT_FALSE(lands_in_class(c.len, c.cls + 1)) << c.len;
        }
    }
}

TEST_F(SizeClasses, RowsGetTheirLengthAndClanWord)
{
    for (long len : {0L, 1L, 8L, 16L, 100L, 152L, 153L, 1000L, 100000L}) {
        LL_object r = lli_make_array(len, LL_CW_STRING);
        EXPECT_EQ(ll_row_length(r), uint32_t(len));
        EXPECT_EQ(ll_object_clan(r), LL_object(LL_CW_STRING));
        EXPECT_EQ(r % 16, 0u);
        EXPECT_TRUE(ll_pred_arrayp(r));
    }
}

// The size of a loner's block, from its node.
long loner_block(LL_object row) { return long(ll_row_words(row - vlk::kLonerRowOffset)[vlk::kLonerSize]); }

TEST_F(Loners, SmallestLonerTakesABlockOf224Bytes)
{
    // A block is body + 71 bytes rounded to 16, or a whole piece of the loner
    // reserve when what would be left of it is too small for another loner.
    struct Case {
        long len, block;
    } cases[] = {{153, 224}, {1000, (1000 + 71 + 15) / 16 * 16}};
    for (const Case &c : cases) {
        long before = lli_total_heap_length();
        LL_object r = lli_make_array(c.len, LL_CW_VECTOR);
        EXPECT_EQ(ll_row_length(r), uint32_t(c.len));
        EXPECT_GE(loner_block(r), c.block) << c.len;
        EXPECT_LT(loner_block(r), c.block + 224) << c.len;
        EXPECT_EQ(lli_total_heap_length() - before, loner_block(r)) << c.len;
    }
}

TEST_F(Loners, FreedLonerIsInvalidButKeepsItsBlock)
{
    LL_object r = llv_make_vector(50 * VLK_WORD_BYTES, 0);
    long before = lli_total_heap_length();
    ll_free_row(r);
    EXPECT_FALSE(ll_pred_arrayp(r));
    EXPECT_EQ(ll_thing_clan(r), 195u);
    EXPECT_EQ(lli_total_heap_length(), before);
}

// A loner given back is taken over by the next loner whose block would have
// its size: the heap keeps its length, and the new row is whole and valid
// (filled with the marker while free-row mode is off).
TEST_F(Loners, FreedLonerIsTakenOverByTheNextOfItsBlockSize)
{
    LL_object r = lli_make_array(1000, LL_CW_VECTOR);
    ll_free_row(r);
    long before = lli_total_heap_length();
    LL_object other = lli_make_array(3000, LL_CW_VECTOR);
    EXPECT_NE(other, r);
    EXPECT_EQ(lli_total_heap_length() - before, loner_block(other));
    before = lli_total_heap_length();
    LL_object again = lli_make_array(990, LL_CW_STRING);  // a block of 1072 bytes too
    EXPECT_EQ(again, r);
    EXPECT_TRUE(ll_pred_arrayp(again));
    EXPECT_EQ(ll_row_length(again), 990u);
    EXPECT_EQ(ll_object_clan(again), LL_object(LL_CW_STRING));
    EXPECT_EQ(lli_total_heap_length(), before);
    EXPECT_NE(lli_make_array(1000, LL_CW_VECTOR), r);

    ll_free_row(again);
    ll_set_free_row_mode(0);
    LL_object filled = lli_make_array(1000, LL_CW_VECTOR);
    ll_set_free_row_mode(1);
    EXPECT_EQ(filled, r);
    for (int i = 0; i < 1000 / 8; i++) ASSERT_EQ(ll_row_words(filled)[i], kDeadBeefWord) << i;
}

TEST_F(FreeRows, FreedRowIsHandedOutNext)
{
    LL_object v = llv_make_vector(4 * VLK_WORD_BYTES, 0);
    long handed = lli_number_of_arrays_swept_for_length(32);
    ll_free_row(v);
    EXPECT_EQ(ll_object_clan(v), 263u);  // a free cell is a live row of clan 65
    EXPECT_EQ(lli_number_of_arrays_swept_for_length(32), handed - 1);
    EXPECT_EQ(ll_make_string_copying_c("0123456789abcdefghijklmnopqrstu"), v);  // 32 bytes: same class
}

TEST_F(FreeRows, FreedListComesBackInOrder)
{
    LL_object list = ll_make_cons(ll_int2obj(1), ll_make_cons(ll_int2obj(2), ll_make_cons(ll_int2obj(3), 0)));
    LL_object c1 = list, c2 = ll_cdr(c1), c3 = ll_cdr(c2);
    ll_free_list(list);
    EXPECT_EQ(ll_make_cons(0, 0), c1);
    EXPECT_EQ(ll_make_cons(0, 0), c2);
    EXPECT_EQ(ll_make_cons(0, 0), c3);
}

TEST_F(FreeRows, FreeingTwiceOrFreeingNonRowsIsHarmless)
{
    LL_object c = ll_make_cons(0, 0);
    ll_free_row(c);
    ll_free_row(c);
    ll_free_row(c + 8);
    ll_free_row(ll_int2obj(5));
    ll_free_row(0);
    LL_object a = ll_make_cons(0, 0), b = ll_make_cons(0, 0);
    EXPECT_EQ(a, c);
    EXPECT_NE(b, c);
}

TEST_F(FreeRows, ModeOffKeepsRowsAndFillsWithDeadBeef)
{
    ll_set_free_row_mode(0);
    LL_object v = llv_make_vector(2 * VLK_WORD_BYTES, ll_int2obj(7));
    ll_free_row(v);
    ll_free_list(ll_make_cons(0, 0));
    EXPECT_EQ(ll_object_clan(v), LL_object(LL_CW_VECTOR));
    EXPECT_EQ(ll_row_words(v)[1], ll_int2obj(7));
    EXPECT_NE(llv_make_vector(2 * VLK_WORD_BYTES, 0), v);
    LL_object loner = lli_make_array(300, LL_CW_VECTOR);
    for (int i = 0; i < 300 / 8; i++) ASSERT_EQ(ll_row_words(loner)[i], kDeadBeefWord) << i;
    ll_set_free_row_mode(1);
}

TEST(BadAddresses, NoRowAtAMultipleOf65536)
{
    long set_aside = vlk_set_aside_count();
    // Every row stays reachable from one list, so the heap keeps growing.
    LL_object rows = 0;
    for (int i = 0; i < 60000; i++) {
        rows = ll_make_cons(llv_make_vector(VLK_WORD_BYTES * ((i * 7) % 19), 0), rows);
        if (i % 100 == 0) rows = ll_make_cons(llv_make_vector(VLK_WORD_BYTES * (20 + i % 600), 0), rows);
    }
    for (LL_object c = rows; c; c = ll_cdr(c)) {
        ASSERT_NE(c & 0xFFFF, 0u) << std::hex << c;
        ASSERT_NE(ll_car(c) & 0xFFFF, 0u) << std::hex << ll_car(c);
    }
    EXPECT_GT(vlk_set_aside_count(), set_aside);
}

TEST_F(Counters, HeapLengthsAndReserve)
{
    EXPECT_GT(lli_total_heap_length(), 10 * 8192 - 1);
    EXPECT_GE(lli_max_total_heap_length(), lli_total_heap_length());
    EXPECT_EQ(lli_gcinfo_heap_length(), lli_total_heap_length());
    long reserve = lli_static_heap_reserve();
    LL_object kept = 0;
    for (int i = 0; i < 2000; i++) kept = ll_make_cons(0, kept);
    EXPECT_LT(lli_static_heap_reserve(), reserve);
    EXPECT_EQ(lli_number_of_arrays_swept_for_length(153), 0);
    EXPECT_EQ(ll_actual_data_base(), 0x8000000);
    EXPECT_NE(ll_optimal_data_base(), 0);
    EXPECT_FALSE(ll_heap_malloc_enabled_pred());
}

TEST(Copies, CopyRowKeepsLengthClanAndBody)
{
    LL_object s = ll_make_string_copying_c("a string of some length");
    LL_object c = vlk_copy_row(s);
    EXPECT_NE(c, s);
    EXPECT_EQ(lli_eqstring(s, c), 1);
    EXPECT_EQ(ll_object_clan(c), LL_object(LL_CW_STRING));
    LL_object big = llv_make_vector(300 * VLK_WORD_BYTES, ll_int2obj(3));
    LL_object bc = vlk_copy_row(big);
    EXPECT_EQ(ll_row_length(bc), ll_row_length(big));
    EXPECT_EQ(ll_row_words(bc)[299], ll_int2obj(3));
}

}  // namespace
