// Marking: every row reachable from the native stack, the machine registers
// and the registered roots gets its TRACED flag.
//
// Roots and row bodies keep a row only through its exact address. Native stack
// words also keep a row when they point inside its body: an optimising
// compiler may hold only a derived pointer to a row it still uses.
#include <algorithm>
#include <cstring>

#include "bitmap.h"
#include "gc.h"
#include "heap.h"
#include "lowmem.h"
#include "gc_stack.h"
#include "roots.h"

namespace vlk {

LL_object mark_stack_desired = kInitialMarkStack;
long mark_restarts = 0;
bool traced_flags_clear = false;

namespace {

// The mark stack: a push onto its last place sets the overflow flag and
// empties it (rows already marked stay marked); marking then starts again
// with a stack 1.5 times larger.
struct MarkStack {
    LL_object *words;
    long size;
    long top;
    bool overflow;
} ms;

void ensure_mark_stack()
{
    long want = long(mark_stack_desired);
    if (ms.size >= want) return;
    // The old stack is forgotten before the new one is asked for: the
    // exhaustion dialogue's abort leaves the collection from inside the
    // request, and the next collection must not push onto a block given back.
    if (ms.words) low_free(ms.words, size_t(ms.size) * sizeof(LL_object));
    ms.words = nullptr;
    ms.size = 0;
    ms.words = static_cast<LL_object *>(malloc_forced(size_t(want) * sizeof(LL_object), 1));
    ms.size = want;
}

inline void push(LL_object row)
{
    if (ms.top == ms.size - 1) {
        ms.overflow = true;
        ms.top = 0;
        return;
    }
    ms.words[ms.top++] = row;
}

// A word keeps the row at its address when that is a live row start not yet
// marked: a multiple of 16 whose quantum has neither flag set.
inline void mark_word(LL_object w)
{
    // One compare also passes over (), small raw numbers and the zero fill
    // of unused root words without touching the bitmap.
    if ((w & 15) != 0 || w - 4096 >= VLK_HEAP_LIMIT - 4096) return;
    uint32_t *bw = bitmap_word(w);
    unsigned shift = bitmap_shift(w);
    if ((*bw >> shift) & (kInvalid | kTraced)) return;
    *bw |= kTraced << shift;
    push(w);
}

void mark_range(const LL_object *from, const LL_object *to)
{
    for (const LL_object *p = from; p < to; p++) mark_word(*p);
}

// The live row start at or below address a (the row containing a, when a
// lies in a body), or 0 when there is none close enough: no row's body is
// longer than the longest loner made, so the search stops that far below a.
LL_object row_start_at_or_below(uintptr_t a)
{
    uint32_t *const *dir = bitmap_directory();
    const uint32_t *shared = bitmap_shared_page();
    uintptr_t reach = std::max<uintptr_t>(mm.largest_loner, kMaxCellBody) + 64;
    uintptr_t lowest = a > reach ? a - reach : 0;
    a &= ~uintptr_t(15);
    for (;;) {
        if (a < lowest) return 0;
        const uint32_t *page = dir[a >> 19];
        if (page == shared) return 0;
        unsigned k = (a >> 8) & 2047;
        unsigned shift = bitmap_shift(a);
        // Pairs of the quanta at or below a in this word whose INVALID is clear.
        uint32_t starts = ~page[k] & VLK_BITMAP_ALL_INVALID;
        if (shift < 30) starts &= (uint32_t(4) << shift) - 1;
        if (starts) return (a & ~uintptr_t(255)) + ((31 - __builtin_clz(starts)) >> 1) * 16;
        if ((a & ~uintptr_t(255)) == 0) return 0;
        a = (a & ~uintptr_t(255)) - 16;
    }
}

// A native stack word: an exact row address, or an address inside a body.
inline void mark_stack_word(LL_object w)
{
    if (w < 4096 || w >= VLK_HEAP_LIMIT) return;
    uintptr_t q = w & ~uintptr_t(15);
    if (!quantum_invalid(q)) {
        if (q == w || q + (ll_row_length(q) & ~7u) > w) mark_word(q);
        return;
    }
    if (bitmap_directory()[w >> 19] == bitmap_shared_page()) return;
    LL_object r = row_start_at_or_below(w);
    if (r && w < r + (ll_row_length(r) & ~7u)) mark_word(r);
}

void mark_root(LL_object *address, long n, long, void *)
{
    mark_range(address, address + root_words_in_use(address, n));
}

// Pop rows and scan their bodies, the last word first.
void drain()
{
    while (ms.top > 0) {
        LL_object row = ms.words[--ms.top];
        const LL_object *body = ll_row_words(row);
        for (long j = long((ll_row_length(row) & ~7u) / sizeof(LL_object)) - 1; j >= 0; j--) mark_word(body[j]);
    }
}

void clear_traced()
{
    for_each_bitmap_page([](uint32_t *page, uintptr_t base) {
        if (in_static_reserve(base, kRegionBytes)) return;
        for (size_t k = 0; k < VLK_BITMAP_PAGE_WORDS; k++) page[k] &= VLK_BITMAP_ALL_INVALID;
    });
}

// Reads every word of the native stack, redzones of instrumented builds
// included.
__attribute__((noinline, no_sanitize("address"))) void mark_from()
{
    volatile LL_object here = 0;
    uintptr_t stack_top = reinterpret_cast<uintptr_t>(&here);
    for (;;) {
        if (!traced_flags_clear) clear_traced();
        traced_flags_clear = false;
        ensure_mark_stack();
        ms.top = 0;
        ms.overflow = false;
        StackRanges ranges = stack_ranges(stack_top);
        for (int r = 0; r < ranges.count; r++)
            for (uintptr_t p = ranges.from[r] & ~uintptr_t(7); p < ranges.to[r]; p += sizeof(LL_object))
                mark_stack_word(*reinterpret_cast<const LL_object *>(p));
        vlk_map_roots(mark_root, nullptr);
        drain();
        if (!ms.overflow) return;
        mark_stack_desired += mark_stack_desired / 2;
        mark_restarts++;
    }
}

}  // namespace

// The registers are stored into a buffer in this frame, and the marking runs
// from a deeper frame, so the buffer lies between it and the stack bottom.
__attribute__((noinline)) void mark_everything()
{
    __builtin_unwind_init();
    volatile LL_object registers[8];
#if defined(__x86_64__)
    asm volatile(
        "movq %%rbx, 0(%0)\n\t"
        "movq %%rbp, 8(%0)\n\t"
        "movq %%r12, 16(%0)\n\t"
        "movq %%r13, 24(%0)\n\t"
        "movq %%r14, 32(%0)\n\t"
        "movq %%r15, 40(%0)\n\t"
        :
        : "r"(registers)
        : "memory");
#else
    memset(const_cast<LL_object *>(registers), 0, sizeof registers);
#endif
    mark_from();
    asm volatile("" : : "r"(registers) : "memory");
}

}  // namespace vlk
