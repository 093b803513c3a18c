// Memory below 4 GB for heap blocks taken beyond the static heap: the
// allocator's stand-in for the C library's malloc, which may answer anywhere.
#pragma once

#include <cstddef>

namespace vlk {

// A block of `size` bytes (rounded up to 16), 16-byte aligned and wholly below
// 4 GB, or nullptr when no such memory can be had.
void *low_alloc(size_t size);
// Give back a block; `size` is the size it was asked with.
void low_free(void *block, size_t size);

}  // namespace vlk
