// The loop macros: expanding a for form of three clauses (the road of every
// module that iterates), and walking and evaluating collecting around while,
// against the same loop walked without collecting.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/eval.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }

// The forms in use, kept from a root.
enum { FOR_FORM, COLLECTING_FORM, PLAIN_FORM, OBJECTS };
LL_object objects[OBJECTS];

LL_object read(const char *text) { return LL_SFUNCALL(sym("sread"), 1, ll_make_string_copying_c(text)); }

bool defined(const char *name) { return ll_row_clan_word(ll_symbol_function(sym(name))) != LL_CW_UNDEFINED_FUNCTION; }

void start()
{
    static bool started = false;
    vlk_bench_start_library<256L << 20>();
    if (started) return;
    started = true;
    llo_libvlkeval_elaborate_libvlkeval(0, 0, nullptr, nullptr, nullptr);
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    objects[FOR_FORM] = read("(for ((x in: l) (i from: 0 to: 10 by: 2) (c in-string: s)) (f x i c))");
    objects[COLLECTING_FORM] =
        read("(collecting (let ((i 0)) (while (i< i 1000) (collect i) (setq i (i+ i 1)))))");
    objects[PLAIN_FORM] = read("(let ((i 0) (l ())) (while (i< i 1000) (setq l (cons i l)) (setq i (i+ i 1))) l)");
}

void BM_ExpandFor(benchmark::State &state)
{
    start();
    if (!defined("internal.add-for-iterator")) {
        state.SkipWithError("the iterator kinds of for are not in the evaluator library yet");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(sym("macroexpand-1"), 1, objects[FOR_FORM]));
}
BENCHMARK(BM_ExpandFor)->Unit(benchmark::kMicrosecond);

void BM_CollectingWhile(benchmark::State &state)
{
    start();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(sym("eval"), 1, objects[COLLECTING_FORM]));
}
BENCHMARK(BM_CollectingWhile)->Unit(benchmark::kMicrosecond);

void BM_PlainWhile(benchmark::State &state)
{
    start();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(sym("eval"), 1, objects[PLAIN_FORM]));
}
BENCHMARK(BM_PlainWhile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
