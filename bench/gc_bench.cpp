// Binary trees built and dropped at several depths, with one long-lived tree
// kept throughout: the kernel's collector beside the Boehm-Demers-Weiser
// collector, the same work in the same run. Reports the time per collection
// and the time of a full collection per megabyte live.
#include <gc/gc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "vlkcrt.h"

namespace {

// The kernel's static heap, also excluded from the other collector's roots in main.
alignas(16) char heap_area[64L << 20];

constexpr int kLongLivedDepth = 16;
constexpr int kMaxDepth = 16;
constexpr int kMinDepth = 4;
constexpr int kBigLiveDepth = 20;  // the tree of the per-megabyte measure
constexpr int kFullCollections = 10;

// Process CPU time in milliseconds, not wall time.
double now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A full tree of depth d has 2^(d+1) - 1 nodes, e.g. depth 4 gives 31; bottom_up(d) makes exactly
// that many.
long tree_nodes(int depth) { return (1L << (depth + 1)) - 1; }

// ---- the kernel's heap: a node is a cons of its two subtrees.

struct Velk {
    static const char *name() { return "velk"; }
    static LL_object make(LL_object l, LL_object r) { return ll_make_cons(l, r); }
    static LL_object left(LL_object n) { return ll_car(n); }
    static void set(LL_object n, LL_object l, LL_object r)
    {
        ll_rplaca(n, l);
        ll_rplacd(n, r);
    }
    // Counts collections asked for by the program plus those started by allocation.
    static long collections() { return lli_number_of_user_gc() + lli_total_of_alloc_gc(); }
    static double gc_ms() { return double(lli_total_gc_time()); }
    static void collect() { ll_rockbottom_gc(); }
    // Used only to turn a node count into megabytes live.
    static long node_bytes() { return 32; }
};

// ---- the Boehm-Demers-Weiser heap: a node is two pointers.

struct Boehm {
    static const char *name() { return "bdw-gc"; }
    static LL_object make(LL_object l, LL_object r)
    {
        // GC_MALLOC memory is scanned, so the two children are traced from it.
        auto *n = static_cast<LL_object *>(GC_MALLOC(2 * sizeof(LL_object)));
        n[0] = l;
        n[1] = r;
        return reinterpret_cast<LL_object>(n);
    }
    static LL_object left(LL_object n) { return reinterpret_cast<LL_object *>(n)[0]; }
    static void set(LL_object n, LL_object l, LL_object r)
    {
        reinterpret_cast<LL_object *>(n)[0] = l;
        reinterpret_cast<LL_object *>(n)[1] = r;
    }
    static long collections() { return long(GC_get_gc_no()); }
    static double gc_ms() { return double(GC_get_full_gc_total_time()); }
    static void collect() { GC_gcollect(); }
    static long node_bytes() { return 16; }
};

// The left subtree is built first and held in l while the right one's allocations run.
template <class H> LL_object bottom_up(int depth)
{
    if (depth <= 0) return H::make(0, 0);
    LL_object l = bottom_up<H>(depth - 1);
    return H::make(l, bottom_up<H>(depth - 1));
}

// Allocates both children of an existing node before descending, making tree_nodes(d) - 1 new
// nodes below it.
template <class H> void populate(int depth, LL_object node)
{
    if (depth <= 0) return;
    H::set(node, H::make(0, 0), H::make(0, 0));
    populate<H>(depth - 1, H::left(node));
    // The right child is read as the node's second word, the same for both heaps.
    populate<H>(depth - 1, reinterpret_cast<LL_object *>(node)[1]);
}

// Follows left links only; a leaf counts 1, so a tree built to depth d answers d + 1.
template <class H> long tree_depth(LL_object n) { return n ? 1 + tree_depth<H>(H::left(n)) : 0; }

template <class H> void run()
{
    double start = now_ms();
    long collections = H::collections();
    double gc_start = H::gc_ms();
    // The result is dropped at once, so all of it is garbage.
    bottom_up<H>(kMaxDepth + 1);  // stretch the heap, then drop
    // A volatile local stays in the frame, keeping the long-lived tree reachable through the loop.
    volatile LL_object long_lived = H::make(0, 0);
    populate<H>(kLongLivedDepth, long_lived);
    for (int d = kMinDepth; d <= kMaxDepth; d += 2) {
        // The same node count at each depth: for d = 4, 2 × 131071 / 31 = 8456 iterations, each
        // making 2 × 31 nodes.
        long iterations = 2 * tree_nodes(kMaxDepth) / tree_nodes(d);
        for (long i = 0; i < iterations; i++) {
            LL_object t = H::make(0, 0);
            populate<H>(d, t);
            bottom_up<H>(d);
        }
    }
    // Deltas from the start of this run, so the other heap's run does not count.
    long n = H::collections() - collections;
    double gc_ms = H::gc_ms() - gc_start;
    double total = now_ms() - start;
    if (tree_depth<H>(long_lived) != kLongLivedDepth + 1) printf("%s: long-lived tree damaged\n", H::name());
    // With no collections the time per collection prints as 0 rather than dividing by zero.
    printf("%-7s trees: %8.1f ms in all, %5ld collections, %7.3f ms per collection\n", H::name(), total, n,
           n ? gc_ms / n : 0.0);

    volatile LL_object big = bottom_up<H>(kBigLiveDepth);
    // For depth 20: 2097151 nodes × 16 bytes is about 32.0 MB for bdw-gc, and about 64.0 MB at 32
    // bytes for velk.
    double mb = double(tree_nodes(kBigLiveDepth) * H::node_bytes()) / (1 << 20);
    double t0 = now_ms();
    // Each full collection runs with the big tree still live.
    for (int i = 0; i < kFullCollections; i++) H::collect();
    double each = (now_ms() - t0) / kFullCollections;
    printf("%-7s live:  %6.1f MB live, %7.2f ms per full collection, %6.3f ms per MB live\n", H::name(), mb, each,
           each / mb);
    if (tree_depth<H>(big) != kBigLiveDepth + 1) printf("%s: live tree damaged\n", H::name());
}

}  // namespace

int main(int, char **, char **envp)
{
    volatile char stack_bottom = 0;
    // The address of a local in main is stored as the stack bottom before vlk_find_stack_bottom is
    // called.
    vlkcrtbss[VLK_BSS_STACK_BOTTOM] = reinterpret_cast<LL_object>(&stack_bottom);
    vlk_find_stack_bottom(envp);
    // As in vlk_bench_start_kernel, the heap is given before the kernel starts.
    ll_heap_location(heap_area, sizeof heap_area);
    vlk_init_kernel(nullptr);

    // Set before GC_INIT, which reads the environment.
    setenv("GC_MARKERS", "1", 1);  // one marking thread, like the kernel's collector
    GC_INIT();
    // The kernel's heap lies in static data, so without this bdw-gc would scan all of it as roots.
    GC_exclude_static_roots(heap_area, heap_area + sizeof heap_area);
    // Turns on the full-collection time that Boehm::gc_ms reads.
    GC_start_performance_measurement();

    run<Velk>();
    run<Boehm>();
    return 0;
}
