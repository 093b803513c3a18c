// The root table: word ranges outside the heap that the collector marks from
// and that a saved image records. Three parallel vectors indexed by ticket
// (address, word count, segment type); tickets are never reused.
#include "roots.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vlk/gc.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/signals.h"

namespace {

constexpr long kInitialEntries = 100;

// The three table cells and the ticket counter are themselves a root.
struct RootTable {
    LL_object addresses, counts, types;
    LL_object next_ticket;
} table;

LL_object *W(LL_object row) { return reinterpret_cast<LL_object *>(row); }

LL_object grown(LL_object old, long entries)
{
    LL_object v = llv_make_vector(entries * VLK_WORD_BYTES, 0);
    if (old) memcpy(W(v), W(old), ll_row_length(old));
    return v;
}

void ensure_room()
{
    long capacity = table.addresses ? long(ll_vector_length(table.addresses)) : 0;
    long used = long(table.next_ticket);
    if (used < capacity) return;
    long entries = capacity ? used + kInitialEntries : kInitialEntries;
    bool first = capacity == 0;
    // Each new vector is reachable from the native stack while the next is made.
    LL_object a = grown(table.addresses, entries);
    LL_object c = grown(table.counts, entries);
    LL_object t = grown(table.types, entries);
    table.addresses = a;
    table.counts = c;
    table.types = t;
    if (first) {
        W(a)[0] = reinterpret_cast<LL_object>(&table);
        W(c)[0] = sizeof table / VLK_WORD_BYTES;
        W(t)[0] = VLK_SEG_PRIVATE_BSS;
        table.next_ticket = 1;
    }
}

void check_alignment(LL_object *address, long n, long type)
{
    if (reinterpret_cast<uintptr_t>(address) % VLK_WORD_BYTES == 0) return;
    vlk_errprintf("** Wrong root alignment vlk_check_in_root(0x%lx,%ld,%s)\n",
                  (unsigned long)reinterpret_cast<uintptr_t>(address), n, vlk_segment_type_name(type));
    vlk_errprintf("   Consider breakpoint on bad_ll_check_in_roots.\n");
}

long register_root(LL_object *address, long n, long type)
{
    if (type < 0 || type > 7) {
        vlk_errprintf("** Ancient call to ll_check_in_roots\n");
        vlk_errprintf("   Assuming type is private bss\n");
        type = VLK_SEG_PRIVATE_BSS;
    }
    check_alignment(address, n, type);
    ensure_room();
    long ticket = long(table.next_ticket++);
    W(table.addresses)[ticket] = reinterpret_cast<LL_object>(address);
    W(table.counts)[ticket] = LL_object(n);
    W(table.types)[ticket] = LL_object(type);
    return ticket;
}

// Roots read only up to a bound (roots.h). A root cut by ll_rectify_roots
// starts elsewhere and is read whole again.
constexpr int kMaxBoundedRoots = 4;
struct BoundedRoot {
    const LL_object *address;
    vlk::RootWordsInUse in_use;
} bounded[kMaxBoundedRoots];

// Where a read of every root word got to: a fault leaves the word that
// faulted here.
volatile long scan_ticket, scan_index;

LL_object read_every_root_word()
{
    for (long t = long(table.next_ticket) - 1; t >= 0; t--) {
        const volatile LL_object *words = reinterpret_cast<const LL_object *>(W(table.addresses)[t]);
        for (long j = long(W(table.counts)[t]) - 1; j >= 0; j--) {
            scan_ticket = t;
            scan_index = j;
            (void)words[j];
        }
    }
    return VLK_GUARDED_RUN_COMPLETED;
}

}  // namespace

LL_object *vlk::root_table_words() { return &table.addresses; }

long vlk::check_in_root_once(LL_object *address, long n, long type)
{
    for (long t = 0; t < long(table.next_ticket); t++)
        if (W(table.counts)[t] && W(table.addresses)[t] == reinterpret_cast<LL_object>(address)) return t;
    return register_root(address, n, type);
}

void vlk::bound_root(const LL_object *address, RootWordsInUse in_use)
{
    for (BoundedRoot &b : bounded)
        if (!b.address || b.address == address) {
            b = {address, in_use};
            return;
        }
    vlk_fatal("too many bounded roots");
}

long vlk::root_words_in_use(const LL_object *address, long n)
{
    for (const BoundedRoot &b : bounded) {
        if (!b.address) break;
        if (b.address == address) return std::clamp(b.in_use(address, n), 0L, n);
    }
    return n;
}

extern "C" {

// Cut every root at its unreadable words: the words after one become a root
// of their own, the root ends before it; until every root word reads.
void ll_rectify_roots(void)
{
    long last_ticket = -1, last_index = -1;
    while (!with_exit_on_merro(read_every_root_word, 0)) {
        long t = scan_ticket, j = scan_index;
        if (t == last_ticket && j == last_index) return;  // the fault is not in the roots
        last_ticket = t;
        last_index = j;
        auto *address = reinterpret_cast<LL_object *>(W(table.addresses)[t]);
        long n = long(W(table.counts)[t]);
        vlk_errprintf("<drop root 0x%lx>", (unsigned long)reinterpret_cast<uintptr_t>(address + j));
        W(table.counts)[t] = LL_object(j);
        if (n - j - 1 > 0) register_root(address + j + 1, n - j - 1, long(W(table.types)[t]));
    }
}

long ll_check_in_roots(LL_object *address, long n, long type)
{
    memset(address, 0, size_t(n) * VLK_WORD_BYTES);
    return register_root(address, n, type);
}

long ll_check_in_roots_untouched(LL_object *address, long n, long type) { return register_root(address, n, type); }
long ll_add_root(LL_object *address, long type) { return ll_check_in_roots_untouched(address, 1, type); }
long ll_add_roots(LL_object *address, long n, long type) { return ll_check_in_roots(address, n, type); }

void ll_check_out_roots(long ticket)
{
    if (ticket <= 0 || ticket >= long(table.next_ticket)) return;
    W(table.addresses)[ticket] = 0;
    W(table.counts)[ticket] = 0;
    W(table.types)[ticket] = 0;
}

long ll_next_check_in_result(void) { return table.next_ticket ? long(table.next_ticket) : 1; }

const char *vlk_segment_type_name(long type)
{
    static const char *const names[] = {"private data", "public data", "private bss",   "public bss",
                                        "private code", "public code", "private stack", "public stack"};
    if (type >= 0 && type <= 7) return names[type];
    static char unknown[40];
    snprintf(unknown, sizeof unknown, "**unknown type %ld**", type);
    return unknown;
}

void vlk_map_roots(vlk_root_visitor visit, void *closure)
{
    for (long t = 0; t < long(table.next_ticket); t++)
        if (W(table.counts)[t])
            visit(reinterpret_cast<LL_object *>(W(table.addresses)[t]), long(W(table.counts)[t]),
                  long(W(table.types)[t]), closure);
}

}  // extern "C"
