// Memory below 4 GB for heap blocks taken beyond the static heap: the
// allocator's stand-in for the C library's malloc, which may answer anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vlk {

// A block of `size` bytes (rounded up to 16), 16-byte aligned and wholly below
// 4 GB, or nullptr when no such memory can be had. Both calls are critical
// steps (signals.h).
void *low_alloc(size_t size);
// Give back a block; `size` is the size it was asked with.
void low_free(void *block, size_t size);

// The free blocks behind low_alloc, kept in the blocks themselves: bins by
// size class, and the blocks given back since the last request. Sizes are
// rounded up to 16 as low_alloc rounds them.
constexpr int kLowBins = 4 * (33 - 4);  // four size classes to each power of two, 16 bytes to 4 GB
struct LowPool {
    uintptr_t bins[kLowBins];
    uint64_t nonempty[(kLowBins + 63) / 64];  // bit k: bin k holds a block
    size_t binned;
    uintptr_t returned;
    size_t returned_count;
};
// A free block of the pool that holds `size` bytes, its start handed out and
// the rest kept; nullptr when none does. Blocks given back are first merged
// with the free blocks they touch.
void *low_pool_take(LowPool &pool, size_t size);
// Gives a 16-byte aligned block of at least 16 bytes to the pool.
void low_pool_give(LowPool &pool, void *block, size_t size);

}  // namespace vlk
