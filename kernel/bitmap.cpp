// The object bitmap: its directory and pages over the heap below 4 GB.
#include "bitmap.h"

#include <cstring>

#include "heap.h"

namespace vlk {

namespace {

// The directory entries that hold a page of their own, one bit each, as they
// were when the directory at `listed_for` had seen `listed_changes` page
// changes. Not saved with an image: a restored process builds it anew.
constexpr size_t kListWords = VLK_BITMAP_DIR_ENTRIES / 64;
uint64_t listed[kListWords];
uintptr_t listed_for = 0;
unsigned long page_changes = 0, listed_changes = 0;

void list_pages()
{
    uint32_t **dir = bitmap_directory();
    uint32_t *shared = bitmap_shared_page();
    for (size_t w = 0; w < kListWords; w++) {
        uint64_t bits = 0;
        for (size_t b = 0; b < 64; b++)
            if (dir[64 * w + b] != shared) bits |= uint64_t(1) << b;
        listed[w] = bits;
    }
    listed_for = reinterpret_cast<uintptr_t>(dir);
    listed_changes = page_changes;
}

}  // namespace

size_t next_bitmap_page(size_t i)
{
    if (listed_for != vlkcrtbss[VLK_BSS_BITMAP_DIR] || listed_changes != page_changes) list_pages();
    for (size_t w = i / 64; i < VLK_BITMAP_DIR_ENTRIES; w++, i = 64 * w) {
        uint64_t bits = listed[w] & (~uint64_t(0) << (i % 64));
        if (bits) return 64 * w + size_t(__builtin_ctzll(bits));
    }
    return VLK_BITMAP_DIR_ENTRIES;
}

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
    page_changes++;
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
        page_changes++;
        added += kPageBytes;
    }
    return added;
}

}  // namespace vlk
