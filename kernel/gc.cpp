// The full collection: free lists dropped, marking, unmarked rows made
// invalid, dead loners freed, all under a guard against memory faults with
// repairs and retries.
#include <ctime>

#include "bitmap.h"
#include "gc.h"
#include "gc_stack.h"
#include "heap.h"
#include "vlk/kernel_io.h"
#include "vlk/signals.h"
#include "vlk/tables.h"

namespace vlk {

bool collecting = false;
long full_collections = 0;

namespace {

constexpr int kRuns = 3;  // a collection interrupted by faults is run at most this often
constexpr uint32_t kDroppedLength = 3;  // a dropped free cell scans as having no word

long total_us = 0, last_us = 0;

// The entries of the weak canon tables are hidden from the marking (between
// vlk_canon_before_gc and vlk_canon_after_gc).
bool weak_entries_hidden = false;

LL_object *W(LL_object row) { return reinterpret_cast<LL_object *>(row); }

long cpu_microseconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return long(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void drop_free_lists()
{
    for (int i = 1; i <= kClasses; i++) {
        LL_object *rec = vlk_class_record(i);
        long dropped = 0;
        for (LL_object c = rec[VLK_CLASS_FREE_LIST]; c; dropped++) {
            LL_object next = W(c)[0];
            ll_set_row_length(c, kDroppedLength);
            c = next;
        }
        rec[VLK_CLASS_SWEPT] -= dropped;
        rec[VLK_CLASS_FREE_LIST] = 0;
        swept_whole[i] = false;
    }
}

void restart_sweeps()
{
    for (int i = 1; i <= kClasses; i++) {
        LL_object *rec = vlk_class_record(i);
        rec[VLK_CLASS_LIMIT] = rec[VLK_CLASS_POSITION];
    }
}

// INVALID becomes NOT TRACED, TRACED becomes clear: from here on the unmarked
// rows fail the object test and lazy sweeping turns their cells into free
// cells.
void invalidate_unmarked()
{
    for_each_bitmap_page([](uint32_t *page, uintptr_t base) {
        if (in_static_reserve(base, kRegionBytes)) return;
        for (size_t k = 0; k < VLK_BITMAP_PAGE_WORDS; k++) page[k] = ~(page[k] >> 1) & VLK_BITMAP_ALL_INVALID;
    });
    traced_flags_clear = true;
}

// Blocks given back to the C allocator leave its words on the idle native
// stack, all at this depth: one clearing after the last does for them all.
void free_dead_loners()
{
    mm.freed_loners = 0;  // invalid: their blocks go back below
    bool to_c_allocator = false;
    for (LL_object *link = &mm.loners; *link;) {
        LL_object node = *link;
        if (!quantum_invalid(node + kLonerRowOffset)) {
            link = &W(node)[kLonerNext];
            continue;
        }
        *link = W(node)[kLonerNext];
        set_invalid(node);
        to_c_allocator |= release_loner_block(W(node)[kLonerStart], W(node)[kLonerSize]);
    }
    if (to_c_allocator) clear_idle_stack_block();
}

void show_weak_entries()
{
    if (!weak_entries_hidden) return;
    vlk_canon_after_gc();
    weak_entries_hidden = false;
}

// Weak canon tables hide their entries from the marking, so that those alone
// keep nothing alive. Answers t when it ran to the end.
LL_object collection_proper()
{
    vlk_canon_before_gc();
    weak_entries_hidden = true;
    drop_free_lists();
    mark_everything();
    restart_sweeps();
    invalidate_unmarked();
    free_dead_loners();
    show_weak_entries();
    return VLK_GUARDED_RUN_COMPLETED;
}

// ---- repairs

void fix_length(LL_object row, uint32_t fixed, const char *what, LL_object &fixes)
{
    uint32_t old = ll_row_length(row);
    fprintf(vlkstdout, "** Fixed length of %s #p%08lx (#p%lx -> #p%lx)\n", what, (unsigned long)row,
            (unsigned long)old, (unsigned long)fixed);
    ll_set_row_length(row, fixed);
    fixes = ll_make_cons(ll_make_cons(row, ll_int2obj(old)), fixes);
}

void rectify_loners(LL_object &fixes)
{
    for (LL_object node = mm.loners; node; node = W(node)[kLonerNext]) {
        if (ll_row_length(node) != kLonerNodeBody) fix_length(node, kLonerNodeBody, "row", fixes);
        LL_object row = node + kLonerRowOffset;
        uint32_t room = uint32_t(W(node)[kLonerStart] + W(node)[kLonerSize] - row);
        // A block may be larger than its row needs (a reserve piece too small
        // to split stays with it): only a length beyond the block is wrong.
        if (ll_row_length(row) > room) fix_length(row, room, "row", fixes);
    }
}

void rectify_cells(LL_object &fixes)
{
    for (int i = 1; i <= kClasses; i++) {
        LL_object first = vlk_class_record(i)[VLK_CLASS_POSITION], chunk = first;
        uint32_t most = cell_body_bytes(i);
        do {
            for (LL_object r = chunk_first_cell(chunk); r < W(chunk)[kChunkBound]; r += 16 * i)
                if (!quantum_invalid(r) && ll_row_length(r) > most) fix_length(r, most, "object", fixes);
            chunk = W(chunk)[kChunkNext];
        } while (chunk != first);
    }
}

}  // namespace

// Left during the marking: no row was made invalid, so the weak entries all
// come back, and the free cells dropped and the TRACED flags set wait for the
// next collection, which starts by clearing those flags.
void abandon_collection()
{
    if (!collecting) return;
    leave_fault_guards();
    show_weak_entries();
    memory_delta_after_gc();
    collecting = false;
}

long gc_total_us() { return total_us; }
long gc_last_us() { return last_us; }

}  // namespace vlk

using namespace vlk;

extern "C" {

void ll_rockbottom_gc(void)
{
    begin_critical_step();
    gc_owed = false;
    memory_delta_before_gc();
    long start = cpu_microseconds();
    collecting = true;
    for (int run = 1; !with_exit_on_merro(collection_proper, 0) && run < kRuns; run++) {
        vlk_errprintf("<GC ABORTED>");
        ll_rectify_lengths();
        ll_rectify_roots();
    }
    show_weak_entries();  // a collection given up may have left them hidden
    collecting = false;
    full_collections++;
    last_us = cpu_microseconds() - start;
    total_us += last_us;
    memory_delta_after_gc();
    mm.loner_bytes_since_gc = 0;
    end_critical_step();
}

LL_object ll_rectify_lengths(void)
{
    LL_object fixes = 0;
    rectify_loners(fixes);
    rectify_cells(fixes);
    return fixes;
}

long lli_total_gc_time(void) { return total_us / 1000; }
long lli_last_gc_time(void) { return last_us / 1000; }

}  // extern "C"
