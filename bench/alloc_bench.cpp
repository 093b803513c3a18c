// Small-row allocation given back through free-row mode, beside malloc/free of
// the same sizes; loners given back or left to the collector, beside
// malloc/free of the same size. The heap takes memory beyond the static heap
// as an executable's does once it runs (heap-malloc mode).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_kernel.h"

namespace {

void start_kernel()
{
    vlk_bench_start_kernel<64L << 20>();
    enable_heap_malloc();
}

constexpr int kBatch = 256;

void BM_VelkConses(benchmark::State &state)
{
    start_kernel();
    for (auto _ : state) {
        LL_object list = 0;
        for (int i = 0; i < kBatch; i++) list = ll_make_cons(ll_int2obj(i), list);
        benchmark::DoNotOptimize(list);
        ll_free_list(list);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_VelkRows(benchmark::State &state)
{
    start_kernel();
    LL_object rows[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i += 2) {
            rows[i] = llv_make_vector(4 * VLK_WORD_BYTES, 0);
            rows[i + 1] = ll_make_substring_copying_c("short string", 12);
        }
        benchmark::DoNotOptimize(rows);
        for (LL_object r : rows) ll_free_row(r);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

struct Cell {
    Cell *car, *cdr;
};

void BM_MallocConses(benchmark::State &state)
{
    for (auto _ : state) {
        Cell *list = nullptr;
        for (int i = 0; i < kBatch; i++) {
            auto *c = static_cast<Cell *>(malloc(sizeof(Cell)));
            c->car = nullptr;
            c->cdr = list;
            list = c;
        }
        benchmark::DoNotOptimize(list);
        while (list) {
            Cell *next = list->cdr;
            free(list);
            list = next;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_MallocRows(benchmark::State &state)
{
    void *rows[kBatch];
    for (auto _ : state) {
        for (int i = 0; i < kBatch; i += 2) {
            rows[i] = calloc(4, sizeof(void *));
            rows[i + 1] = malloc(13);
            memcpy(rows[i + 1], "short string", 13);
        }
        benchmark::DoNotOptimize(rows);
        for (void *r : rows) free(r);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

constexpr long kLonerBytes = 3000;

// A loner given back is taken over by the next loner of its size.
void BM_VelkLonersGivenBack(benchmark::State &state)
{
    start_kernel();
    for (auto _ : state) {
        LL_object s = lli_make_raw_string(kLonerBytes);
        benchmark::DoNotOptimize(s);
        ll_free_row(s);
    }
}

// Loners dropped: their blocks come from the C allocator and go back to it
// at the collections they cause.
void BM_VelkGarbageLoners(benchmark::State &state)
{
    start_kernel();
    for (auto _ : state) benchmark::DoNotOptimize(lli_make_raw_string(kLonerBytes));
}

void BM_MallocLoners(benchmark::State &state)
{
    for (auto _ : state) {
        void *p = malloc(kLonerBytes);
        benchmark::DoNotOptimize(p);
        free(p);
    }
}

}  // namespace

BENCHMARK(BM_VelkConses);
BENCHMARK(BM_MallocConses);
BENCHMARK(BM_VelkRows);
BENCHMARK(BM_MallocRows);
BENCHMARK(BM_VelkLonersGivenBack);
BENCHMARK(BM_VelkGarbageLoners);
BENCHMARK(BM_MallocLoners);
BENCHMARK_MAIN();
