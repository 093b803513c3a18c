// The string and vector functions of the run-time library, called through
// their symbols as Velk code calls them, against the same work in plain C++:
// substring and character search, concatenation and block copies. New rows
// are given back at once, as the C++ side frees its strings, so that the
// collector's work is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "vlk/module_kit.h"
#include "vlk/runtime.h"

namespace {

using vlk::kit::call;

// The collected heap: 64L << 20 is 67,108,864 bytes, aligned to 16. main gives this array to
// ll_heap_location before the kernel starts, so every Velk row the benchmarks make lives here.
alignas(16) char heap_area[64L << 20];

// Rows the benchmarks use, held from a root.
struct Rows {
    // main checks these in as roots from &rows.haystack for sizeof rows / VLK_WORD_BYTES words, so
    // every field must stay an LL_object, and all of them must lie together in this struct; a
    // field of another type would be scanned as a root.
    LL_object haystack, needle, one, part, dst, src;
};
// Each benchmark's setup overwrites all six fields, so the rows of an earlier run are no longer
// held from the root.
Rows rows;

LL_object sym(const char *name) { return vlk_string2symbol(name); }

// A text of n characters: a repeated alphabet, then "needle" at its end.
std::string text(long n)
{
    // For n = 64 the loop appends 26, 52, then 78 characters and stops once the size reaches 58.
    std::string s;
    while (long(s.size()) < n - 6) s += "abcdefghijklmnopqrstuvwxyz";
    // The text is cut back to n - 6 characters (58 for n = 64), so that adding "needle" gives
    // exactly n characters.
    s.resize(size_t(n - 6));
    // "needle" occurs only here: each 'n' in the alphabet is followed by 'o'. A whole-word search
    // therefore scans to index n - 6, while find('n') stops at 13 for every n.
    return s + "needle";
}

void setup(long n)
{
    std::string h = text(n);
    // The length is passed from h.size() and does not depend on a terminator.
    rows.haystack = ll_make_substring_copying_c(h.data(), long(h.size()));
    rows.needle = ll_make_string_copying_c("needle");
    rows.one = ll_make_string_copying_c("n");
    // Three of these joined give 3n characters, the same size that BM_VelkStringAllocation asks
    // for.
    rows.part = lli_make_string(n, 'x');
    // The size is given in bytes, so each vector holds n words: 0 in dst, 1 in src, as fixnums.
    rows.dst = llv_make_vector(n * VLK_WORD_BYTES, ll_int2obj(0));
    rows.src = llv_make_vector(n * VLK_WORD_BYTES, ll_int2obj(1));
}

void BM_VelkStringIndex(benchmark::State &state)
{
    setup(state.range(0));
    LL_object f = sym("string-index");
    // The symbol is looked up once before the loop, so only the call is timed. The needle comes
    // first, then the haystack.
    for (auto _ : state) benchmark::DoNotOptimize(call(f, rows.needle, rows.haystack));
}
void BM_CxxStringFind(benchmark::State &state)
{
    std::string h = text(state.range(0));
    std::string_view n = "needle";
    for (auto _ : state) {
        // Passing h.data() through DoNotOptimize on each pass keeps the compiler from hoisting the
        // search out of the loop as loop-invariant.
        benchmark::DoNotOptimize(h.data());
        benchmark::DoNotOptimize(std::string_view(h).find(n));
    }
}
BENCHMARK(BM_VelkStringIndex)->Arg(64)->Arg(4096);
BENCHMARK(BM_CxxStringFind)->Arg(64)->Arg(4096);

void BM_VelkCharIndex(benchmark::State &state)
{
    setup(state.range(0));
    LL_object f = sym("string-index");
    for (auto _ : state) benchmark::DoNotOptimize(call(f, rows.one, rows.haystack));
}
void BM_CxxCharFind(benchmark::State &state)
{
    std::string h = text(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(h.data());
        benchmark::DoNotOptimize(std::string_view(h).find('n'));
    }
}
BENCHMARK(BM_VelkCharIndex)->Arg(64)->Arg(4096);
BENCHMARK(BM_CxxCharFind)->Arg(64)->Arg(4096);

void BM_VelkCatenate(benchmark::State &state)
{
    setup(state.range(0));
    LL_object f = sym("catenate");
    // Three copies of part: 48 characters for Arg(16), 3000 for Arg(1000).
    for (auto _ : state) ll_free_row(call(f, rows.part, rows.part, rows.part));
}
void BM_CxxCatenate(benchmark::State &state)
{
    std::string p(size_t(state.range(0)), 'x');
    for (auto _ : state) {
        std::string s;
        // The reserve makes one allocation, as the Velk side makes one result row.
        s.reserve(3 * p.size());
        s += p;
        s += p;
        s += p;
        benchmark::DoNotOptimize(s.data());
    }
}
// The allocation alone, for scale: rows above 152 bytes are loners.
void BM_VelkStringAllocation(benchmark::State &state)
{
    // The sizes asked for are 48 and 3000 characters, as catenate's results are for the same Args.
    for (auto _ : state) ll_free_row(lli_make_raw_string(3 * state.range(0)));
}
BENCHMARK(BM_VelkCatenate)->Arg(16)->Arg(1000);
BENCHMARK(BM_VelkStringAllocation)->Arg(16)->Arg(1000);
BENCHMARK(BM_CxxCatenate)->Arg(16)->Arg(1000);

void BM_VelkBltvector(benchmark::State &state)
{
    setup(state.range(0));
    LL_object f = sym("bltvector");
    // The 0 goes as a tagged fixnum made by ll_int2obj, as Velk code passes it, not as a raw C
    // integer.
    for (auto _ : state) benchmark::DoNotOptimize(call(f, rows.dst, ll_int2obj(0), rows.src));
}
void BM_CxxVectorCopy(benchmark::State &state)
{
    // src holds the raw value 7, not a tagged fixnum; the copy does not look at the values.
    std::vector<LL_object> dst(size_t(state.range(0))), src(size_t(state.range(0)), 7);
    for (auto _ : state) {
        benchmark::DoNotOptimize(src.data());
        std::copy(src.begin(), src.end(), dst.begin());
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(BM_VelkBltvector)->Arg(16)->Arg(1000);
BENCHMARK(BM_CxxVectorCopy)->Arg(16)->Arg(1000);

void BM_VelkVectorOf8(benchmark::State &state)
{
    LL_object f = sym("vector");
    LL_object x = ll_int2obj(1);
    // Eight arguments to vector; the new row is freed on each pass. This benchmark makes no use of
    // setup or rows.
    for (auto _ : state) ll_free_row(call(f, x, x, x, x, x, x, x, x));
}
void BM_CxxVectorOf8(benchmark::State &state)
{
    LL_object x = ll_int2obj(1);
    for (auto _ : state) {
        std::vector<LL_object> v{x, x, x, x, x, x, x, x};
        benchmark::DoNotOptimize(v.data());
    }
}
BENCHMARK(BM_VelkVectorOf8);
BENCHMARK(BM_CxxVectorOf8);

}  // namespace

int main(int argc, char **argv, char **envp)
{
    // A volatile local in main's frame gives a real address near the bottom of the stack.
    volatile char stack_bottom = 0;
    // The address is stored as an LL_object in the run-time's bss slot before any other run-time
    // call.
    vlkcrtbss[VLK_BSS_STACK_BOTTOM] = reinterpret_cast<LL_object>(&stack_bottom);
    vlk_find_stack_bottom(envp);
    // The heap is set before vlk_init_kernel, the next call.
    ll_heap_location(heap_area, sizeof heap_area);
    vlk_init_kernel(nullptr);
    // The root count is the size of rows in words: six when LL_object is one word.
    ll_check_in_roots(&rows.haystack, sizeof rows / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // The run-time library is elaborated before any benchmark runs, so the symbols the benchmarks
    // look up (string-index, catenate, bltvector and vector) are in place.
    llo_libvlkrt_elaborate_libvlkrt(0, 0, nullptr, nullptr, nullptr);
    // Initialize runs only after the Velk run-time is ready, and takes its own flags from argc and
    // argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
