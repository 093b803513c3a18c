// The allocator's internals shared with the collector and the heap walkers.
#pragma once

#include "signals.h"
#include "vlk/heap.h"

namespace vlk {

constexpr int kClasses = 10;                // size classes 1 to 10; 0 counts loner collections
constexpr long kMaxCellBody = 152;          // largest body kept in a size class
constexpr size_t kChunkBytes = 8192;
constexpr size_t kMinChunkBytes = 856;
constexpr size_t kMinLonerPiece = 224;      // the block of the smallest loner
constexpr size_t kLonerOverhead = 71;       // block = body + 71: node, headers and alignment
constexpr size_t kChunkHeaderBody = 72;
constexpr uint32_t kDeadBeef = 0xDEADBEEFu;
constexpr uint64_t kDeadBeefWord = 0xDEADBEEFDEADBEEFull;

inline int class_of_length(long len) { return int((len + 23) / 16); }
inline uint32_t cell_body_bytes(int i) { return uint32_t(16 * i - 8); }
// A cons's body is two 8-byte words, so conses live in the 32-byte cells.
constexpr int kConsClass = 2;

// Chunk header: a row of clan 50 at the first multiple of 16 not below the
// block start + 8; its cells follow from the header + 80, every 16i bytes.
// The collector scans the header's body like any row's, so no field holds a
// cell's exact address (that would keep the cell alive).
enum ChunkField {
    kChunkNext,   // next chunk of the class's necklace
    kChunkStart,  // block start
    kChunkSize,   // block size
    kChunkCells,  // number of cells
    kChunkClass,  // size class i
    kChunkBound,  // last cell's row address + 1: the bound of its sweeps
};
constexpr uintptr_t kChunkFirstCellOffset = 80;
inline LL_object chunk_first_cell(LL_object chunk) { return chunk + kChunkFirstCellOffset; }

// Loner node: a row of clan 49 at (block start + 23) AND NOT 15 whose body is
// four words; the loner's row starts after it and its own header, 48 bytes
// after the node. The third word is 0, except while the loner's row has been
// given back with ll_free_row: it then links the freed loners.
enum LonerField { kLonerNext, kLonerStart, kLonerFreed, kLonerSize };
constexpr uint32_t kLonerNodeBody = 4 * VLK_WORD_BYTES;
constexpr uintptr_t kLonerRowOffset = kLonerNodeBody + 16;

// The loner reserve (pieces of the static heap given back by the collector)
// is kept in lists by size, four per power of two from 128 bytes, so that a
// new loner finds a piece without walking all of them: one list of mixed
// sizes made every loner allocation cost the length of the reserve.
constexpr int kReserveLists = 4 * 26;

// The memory manager's state: plain words, registered as one root so that a
// saved image carries it.
struct MmState {
    LL_object static_start, static_end;  // the static heap
    LL_object chunk_top;                 // chunk area grows up to here
    LL_object loner_bottom;              // loner area grows down from the bitmap to here
    LL_object chunk_reserve;
    LL_object loner_reserve[kReserveLists];
    LL_object loners;                    // loner nodes, newest first
    LL_object heap_malloc;
    LL_object total_heap_length, max_total_heap_length;
    LL_object loner_bytes_since_gc;
    LL_object bitmap_bytes;
    LL_object optimal_data_base;
    LL_object free_row_mode;
    LL_object largest_loner;             // the longest loner body ever made
    // Loners given back with ll_free_row since the last collection, linked
    // through their nodes: their blocks are still in use and on the loner
    // list, and a new loner of the same block size takes one over.
    LL_object freed_loners;
    LL_object set_aside[60];             // 59 rows, then their count
};
extern MmState mm;

// Stress mode: when non-zero, a collection every that many allocations.
extern long gc_stress_every;
void gc_stress_tick(int i);
// Reads the setting from the environment (VLK_GC_STRESS).
void read_gc_stress_setting();

// Called in a critical step with class i's free list empty: fills it (the
// step is left while a collection runs the gc hook) and answers its first cell.
LL_object refill_class(int i);
// Pops a cell of class i, refilling its free list when empty. This begins a
// critical step, which the caller ends once the cell has its header.
inline LL_object alloc_cell(int i)
{
    if (__builtin_expect(gc_stress_every != 0, 0)) gc_stress_tick(i);
    LL_object *rec = vlk_class_record(i);
    begin_critical_step();
    LL_object c = rec[VLK_CLASS_FREE_LIST];
    if (c == 0) c = refill_class(i);
    rec[VLK_CLASS_FREE_LIST] = ll_row_ref(c, 0);
    return c;
}

bool bad_address(uintptr_t a);
// True when the 512 KB region at base lies wholly in the static heap reserve
// between the chunk area and the loner area: it holds no row, so the
// collector's passes over the bitmap can skip its page.
inline bool in_static_reserve(uintptr_t base, size_t bytes)
{
    return base >= mm.chunk_top && base + bytes <= mm.loner_bottom;
}
bool in_static_heap(uintptr_t a);
// Give a dead loner's block back (the collector's last step for each one);
// true when it went back to the C allocator, after which the caller clears
// the idle native stack.
bool release_loner_block(uintptr_t start, size_t size);
// Sweep one chunk into its class's free list; the number of cells found.
long sweep_chunk(LL_object chunk);
// Whether class i's necklace has been swept whole since the last collection.
extern bool swept_whole[kClasses + 1];
void fill_deadbeef(void *p, size_t bytes);

// Collector entry for the allocator's triggers, and its switch.
bool collections_enabled();
bool class_collection_due(int i);
bool loner_collection_due();
void collect_for_allocation(int i);

}  // namespace vlk
