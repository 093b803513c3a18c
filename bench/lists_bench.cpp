// The hot list functions of the run-time library (equal, append, reverse,
// copy-list), called through their symbols on lists of fixnums, beside the
// same loops in plain C++ over new'ed cells, and the kernel's allocation of as
// many conses as the copies make.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

void start_library() { vlk_bench_start_library<64L << 20>(); }

// The lists in use, kept from a root.
LL_object lists[2];

// Conses from the last element back, so i runs from n-1 down to 0 and the head holds 0. For n = 3
// it makes (2), then (1 2), then (0 1 2). For n of zero or less the loop does not run and the
// result is 0, the empty list.
LL_object velk_list(long n)
{
    LL_object l = 0;
    for (long i = n; i-- > 0;) l = ll_make_cons(ll_int2obj(i), l);
    return l;
}

// The library is started before anything else because the root check-in and the consing come after
// it. The roots are checked in on the first call only. Each later call replaces both lists, so the
// previous ones are no longer held. The two lists are consed separately but hold the same fixnums.
void make_lists(long n)
{
    start_library();
    static bool rooted = false;
    if (!rooted) ll_check_in_roots(lists, 2, VLK_SEG_PRIVATE_BSS);
    rooted = true;
    lists[0] = velk_list(n);
    lists[1] = velk_list(n);
}

LL_object sym(const char *name) { return vlk_string2symbol(name); }

struct Cell {
    long car;
    Cell *cdr;
};

// Same shape as velk_list, (0 1 ... n-1), made of new'ed cells. The caller frees it with cpp_free.
Cell *cpp_list(long n)
{
    Cell *l = nullptr;
    for (long i = n; i-- > 0;) l = new Cell{i, l};
    return l;
}

void cpp_free(Cell *l)
{
    while (l) {
        Cell *next = l->cdr;
        delete l;
        l = next;
    }
}

// True only when every pair of cars matches and both lists end together. If one list is longer,
// the loop stops with one pointer null and the other not, and a == b fails.
__attribute__((noinline)) bool cpp_equal(const Cell *a, const Cell *b)
{
    for (; a && b; a = a->cdr, b = b->cdr)
        if (a->car != b->car) return false;
    return a == b;
}

// Copies a's cells in order and hangs tail after the last copy: with b as tail this is append,
// with nullptr it is copy-list. slot points at the link still to fill, starting at head. For a =
// (0 1) it fills head, then the first copy's cdr, then stores tail in the second copy's cdr. For
// an empty a the result is tail itself.
__attribute__((noinline)) Cell *cpp_copy(const Cell *a, Cell *tail)
{
    Cell *head = nullptr, **slot = &head;
    for (; a; a = a->cdr) {
        *slot = new Cell{a->car, nullptr};
        slot = &(*slot)->cdr;
    }
    *slot = tail;
    return head;
}

__attribute__((noinline)) Cell *cpp_reverse(const Cell *a)
{
    Cell *r = nullptr;
    for (; a; a = a->cdr) r = new Cell{a->car, r};
    return r;
}

void BM_VelkEqual(benchmark::State &state)
{
    make_lists(state.range(0));
    LL_object equal = sym("equal");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(equal, 2, lists[0], lists[1]));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CppEqual(benchmark::State &state)
{
    Cell *a = cpp_list(state.range(0)), *b = cpp_list(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(cpp_equal(a, b));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    cpp_free(a);
    cpp_free(b);
}

void BM_VelkAppend(benchmark::State &state)
{
    make_lists(state.range(0));
    LL_object append = sym("append");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(append, 2, lists[0], lists[1]));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CppAppend(benchmark::State &state)
{
    Cell *a = cpp_list(state.range(0)), *b = cpp_list(state.range(0));
    for (auto _ : state) {
        Cell *c = cpp_copy(a, b);
        benchmark::DoNotOptimize(c);
        // Frees only the copied cells: the walk stops at b, the shared tail, so b stays intact for
        // the next iteration. With n = 0 the copy is b itself and nothing is freed.
        for (Cell *p = c; p != b;) {
            Cell *next = p->cdr;
            delete p;
            p = next;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    cpp_free(a);
    cpp_free(b);
}

void BM_VelkCopyList(benchmark::State &state)
{
    make_lists(state.range(0));
    LL_object copy_list = sym("copy-list");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(copy_list, 1, lists[0]));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CppCopyList(benchmark::State &state)
{
    Cell *a = cpp_list(state.range(0));
    for (auto _ : state) {
        Cell *c = cpp_copy(a, nullptr);
        benchmark::DoNotOptimize(c);
        cpp_free(c);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    cpp_free(a);
}

void BM_VelkReverse(benchmark::State &state)
{
    make_lists(state.range(0));
    LL_object reverse = sym("reverse");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(reverse, 1, lists[0]));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor under the functions that allocate: the same number of conses made
// straight through the kernel, left to the collector.
void BM_KernelConses(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(velk_list(state.range(0)));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CppReverse(benchmark::State &state)
{
    Cell *a = cpp_list(state.range(0));
    for (auto _ : state) {
        Cell *c = cpp_reverse(a);
        benchmark::DoNotOptimize(c);
        cpp_free(c);
    }
    // Every benchmark here counts n items per iteration, so the rates at Arg(8) and Arg(1000)
    // compare per element.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    cpp_free(a);
}

}  // namespace

BENCHMARK(BM_VelkEqual)->Arg(8)->Arg(1000);
BENCHMARK(BM_CppEqual)->Arg(8)->Arg(1000);
BENCHMARK(BM_VelkAppend)->Arg(8)->Arg(1000);
BENCHMARK(BM_CppAppend)->Arg(8)->Arg(1000);
BENCHMARK(BM_VelkCopyList)->Arg(8)->Arg(1000);
BENCHMARK(BM_CppCopyList)->Arg(8)->Arg(1000);
BENCHMARK(BM_VelkReverse)->Arg(8)->Arg(1000);
BENCHMARK(BM_CppReverse)->Arg(8)->Arg(1000);
BENCHMARK(BM_KernelConses)->Arg(8)->Arg(1000);
BENCHMARK_MAIN();
