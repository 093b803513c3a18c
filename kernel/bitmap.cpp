// The object bitmap: its directory and pages over the heap below 4 GB.
#include "bitmap.h"

#include <cstring>

#include "heap.h"

namespace vlk {

static void fill_invalid(uint32_t *page)
{
    for (size_t i = 0; i < VLK_BITMAP_PAGE_WORDS; i++) page[i] = VLK_BITMAP_ALL_INVALID;
}

static size_t regions_spanned(uintptr_t start, uintptr_t end)
{
    return end > start ? ((end - 1) >> 19) - (start >> 19) + 1 : 0;
}

size_t static_bitmap_bytes(uintptr_t start, uintptr_t end)
{
    // The directory, the shared page and one page for the first region, then
    // one page for each further region. Three passes: each takes the previous
    // result off the usable length.
    size_t bytes = 0;
    for (int pass = 0; pass < 3; pass++) {
        uintptr_t usable_end = end > start + bytes ? end - bytes : start;
        size_t regions = regions_spanned(start, usable_end);
        bytes = (regions ? regions - 1 : 0) * kPageBytes + kDirectoryBytes + 2 * kPageBytes;
    }
    return bytes;
}

void bitmap_init_static(uintptr_t at, uintptr_t usable_start, uintptr_t usable_end)
{
    auto **dir = reinterpret_cast<uint32_t **>(at);
    auto *shared = reinterpret_cast<uint32_t *>(at + kDirectoryBytes);
    fill_invalid(shared);
    vlkcrtbss[VLK_BSS_BITMAP_DIR] = reinterpret_cast<LL_object>(dir);
    vlkcrtbss[VLK_BSS_SHARED_PAGE] = reinterpret_cast<LL_object>(shared);
    for (size_t i = 0; i < VLK_BITMAP_DIR_ENTRIES; i++) dir[i] = shared;
    uintptr_t page = at + kDirectoryBytes + kPageBytes;
    for (uintptr_t r = usable_start >> 19; usable_end > usable_start && r <= (usable_end - 1) >> 19; r++) {
        dir[r] = reinterpret_cast<uint32_t *>(page);
        fill_invalid(dir[r]);
        page += kPageBytes;
    }
}

size_t bitmap_cover(uintptr_t start, size_t size)
{
    uint32_t **dir = bitmap_directory();
    uint32_t *shared = bitmap_shared_page();
    size_t added = 0;
    for (uintptr_t r = start >> 19; r <= (start + size - 1) >> 19; r++) {
        if (dir[r] != shared) continue;
        auto *page = static_cast<uint32_t *>(malloc_forced(kPageBytes, 0));
        fill_invalid(page);
        dir[r] = page;
        added += kPageBytes;
    }
    return added;
}

}  // namespace vlk
