// Symbol look-up and eq-table get and put, beside std::unordered_map on the
// same keys in the same run.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "vlkcrt.h"

namespace {

alignas(16) char heap_area[128L << 20];
constexpr int kKeys = 1000;

struct Fixture {
    LL_object holder = 0;              // keeps the key rows and names alive
    std::vector<LL_object> rows;       // cons keys
    std::vector<LL_object> names;      // Velk strings of the symbol names
    std::vector<std::string> texts;
};

Fixture &fixture()
{
    static Fixture f;
    static bool started = false;
    if (started) return f;
    started = true;
    ll_heap_location(heap_area, sizeof heap_area);
    vlk_init_kernel(nullptr);
    static LL_object holder;
    ll_check_in_roots(&holder, 1, VLK_SEG_PRIVATE_BSS);
    holder = llv_make_vector(3 * kKeys * VLK_WORD_BYTES, 0);
    f.holder = holder;
    for (int i = 0; i < kKeys; i++) {
        std::string text = "bench-symbol-" + std::to_string(i);
        LL_object name = ll_make_string_copying_c(text.c_str());
        LL_object row = ll_make_cons(ll_int2obj(i), 0);
        ll_row_words(holder)[3 * i] = name;
        ll_row_words(holder)[3 * i + 1] = row;
        ll_row_words(holder)[3 * i + 2] = vlk_symbol(0, name);
        f.names.push_back(name);
        f.rows.push_back(row);
        f.texts.push_back(text);
    }
    return f;
}

// Interning a name that exists: the candidate row goes back to its free list.
void BM_VelkSymbolLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    ll_set_free_row_mode(1);
    for (auto _ : state)
        for (LL_object name : f.names) benchmark::DoNotOptimize(vlk_symbol(0, name));
    ll_set_free_row_mode(0);
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdSymbolLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    std::unordered_map<std::string, LL_object> table;
    for (int i = 0; i < kKeys; i++) table.emplace(f.texts[i], LL_object(i));
    for (auto _ : state)
        for (const std::string &t : f.texts) benchmark::DoNotOptimize(table.find(t)->second);
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_VelkEqTablePut(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        LL_object t = ll_make_hash_table_eq(8);
        for (int i = 0; i < kKeys; i++) ll_puthash(f.rows[i], t, ll_int2obj(i));
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdEqTablePut(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        std::unordered_map<LL_object, LL_object> t(8);
        for (int i = 0; i < kKeys; i++) t[f.rows[i]] = ll_int2obj(i);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_VelkEqTableGet(benchmark::State &state)
{
    Fixture &f = fixture();
    LL_object t = ll_make_hash_table_eq(8);
    for (int i = 0; i < kKeys; i++) ll_puthash(f.rows[i], t, ll_int2obj(i));
    for (auto _ : state)
        for (LL_object k : f.rows) benchmark::DoNotOptimize(ll_gethash(k, t, 0));
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_StdEqTableGet(benchmark::State &state)
{
    Fixture &f = fixture();
    std::unordered_map<LL_object, LL_object> t;
    for (int i = 0; i < kKeys; i++) t[f.rows[i]] = ll_int2obj(i);
    for (auto _ : state)
        for (LL_object k : f.rows) benchmark::DoNotOptimize(t.find(k)->second);
    state.SetItemsProcessed(state.iterations() * kKeys);
}

// The Velk-level hash tables: n-ary eq tables of one key.
void BM_VelkNaryTablePut(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        LL_object t = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
        for (int i = 0; i < kKeys; i++) vlk_put_hash_table_eq_1_fn(t, f.rows[i], ll_int2obj(i));
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * kKeys);
}

void BM_VelkNaryTableGet(benchmark::State &state)
{
    Fixture &f = fixture();
    LL_object t = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
    for (int i = 0; i < kKeys; i++) vlk_put_hash_table_eq_1_fn(t, f.rows[i], ll_int2obj(i));
    for (auto _ : state)
        for (LL_object k : f.rows) benchmark::DoNotOptimize(vlk_get_hash_table_eq_1_fn(t, k));
    state.SetItemsProcessed(state.iterations() * kKeys);
}

}  // namespace

BENCHMARK(BM_VelkSymbolLookup);
BENCHMARK(BM_StdSymbolLookup);
BENCHMARK(BM_VelkEqTablePut);
BENCHMARK(BM_StdEqTablePut);
BENCHMARK(BM_VelkNaryTablePut);
BENCHMARK(BM_VelkEqTableGet);
BENCHMARK(BM_StdEqTableGet);
BENCHMARK(BM_VelkNaryTableGet);
BENCHMARK_MAIN();
