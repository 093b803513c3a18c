// Memory below 4 GB beyond the static heap: free blocks split for reuse and
// merged with the free blocks they touch, in any order, and blocks handed out
// below 4 GB, aligned and apart, all without the C heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "c_heap_counter.h"
#include "lowmem.h"

namespace {

using vlk::LowPool;

constexpr size_t kArenaBytes = 64 * 1024;
constexpr size_t kK = 1024;

// A pool whose only free block at first is an arena of its own.
class Pool : public testing::Test {
protected:
    void SetUp() override
    {
        pool = LowPool{};
        vlk::low_pool_give(pool, arena, sizeof arena);
    }
    long take(size_t size) { return offset(vlk::low_pool_take(pool, size)); }
    void give(long at, size_t size) { vlk::low_pool_give(pool, arena + at, size); }
    // The block's offset in the arena; -1 for none.
    long offset(void *block) { return block ? static_cast<unsigned char *>(block) - arena : -1; }

    alignas(16) static unsigned char arena[kArenaBytes];
    LowPool pool;
};
alignas(16) unsigned char Pool::arena[kArenaBytes];

TEST_F(Pool, SizesRoundUpTo16AndBlocksSplitFromTheirStart)
{
    EXPECT_EQ(take(0), 0);
    EXPECT_EQ(take(1), 16);
    EXPECT_EQ(take(16), 32);
    EXPECT_EQ(take(100), 48);
    EXPECT_EQ(take(kArenaBytes - 160), 160);  // exactly what is left
    EXPECT_EQ(take(16), -1);
}

TEST_F(Pool, ABlockGivenBackIsTakenAgainBeforeTheLargerRest)
{
    ASSERT_EQ(take(kK), 0);
    ASSERT_EQ(take(kK), long(kK));
    give(0, kK);
    EXPECT_EQ(take(kK), 0);
    give(0, kK);
    EXPECT_EQ(take(100), 0);   // a part of it
    EXPECT_EQ(take(200), 112);  // the rest of that part
}

// Three neighbours a, b, c before a live block d, given back in every order:
// they make one block again, and only one.
TEST_F(Pool, NeighboursGivenBackInAnyOrderMakeOneBlock)
{
    const long orders[][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto &order : orders) {
        SetUp();
        long first = take(kK);
        ASSERT_EQ(take(kK), first + long(kK));
        ASSERT_EQ(take(kK), first + 2 * long(kK));
        long d = take(kK);
        for (long piece : order) give(first + piece * long(kK), kK);
        EXPECT_EQ(take(3 * kK), first) << order[0] << order[1] << order[2];
        give(first, 3 * kK);
        // Given back in pieces, then with d between it and the rest: one
        // block of the whole arena again.
        give(d, kK);
        EXPECT_EQ(take(kArenaBytes), 0) << order[0] << order[1] << order[2];
    }
}

TEST_F(Pool, BlocksApartAreNotMergedOverTheLiveBlockBetween)
{
    long a = take(kK), b = take(kK), c = take(kK);
    take(kK);
    give(a, kK);
    give(c, kK);
    long two = take(2 * kK);
    EXPECT_TRUE(two + long(2 * kK) <= a || two >= c + long(kK)) << two;
    std::vector<long> ones = {take(kK), take(kK)};
    std::sort(ones.begin(), ones.end());
    EXPECT_EQ(ones, (std::vector<long>{a, c}));
    EXPECT_EQ(b, a + long(kK));
}

// A request larger than all the memory below 4 GB is refused at once, also
// one that rounding up to 16 would wrap around to a small size.
TEST_F(Pool, RequestsBeyond4GBAreRefused)
{
    EXPECT_EQ(take((size_t(1) << 32) + 16), -1);
    EXPECT_EQ(take(size_t(1) << 40), -1);
    EXPECT_EQ(take(SIZE_MAX), -1);
    EXPECT_EQ(take(16), 0);
}

TEST(LowMemory, RequestsBeyond4GBAreRefused)
{
    EXPECT_EQ(vlk::low_alloc((size_t(1) << 32) + 16), nullptr);
    EXPECT_EQ(vlk::low_alloc(size_t(1) << 33), nullptr);
    EXPECT_EQ(vlk::low_alloc(SIZE_MAX - 7), nullptr);
}

// Blocks of many sizes, half of them given back and taken again: every block
// lies below 4 GB, 16-byte aligned, apart from every other, and keeps what is
// written into it; the C heap is never called.
TEST(LowMemory, BlocksAreBelow4GBAlignedApartAndUseNoCHeap)
{
    struct Block {
        unsigned char *at;
        size_t size;
    };
    std::vector<Block> blocks(600);
    auto size_of = [](size_t i) { return size_t(1 + (i * 7919) % 9000 + (i % 50 == 0 ? 3 << 20 : 0)); };
    auto fill = [](const Block &b, size_t i) { memset(b.at, int(i & 0xFF), b.size); };
    long before = vlk_test_c_heap_calls();
    for (size_t i = 0; i < blocks.size(); i++) {
        blocks[i] = {static_cast<unsigned char *>(vlk::low_alloc(size_of(i))), size_of(i)};
        fill(blocks[i], i);
    }
    for (size_t i = 0; i < blocks.size(); i += 2) vlk::low_free(blocks[i].at, blocks[i].size);
    for (size_t i = 0; i < blocks.size(); i += 2) {
        blocks[i] = {static_cast<unsigned char *>(vlk::low_alloc(size_of(i + 1))), size_of(i + 1)};
        fill(blocks[i], i);
    }
    EXPECT_EQ(vlk_test_c_heap_calls(), before);

    std::vector<Block> sorted = blocks;
    std::sort(sorted.begin(), sorted.end(), [](const Block &x, const Block &y) { return x.at < y.at; });
    for (size_t i = 0; i < sorted.size(); i++) {
        auto a = reinterpret_cast<uintptr_t>(sorted[i].at);
        ASSERT_NE(a, 0u);
        EXPECT_EQ(a % 16, 0u);
        EXPECT_LE(a + sorted[i].size, uintptr_t(1) << 32);
        if (i > 0) {
            EXPECT_LE(reinterpret_cast<uintptr_t>(sorted[i - 1].at) + sorted[i - 1].size, a);
        }
    }
    for (size_t i = 0; i < blocks.size(); i++) {
        const Block &b = blocks[i];
        ASSERT_EQ(b.at[0], i & 0xFF) << i;
        ASSERT_EQ(b.at[b.size - 1], i & 0xFF) << i;
    }
    for (const Block &b : blocks) vlk::low_free(b.at, b.size);
}

}  // namespace
