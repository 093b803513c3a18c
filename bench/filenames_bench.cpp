// File names, called through their symbols: the system string of a name
// with an environment-variable reference, on first use (substitution and the
// normal form, new name each time) and afterwards (read from the name's
// cache), and the merge of two names.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }

// The objects in use, kept from a root: the text of the name, a name already
// used once, and a directory name.
enum { TEXT, USED, DIRECTORY, OBJECTS };
LL_object objects[OBJECTS];

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    objects[TEXT] = ll_make_string_copying_c("$HOME/src//velk/lib/x.v");
    objects[USED] = LL_SFUNCALL(sym("make-filename"), 1, objects[TEXT]);
    LL_SFUNCALL(sym("internal.filename-string"), 1, objects[USED]);
    objects[DIRECTORY] = LL_SFUNCALL(sym("make-filename"), 1, ll_make_string_copying_c("/usr/lib/velk"));
}

void BM_SystemStringFirstUse(benchmark::State &state)
{
    start_library();
    LL_object make = sym("make-filename"), string = sym("internal.filename-string");
    for (auto _ : state) {
        LL_object f = LL_SFUNCALL(make, 1, objects[TEXT]);
        benchmark::DoNotOptimize(LL_SFUNCALL(string, 1, f));
    }
}

void BM_SystemStringCached(benchmark::State &state)
{
    start_library();
    LL_object string = sym("internal.filename-string");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(string, 1, objects[USED]));
}

void BM_MergeFilenames(benchmark::State &state)
{
    start_library();
    LL_object merge = sym("merge-filenames");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(merge, 2, objects[DIRECTORY], objects[USED]));
}

}  // namespace

BENCHMARK(BM_SystemStringFirstUse);
BENCHMARK(BM_SystemStringCached);
BENCHMARK(BM_MergeFilenames);
BENCHMARK_MAIN();
