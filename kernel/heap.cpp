// The allocator: size classes of cells in 8 KB chunks swept lazily, loners in
// blocks of their own, the static heap and the growth beyond it, free-row mode.
#include "heap.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bitmap.h"
#include "gc.h"
#include "lowmem.h"
#include "gc_stack.h"
#include "vlk/errors.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"

namespace vlk {

MmState mm;

namespace {

uintptr_t align16(uintptr_t a) { return (a + 15) & ~uintptr_t(15); }
LL_object *W(LL_object row) { return reinterpret_cast<LL_object *>(row); }

void add_heap_length(size_t n)
{
    mm.total_heap_length += n;
    mm.max_total_heap_length = std::max(mm.max_total_heap_length, mm.total_heap_length);
}

// A row at a bad address is never handed out: it becomes an empty vector held
// by the set-aside table (59 rows, then only counted).
void set_aside(LL_object row)
{
    ll_set_row_header(row, 0, LL_CW_VECTOR);
    clear_invalid(row);
    LL_object &count = mm.set_aside[59];
    if (count < 59) mm.set_aside[count] = row;
    count++;
}

// Fresh memory for rows is filled with the marker pattern while free-row mode
// is off; in free-row mode no row body is filled, so neither is it.
void fill_fresh(uintptr_t start, size_t size)
{
    if (!mm.free_row_mode) fill_deadbeef(reinterpret_cast<void *>(start), size);
}

// A reserve piece keeps, at its start, the next piece and its own size.
void push_piece(LL_object &list, uintptr_t a, size_t size)
{
    W(a)[0] = list;
    W(a)[1] = size;
    list = a;
}

// The low-memory allocator's deepest calls (sorting its free blocks, mapping a
// region, with a first call's lazy binding) write less than this beyond the
// caller's frame; its dialogue on exhaustion clears 64 KB itself.
constexpr size_t kLowAllocStackBytes = 4096;

void take_from_c_allocator(uintptr_t &start, size_t size)
{
    start = reinterpret_cast<uintptr_t>(malloc_forced(size, 0));
    clear_idle_stack(kLowAllocStackBytes);
    enable_heap_malloc();
    mm.bitmap_bytes += bitmap_cover(start, size);
}

// ---- chunks

bool static_chunk_block(uintptr_t &start, size_t &size)
{
    size_t room = mm.loner_bottom - mm.chunk_top;
    if (room < kMinChunkBytes) return false;
    size = std::min(room, kChunkBytes);
    start = mm.chunk_top;
    mm.chunk_top += size;
    fill_fresh(start, size);
    return true;
}

bool reserve_chunk_block(uintptr_t &start, size_t &size)
{
    if (!mm.chunk_reserve) return false;
    start = mm.chunk_reserve;
    size_t have = W(start)[1];
    mm.chunk_reserve = W(start)[0];
    size = have;
    // A rest too small for a chunk stays with this one rather than being lost.
    if (have >= kChunkBytes + kMinChunkBytes) {
        size = kChunkBytes;
        push_piece(mm.chunk_reserve, start + size, have - size);
    }
    return true;
}

}  // namespace

bool swept_whole[kClasses + 1];

// Sweep one chunk: every cell whose start quantum is INVALID becomes a free
// cell at the head of its class's free list. Stale words on the idle native
// stack are cleared first, so that they keep nothing alive later.
long sweep_chunk(LL_object chunk)
{
    vlk_zero_stack();
    int i = int(W(chunk)[kChunkClass]);
    uint32_t body = cell_body_bytes(i);
    LL_object *rec = vlk_class_record(i);
    LL_object head = rec[VLK_CLASS_FREE_LIST];
    bool fill = !mm.free_row_mode;
    long found = 0;
    for (LL_object r = chunk_first_cell(chunk), bound = W(chunk)[kChunkBound]; r < bound; r += 16 * i) {
        if (!quantum_invalid(r) || bad_address(r)) continue;
        ll_set_row_header(r, body, LL_CW_FREE_ROW);
        if (fill) fill_deadbeef(reinterpret_cast<void *>(r), body);
        W(r)[0] = head;
        head = r;
        clear_invalid(r);
        found++;
    }
    rec[VLK_CLASS_FREE_LIST] = head;
    rec[VLK_CLASS_SWEPT] += found;
    return found;
}

namespace {

// Sweep from the necklace position on until a chunk yields cells or the
// position comes to the sweep limit. A pass that has come to its limit is
// over until the next collection: every chunk has been swept since, and new
// chunks are swept when they are added, so sweeping again finds nothing.
bool sweep_forward(int i)
{
    if (swept_whole[i]) return false;
    LL_object *rec = vlk_class_record(i);
    long found;
    do {
        LL_object chunk = rec[VLK_CLASS_POSITION];
        found = sweep_chunk(chunk);
        rec[VLK_CLASS_POSITION] = W(chunk)[kChunkNext];
    } while (found == 0 && rec[VLK_CLASS_POSITION] != rec[VLK_CLASS_LIMIT]);
    if (rec[VLK_CLASS_POSITION] == rec[VLK_CLASS_LIMIT]) swept_whole[i] = true;
    return found > 0;
}

LL_object make_chunk(int i, uintptr_t start, size_t size)
{
    LL_object h = align16(start + 8);
    ll_set_row_header(h, kChunkHeaderBody, LL_CW_CHUNK_HANDLE);
    clear_invalid(h);
    LL_object first = chunk_first_cell(h);
    size_t cells = (start + size - first) / (16 * i);
    LL_object *w = W(h);
    w[kChunkNext] = h;
    w[kChunkStart] = start;
    w[kChunkSize] = size;
    w[kChunkCells] = cells;
    w[kChunkClass] = i;
    w[kChunkBound] = cells ? first + (cells - 1) * 16 * i + 1 : first;
    return h;
}

// Add a chunk to class i just after its necklace position, which moves to it,
// and sweep it at once; its cells at bad addresses are set aside.
void add_chunk(int i)
{
    uintptr_t start;
    size_t size = kChunkBytes;
    if (ll_get_current_debug() & VLK_TRACE_MM) vlktraceprintf(" M");
    if (!static_chunk_block(start, size) && !reserve_chunk_block(start, size))
        take_from_c_allocator(start, size);
    add_heap_length(size);
    LL_object h = make_chunk(i, start, size);
    LL_object *rec = vlk_class_record(i);
    if (LL_object pos = rec[VLK_CLASS_POSITION]) {
        W(h)[kChunkNext] = W(pos)[kChunkNext];
        W(pos)[kChunkNext] = h;
    } else {
        rec[VLK_CLASS_LIMIT] = h;
    }
    rec[VLK_CLASS_POSITION] = h;
    sweep_chunk(h);
    for (LL_object r = chunk_first_cell(h); r < W(h)[kChunkBound]; r += 16 * i)
        if (bad_address(r)) set_aside(r);
    if (ll_get_current_debug() & VLK_TRACE_MM) vlktraceprintf("%u ", cell_body_bytes(i));
}

// ---- loners

// The reserve list of pieces of that size: four lists per power of two.
int reserve_list_of(size_t size)
{
    if (size < 128) return 0;
    int k = 63 - __builtin_clzll(size);
    int quarter = int(size >> (k - 2)) & 3;
    return std::min(4 * (k - 7) + quarter, kReserveLists - 1);
}

void push_reserve_piece(uintptr_t a, size_t size) { push_piece(mm.loner_reserve[reserve_list_of(size)], a, size); }

// The pieces of need's own list looked at before a larger list is taken.
constexpr int kReserveProbes = 8;

// The link to the first piece of at least need bytes in the list at *link,
// among at most probes pieces (all when probes is negative); null if none.
LL_object *first_fit(LL_object *link, size_t need, int probes)
{
    for (; *link && probes != 0; link = &W(*link)[0], probes--)
        if (W(*link)[1] >= need) return link;
    return nullptr;
}

// A piece of the reserve for a block of need bytes: one that fits among the
// first few of its own list, else the newest of the next nonempty larger
// list (every piece there is large enough), else any in its own list. What
// is left beyond need goes back to the reserve when a loner could use it.
bool reserve_loner_block(size_t need, uintptr_t &start, size_t &size)
{
    int own = reserve_list_of(need);
    LL_object *link = first_fit(&mm.loner_reserve[own], need, kReserveProbes);
    for (int i = own + 1; !link && i < kReserveLists; i++)
        if (mm.loner_reserve[i]) link = &mm.loner_reserve[i];
    if (!link) link = first_fit(&mm.loner_reserve[own], need, -1);
    if (!link) return false;
    start = *link;
    size_t have = W(start)[1];
    *link = W(start)[0];
    size = have;
    if (have - need >= kMinLonerPiece) {
        size = need;
        push_reserve_piece(start + need, have - need);
    }
    return true;
}

bool static_loner_block(size_t need, uintptr_t &start, size_t &size)
{
    if (mm.loner_bottom - mm.chunk_top < need) return false;
    mm.loner_bottom -= need;
    start = mm.loner_bottom;
    size = need;
    fill_fresh(start, size);
    return true;
}

// The freed loners a new loner looks at, newest first, for a block to take over.
constexpr int kFreedLonerProbes = 8;

// The row of a freed loner whose block has exactly the size a new block would
// have, taken off the freed list; 0 when none of the first few has.
LL_object take_freed_loner(size_t need)
{
    LL_object *link = &mm.freed_loners;
    for (int k = 0; *link && k < kFreedLonerProbes; k++, link = &W(*link)[kLonerFreed]) {
        LL_object node = *link;
        if (W(node)[kLonerSize] != need) continue;
        *link = W(node)[kLonerFreed];
        W(node)[kLonerFreed] = 0;
        return node + kLonerRowOffset;
    }
    return 0;
}

// A new block of at least `need` bytes with its node at the head of the
// loner list; the row after the node, never at a bad address.
LL_object new_loner_block(size_t need)
{
    for (;;) {
        uintptr_t start;
        size_t size = need;
        if (mm.heap_malloc || (!reserve_loner_block(need, start, size) && !static_loner_block(need, start, size)))
            take_from_c_allocator(start, size);
        add_heap_length(size);
        mm.loner_bytes_since_gc += size;
        LL_object node = (start + 23) & ~uintptr_t(15);
        ll_set_row_header(node, kLonerNodeBody, LL_CW_LONER_HANDLE);
        W(node)[kLonerNext] = mm.loners;
        W(node)[kLonerStart] = start;
        W(node)[kLonerFreed] = 0;
        W(node)[kLonerSize] = size;
        clear_invalid(node);
        mm.loners = node;  // a set-aside row's block stays listed, to be freed with it
        LL_object row = node + kLonerRowOffset;
        if (!bad_address(row)) return row;
        set_aside(row);
    }
}

// A loner takes over the block of a freed loner of its size, else a new
// block, which may be due a collection first: blocks taken over count as
// neither taken nor given back.
LL_object make_loner(long len, LL_object clan_word)
{
    if (gc_stress_every) gc_stress_tick(0);
    size_t need = align16(size_t(len) + kLonerOverhead);
    begin_critical_step();
    if (LL_object(len) > mm.largest_loner) mm.largest_loner = LL_object(len);
    LL_object row = take_freed_loner(need);
    if (!row) {
        end_critical_step();
        if (collections_enabled() && loner_collection_due()) collect_for_allocation(0);
        begin_critical_step();
        row = new_loner_block(need);
    }
    ll_set_row_header(row, uint32_t(len), int32_t(clan_word));
    if (!mm.free_row_mode) fill_deadbeef(reinterpret_cast<void *>(row), ll_words_for_bytes(len) * 8);
    clear_invalid(row);
    end_critical_step();
    return row;
}

// ---- memory exhaustion

bool stack_bottom_gc_unbound(LL_object sym)
{
    return sym == 0 || ll_row_ref(sym, 0) == vlkcrtbss[VLK_BSS_UNDEF];
}

void memory_exhausted(int during_collection)
{
    vlk_errprintf(during_collection ? "Memory allocation has failed during GC.\n"
                                    : "\n** Memory allocation has failed.\n");
    if (!isatty(fileno(vlkstdin))) ll_out(1);
    LL_object sym = vlkcrtbss[VLK_BSS_STACK_BOTTOM_GC];
    bool unbound = stack_bottom_gc_unbound(sym);
    if (unbound) vlk_errprintf("* warning: internal.*stack-bottom-gc* is undefined\n");
    bool offer_abort = !unbound && ll_row_ref(sym, 0) == 0;
    vlk_errprintf("You could kill some other running processes to free\n");
    vlk_errprintf("memory, and then try again.\n");
    vlk_errprintf("   t: try again\n");
    if (offer_abort) vlk_errprintf("   a: abort current computation and return to toplevel\n");
    vlk_errprintf("   q: quit executable\n");
    for (;;) {
        vlk_errprintf("Your choice (default 't') : ");
        int c = fgetc(vlkstdin);
        if (c == EOF || c == 'q') ll_out(1);
        if (c == '\n' || c == 't') return;
        if (c == 'a' && offer_abort) {
            ll_row_set(sym, 0, during_collection ? 0 : vlkcrtbss[VLK_BSS_T]);
            abandon_collection();
            ll_emergency_exit();
        }
    }
}

void static_bitmap_failure(uintptr_t start, uintptr_t end)
{
    vlk_errprintf("*** ERROR: Can't initialize memory (static bitmap)\n");
    vlk_errprintf("startaddr=0x%lx\n", (unsigned long)start);
    vlk_errprintf("endaddr=0x%lx\n", (unsigned long)end);
    vlk_errprintf("ll_static_heap=0x%08lx\n", (unsigned long)start);
    vlk_errprintf("max_static_heap_length=0x%08lx\n", (unsigned long)(end - start));
    vlk_errprintf("VLK_DATA_BASE=0x%08lx\n", 0x8000000ul);
    vlk_errprintf("HEAP_BASE=0x%08lx\n", 0ul);
    ll_out(1);
}

bool live_row_of_clan(LL_object x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }

constexpr size_t kDefaultStaticHeap = size_t(8) << 20;  // when the executable gives none

}  // namespace

bool bad_address(uintptr_t a) { return (a & 0xFFFF) == 0 || ((a & 0xFFF) == 0 && a <= 0x22FFF); }
bool in_static_heap(uintptr_t a) { return a >= mm.static_start && a < mm.static_end; }

void fill_deadbeef(void *p, size_t bytes)
{
    auto *w = static_cast<uint32_t *>(p);
    for (size_t i = 0; i < bytes / 4; i++) w[i] = kDeadBeef;
}

LL_object refill_class(int i)
{
    LL_object *rec = vlk_class_record(i);
    for (;;) {
        if (sweep_forward(i)) break;
        if (collections_enabled() && class_collection_due(i)) {
            rec[VLK_CLASS_AT_GC] = rec[VLK_CLASS_SWEPT];
            end_critical_step();
            collect_for_allocation(i);
            begin_critical_step();
            if (rec[VLK_CLASS_FREE_LIST] || sweep_forward(i)) break;
        }
        add_chunk(i);
        if (rec[VLK_CLASS_FREE_LIST]) break;
    }
    return rec[VLK_CLASS_FREE_LIST];
}

bool release_loner_block(uintptr_t start, size_t size)
{
    mm.total_heap_length -= size;
    if (!in_static_heap(start)) {
        low_free(reinterpret_cast<void *>(start), size);
        return true;
    }
    if (mm.heap_malloc)
        push_piece(mm.chunk_reserve, start, size);
    else
        push_reserve_piece(start, size);
    return false;
}

}  // namespace vlk

using namespace vlk;

extern "C" {

LL_object lli_make_array(long len, LL_object clan_word)
{
    if (len < 0 || len > long(UINT32_MAX) - 64) ll_runtime_error("Row too large to allocate.");
    if (len > kMaxCellBody) return make_loner(len, clan_word);
    LL_object r = alloc_cell(std::max(1, class_of_length(len)));
    ll_set_row_header(r, uint32_t(len), int32_t(clan_word));
    end_critical_step();
    return r;
}

LL_object vlk_copy_row(LL_object row)
{
    uint32_t len = ll_row_length(row);
    LL_object copy = lli_make_array(len, LL_object(ll_row_clan_word(row)));
    memcpy(reinterpret_cast<void *>(copy), reinterpret_cast<void *>(row), ll_words_for_bytes(len) * 8);
    return copy;
}

LL_object ll_free_row(LL_object row)
{
    if (!mm.free_row_mode || !ll_rowp(row)) return 0;
    int32_t cw = ll_row_clan_word(row);
    // Freeing a free cell twice would loop its free list; the allocator's own
    // chunk headers and loner nodes are never given back this way.
    if (cw == LL_CW_FREE_ROW || cw == LL_CW_CHUNK_HANDLE || cw == LL_CW_LONER_HANDLE) return 0;
    uint32_t len = ll_row_length(row);
    if (len > kMaxCellBody) {
        // Its block goes back at the next collection, unless a new loner
        // takes it over first.
        LL_object node = row - kLonerRowOffset;
        begin_critical_step();
        set_invalid(row);
        if (live_row_of_clan(node, LL_CW_LONER_HANDLE)) {
            W(node)[kLonerFreed] = mm.freed_loners;
            mm.freed_loners = node;
        }
        end_critical_step();
        return 0;
    }
    int i = std::max(1, class_of_length(len));
    LL_object *rec = vlk_class_record(i);
    begin_critical_step();
    ll_set_row_header(row, cell_body_bytes(i), LL_CW_FREE_ROW);
    W(row)[0] = rec[VLK_CLASS_FREE_LIST];
    rec[VLK_CLASS_FREE_LIST] = row;
    end_critical_step();
    return 0;
}

LL_object ll_free_list(LL_object list)
{
    if (!mm.free_row_mode) return 0;
    LL_object first = 0, last = 0;
    begin_critical_step();
    for (LL_object c = list; live_row_of_clan(c, LL_CW_CONS);) {
        LL_object next = ll_cdr(c);
        ll_set_row_header(c, cell_body_bytes(kConsClass), LL_CW_FREE_ROW);
        if (last)
            W(last)[0] = c;
        else
            first = c;
        last = c;
        c = next;
    }
    if (last) {
        LL_object *rec = vlk_class_record(kConsClass);
        W(last)[0] = rec[VLK_CLASS_FREE_LIST];
        rec[VLK_CLASS_FREE_LIST] = first;
    }
    end_critical_step();
    return 0;
}

void ll_heap_location(void *start, long length)
{
    mm.static_start = reinterpret_cast<uintptr_t>(start);
    mm.static_end = mm.static_start + length;
}

void ll_init_mm(const long *initial_chunk_counts)
{
    static_assert(sizeof(void *) == VLK_WORD_BYTES && sizeof(LL_object) == VLK_WORD_BYTES);
    if (mm.static_end <= mm.static_start) {
        void *area = low_alloc(kDefaultStaticHeap);
        if (!area) vlk_fatal("no memory below 4 GB for the static heap");
        ll_heap_location(area, kDefaultStaticHeap);
    }
    uintptr_t start = align16(mm.static_start), end = mm.static_end & ~uintptr_t(15);
    if (end >= VLK_HEAP_LIMIT) vlk_fatal("the static heap does not lie below 4 GB");
    size_t bitmap = static_bitmap_bytes(start, end);
    if (end - start < bitmap + kChunkBytes) static_bitmap_failure(start, end);
    uintptr_t bitmap_at = end - bitmap;
    bitmap_init_static(bitmap_at, start, bitmap_at);
    mm.static_start = start;
    mm.static_end = end;
    mm.bitmap_bytes = bitmap;
    mm.chunk_top = start;
    mm.loner_bottom = bitmap_at;
    mm.free_row_mode = 1;
    for (int i = 1; i <= kClasses; i++) add_chunk(i);
    for (int i = 1; initial_chunk_counts && i <= kClasses && initial_chunk_counts[i - 1] >= 0; i++)
        for (long k = 1; k < initial_chunk_counts[i - 1]; k++) add_chunk(i);
    mm.optimal_data_base = vlk_class_record(1)[VLK_CLASS_POSITION];
    ll_check_in_roots_untouched(&vlkcrtbss[VLK_BSS_SHARED_PAGE], VLK_BSS_T - VLK_BSS_SHARED_PAGE, VLK_SEG_PUBLIC_BSS);
    ll_check_in_roots_untouched(reinterpret_cast<LL_object *>(&mm), sizeof mm / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
}

void *malloc_forced(size_t size, int during_collection)
{
    for (bool asked = false;; asked = true) {
        if (void *p = low_alloc(size)) {
            if (asked) clear_idle_stack_block();
            fill_fresh(reinterpret_cast<uintptr_t>(p), (size + 15) & ~size_t(15));
            return p;
        }
        memory_exhausted(during_collection);
    }
}

void enable_heap_malloc(void)
{
    if (mm.heap_malloc) return;
    mm.heap_malloc = 1;
    for (LL_object &list : mm.loner_reserve)
        while (LL_object piece = list) {
            list = W(piece)[0];
            if (W(piece)[1] >= kMinChunkBytes) push_piece(mm.chunk_reserve, piece, W(piece)[1]);
        }
}

int ll_heap_malloc_enabled_pred(void) { return mm.heap_malloc != 0; }
void ll_set_free_row_mode(int on) { mm.free_row_mode = on != 0; }
int ll_free_row_mode(void) { return mm.free_row_mode != 0; }

long lli_total_heap_length(void) { return long(mm.total_heap_length); }
long lli_max_total_heap_length(void) { return long(mm.max_total_heap_length); }
long lli_gcinfo_heap_length(void) { return long(mm.total_heap_length); }
long lli_static_heap_reserve(void) { return long(mm.loner_bottom - mm.chunk_top) - 15; }
long lli_ideal_max_static_heap_size(void) { return long(mm.bitmap_bytes + mm.total_heap_length); }
long lli_actual_max_static_heap_size(void) { return long(mm.static_end - mm.static_start); }
long ll_actual_data_base(void) { return 0x8000000; }
long ll_optimal_data_base(void) { return long(mm.optimal_data_base); }
long vlk_set_aside_count(void) { return long(mm.set_aside[59]); }

long lli_number_of_arrays_swept_for_length(long len)
{
    if (len > kMaxCellBody) return 0;
    LL_object *rec = vlk_class_record(std::max(1, class_of_length(len)));
    long free_cells = 0;
    for (LL_object c = rec[VLK_CLASS_FREE_LIST]; c; c = W(c)[0]) free_cells++;
    return long(rec[VLK_CLASS_SWEPT]) - free_cells;
}

}  // extern "C"
