// A heap that outgrows its static part: chunks and loners then come from memory
// below 4 GB taken beyond it, and loners never return to the static heap.
#include <gtest/gtest.h>

#include <vector>

#include "gc_stack.h"
#include "test_support.h"
#include "vlkcrt.h"

extern const long vlk_test_static_heap_bytes = 1L << 20;

namespace {

bool in_static_heap(LL_object r)
{
    auto start = reinterpret_cast<LL_object>(vlk_test_heap_area());
    return r >= start && r < start + LL_object(vlk_test_heap_length());
}

TEST(HeapGrowth, OutgrowsTheStaticHeap)
{
    ASSERT_FALSE(ll_heap_malloc_enabled_pred());
    EXPECT_EQ(lli_actual_max_static_heap_size(), 1L << 20);
    std::vector<LL_object> conses;
    LL_object list = 0;
    while (!ll_heap_malloc_enabled_pred()) {
        list = ll_make_cons(ll_int2obj(long(conses.size())), list);
        conses.push_back(list);
    }
    // Keep going well beyond: 32 MB of conses, vectors and loners.
    for (int i = 0; i < 200000; i++) {
        list = ll_make_cons(ll_int2obj(long(conses.size())), list);
        conses.push_back(list);
    }
    long n = long(conses.size());
    long k = n;
    for (LL_object c = list; c; c = ll_cdr(c)) ASSERT_EQ(ll_obj2int(ll_car(c)), --k);
    EXPECT_EQ(k, 0);
    int outside = 0;
    for (LL_object c : conses) {
        ASSERT_LT(c, LL_object(1) << 32);
        ASSERT_TRUE(ll_pred_arrayp(c));
        outside += !in_static_heap(c);
    }
    EXPECT_GT(outside, 100000);
    for (int i = 0; i < 200; i++) {
        LL_object loner = llv_make_vector(VLK_WORD_BYTES * (100 + i * 50), ll_int2obj(i));
        ASSERT_FALSE(in_static_heap(loner));
        ASSERT_TRUE(ll_pred_arrayp(loner));
        ASSERT_EQ(ll_thing_clan(loner + 16), 195u);
        ASSERT_EQ(ll_row_words(loner)[99], ll_int2obj(i));
    }
    EXPECT_GT(lli_total_heap_length(), 1L << 20);
}

// Made in a frame of its own, so that no stale copy stays in the test's frame.
__attribute__((noinline)) LL_object disguised_vector(long i)
{
    return ~llv_make_vector(VLK_WORD_BYTES * (i % 12), ll_int2obj(i));
}

// Rows beyond the static heap that nothing holds are reclaimed like any
// others, also in the regions the heap grew into last.
TEST(HeapGrowth, RowsBeyondTheStaticHeapAreReclaimed)
{
    ll_rockbottom_gc();  // before the regions below are added
    ll_gc_enable(0);
    std::vector<LL_object> disguised;
    while (disguised.size() < 20000 || !ll_heap_malloc_enabled_pred()) disguised.push_back(disguised_vector(long(disguised.size())));
    for (int i = 0; i < 100000; i++) disguised.push_back(disguised_vector(i));
    vlk::clear_idle_stack_block();
    ll_rockbottom_gc();
    ll_gc_enable(1);
    long outside = 0, alive = 0;
    for (LL_object d : disguised) {
        if (in_static_heap(~d)) continue;
        outside++;
        alive += ll_pred_arrayp(~d);
    }
    EXPECT_GT(outside, 50000);
    EXPECT_LT(alive, 100);
}

}  // namespace
