// Generic-function dispatch on cache hits, beside a plain call through a
// symbol (identity, a library function with its argument check): generic
// functions of 1, 2 and 6 arguments with one method and with three, all
// called through their symbols. Each benchmark also counts the rows
// allocated over its run (the memory delta: rows alive at its end less those
// alive at its start, plus those collected), per call. The heap runs in
// free-row mode, as it starts: the six-argument kind gives the key of a hit
// back at once.
#include <benchmark/benchmark.h>

#include <cstdarg>

#include "bench_kernel.h"
#include "vlk/print.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }
LL_object list(std::initializer_list<LL_object> items)
{
    LL_object l = 0;
    for (auto it = items.end(); it != items.begin();) l = ll_make_cons(*--it, l);
    return l;
}

// A method function: answers its first argument after the method-function
// list and 0.
extern "C" LL_object method_body(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    va_arg(ap, LL_object);
    va_arg(ap, LL_object);
    LL_object x = va_arg(ap, LL_object);
    va_end(ap);
    return x;
}

// The names called, kept from a root with the functions bound to them.
enum { PLAIN, ONE_1, ONE_3, TWO_1, TWO_3, SIX_1, SIX_3, NAMES };
LL_object names[NAMES];

// Makes a generic function bound to name with one method per signature.
void define_gf(const char *name, LL_object lambda_list, std::initializer_list<LL_object> signatures)
{
    LL_object gf = LL_SFUNCALL(sym("telos.make-generic-function"), 5, sym("<generic-function>"), sym(name),
                               lambda_list, sym("<method>"), 0);
    ll_set_symbol_function(sym(name), gf);
    for (LL_object s : signatures)
        LL_SFUNCALL(sym("telos.make-defined-method"), 6, gf, 0, lambda_list, s, lli_make_function(&method_body, 0, 0),
                    sym("<method>"));
}

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(names, NAMES, VLK_SEG_PRIVATE_BSS);
    const char *texts[NAMES] = {"identity", "bench.one-1", "bench.one-3", "bench.two-1",
                                "bench.two-3", "bench.six-1", "bench.six-3"};
    for (int i = 0; i < NAMES; i++) names[i] = sym(texts[i]);
    LL_object object = sym("<object>"), integer = sym("<int>"), string = sym("<string>");
    LL_object one = list({sym("x")}), two = list({sym("x"), sym("y")});
    LL_object six = list({sym("a"), sym("b"), sym("c"), sym("d"), sym("e"), sym("f")});
    define_gf("bench.one-1", one, {list({integer})});
    define_gf("bench.one-3", one, {list({integer}), list({string}), list({object})});
    define_gf("bench.two-1", two, {list({integer, integer})});
    define_gf("bench.two-3", two, {list({integer, integer}), list({string, integer}), list({object, object})});
    LL_object six_int = list({integer, object, object, object, object, integer});
    define_gf("bench.six-1", six, {six_int});
    define_gf("bench.six-3", six,
              {six_int, list({string, object, object, object, object, integer}),
               list({object, object, object, object, object, string})});
}

// The rows allocated per call over a run.
constexpr long kClans = 1024;
LL_object collected_count[kClans], collected_bytes[kClans], allocated_count[kClans], allocated_bytes[kClans];

template <class Call> void run(benchmark::State &state, Call call_once)
{
    call_once();  // the first call prepares the generic function
    ll_begin_memory_delta(kClans, collected_count, collected_bytes, allocated_count, allocated_bytes);
    for (auto _ : state) benchmark::DoNotOptimize(call_once());
    ll_end_memory_delta();
    long rows = 0;
    for (long c = 0; c < kClans; c++) rows += ll_obj2int(allocated_count[c]);
    state.counters["allocations"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

LL_object x() { return ll_int2obj(7); }

void BM_PlainCall(benchmark::State &state)
{
    start_library();
    LL_object name = names[PLAIN];
    run(state, [&] { return LL_SFUNCALL(name, 1, x()); });
}

void BM_OneArgument(benchmark::State &state)
{
    start_library();
    LL_object name = names[state.range(0) == 1 ? ONE_1 : ONE_3];
    run(state, [&] { return LL_SFUNCALL(name, 1, x()); });
}

void BM_TwoArguments(benchmark::State &state)
{
    start_library();
    LL_object name = names[state.range(0) == 1 ? TWO_1 : TWO_3];
    run(state, [&] { return LL_SFUNCALL(name, 2, x(), x()); });
}

void BM_SixArguments(benchmark::State &state)
{
    start_library();
    LL_object name = names[state.range(0) == 1 ? SIX_1 : SIX_3];
    run(state, [&] { return LL_SFUNCALL(name, 6, x(), x(), x(), x(), x(), x()); });
}

}  // namespace

BENCHMARK(BM_PlainCall);
BENCHMARK(BM_OneArgument)->ArgName("methods")->Arg(1)->Arg(3);
BENCHMARK(BM_TwoArguments)->ArgName("methods")->Arg(1)->Arg(3);
BENCHMARK(BM_SixArguments)->ArgName("methods")->Arg(1)->Arg(3);
BENCHMARK_MAIN();
