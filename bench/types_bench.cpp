// The type registry's and the function-object module's hot paths, called
// through their symbols: type-of of immediates and rows, functionp of a row
// of a function clan registered last, a user-field read of a function object
// (its check calls functionp through the symbol), and copy-function.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }

// The objects in use, kept from a root: a cons, a function object with two
// user fields, and a row of the function clan registered last.
enum { CONS, FUNCTION, LATE_CLAN_ROW, OBJECTS };
LL_object objects[OBJECTS];

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    objects[CONS] = ll_make_cons(0, 0);
    objects[FUNCTION] = LL_SFUNCALL(sym("internal.allocate-function"), 4, ll_int2obj(1), ll_int2obj(0),
                                    ll_int2obj(0), ll_int2obj(2));
    // Eight more function clans, so that the last one ends a longer list.
    LL_object clan = 0;
    const char *names[] = {"bench.f1", "bench.f2", "bench.f3", "bench.f4",
                           "bench.f5", "bench.f6", "bench.f7", "bench.f8"};
    for (const char *name : names) clan = LL_SFUNCALL(sym("internal.create-function-type"), 1, sym(name));
    objects[LATE_CLAN_ROW] = lli_make_array(2 * VLK_WORD_BYTES, clan);
}

void BM_TypeOfFixnum(benchmark::State &state)
{
    start_library();
    LL_object type_of = sym("type-of");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(type_of, 1, ll_int2obj(5)));
}

void BM_TypeOfRow(benchmark::State &state)
{
    start_library();
    LL_object type_of = sym("type-of");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(type_of, 1, objects[CONS]));
}

void BM_FunctionpLateClan(benchmark::State &state)
{
    start_library();
    LL_object functionp = sym("functionp");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(functionp, 1, objects[LATE_CLAN_ROW]));
}

void BM_FunctionUserField(benchmark::State &state)
{
    start_library();
    LL_object field = sym("function-user-field");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(field, 2, objects[FUNCTION], ll_int2obj(1)));
}

void BM_CopyFunction(benchmark::State &state)
{
    start_library();
    LL_object copy = sym("internal.copy-function");
    for (auto _ : state)
        benchmark::DoNotOptimize(LL_SFUNCALL(copy, 3, objects[FUNCTION], ll_int2obj(1), ll_int2obj(32)));
}

}  // namespace

BENCHMARK(BM_TypeOfFixnum);
BENCHMARK(BM_TypeOfRow);
BENCHMARK(BM_FunctionpLateClan);
BENCHMARK(BM_FunctionUserField);
BENCHMARK(BM_CopyFunction);
BENCHMARK_MAIN();
