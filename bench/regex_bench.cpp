// Regular expressions and search paths, called through their symbols: a
// pattern without special characters (the plain substring search), the same
// search compiled (a special character, or ignoring case), regexp-quote, and
// which probing every extension of a type along a path of four directories.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }

// The objects in use, kept from a root.
enum { SUBJECT, PLAIN, SPECIAL, UPPER, QUOTED, OBJECTS };
LL_object objects[OBJECTS];

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    // A needle after 1,000 characters of hay.
    std::string hay(1000, 'h');
    objects[SUBJECT] = ll_make_string_copying_c((hay + "needle and more").c_str());
    objects[PLAIN] = ll_make_string_copying_c("needle");
    objects[SPECIAL] = ll_make_string_copying_c("ne.dle");
    objects[UPPER] = ll_make_string_copying_c("NEEDLE");
    objects[QUOTED] = ll_make_string_copying_c("a.b*c[d]e\\f$g^h");
    LL_object directories = 0;
    for (const char *d : {"/usr/share", "/usr/lib", "/usr/include", "/tmp"})
        directories = ll_make_cons(LL_SFUNCALL(sym("make-filename"), 1, ll_make_string_copying_c(d)), directories);
    LL_SFUNCALL(sym("internal.path-set"), 1, directories);
}

void BM_RegexpMatchPlain(benchmark::State &state)
{
    start_library();
    LL_object match = sym("regexp-match");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(match, 2, objects[PLAIN], objects[SUBJECT]));
}

void BM_RegexpMatchCompiled(benchmark::State &state)
{
    start_library();
    LL_object match = sym("regexp-match");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(match, 2, objects[SPECIAL], objects[SUBJECT]));
}

void BM_RegexpMatchIgnoringCase(benchmark::State &state)
{
    start_library();
    LL_object match = sym("regexp-match");
    for (auto _ : state)
        benchmark::DoNotOptimize(LL_SFUNCALL(match, 3, objects[UPPER], objects[SUBJECT], ll_t()));
}

void BM_RegexpQuote(benchmark::State &state)
{
    start_library();
    LL_object quote = sym("regexp-quote");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(quote, 1, objects[QUOTED]));
}

// Four directories times four extensions, none found.
void BM_WhichNotFound(benchmark::State &state)
{
    start_library();
    LL_object which = sym("which"), name = sym("vlk-bench-no-such-file"), type = sym("cpp");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(which, 2, name, type));
}

}  // namespace

BENCHMARK(BM_RegexpMatchPlain);
BENCHMARK(BM_RegexpMatchCompiled);
BENCHMARK(BM_RegexpMatchIgnoringCase);
BENCHMARK(BM_RegexpQuote);
BENCHMARK(BM_WhichNotFound);
BENCHMARK_MAIN();
