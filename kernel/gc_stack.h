// The native C stack as the collector sees it: its bottom, its orientation and
// the clearing of its idle part.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vlk/gc.h"

namespace vlk {

// The end of the native stack the collector scans toward (word 16 of
// vlkcrtbss), found on first use when the start-up did not record it.
uintptr_t native_stack_bottom();
// Zero the 64 KB beyond the current frame (after blocks were given back to
// the C allocator, and after its memory-exhaustion dialogue).
void clear_idle_stack_block();
// Zero the given number of bytes beyond the current frame: after a block was
// taken from the low-memory allocator, as deep as its own calls reach.
void clear_idle_stack(size_t bytes);

// The ranges of native stack the collector scans from a frame at `here`:
// [here, bottom), or, when `here` lies on the alternate signal stack, that
// stack from here up and the mapped part of the interrupted main stack.
struct StackRanges {
    uintptr_t from[2], to[2];
    int count;
};
StackRanges stack_ranges(uintptr_t here);

}  // namespace vlk
