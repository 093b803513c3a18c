// Integer arithmetic that leaves the fixnum range and stays big: the kernel's
// glue over big-int rows beside GMP's own mpz functions on the same values.
// Every result row is given back at once (free-row mode), as the kernel does
// with intermediate results. Last, the factorial of 1000 through the generic
// arithmetic's * beside the same product with mpz_mul.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

void start_kernel() { vlk_bench_start_kernel<64L << 20>(); }

// An operand of n 32-bit digits, all ones but the lowest.
LL_object big_operand(long digits)
{
    LL_object b = BzCreate(digits);
    for (long i = 0; i < digits; i++) ll_bigint_digits(b)[i] = i ? 0xFFFFFFFFu : 12345u;
    ll_row_words(b)[1] = 1;
    return b;
}

void mpz_operand(mpz_t z, long digits)
{
    mpz_init(z);
    mpz_ui_pow_ui(z, 2, unsigned(32 * digits));
    mpz_sub_ui(z, z, 1);
}

void BM_FixnumAddOverflow(benchmark::State &state)
{
    start_kernel();
    LL_object a = ll_int2obj(LL_FIXNUM_MAX), b = ll_int2obj(LL_FIXNUM_MAX - 7);
    for (auto _ : state) {
        LL_object r = vlk_iadd_gen(a, b);
        benchmark::DoNotOptimize(r);
        ll_free_row(r);
    }
}

void BM_FixnumMulOverflow(benchmark::State &state)
{
    start_kernel();
    LL_object a = ll_int2obj(LL_FIXNUM_MAX), b = ll_int2obj(-123457);
    for (auto _ : state) {
        LL_object r = vlk_imul_gen(a, b);
        benchmark::DoNotOptimize(r);
        ll_free_row(r);
    }
}

void BM_MpzAddSmall(benchmark::State &state)
{
    mpz_t a, b, r;
    mpz_init_set_si(a, LL_FIXNUM_MAX);
    mpz_init_set_si(b, LL_FIXNUM_MAX - 7);
    mpz_init(r);
    for (auto _ : state) {
        mpz_add(r, a, b);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(a, b, r, nullptr);
}

void BM_MpzMulSmall(benchmark::State &state)
{
    mpz_t a, b, r;
    mpz_init_set_si(a, LL_FIXNUM_MAX);
    mpz_init_set_si(b, -123457);
    mpz_init(r);
    for (auto _ : state) {
        mpz_mul(r, a, b);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(a, b, r, nullptr);
}

void BM_BigAdd(benchmark::State &state)
{
    start_kernel();
    LL_object a = big_operand(state.range(0)), b = big_operand(state.range(0));
    for (auto _ : state) {
        LL_object r = vlk_badd_gen(a, b);
        benchmark::DoNotOptimize(r);
        ll_free_row(r);
    }
}

void BM_BigMul(benchmark::State &state)
{
    start_kernel();
    LL_object a = big_operand(state.range(0)), b = big_operand(state.range(0));
    for (auto _ : state) {
        LL_object r = vlk_bmul_gen(a, b);
        benchmark::DoNotOptimize(r);
        ll_free_row(r);
    }
}

// GMP keeps its result's storage from one iteration to the next; the fresh
// variant allocates and frees it each time, as a new Velk row is.
void BM_MpzAdd(benchmark::State &state)
{
    mpz_t a, b, r;
    mpz_operand(a, state.range(0));
    mpz_operand(b, state.range(0));
    mpz_init(r);
    for (auto _ : state) {
        mpz_add(r, a, b);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(a, b, r, nullptr);
}

void BM_MpzMul(benchmark::State &state)
{
    mpz_t a, b, r;
    mpz_operand(a, state.range(0));
    mpz_operand(b, state.range(0));
    mpz_init(r);
    for (auto _ : state) {
        mpz_mul(r, a, b);
        benchmark::DoNotOptimize(r);
    }
    mpz_clears(a, b, r, nullptr);
}

// GMP's operation into a result made and cleared at each iteration.
void mpz_fresh(benchmark::State &state, void (*op)(mpz_ptr, mpz_srcptr, mpz_srcptr))
{
    mpz_t a, b;
    mpz_operand(a, state.range(0));
    mpz_operand(b, state.range(0));
    for (auto _ : state) {
        mpz_t r;
        mpz_init(r);
        op(r, a, b);
        benchmark::DoNotOptimize(r);
        mpz_clear(r);
    }
    mpz_clears(a, b, nullptr);
}

void BM_MpzAddFresh(benchmark::State &state) { mpz_fresh(state, mpz_add); }
void BM_MpzMulFresh(benchmark::State &state) { mpz_fresh(state, mpz_mul); }

// 1000! as a Velk program computes it: each product a new integer from *,
// called through its symbol, the earlier ones left to the collector.
void BM_VelkFactorial(benchmark::State &state)
{
    vlk_bench_start_library<64L << 20>();
    LL_object times = vlk_string2symbol("*");
    for (auto _ : state) {
        LL_object product = ll_int2obj(1);
        for (long i = 2; i <= state.range(0); i++) product = LL_SFUNCALL(times, 2, product, ll_int2obj(i));
        benchmark::DoNotOptimize(product);
    }
}

void BM_MpzFactorial(benchmark::State &state)
{
    mpz_t factor;
    mpz_init(factor);
    for (auto _ : state) {
        mpz_t product;
        mpz_init_set_ui(product, 1);
        for (long i = 2; i <= state.range(0); i++) {
            mpz_set_ui(factor, (unsigned long)i);
            mpz_mul(product, product, factor);
        }
        benchmark::DoNotOptimize(product);
        mpz_clear(product);
    }
    mpz_clear(factor);
}

}  // namespace

BENCHMARK(BM_FixnumAddOverflow);
BENCHMARK(BM_MpzAddSmall);
BENCHMARK(BM_FixnumMulOverflow);
BENCHMARK(BM_MpzMulSmall);
BENCHMARK(BM_BigAdd)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_MpzAdd)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_MpzAddFresh)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_BigMul)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_MpzMul)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_MpzMulFresh)->Arg(2)->Arg(8)->Arg(64);
BENCHMARK(BM_VelkFactorial)->Arg(1000);
BENCHMARK(BM_MpzFactorial)->Arg(1000);

BENCHMARK_MAIN();
