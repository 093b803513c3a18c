// Cost of a call through a symbol's function cell against a direct call
// through a C++ function pointer, of a spread call, and of catch with throw.
#include <benchmark/benchmark.h>

#include <cstdarg>

#include "bench_kernel.h"

namespace {


// A function-object entry: after the function object and argc it reads the two arguments from the
// variable list and does the same arithmetic as add_direct, so both kinds of call do equal work.
LL_object add_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object a = va_arg(ap, LL_object);
    LL_object b = va_arg(ap, LL_object);
    va_end(ap);
    return a + b - 3;
}

// noinline keeps the body out of the loop, so each iteration pays a real call.
__attribute__((noinline)) LL_object add_direct(LL_object a, LL_object b) { return a + b - 3; }

void BM_SymbolFunctionCall(benchmark::State &state)
{
    LL_object sym = vlk_string2symbol("bench.add");
    // The function cell is set once here, and every call in the loop goes through it.
    ll_set_symbol_function(sym, lli_make_function(add_entry, 0, 0));
    LL_object x = ll_int2obj(1);
    for (auto _ : state) {
        // The symbol counts as possibly changed, so its function cell is read again on each
        // iteration.
        benchmark::DoNotOptimize(sym);
        // Each result feeds the next call, so calls cannot overlap or be dropped.
        x = LL_SFUNCALL(sym, 2, x, ll_int2obj(1));
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_SymbolFunctionCall);

void BM_DirectPointerCall(benchmark::State &state)
{
    // The volatile pointer is loaded on each call, so the compiler can neither inline add_direct
    // nor hoist the load.
    LL_object (*volatile fp)(LL_object, LL_object) = add_direct;
    LL_object x = ll_int2obj(1);
    for (auto _ : state) x = fp(x, ll_int2obj(1));
    benchmark::DoNotOptimize(x);
}
BENCHMARK(BM_DirectPointerCall);

void BM_SpreadCall(benchmark::State &state)
{
    LL_object f = lli_make_function(add_entry, 0, 0);
    LL_object args[2] = {ll_int2obj(1), ll_int2obj(1)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(args);
        // The result goes back into the array that is spread, so each call depends on the one
        // before.
        args[0] = ll_array_apply(f, 2, args);
    }
}
BENCHMARK(BM_SpreadCall);

// The throw leaves from a frame of its own, as from a called function.
__attribute__((noinline)) void throw_to(LL_object tag, LL_object v) { ll_throw(ll_lookup_catch_tag(tag), v); }

void BM_CatchAndThrow(benchmark::State &state)
{
    LL_object tag = vlk_string2symbol("bench.tag");
    long caught = 0;
    for (auto _ : state) {
        LLJMP_BUF buffer;
        // A throw to the tag lands here with a nonzero value; continue starts the next iteration,
        // so the pop below runs only if throw_to returns.
        if (LLSETJMP(buffer)) {
            caught++;
            continue;
        }
        // The frame is pushed after the buffer is set, so the throw always finds a jump target.
        ll_push_catch_frame(tag, buffer);
        throw_to(tag, ll_int2obj(1));
        ll_pop_catch_frame();
    }
    benchmark::DoNotOptimize(caught);
}
BENCHMARK(BM_CatchAndThrow);

}  // namespace

int main(int argc, char **argv)
{
    // None of the benchmarks here starts the kernel, so it is started once before any of them
    // runs.
    vlk_bench_start_kernel<16L << 20>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
