// The collector's internals shared by its files and the heap statistics.
#pragma once

#include "vlk/gc.h"
#include "vlk/heap.h"

namespace vlk {

// ---- marking (mark.cpp)

constexpr long kInitialMarkStack = 4096;  // words
// The mark stack's desired size in words; a root, so that a size grown while
// an image is built is saved with it.
extern LL_object mark_stack_desired;
// Marking restarts after overflows since the kernel started.
extern long mark_restarts;
// No TRACED flag is set anywhere: true once a collection has made the
// unmarked rows invalid (which clears every TRACED flag), false from the start
// of marking. Marking clears the flags first only when this is false.
extern bool traced_flags_clear;
// Mark from the native stack (between this frame and its bottom, the
// registers spilled first) and from every registered root, draining and
// restarting until no overflow remains. Only TRACED flags change.
void mark_everything();

// ---- the collection (gc.cpp)

// True while a collection runs: the allocator then never starts another.
extern bool collecting;
// A collection left by a jump from inside it (the exhaustion dialogue's
// abort): its weak entries are shown again, its fault guard taken down, and
// allocations may collect again. Nothing when no collection runs.
void abandon_collection();
// A full collection is owed: set before the gc hook runs, cleared by every
// full collection, so a hook that collects itself gets no second one.
extern bool gc_owed;
long gc_total_us();
// Full collections run since the kernel started.
extern long full_collections;
long gc_last_us();

// ---- memory deltas (heap_stats.cpp)

// Rows live before and after each collection, while a delta is open.
void memory_delta_before_gc();
void memory_delta_after_gc();

}  // namespace vlk
