// Symbol look-up, the kernel's eq tables and n-ary tables, and the Velk hash
// tables (make-hash-table, internal.htref-set and htref called through their
// symbols), beside std::unordered_map on the same keys in the same run.
//
// Keys are conses made side by side, as a program's keys usually are. A put
// starts from a new table and grows it to the key count; the kernel's tables
// then allocate their vectors from the collected heap, and the counter
// "collections" tells how many collections a put loop of that many keys
// caused. A put again stores new values under the keys of a full table: the
// table's own work, without growth. Key counts: 700 and 1000 (a full eq table of 1024 pairs grows only
// when a put finds every pair taken, so 1000 keys are near its fullest).
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

constexpr int kMaxKeys = 1000;

struct Fixture {
    std::vector<LL_object> rows;   // cons keys
    std::vector<LL_object> names;  // Velk strings of the symbol names
    std::vector<std::string> texts;
    LL_object htref, htref_set, make_hash_table;
};

// Keeps the key rows, the names and the tables in use alive.
LL_object holder;
LL_object tables[2];

Fixture &fixture()
{
    static Fixture f;
    static bool started = false;
    if (started) return f;
    started = true;
    vlk_bench_start_kernel<128L << 20>();
    llo_libvlkrt_elaborate_libvlkrt(0, 0, nullptr, nullptr, nullptr);
    ll_check_in_roots(&holder, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(tables, 2, VLK_SEG_PRIVATE_BSS);
    holder = llv_make_vector(3 * kMaxKeys * VLK_WORD_BYTES, 0);
    for (int i = 0; i < kMaxKeys; i++) {
        std::string text = "bench-symbol-" + std::to_string(i);
        LL_object name = ll_make_string_copying_c(text.c_str());
        ll_row_words(holder)[3 * i] = name;
        ll_row_words(holder)[3 * i + 2] = vlk_symbol(0, name);
        f.names.push_back(name);
        f.texts.push_back(text);
    }
    for (int i = 0; i < kMaxKeys; i++) f.rows.push_back(ll_row_words(holder)[3 * i + 1] = ll_make_cons(ll_int2obj(i), 0));
    f.htref = vlk_string2symbol("htref");
    f.htref_set = vlk_string2symbol("internal.htref-set");
    f.make_hash_table = vlk_string2symbol("make-hash-table");
    return f;
}

// Collections per iteration since `before`, beside the time.
void count_collections(benchmark::State &state, long before)
{
    state.counters["collections"] =
        benchmark::Counter(double(lli_total_of_alloc_gc() - before), benchmark::Counter::kAvgIterations);
}

// ---- symbols

// Interning a name that exists: the candidate row goes back to its free list.
void BM_VelkSymbolLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    ll_set_free_row_mode(1);
    for (auto _ : state)
        for (LL_object name : f.names) benchmark::DoNotOptimize(vlk_symbol(0, name));
    ll_set_free_row_mode(0);
    state.SetItemsProcessed(state.iterations() * kMaxKeys);
}

void BM_StdSymbolLookup(benchmark::State &state)
{
    Fixture &f = fixture();
    std::unordered_map<std::string, LL_object> table;
    for (int i = 0; i < kMaxKeys; i++) table.emplace(f.texts[i], LL_object(i));
    for (auto _ : state)
        for (const std::string &t : f.texts) benchmark::DoNotOptimize(table.find(t)->second);
    state.SetItemsProcessed(state.iterations() * kMaxKeys);
}

// ---- put: a new table grown to n keys

void BM_StdPut(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    for (auto _ : state) {
        std::unordered_map<LL_object, LL_object> t(8);
        for (long i = 0; i < n; i++) t[f.rows[i]] = ll_int2obj(i);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KernelEqTablePut(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    long before = lli_total_of_alloc_gc();
    for (auto _ : state) {
        tables[0] = ll_make_hash_table_eq(8);
        for (long i = 0; i < n; i++) ll_puthash(f.rows[i], tables[0], ll_int2obj(i));
    }
    count_collections(state, before);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KernelNaryTablePut(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    long before = lli_total_of_alloc_gc();
    for (auto _ : state) {
        tables[0] = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
        for (long i = 0; i < n; i++) vlk_put_hash_table_eq_1_fn(tables[0], f.rows[i], ll_int2obj(i));
    }
    count_collections(state, before);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VelkHashTablePut(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    long before = lli_total_of_alloc_gc();
    for (auto _ : state) {
        tables[0] = LL_SFUNCALL(f.make_hash_table, 0);
        for (long i = 0; i < n; i++) LL_SFUNCALL(f.htref_set, 3, tables[0], f.rows[i], ll_int2obj(i));
    }
    count_collections(state, before);
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- put again: new values for the n keys of a table, which does not grow

void BM_StdPutAgain(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    std::unordered_map<LL_object, LL_object> t;
    for (long i = 0; i < n; i++) t[f.rows[i]] = 0;
    for (auto _ : state) {
        for (long i = 0; i < n; i++) t[f.rows[i]] = ll_int2obj(i);
        benchmark::DoNotOptimize(t);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KernelEqTablePutAgain(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    tables[1] = ll_make_hash_table_eq(8);
    for (long i = 0; i < n; i++) ll_puthash(f.rows[i], tables[1], 0);
    for (auto _ : state)
        for (long i = 0; i < n; i++) ll_puthash(f.rows[i], tables[1], ll_int2obj(i));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KernelNaryTablePutAgain(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    tables[1] = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
    for (long i = 0; i < n; i++) vlk_put_hash_table_eq_1_fn(tables[1], f.rows[i], 0);
    for (auto _ : state)
        for (long i = 0; i < n; i++) vlk_put_hash_table_eq_1_fn(tables[1], f.rows[i], ll_int2obj(i));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VelkHashTablePutAgain(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    tables[1] = LL_SFUNCALL(f.make_hash_table, 0);
    for (long i = 0; i < n; i++) LL_SFUNCALL(f.htref_set, 3, tables[1], f.rows[i], 0);
    for (auto _ : state)
        for (long i = 0; i < n; i++) LL_SFUNCALL(f.htref_set, 3, tables[1], f.rows[i], ll_int2obj(i));
    state.SetItemsProcessed(state.iterations() * n);
}

// ---- get: every key of a table of n keys

void BM_StdGet(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    std::unordered_map<LL_object, LL_object> t;
    for (long i = 0; i < n; i++) t[f.rows[i]] = ll_int2obj(i);
    for (auto _ : state)
        for (long i = 0; i < n; i++) benchmark::DoNotOptimize(t.find(f.rows[i])->second);
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KernelEqTableGet(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    tables[1] = ll_make_hash_table_eq(8);
    for (long i = 0; i < n; i++) ll_puthash(f.rows[i], tables[1], ll_int2obj(i));
    for (auto _ : state)
        for (long i = 0; i < n; i++) benchmark::DoNotOptimize(ll_gethash(f.rows[i], tables[1], 0));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_KernelNaryTableGet(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    tables[1] = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
    for (long i = 0; i < n; i++) vlk_put_hash_table_eq_1_fn(tables[1], f.rows[i], ll_int2obj(i));
    for (auto _ : state)
        for (long i = 0; i < n; i++) benchmark::DoNotOptimize(vlk_get_hash_table_eq_1_fn(tables[1], f.rows[i]));
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_VelkHashTableGet(benchmark::State &state)
{
    Fixture &f = fixture();
    long n = state.range(0);
    tables[1] = LL_SFUNCALL(f.make_hash_table, 0);
    for (long i = 0; i < n; i++) LL_SFUNCALL(f.htref_set, 3, tables[1], f.rows[i], ll_int2obj(i));
    for (auto _ : state)
        for (long i = 0; i < n; i++) benchmark::DoNotOptimize(LL_SFUNCALL(f.htref, 2, tables[1], f.rows[i]));
    state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_VelkSymbolLookup);
BENCHMARK(BM_StdSymbolLookup);
BENCHMARK(BM_StdPut)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_KernelEqTablePut)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_KernelNaryTablePut)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_VelkHashTablePut)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_StdPutAgain)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_KernelEqTablePutAgain)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_KernelNaryTablePutAgain)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_VelkHashTablePutAgain)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_StdGet)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_KernelEqTableGet)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_KernelNaryTableGet)->Arg(700)->Arg(kMaxKeys);
BENCHMARK(BM_VelkHashTableGet)->Arg(700)->Arg(kMaxKeys);
BENCHMARK_MAIN();
