// One call of labs from Velk: through internal.callextern-ptr1 with the raw
// address, through a function defined by defextern (interpreted) without
// conversion and with the conversions of a C long, beside the direct C call.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/eval.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }
LL_object read(const char *text) { return LL_SFUNCALL(sym("sread"), 1, ll_make_string_copying_c(text)); }

void start()
{
    static bool started = false;
    vlk_bench_start_evaluator<256L << 20>();
    if (started) return;
    started = true;
    ll_allow_load();  // C symbols are looked up from here on, as after a program's start
    LL_SFUNCALL(sym("eval"), 1, read("(defextern bench-labs-raw (ptr) ptr \"labs\")"));
    LL_SFUNCALL(sym("eval"), 1, read("(defextern bench-labs-long (ptr) <integer> \"labs\")"));
}

void BM_CallexternPtr1(benchmark::State &state)
{
    start();
    LL_object f = ll_symbol_function(sym("internal.callextern-ptr1"));
    LL_object address = LL_object(reinterpret_cast<void *>(&labs));
    for (auto _ : state) benchmark::DoNotOptimize(ll_function_code(f)(f, 2, address, ll_int2obj(-5)));
}
BENCHMARK(BM_CallexternPtr1);

void BM_DefexternRawWords(benchmark::State &state)
{
    start();
    LL_object f = ll_symbol_function(sym("bench-labs-raw"));
    for (auto _ : state) benchmark::DoNotOptimize(ll_function_code(f)(f, 1, ll_int2obj(-5)));
}
BENCHMARK(BM_DefexternRawWords);

void BM_DefexternLongResult(benchmark::State &state)
{
    start();
    LL_object f = ll_symbol_function(sym("bench-labs-long"));
    for (auto _ : state) benchmark::DoNotOptimize(ll_function_code(f)(f, 1, LL_object(-5)));
}
BENCHMARK(BM_DefexternLongResult);

void BM_NativeLabs(benchmark::State &state)
{
    long n = -5;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(labs(n));
    }
}
BENCHMARK(BM_NativeLabs);

}  // namespace

BENCHMARK_MAIN();
