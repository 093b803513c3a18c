// Memory below 4 GB: regions mapped low and carved into blocks, with freed
// blocks kept by address (to merge neighbours) and by size (best fit).
#include "lowmem.h"

#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace vlk {

namespace {

constexpr uintptr_t kLimit = uintptr_t(1) << 32;
constexpr size_t kRegionBytes = size_t(256) << 20;  // address space, not memory: NORESERVE
constexpr size_t kMinRegionBytes = size_t(1) << 20;

// The current region is carved from its top end upward.
uintptr_t region_next = 0, region_end = 0;
std::map<uintptr_t, size_t> free_by_address;
std::set<std::pair<size_t, uintptr_t>> free_by_size;

size_t round16(size_t n) { return (n + 15) & ~size_t(15); }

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

void insert_free(uintptr_t a, size_t size)
{
    free_by_address.emplace(a, size);
    free_by_size.emplace(size, a);
}

void erase_free(std::map<uintptr_t, size_t>::iterator it)
{
    free_by_size.erase({it->second, it->first});
    free_by_address.erase(it);
}

void *take_free(size_t size)
{
    auto fit = free_by_size.lower_bound({size, 0});
    if (fit == free_by_size.end()) return nullptr;
    uintptr_t a = fit->second;
    size_t have = fit->first;
    erase_free(free_by_address.find(a));
    if (have > size) insert_free(a + size, have - size);
    return reinterpret_cast<void *>(a);
}

}  // namespace

void *low_alloc(size_t size)
{
    size = round16(size ? size : 16);
    if (void *p = take_free(size)) return p;
    if (region_end - region_next < size && !new_region(size)) return nullptr;
    if (void *p = take_free(size)) return p;  // a mapping of its own
    if (region_end - region_next < size) return nullptr;
    void *p = reinterpret_cast<void *>(region_next);
    region_next += size;
    return p;
}

void low_free(void *block, size_t size)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(block);
    size = round16(size ? size : 16);
    // Merge with the free neighbours on either side.
    auto next = free_by_address.lower_bound(a);
    if (next != free_by_address.end() && next->first == a + size) {
        size += next->second;
        next = std::next(next);
        erase_free(std::prev(next));
    }
    if (next != free_by_address.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == a) {
            a = prev->first;
            size += prev->second;
            erase_free(prev);
        }
    }
    insert_free(a, size);
}

}  // namespace vlk
