// The structure module's hot paths, called through their symbols: a
// constructor with keyword arguments and without, and a shared unsafe
// accessor reading and writing a field.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }
LL_object key(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }

// The objects in use, kept from a root: the structure's name, its
// constructor, an instance, the unsafe accessor of its second field and the
// keywords of its fields.
enum { NAME, CONSTRUCTOR, INSTANCE, ACCESSOR, KEY_X, KEY_Y, KEY_Z, OBJECTS };
LL_object objects[OBJECTS];

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    objects[NAME] = sym("bench.point");
    LL_object fields = llv_make_vector(3 * VLK_WORD_BYTES, 0);
    ll_row_set(fields, 0, sym("x"));
    ll_row_set(fields, 1, sym("y"));
    ll_row_set(fields, 2, sym("z"));
    LL_SFUNCALL(sym("internal.make-structure"), 3, objects[NAME], sym("<object>"), fields);
    objects[CONSTRUCTOR] = LL_SFUNCALL(sym("internal.find-structure-constructor"), 1, objects[NAME]);
    objects[INSTANCE] = LL_FUNCALL(objects[CONSTRUCTOR], 0);
    objects[ACCESSOR] = LL_SFUNCALL(sym("internal.make-accessor"), 5, objects[NAME], sym("y"), sym("<structure-class>"),
                                    sym("bench.point-y"), sym("unsafe"));
    objects[KEY_X] = key("x");
    objects[KEY_Y] = key("y");
    objects[KEY_Z] = key("z");
}

void BM_ConstructWithoutArguments(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(LL_FUNCALL(objects[CONSTRUCTOR], 0));
}

void BM_ConstructWithKeywords(benchmark::State &state)
{
    start_library();
    for (auto _ : state)
        benchmark::DoNotOptimize(LL_FUNCALL(objects[CONSTRUCTOR], 6, objects[KEY_X], ll_int2obj(1), objects[KEY_Y],
                                            ll_int2obj(2), objects[KEY_Z], ll_int2obj(3)));
}

void BM_UnsafeRead(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(LL_FUNCALL(objects[ACCESSOR], 1, objects[INSTANCE]));
}

void BM_UnsafeWrite(benchmark::State &state)
{
    start_library();
    for (auto _ : state)
        benchmark::DoNotOptimize(LL_FUNCALL(objects[ACCESSOR], 2, objects[INSTANCE], ll_int2obj(7)));
}

}  // namespace

BENCHMARK(BM_ConstructWithoutArguments);
BENCHMARK(BM_ConstructWithKeywords);
BENCHMARK(BM_UnsafeRead);
BENCHMARK(BM_UnsafeWrite);
BENCHMARK_MAIN();
