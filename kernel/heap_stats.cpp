// Heap walks and statistics: live rows by clan and by length, memory deltas
// between two points in time, and the map of the memory the allocator holds.
#include <cstdio>
#include <cstdlib>

#include "bitmap.h"
#include "gc.h"
#include "heap.h"
#include "heap_walk.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/kernel_io.h"
#include "vlk/numbers.h"
#include "vlk/print.h"
#include "vlk/roots.h"
#include "vlk/stack.h"

namespace {

using namespace vlk;

// A row's cell size: what it takes in a chunk or, for a loner, in its class.
long cell_bytes(LL_object r) { return long((ll_row_length(r) + 23) & ~uint32_t(15)); }
// The clan is the clan word shifted right by two; lli_gcinfo_clangth_density compares the
// unshifted word instead.
long clan_of(LL_object r) { return long(ll_row_clan_word(r) >> 2); }

// The open memory delta: its clan limit and the caller's four arrays.
struct MemoryDelta {
    // False while ll_begin_memory_delta does its first count, so memory_delta_before_gc and
    // memory_delta_after_gc add nothing until the arrays hold the starting totals.
    bool open;
    long n;
    LL_object *collected_count, *collected_bytes, *allocated_count, *allocated_bytes;
} delta;

// Adds sign x every live row of clan below the limit to the two arrays.
void add_live_rows(LL_object *count, LL_object *bytes, long sign)
{
    // Each live row of clan c below n counts into slot c; a sign of -1 takes back what an earlier
    // +1 added.
    for_each_live_row([&](LL_object r) {
        long c = clan_of(r);
        if (c >= delta.n) return;
        count[c] += LL_object(sign);
        // The bytes are the row's cell size, for example 32 for a row of length 16, because (16 +
        // 23) & ~15 = 32.
        bytes[c] += LL_object(sign * cell_bytes(r));
    });
}

constexpr long kGcinfoClans = 65536;
constexpr long kGcinfoLengths = 65536;
constexpr long kGcinfoPairs = 10000;

// One piece of memory for ll_map_memory_morsels: its nine numbers.
struct Morsel {
    // Nine numbers: block start, block size, smallest body, largest body, cell count, used,
    // garbage and free cells, then a kind: 0 chunk, 1 loner, 2 root range, 3 bitmap.
    unsigned long n[9];
};

// Collects the pieces first, so that the calls that follow (which may
// allocate and collect) do not run while the allocator's lists are walked.
long gather_morsels(Morsel *out, long room)
{
    // k counts every piece even past room, so a call with room 0 only counts, and a count above
    // room says the buffer was too small.
    long k = 0;
    auto add = [&](Morsel m) {
        if (k < room) out[k] = m;
        k++;
    };
    for_each_chunk([&](LL_object chunk, int i) {
        const LL_object *c = reinterpret_cast<const LL_object *>(chunk);
        unsigned long used = 0, garbage = 0, free_cells = 0;
        for (LL_object r = chunk_first_cell(chunk); r < c[kChunkBound]; r += 16 * i) {
            if (quantum_invalid(r)) garbage++;
            else if (ll_row_clan_word(r) == LL_CW_FREE_ROW) free_cells++;
            else used++;
        }
        // The smallest body that class_of_length puts in class i; for i = 3 that is 25, since (25
        // + 23) / 16 = 3 but (24 + 23) / 16 = 2, while the largest is 16 * 3 - 8 = 40. Class 1
        // starts at 0.
        unsigned long smallest = i == 1 ? 0 : 16ul * i - 23;
        add({{c[kChunkStart], c[kChunkSize], smallest, 16ul * i - 8, c[kChunkCells], used, garbage, free_cells, 0}});
    });
    for_each_loner_node([&](LL_object node) {
        const LL_object *w = reinterpret_cast<const LL_object *>(node);
        LL_object r = node + kLonerRowOffset;
        // A loner is one cell: live when its quantum is valid, otherwise counted as garbage.
        unsigned long live = quantum_invalid(r) ? 0 : 1;
        add({{w[kLonerStart], w[kLonerSize], ll_row_length(r), ll_row_length(r), 1, live, 1 - live, 0, 1}});
    });
    // The root callback gets its state through the closure pointer because it has no captures.
    struct Roots {
        Morsel *out;
        long room, *k;
    } roots{out, room, &k};
    vlk_map_roots(
        [](LL_object *address, long n, long, void *closure) {
            Roots *r = static_cast<Roots *>(closure);
            if (*r->k < r->room)
                r->out[*r->k] = {{(unsigned long)address, (unsigned long)(VLK_WORD_BYTES * n), 0, 0, 0, 0, 0, 0, 2}};
            ++*r->k;
        },
        &roots);
    add({{(unsigned long)vlkcrtbss[VLK_BSS_BITMAP_DIR], (unsigned long)mm.bitmap_bytes, 0, 0, 0, 0, 0, 0, 3}});
    return k;
}

}  // namespace

namespace vlk {

// Counts the rows live at this point into collected. When memory_delta_after_gc then takes away
// the rows that are still live, collected grows by the rows that were freed in between.
void memory_delta_before_gc()
{
    if (delta.open) add_live_rows(delta.collected_count, delta.collected_bytes, 1);
}

void memory_delta_after_gc()
{
    if (delta.open) add_live_rows(delta.collected_count, delta.collected_bytes, -1);
}

}  // namespace vlk

extern "C" {

// ---- walks

void map_arrays(void (*visit)(LL_object row, void *data), void *data)
{
    // Each bitmap word holds two flag bits for each of 16 quanta, so bit pair q of word k is the
    // row at base + (k * 16 + q) quanta. Only the invalid flag is tested, not the clan word that
    // walkable_row also checks.
    for_each_bitmap_page([&](uint32_t *page, uintptr_t base) {
        for (size_t k = 0; k < VLK_BITMAP_PAGE_WORDS; k++) {
            uint32_t flags = page[k];
            // A word marked all invalid has no row among its 16 quanta, so the loop skips it
            // whole.
            if (flags == VLK_BITMAP_ALL_INVALID) continue;
            for (unsigned q = 0; q < 16; q++)
                if (!((flags >> (2 * q)) & kInvalid)) visit(base + (k * 16 + q) * VLK_QUANTUM, data);
        }
    });
}

LL_object ll_map_all_arrays(LL_object function)
{
    // The Velk function travels by address as the data pointer. The answer is always the integer
    // 0.
    map_arrays([](LL_object row, void *f) { call_velk(*static_cast<LL_object *>(f), row); }, &function);
    return ll_int2obj(0);
}

LL_object ll_previous_array(LL_object address)
{
    if (address == 0) return 0;
    if (address > VLK_HEAP_LIMIT) address = VLK_HEAP_LIMIT;
    uint32_t *shared = bitmap_shared_page();
    // The search starts at the 16-aligned quantum strictly below address, for example 0x100010 for
    // 0x100020, and steps down one quantum at a time.
    for (uintptr_t a = (address - 1) & ~uintptr_t(15);; a -= VLK_QUANTUM) {
        // Each directory entry covers a 2^19-byte region. An entry that points at the shared page
        // marks a region without rows.
        if (bitmap_directory()[a >> 19] == shared) {
            // A region without rows: on to the last quantum of the one below.
            a &= ~uintptr_t(kRegionBytes - 1);
        } else if (!quantum_invalid(a)) {
            return a;
        }
        // Reaching address 0 without finding a row answers 0.
        if (a == 0) return 0;
    }
}

// ---- densities

long lli_gcinfoc_clan_density(long n, long *count, long *bytes)
{
    for (long c = 0; c < n; c++) count[c] = bytes[c] = 0;
    long others = 0;
    for_each_live_row([&](LL_object r) {
        long c = clan_of(r);
        // A clan at or above n is only counted in others, which is the return value.
        if (c >= n) {
            others++;
        } else {
            count[c]++;
            bytes[c] += cell_bytes(r);
        }
    });
    return others;
}

long lli_gcinfol_length_density(long n, long *count)
{
    for (long l = 0; l < n; l++) count[l] = 0;
    long others = 0;
    for_each_live_row([&](LL_object r) {
        long l = long(ll_row_length(r));
        if (l >= n) others++;
        else count[l]++;
    });
    return others;
}

// Slot 0 counts the rows that no longer fit in the table. The other slots each hold one distinct
// pair of clan word and length. A linear search over the pairs makes the walk quadratic in the
// number of pairs. The answer counts slot 0, so n <= 0 gives 0 and leaves the arrays untouched.
long lli_gcinfo_clangth_density(long n, long *clans, long *lengths, long *count)
{
    if (n <= 0) return 0;
    long used = 1;
    count[0] = 0;
    for_each_live_row([&](LL_object r) {
        long cw = ll_row_clan_word(r), l = long(ll_row_length(r));
        for (long e = 1; e < used; e++)
            if (clans[e] == cw && lengths[e] == l) {
                count[e]++;
                return;
            }
        if (used < n) {
            clans[used] = cw;
            lengths[used] = l;
            count[used++] = 1;
        } else {
            count[0]++;
        }
    });
    return used;
}

// ---- reports

void gcinfo_clan(void)
{
    // One block holds both arrays, with bytes in its second half. If the allocation fails, nothing
    // is printed.
    long *count = static_cast<long *>(calloc(2 * kGcinfoClans, sizeof(long)));
    if (!count) return;
    long *bytes = count + kGcinfoClans;
    long others = lli_gcinfoc_clan_density(kGcinfoClans, count, bytes);
    fputs("GC-INFO: All existing objects sorted by clan (aka type-numer):\n", vlkstdout);
    for (long c = 0; c < kGcinfoClans; c++)
        if (count[c])
            fprintf(vlkstdout, "Clan=0x%08lx:%6ld instances, using %1ld bytes.\n", (unsigned long)LL_CLAN_WORD(c),
                    count[c], bytes[c]);
    if (others) fprintf(vlkstdout, "Clan>0x%08lx:%6ld instances\n", 0x40003ul, others);
    free(count);
    fflush(vlkstdout);
}

void gcinfo_clangth(void)
{
    long *table = static_cast<long *>(calloc(3 * kGcinfoPairs, sizeof(long)));
    if (!table) return;
    long *clans = table, *lengths = table + kGcinfoPairs, *count = table + 2 * kGcinfoPairs;
    fputs("GC-INFO: All existing objects sorted by length:\n", vlkstdout);
    fputs("please wait, this process is can be extreeeeemly slow...", vlkstdout);
    fflush(vlkstdout);
    long used = lli_gcinfo_clangth_density(kGcinfoPairs, clans, lengths, count);
    fputs("done\n", vlkstdout);
    for (long e = 1; e < used; e++)
        fprintf(vlkstdout, "Clan=0x%08lx, Length=0x%08lx:%6ld instances\n", (unsigned long)clans[e],
                (unsigned long)lengths[e], count[e]);
    fprintf(vlkstdout, "Other clans and lengths:           %6ld instances\n", count[0]);
    free(table);
    fflush(vlkstdout);
}

void ll_gcinfo(void)
{
    gcinfo_clan();
    long *count = static_cast<long *>(calloc(kGcinfoLengths, sizeof(long)));
    if (!count) return;
    long others = lli_gcinfol_length_density(kGcinfoLengths, count);
    fputs("GC-INFO: All existing objects sorted by length:\n", vlkstdout);
    for (long l = 0; l < kGcinfoLengths; l++)
        if (count[l]) fprintf(vlkstdout, "Length=0x%08lx:%6ld instances\n", (unsigned long)l, count[l]);
    fprintf(vlkstdout, "Length>0x%08lx:%6ld instances\n", 0x10000ul, others);
    free(count);
    // The heap length in bytes, printed four ways; for example 3145728 gives 3.000 MB and 3072 KB.
    long length = lli_gcinfo_heap_length();
    fputs("GC-INFO: Process memory used (``malloced'') by Velk for its objects:\n", vlkstdout);
    fprintf(vlkstdout, "%6.3f MB ( = %01d KB = %01ld B = 0x%01lx B )\n", double(length) / 1048576, int(length / 1024),
            length, (unsigned long)length);
    fflush(vlkstdout);
}

// ---- memory deltas

LL_object ll_begin_memory_delta(long n, LL_object *collected_count, LL_object *collected_bytes,
                                LL_object *allocated_count, LL_object *allocated_bytes)
{
    // While a delta is open, a second begin changes nothing and answers 0.
    if (delta.open) return 0;
    delta = {false, n, collected_count, collected_bytes, allocated_count, allocated_bytes};
    for (long c = 0; c < n; c++) collected_count[c] = collected_bytes[c] = allocated_count[c] = allocated_bytes[c] = 0;
    add_live_rows(allocated_count, allocated_bytes, 1);
    delta.open = true;
    return 0;
}

LL_object ll_end_memory_delta(void)
{
    if (!delta.open) return 0;
    // allocated now holds the starting totals minus the final ones. Take 10 rows at the start, 5
    // made, 3 freed by a collection, then 2 more made: collected is 3, allocated is 10 - 14 = -4,
    // and 3 - (-4) = 7 rows allocated.
    add_live_rows(delta.allocated_count, delta.allocated_bytes, -1);
    for (long c = 0; c < delta.n; c++) {
        long count = long(delta.collected_count[c] - delta.allocated_count[c]);
        long bytes = long(delta.collected_bytes[c] - delta.allocated_bytes[c]);
        // Until this loop, the slots hold raw longs; the loop turns each one into a Velk integer.
        delta.allocated_count[c] = vlk_longtoi_gen(count);
        delta.allocated_bytes[c] = vlk_longtoi_gen(bytes);
        delta.collected_count[c] = vlk_longtoi_gen(long(delta.collected_count[c]));
        delta.collected_bytes[c] = vlk_longtoi_gen(long(delta.collected_bytes[c]));
    }
    delta.open = false;
    // Answers t only when an open delta was closed, and 0 otherwise.
    return ll_t();
}

LL_object ll_memory_delta_p(void) { return delta.open ? ll_t() : 0; }

// ---- the allocator's memory map

// The pieces are copied into a C buffer first (see gather_morsels); the buffer
// is given back by a protect frame when the Velk function exits by a throw.
LL_object ll_map_memory_morsels(LL_object function)
{
    // The first pass only counts, so the buffer can be sized to fit.
    long room = gather_morsels(nullptr, 0);
    Morsel *pieces = static_cast<Morsel *>(malloc(sizeof(Morsel) * size_t(room)));
    if (!pieces) return ll_runtime_error("Not enough memory for the memory map");
    long k = gather_morsels(pieces, room);
    // If the second pass found more pieces than the first counted, the extra ones were not stored,
    // and this drops them.
    if (k > room) k = room;
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer)) {
        free(pieces);
        ll_continue_unwinding();
    }
    ll_push_protect_frame(buffer);
    for (long j = 0; j < k; j++) {
        const unsigned long *n = pieces[j].n;
        call_velk(function, vlk_ulongtoi_gen(n[0]), vlk_ulongtoi_gen(n[1]), vlk_ulongtoi_gen(n[2]),
                  vlk_ulongtoi_gen(n[3]), vlk_ulongtoi_gen(n[4]), vlk_ulongtoi_gen(n[5]), vlk_ulongtoi_gen(n[6]),
                  vlk_ulongtoi_gen(n[7]), ll_int2obj(long(n[8])));
    }
    ll_pop_protect_frame(buffer);
    free(pieces);
    return 0;
}

}  // extern "C"
