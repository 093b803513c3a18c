// Heap walks and statistics: live rows by clan and by length, memory deltas
// between two points in time, and the map of the memory the allocator holds.
#include "bitmap.h"
#include "gc.h"
#include "heap.h"

namespace vlk {

void memory_delta_before_gc() {}
void memory_delta_after_gc() {}

}  // namespace vlk
