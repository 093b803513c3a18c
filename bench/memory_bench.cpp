// The memory-manager interface's costs, called through their symbols: a full
// collection with rows watched for finalization (each watched row is copied
// before every collection and compared after it), the search of an object's
// referencers over the whole heap, and a parcel round trip of a list.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }

// The objects in use, kept from a root: the watched rows and a list to
// parcel.
enum { WATCHED, LIST, OBJECTS };
LL_object objects[OBJECTS];

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
}

LL_object make_list(long n)
{
    LL_object l = 0;
    for (long i = 0; i < n; i++) l = ll_make_cons(ll_int2obj(i), l);
    return l;
}

// Watches n vectors of 8 elements, held by the root, with a finalizer that
// never runs.
void watch(long n)
{
    LL_object finalizer = ll_symbol_function(sym("list"));
    for (long i = long(ll_obj2int(LL_SFUNCALL(sym("llen"), 1, objects[WATCHED]))); i < n; i++) {
        LL_object v = llv_make_vector(8 * VLK_WORD_BYTES, ll_int2obj(i));
        objects[WATCHED] = ll_make_cons(v, objects[WATCHED]);
        LL_SFUNCALL(sym("set-finalizer"), 2, v, finalizer);
    }
}

void BM_GcWithWatchedRows(benchmark::State &state)
{
    start_library();
    watch(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(sym("gc"), 0));
}
BENCHMARK(BM_GcWithWatchedRows)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Referencers(benchmark::State &state)
{
    start_library();
    objects[LIST] = make_list(2);
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(sym("referencers"), 1, ll_cdr(objects[LIST])));
}
BENCHMARK(BM_Referencers)->Unit(benchmark::kMillisecond);

void BM_ParcelRoundTrip(benchmark::State &state)
{
    start_library();
    objects[LIST] = make_list(state.range(0));
    for (auto _ : state) {
        LL_object parcel = LL_SFUNCALL(sym("object-parcel"), 1, objects[LIST]);
        benchmark::DoNotOptimize(LL_SFUNCALL(sym("parcel-object"), 1, parcel));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParcelRoundTrip)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
