// Memory below 4 GB: regions mapped low and carved into blocks; free blocks
// kept in themselves, by size class, and merged with their free neighbours.
// Blocks are freed during collections, under the memory-fault guard: nothing
// here uses a C++ container or the C heap, and every change is linked in by
// its last store, so that a jump out at worst loses free blocks.
#include "lowmem.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "signals.h"

namespace vlk {

namespace {

constexpr uintptr_t kLimit = uintptr_t(1) << 32;
constexpr size_t kRegionBytes = size_t(256) << 20;  // address space, not memory: NORESERVE
constexpr size_t kMinRegionBytes = size_t(1) << 20;

// The current region is carved from its bottom upward.
uintptr_t region_next = 0, region_end = 0;

// A free block starts with a link and its own size (blocks are at least 16
// bytes). Free blocks wait in bins by size class, no two of them touching.
// Blocks given back wait on the returned list: they come in batches (a
// collection frees its dead loners together), and the next request sorts the
// addresses of all free blocks, joins neighbours and bins them again.
struct FreeBlock {
    uintptr_t next;
    size_t size;
};
FreeBlock *block_at(uintptr_t a) { return reinterpret_cast<FreeBlock *>(a); }

LowPool pool;  // low_alloc's

// The addresses being sorted: a mapping of its own, kept and grown.
uintptr_t *scratch = nullptr;
size_t scratch_words = 0;

size_t round16(size_t n) { return (n + 15) & ~size_t(15); }

// The size class of a size: bin k holds the sizes from bin_floor(k) up to
// bin_floor(k + 1).
int bin_of(size_t size)
{
    int log = 63 - __builtin_clzl(size);
    return 4 * (log - 4) + int((size >> (log - 2)) & 3);
}

size_t bin_floor(int k) { return size_t(4 + k % 4) << (k / 4 + 2); }

void put_in_bin(LowPool &p, uintptr_t a, size_t size)
{
    int k = bin_of(size);
    block_at(a)->next = p.bins[k];
    block_at(a)->size = size;
    p.bins[k] = a;
    p.nonempty[k / 64] |= uint64_t(1) << (k % 64);
    p.binned++;
}

// The first bin from k on that holds a block; -1 when none does.
int nonempty_bin_from(const LowPool &p, int k)
{
    for (int w = k / 64; w < int(sizeof p.nonempty / sizeof *p.nonempty); w++) {
        uint64_t bits = p.nonempty[w] & (w == k / 64 ? ~uint64_t(0) << (k % 64) : ~uint64_t(0));
        if (bits) return 64 * w + __builtin_ctzl(bits);
    }
    return -1;
}

bool scratch_for(size_t words)
{
    if (words <= scratch_words) return true;
    size_t want = std::max({words, 2 * scratch_words, size_t(4096)});
    void *p = mmap(nullptr, want * sizeof(uintptr_t), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    if (scratch) munmap(scratch, scratch_words * sizeof(uintptr_t));
    scratch = static_cast<uintptr_t *>(p);
    scratch_words = want;
    return true;
}

// Moves the blocks of a list to the scratch from position n on; the new n.
size_t gather(uintptr_t list, size_t n)
{
    for (; list && n < scratch_words; list = block_at(list)->next) scratch[n++] = list;
    return n;
}

void settle_returned(LowPool &p)
{
    size_t n = p.binned + p.returned_count;
    if (!scratch_for(n)) {
        // No room to sort: the blocks are binned as they are, to merge later.
        while (uintptr_t a = p.returned) {
            p.returned = block_at(a)->next;
            put_in_bin(p, a, block_at(a)->size);
        }
        p.returned_count = 0;
        return;
    }
    n = gather(p.returned, 0);
    p.returned = 0;
    p.returned_count = 0;
    for (uintptr_t &bin : p.bins) {
        n = gather(bin, n);
        bin = 0;
    }
    for (uint64_t &w : p.nonempty) w = 0;
    p.binned = 0;
    std::sort(scratch, scratch + n);
    for (size_t i = 0; i < n;) {
        uintptr_t start = scratch[i];
        size_t size = block_at(start)->size;
        for (i++; i < n && start + size == scratch[i]; i++) size += block_at(scratch[i])->size;
        put_in_bin(p, start, size);
    }
}

// The block at *link gives its start; the rest goes to its own bin.
void *take_at(LowPool &p, uintptr_t *link, int k, size_t size)
{
    uintptr_t a = *link;
    size_t have = block_at(a)->size;
    *link = block_at(a)->next;
    p.binned--;
    if (!p.bins[k]) p.nonempty[k / 64] &= ~(uint64_t(1) << (k % 64));
    if (have > size) put_in_bin(p, a + size, have - size);
    return reinterpret_cast<void *>(a);
}

void *map_low(size_t size)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags | MAP_32BIT, -1, 0);
    if (p != MAP_FAILED) return p;
    // MAP_32BIT covers the first 2 GB only; try hints in the 2 GB above it.
    for (uintptr_t hint = uintptr_t(2) << 30; hint + size <= kLimit; hint += size) {
        p = mmap(reinterpret_cast<void *>(hint), size, PROT_READ | PROT_WRITE, flags, -1, 0);
        if (p == MAP_FAILED) continue;
        if (reinterpret_cast<uintptr_t>(p) + size <= kLimit) return p;
        munmap(p, size);
    }
    return nullptr;
}

bool new_region(size_t need)
{
    for (size_t size = kRegionBytes; size >= need && size >= kMinRegionBytes; size /= 2) {
        if (void *p = map_low(size)) {
            // What is left of the old region is still usable.
            if (region_end > region_next) low_free(reinterpret_cast<void *>(region_next), region_end - region_next);
            region_next = reinterpret_cast<uintptr_t>(p);
            region_end = region_next + size;
            return true;
        }
    }
    // A block larger than a region gets a mapping of its own.
    if (need > kRegionBytes) {
        if (void *p = map_low(need)) {
            low_free(p, need);
            return true;
        }
    }
    return false;
}

}  // namespace

// Any block of the first bin whose sizes all fit; else a block that fits in
// the bin below it.
void *low_pool_take(LowPool &p, size_t size)
{
    if (size > kLimit) return nullptr;  // beyond the last bin, and no block is that large
    size = round16(size ? size : 16);
    if (p.returned) settle_returned(p);
    int fits = bin_of(size) + (bin_floor(bin_of(size)) < size);
    if (fits < kLowBins) {
        int k = nonempty_bin_from(p, fits);
        if (k >= 0) return take_at(p, &p.bins[k], k, size);
    }
    int k = bin_of(size);
    for (uintptr_t *link = &p.bins[k]; *link; link = &block_at(*link)->next)
        if (block_at(*link)->size >= size) return take_at(p, link, k, size);
    return nullptr;
}

void low_pool_give(LowPool &p, void *block, size_t size)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    block_at(a)->next = p.returned;
    block_at(a)->size = round16(size ? size : 16);
    p.returned = a;
    p.returned_count++;
}

namespace {

void *take_low(size_t size)
{
    if (size > kLimit) return nullptr;  // cannot lie below 4 GB; rounding could wrap it to 0
    size = round16(size ? size : 16);
    if (void *p = low_pool_take(pool, size)) return p;
    if (region_end - region_next < size && !new_region(size)) return nullptr;
    if (void *p = low_pool_take(pool, size)) return p;  // a mapping of its own
    if (region_end - region_next < size) return nullptr;
    void *p = reinterpret_cast<void *>(region_next);
    region_next += size;
    return p;
}

}  // namespace

void *low_alloc(size_t size)
{
    begin_critical_step();
    void *p = take_low(size);
    end_critical_step();
    return p;
}

void low_free(void *block, size_t size)
{
    begin_critical_step();
    low_pool_give(pool, block, size);
    end_critical_step();
}

}  // namespace vlk
