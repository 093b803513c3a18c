// The object-access hot paths, called through their symbols: class-of of an
// immediate and of an instance, slot-value by name, and make-instance of a
// structure class with keyword arguments, through the generic functions;
// class-name through its reader generic function, and finalization.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }
LL_object key(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }

// The objects in use, kept from a root: the class, an instance, the names
// the calls use.
enum { CLASS, INSTANCE, CLASS_OF, SLOT_VALUE, MAKE_INSTANCE, SLOT_Y, KEY_X, KEY_Y, CLASS_NAME, FINALIZE, OBJECTS };
LL_object objects[OBJECTS];

LL_object list2(LL_object a, LL_object b) { return ll_make_cons(a, ll_make_cons(b, 0)); }
LL_object list4(LL_object a, LL_object b, LL_object c, LL_object d) { return ll_make_cons(a, ll_make_cons(b, list2(c, d))); }

void start_library()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    objects[CLASS_OF] = sym("class-of");
    objects[SLOT_VALUE] = sym("slot-value");
    objects[MAKE_INSTANCE] = sym("make-instance");
    objects[SLOT_Y] = sym("y");
    objects[CLASS_NAME] = sym("class-name");
    objects[FINALIZE] = sym("finalize-inheritance");
    objects[KEY_X] = key("x");
    objects[KEY_Y] = key("y");
    LL_object slots = list2(list4(key("name"), sym("x"), key("keywords"), ll_make_cons(objects[KEY_X], 0)),
                            list4(key("name"), sym("y"), key("keywords"), ll_make_cons(objects[KEY_Y], 0)));
    objects[CLASS] = LL_SFUNCALL(sym("telos.make-class"), 5, sym("<structure-class>"), sym("<bench-point>"),
                                 LL_object(0), slots, LL_object(0));
    objects[INSTANCE] = LL_SFUNCALL(objects[MAKE_INSTANCE], 5, objects[CLASS], objects[KEY_X], ll_int2obj(1),
                                    objects[KEY_Y], ll_int2obj(2));
}

void BM_ClassOfFixnum(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(objects[CLASS_OF], 1, ll_int2obj(5)));
}

void BM_ClassOfInstance(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(objects[CLASS_OF], 1, objects[INSTANCE]));
}

void BM_SlotValue(benchmark::State &state)
{
    start_library();
    for (auto _ : state)
        benchmark::DoNotOptimize(LL_SFUNCALL(objects[SLOT_VALUE], 2, objects[INSTANCE], objects[SLOT_Y]));
}

void BM_MakeInstanceWithKeywords(benchmark::State &state)
{
    start_library();
    for (auto _ : state)
        benchmark::DoNotOptimize(LL_SFUNCALL(objects[MAKE_INSTANCE], 5, objects[CLASS], objects[KEY_X], ll_int2obj(1),
                                             objects[KEY_Y], ll_int2obj(2)));
}

// class-name of a class: a reader generic function.
void BM_ClassName(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(objects[CLASS_NAME], 1, objects[CLASS]));
}

// Finalizing a class of two slots again: precedence list, effective slots
// made through the slot protocol, positions, readers and writers.
void BM_FinalizeInheritance(benchmark::State &state)
{
    start_library();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(objects[FINALIZE], 1, objects[CLASS]));
}

}  // namespace

BENCHMARK(BM_ClassOfFixnum);
BENCHMARK(BM_ClassOfInstance);
BENCHMARK(BM_SlotValue);
BENCHMARK(BM_MakeInstanceWithKeywords);
BENCHMARK(BM_ClassName);
BENCHMARK(BM_FinalizeInheritance);
BENCHMARK_MAIN();
