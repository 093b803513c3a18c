// The object bitmap's flags and pages, for the allocator and the collector.
#pragma once

#include "vlk/heap.h"

namespace vlk {

constexpr uint32_t kInvalid = 1;  // even bit of a quantum's pair
constexpr uint32_t kTraced = 2;   // odd bit, used only while collecting
constexpr size_t kPageBytes = VLK_BITMAP_PAGE_WORDS * sizeof(uint32_t);  // 8192
constexpr size_t kRegionBytes = size_t(1) << 19;                          // 512 KB per page
constexpr size_t kDirectoryBytes = VLK_BITMAP_DIR_ENTRIES * sizeof(uint32_t *);

inline uint32_t **bitmap_directory() { return reinterpret_cast<uint32_t **>(vlkcrtbss[VLK_BSS_BITMAP_DIR]); }
inline uint32_t *bitmap_shared_page() { return reinterpret_cast<uint32_t *>(vlkcrtbss[VLK_BSS_SHARED_PAGE]); }

// The bitmap word holding the pair of the quantum at a, and the pair's shift.
inline uint32_t *bitmap_word(uintptr_t a) { return &bitmap_directory()[a >> 19][(a >> 8) & 2047]; }
inline unsigned bitmap_shift(uintptr_t a) { return (a >> 3) & 30; }

inline bool quantum_invalid(uintptr_t a) { return (*bitmap_word(a) >> bitmap_shift(a)) & kInvalid; }
inline void set_invalid(uintptr_t a) { *bitmap_word(a) |= kInvalid << bitmap_shift(a); }
inline void clear_invalid(uintptr_t a) { *bitmap_word(a) &= ~(kInvalid << bitmap_shift(a)); }

// Lay out the directory, the shared all-invalid page and one page per region
// of [usable_start, usable_end) at `at` (which must have room, see
// static_bitmap_bytes); every other directory entry points to the shared page.
void bitmap_init_static(uintptr_t at, uintptr_t usable_start, uintptr_t usable_end);
size_t static_bitmap_bytes(uintptr_t start, uintptr_t end);

// Give fresh pages to every region of [start, start + size) still on the
// shared page; returns the bytes of pages added.
size_t bitmap_cover(uintptr_t start, size_t size);

// The first directory entry from i on that holds a page of its own;
// VLK_BITMAP_DIR_ENTRIES when none does. A set of such entries is kept beside
// the directory, so that passes over the pages do not read its 8192 entries.
size_t next_bitmap_page(size_t i);

// Calls visit(page, base) once for every page of its own, in address order;
// pages added while it runs are visited when they lie beyond the current one.
template <class F> void for_each_bitmap_page(F visit)
{
    for (size_t i = next_bitmap_page(0); i < VLK_BITMAP_DIR_ENTRIES; i = next_bitmap_page(i + 1))
        visit(bitmap_directory()[i], uintptr_t(i) << 19);
}

}  // namespace vlk
