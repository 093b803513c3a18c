// The collector: which rows survive a collection and which are reclaimed and
// reused, collections started by allocation, the mark stack's restarts, dead
// loners and the repairs after a memory fault.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <alloca.h>

#include <cstring>

#include "gc.h"
#include "gc_stack.h"
#include "heap.h"
#include "stack.h"
#include "test_support.h"
#include "velk_functions.h"
#include "vlkcrt.h"

namespace {

// A row address kept only in this disguise keeps nothing alive. Disguised
// words are volatile, so the compiler cannot keep the address itself in a
// register across a collection.
using Disguised = volatile LL_object;
LL_object disguise(LL_object row) { return ~row; }
LL_object undisguise(LL_object d) { return ~d; }

// Made in frames well below the test's, where the stack clearing of
// collect() reaches, so no stale copy of the address stays on the stack.
__attribute__((noinline)) LL_object deep(LL_object (*make)(long), long n)
{
    volatile char *pad = static_cast<volatile char *>(alloca(1024));
    pad[0] = 0;
    return disguise(make(n));
}
LL_object make_cons(long n) { return ll_make_cons(ll_int2obj(n), 0); }
LL_object make_vector(long words) { return llv_make_vector(words * VLK_WORD_BYTES, ll_int2obj(7)); }
LL_object disguised_cons(long n) { return deep(make_cons, n); }
LL_object disguised_vector(long words) { return deep(make_vector, words); }
// A word pointing offset bytes into a disguised row.
__attribute__((noinline)) LL_object inside(LL_object disguised, long offset) { return undisguise(disguised) + offset; }

// A full collection with the stale words of earlier calls cleared first.
void collect()
{
    vlk::clear_idle_stack_block();
    ll_rockbottom_gc();
}

bool alive(LL_object row) { return ll_pred_arrayp(row) != 0; }

LL_object root_cell;
LL_object root_cells[2];

// Collections only where the test asks for them, so that a reclaimed cell
// is not handed out again before the test looks at it.
class Collections : public WithoutCollections {
protected:
    void SetUp() override
    {
        WithoutCollections::SetUp();
        ll_check_in_roots(&root_cell, 1, VLK_SEG_PRIVATE_BSS);
        ll_check_in_roots(root_cells, 2, VLK_SEG_PRIVATE_BSS);
    }
};

// Collections started by the allocator.
class AllocationCollections : public testing::Test {
protected:
    void SetUp() override { ll_check_in_roots(&root_cell, 1, VLK_SEG_PRIVATE_BSS); }
};

TEST_F(Collections, RowsHeldFromTheStackOrARootSurviveOthersAreReclaimed)
{
    LL_object on_stack = ll_make_cons(ll_int2obj(1), 0);
    root_cell = undisguise(disguised_cons(2));
    LL_object in_vector = undisguise(disguised_cons(3));
    LL_object holder = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    ll_row_words(holder)[1] = in_vector;
    Disguised hidden = disguise(in_vector);
    in_vector = 0;
    Disguised nothing = disguised_cons(4);
    collect();
    EXPECT_TRUE(alive(on_stack));
    EXPECT_EQ(ll_car(on_stack), ll_int2obj(1));
    EXPECT_TRUE(alive(root_cell));
    EXPECT_EQ(ll_car(root_cell), ll_int2obj(2));
    EXPECT_TRUE(alive(undisguise(hidden)));
    EXPECT_FALSE(alive(undisguise(nothing)));
    EXPECT_TRUE(alive(holder));
}

// Roots and row bodies keep a row through its exact address only; a native
// stack word inside a body keeps it too (a compiler may hold only that).
TEST_F(Collections, InteriorWordsKeepRowsOnlyFromTheNativeStack)
{
    root_cells[0] = inside(disguised_vector(4), 8);
    LL_object holder = llv_make_vector(VLK_WORD_BYTES, 0);
    ll_row_words(holder)[0] = inside(disguised_vector(4), 16);
    volatile LL_object derived = inside(disguised_vector(4), 24);
    collect();
    EXPECT_FALSE(alive(root_cells[0] - 8));
    EXPECT_FALSE(alive(ll_row_words(holder)[0] - 16));
    EXPECT_TRUE(alive(derived - 24));
    EXPECT_EQ(ll_row_words(derived - 24)[3], ll_int2obj(7));
}

TEST_F(Collections, ReclaimedCellsBecomeFreeAndAreHandedOutAgain)
{
    Disguised dead = disguised_cons(5);
    collect();
    EXPECT_FALSE(alive(undisguise(dead)));
    sweep_all_arrays();
    EXPECT_EQ(ll_thing_clan(undisguise(dead)), LL_object(LL_CW_FREE_ROW));
    bool reused = false;
    for (int i = 0; i < 100000 && !reused; i++) reused = ll_make_cons(0, 0) == undisguise(dead);
    EXPECT_TRUE(reused);
}

// A freed cell still referenced survives as a row but is no free cell any
// more; a freed cell referenced by nothing is handed out again.
TEST_F(Collections, FreedCellsHeldFromTheStackSurvive)
{
    LL_object held = llv_make_vector(3 * VLK_WORD_BYTES, 0);
    ll_free_row(held);
    collect();
    EXPECT_TRUE(alive(held));
    LL_object *rec = vlk_class_record(2);
    for (LL_object c = rec[VLK_CLASS_FREE_LIST]; c; c = ll_row_words(c)[0]) ASSERT_NE(c, held);
}

TEST_F(Collections, UserCollectionReturnsTAndIsCounted)
{
    long before = lli_number_of_user_gc();
    EXPECT_EQ(ll_gc(), ll_t());
    EXPECT_EQ(lli_number_of_user_gc(), before + 1);
    EXPECT_GE(lli_total_gc_time(), lli_user_gc_time());
}

// Garbage made in a loop starts collections from inside the allocator; the
// heap stays bounded and what a root holds stays intact.
TEST_F(AllocationCollections, GarbageStartsCollectionsAndTheHeapStaysBounded)
{
    for (long i = 0; i < 1000; i++) root_cell = ll_make_cons(ll_int2obj(i), root_cell);
    long before = lli_total_of_alloc_gc();
    for (long i = 0; i < 300000; i++) ll_make_cons(ll_int2obj(i), 0);
    EXPECT_GT(lli_total_of_alloc_gc(), before);
    EXPECT_GT(lli_number_of_alloc_gc(2), 0);
    EXPECT_LT(lli_total_heap_length(), 4L << 20);
    long sum = 0, n = 0;
    for (LL_object c = root_cell; c; c = ll_cdr(c), n++) sum += ll_obj2int(ll_car(c));
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(sum, 999 * 1000 / 2);
}

// A small heap is weighed as if it held 4 MB: at the default speed, cell
// bodies of at least 200 KB are handed out between two collections that
// conses cause.
TEST_F(AllocationCollections, SmallHeapIsNotCollectedEveryFewKilobytes)
{
    if (vlk::gc_stress_every) GTEST_SKIP() << "the stress setting collects on its own";
    ASSERT_EQ(lli_get_minimum_byte_allocation_speed(), lli_default_minimum_byte_allocation_speed());
    const long conses = 200000, body = vlk::cell_body_bytes(vlk::kConsClass);
    long before = lli_number_of_alloc_gc(vlk::kConsClass);
    for (long i = 0; i < conses; i++) ll_make_cons(ll_int2obj(i), 0);
    long caused = lli_number_of_alloc_gc(vlk::kConsClass) - before;
    EXPECT_GT(caused, 0);
    EXPECT_LE(caused, conses * body / (200 << 10) + 1);
}

TEST_F(AllocationCollections, LonersStartCollectionsToo)
{
    long before = lli_number_of_alloc_gc(0);
    for (int i = 0; i < 5000; i++) llv_make_vector(100 * VLK_WORD_BYTES, 0);
    EXPECT_GT(lli_number_of_alloc_gc(0), before);
    EXPECT_LT(lli_total_heap_length(), 4L << 20);
}

// Rows held by the words of the top frame's vector (the top frame is its
// trailer) survive; once the frame is popped, its stale words keep nothing.
TEST_F(Collections, OnlyTheFramesUpToTheTopKeepRows)
{
    LL_object mark = ll_current_stack_pointer();
    LL_object frame = ll_push_function_frame(0, 6);
    auto *words = reinterpret_cast<LL_object *>(reinterpret_cast<LL_object *>(frame)[3]);  // w3: the first word
    Disguised held[6];
    for (int i = 0; i < 6; i++) {
        held[i] = disguised_cons(i);
        words[i] = inside(held[i], 0);
    }
    collect();
    for (int i = 0; i < 6; i++) {
        ASSERT_TRUE(alive(undisguise(held[i]))) << i;
        EXPECT_EQ(ll_car(undisguise(held[i])), ll_int2obj(i));
    }
    ll_set_stack_pointer(mark);
    collect();
    for (int i = 0; i < 6; i++) EXPECT_FALSE(alive(undisguise(held[i]))) << i;
}

// A row held only by a binding frame of the dynamic stack survives; the frame
// gives it back when popped.
TEST_F(Collections, RowsHeldByTheDynamicStackSurvive)
{
    root_cell = ll_make_cons(0, 0);  // the variable's cell: its value is word 0
    ll_row_words(root_cell)[0] = inside(disguised_cons(8), 0);
    ll_push_dynamic_binding(root_cell, 0);  // the old value now lives in the frame only
    collect();
    ll_pop_dynamic_binding();
    LL_object value = ll_row_words(root_cell)[0];
    ASSERT_TRUE(alive(value));
    EXPECT_EQ(ll_car(value), ll_int2obj(8));
}

LL_object weak_table;

// An entry of a weak canon table keeps nothing alive: it disappears at the
// next collection unless something else holds its row.
TEST_F(Collections, WeakTableEntriesGoWithTheirRows)
{
    ll_check_in_roots(&weak_table, 1, VLK_SEG_PRIVATE_BSS);
    weak_table = vlk_make_canon_table(0, 1);
    root_cell = ll_make_string_copying_c("held elsewhere");
    EXPECT_EQ(vlk_canonize(weak_table, root_cell, 0), root_cell);
    Disguised lone = disguise(vlk_canonize(weak_table, inside(disguise(ll_make_string_copying_c("lone")), 0), 0));
    collect();
    EXPECT_FALSE(alive(undisguise(lone)));
    LL_object again = ll_make_string_copying_c("lone");
    EXPECT_EQ(vlk_canonize(weak_table, again, 0), again);
    EXPECT_EQ(vlk_canonize(weak_table, ll_make_string_copying_c("held elsewhere"), 0), root_cell);
}

// Every collection the kernel decides on goes through the function of gc.
long hook_calls;
bool hook_collects;
LL_object gc_hook(LL_object, long, ...)
{
    hook_calls++;
    if (hook_collects) ll_rockbottom_gc();
    return 0;
}

class GcHook : public WithoutCollections {
protected:
    void SetUp() override
    {
        WithoutCollections::SetUp();
        ll_row_words(vlkcrtbss[VLK_BSS_GC])[VLK_SYM_FUNCTION] = vlk_test_function(gc_hook);
    }
};

TEST_F(GcHook, CalledOncePerCollectionWhichRunsOnce)
{
    for (bool collects : {true, false}) {
        hook_collects = collects;
        long calls = hook_calls, runs = vlk::full_collections;
        EXPECT_EQ(ll_gc(), ll_t());
        EXPECT_EQ(hook_calls - calls, 1) << collects;
        EXPECT_EQ(vlk::full_collections - runs, 1) << collects;
    }
}

// A collection before the dynamic stack is activated runs without the hook,
// which would need a call frame.
TEST_F(GcHook, NotCalledBeforeTheStackIsActivated)
{
    hook_collects = false;
    LL_object end = vlk::stack.end;
    vlk::stack.end = 0;
    long calls = hook_calls, runs = vlk::full_collections;
    ll_gc();
    vlk::stack.end = end;
    EXPECT_EQ(hook_calls, calls);
    EXPECT_EQ(vlk::full_collections - runs, 1);
}

TEST_F(GcHook, CollectionsStartedByAllocationGoThroughIt)
{
    hook_collects = true;
    ll_gc_enable(1);
    long calls = hook_calls, caused = lli_total_of_alloc_gc();
    for (int i = 0; i < 200000; i++) ll_make_cons(0, 0);
    EXPECT_GT(lli_total_of_alloc_gc(), caused);
    EXPECT_EQ(hook_calls - calls, lli_total_of_alloc_gc() - caused);
}

class MarkStack : public WithoutCollections {};

// 10000 conses reachable only from one vector overflow a mark stack of 4096
// words: marking restarts with 6144, 9216 and 13824 words and completes.
TEST_F(MarkStack, OverflowRestartsMarkingWithALargerStack)
{
    ASSERT_EQ(vlk::mark_stack_desired, LL_object(vlk::kInitialMarkStack));
    LL_object v = llv_make_vector(10000 * VLK_WORD_BYTES, 0);
    for (long i = 0; i < 10000; i++) ll_row_words(v)[i] = ll_make_cons(ll_int2obj(i), 0);
    long restarts = vlk::mark_restarts;
    collect();
    EXPECT_EQ(vlk::mark_restarts - restarts, 3);
    EXPECT_EQ(vlk::mark_stack_desired, 13824u);
    for (long i = 0; i < 10000; i++) {
        ASSERT_TRUE(alive(ll_row_words(v)[i])) << i;
        ASSERT_EQ(ll_car(ll_row_words(v)[i]), ll_int2obj(i));
    }
    collect();
    EXPECT_EQ(vlk::mark_restarts - restarts, 3);
}

class DeadLoners : public WithoutCollections {};

// The size of a loner's block, from its node.
__attribute__((noinline)) long loner_block(LL_object disguised)
{
    return long(ll_row_words(undisguise(disguised) - vlk::kLonerRowOffset)[vlk::kLonerSize]);
}

TEST_F(DeadLoners, FreedAtTheNextCollectionWithTheirBlock)
{
    collect();
    Disguised loner = disguised_vector(100);
    long block = loner_block(loner);
    EXPECT_GE(block, 100 * VLK_WORD_BYTES + 71);
    long before = lli_total_heap_length();
    collect();
    EXPECT_FALSE(alive(undisguise(loner)));
    EXPECT_EQ(before - lli_total_heap_length(), block);
    Disguised freed = disguised_vector(30);
    block = loner_block(freed);
    ll_free_row(undisguise(freed));
    before = lli_total_heap_length();
    collect();
    EXPECT_EQ(before - lli_total_heap_length(), block);
}

// A loner given back and not taken over is freed by the next collection, which
// forgets it: a loner of its size made afterwards takes a block of its own.
TEST_F(DeadLoners, GivenBackLonersAreForgottenByTheCollection)
{
    Disguised freed = disguised_vector(60);
    ll_free_row(undisguise(freed));
    collect();
    long before = lli_total_heap_length();
    Disguised fresh = disguised_vector(60);
    EXPECT_EQ(lli_total_heap_length() - before, loner_block(fresh));
    EXPECT_TRUE(alive(undisguise(fresh)));
    EXPECT_EQ(ll_row_words(undisguise(fresh))[59], ll_int2obj(7));
}

// The blocks of dead loners go back to the reserve, where later loners no
// larger than them find them, in any order, before taking fresh memory.
TEST_F(DeadLoners, LaterLonersTakeTheirBlocksFromTheReserve)
{
    for (long words : {40L, 100L, 300L, 1000L, 2500L, 7000L}) disguised_vector(words);
    collect();
    long fresh = lli_static_heap_reserve();
    for (long words : {2400L, 39L, 6900L, 290L, 990L, 90L}) {
        Disguised kept = disguised_vector(words);
        EXPECT_TRUE(alive(undisguise(kept))) << words;
    }
    EXPECT_EQ(lli_static_heap_reserve(), fresh);
}

// Reads the kernel's error stream written while f runs.
template <class F> std::string error_output(F f)
{
    FILE *saved = vlkstderr;
    FILE *capture = tmpfile();
    vlkstderr = capture;
    f();
    vlkstderr = saved;
    fflush(capture);
    rewind(capture);
    char buffer[256] = {};
    size_t n = fread(buffer, 1, sizeof buffer - 1, capture);
    fclose(capture);
    return std::string(buffer, n);
}

// A root that runs into unmapped memory faults the marking: the collection is
// abandoned, the root is cut at its unreadable words, and the collection runs
// again with the readable words after them registered as a root of their own.
TEST(Repairs, UnreadableRootWordsAreDroppedAndTheCollectionRetried)
{
    long page = sysconf(_SC_PAGESIZE);
    auto *area = static_cast<char *>(mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    auto *before_hole = reinterpret_cast<LL_object *>(area + page) - 2;
    auto *after_hole = reinterpret_cast<LL_object *>(area + 2 * page);
    long words = 2 + page / VLK_WORD_BYTES + 2;
    ll_check_in_roots(before_hole, words, VLK_SEG_PRIVATE_BSS);
    before_hole[0] = undisguise(disguised_cons(1));
    after_hole[1] = undisguise(disguised_cons(2));
    ASSERT_EQ(munmap(area + page, page), 0);
    long total = lli_total_gc_time();
    std::string out = error_output(collect);
    EXPECT_EQ(out.rfind("<GC ABORTED>", 0), 0u) << out;
    char dropped[64];
    snprintf(dropped, sizeof dropped, "<drop root 0x%lx>", (unsigned long)(after_hole - 1));
    EXPECT_NE(out.find(dropped), std::string::npos) << out;
    EXPECT_TRUE(alive(before_hole[0]));
    EXPECT_TRUE(alive(after_hole[1]));
    EXPECT_GE(lli_total_gc_time(), total);
    collect();  // the repaired roots read
    munmap(area, page);
    munmap(area + 2 * page, page);
}

TEST(Repairs, LengthsOutOfTheirCellAreFixed)
{
    LL_object row = llv_make_vector(2 * VLK_WORD_BYTES, 0);  // a 32-byte cell: body at most 24
    ll_set_row_length(row, 1000);
    LL_object fixes = ll_rectify_lengths();
    ASSERT_NE(fixes, 0u);
    EXPECT_EQ(ll_car(ll_car(fixes)), row);
    EXPECT_EQ(ll_cdr(ll_car(fixes)), ll_int2obj(1000));
    EXPECT_EQ(ll_row_length(row), 24u);
}

TEST(StackBottom, RecordedAtStartBeyondTheCurrentFrame)
{
    volatile char here = 0;
    EXPECT_GT(vlkcrtbss[VLK_BSS_STACK_BOTTOM], reinterpret_cast<LL_object>(&here));
    EXPECT_FALSE(vlk_stack_grows_up());
}

}  // namespace
