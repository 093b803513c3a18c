// Loners beyond the static heap, in memory below 4 GB: each batch makes rows
// of mixed sizes, keeps every other one until the next batch and collects, so
// the dead ones go back between live neighbours; beside malloc/free of the
// same blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_kernel.h"

namespace {

// A small static heap: it is full after the first batches, and every loner
// after that comes from the memory beyond it.
void start_kernel() { vlk_bench_start_kernel<1L << 20>(); }

long row_bytes(long i) { return 160 + (i * 7919) % 4000; }

LL_object kept;  // the rows each batch keeps: a root

void BM_VelkLonerBatches(benchmark::State &state)
{
    start_kernel();
    const long n = state.range(0);
    static bool rooted = false;
    if (!rooted) ll_check_in_roots(&kept, 1, VLK_SEG_PRIVATE_BSS);
    rooted = true;
    kept = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (auto _ : state) {
        for (long i = 0; i < n; i++) {
            LL_object row = lli_make_array(row_bytes(i), LL_CW_STRING);
            ll_row_words(kept)[i] = i % 2 ? row : 0;
        }
        ll_rockbottom_gc();
    }
    kept = 0;
    ll_rockbottom_gc();
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_MallocLonerBatches(benchmark::State &state)
{
    const long n = state.range(0);
    std::vector<void *> kept_blocks(size_t(n), nullptr);
    for (auto _ : state) {
        for (long i = 0; i < n; i++) {
            void *block = malloc(size_t(row_bytes(i)));
            benchmark::DoNotOptimize(block);
            free(kept_blocks[size_t(i)]);
            kept_blocks[size_t(i)] = i % 2 ? block : nullptr;
            if (i % 2 == 0) free(block);
        }
    }
    for (void *block : kept_blocks) free(block);
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_VelkLonerBatches)->Arg(1000)->Arg(20000);
BENCHMARK(BM_MallocLonerBatches)->Arg(1000)->Arg(20000);
BENCHMARK_MAIN();
