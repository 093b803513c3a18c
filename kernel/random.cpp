// The random generator: an additive generator over 55 six-digit values in
// signed 32-bit arithmetic. Its state is a registered root (fixnum words), so
// a saved image continues the sequence.
#include <sys/times.h>
#include <time.h>
#include <unistd.h>

#include "vlk/numbers.h"
#include "vlk/roots.h"

namespace {

constexpr int kValues = 55;
constexpr int32_t kModulus = 1000000;
constexpr int32_t kMultiplier = 31415821;
constexpr long kInitialSeed = 123456;

// a[0 .. 54], then the index j.
LL_object state[kValues + 1];

int32_t a(int i) { return int32_t(ll_obj2int(state[i])); }
void set_a(int i, int32_t v) { state[i] = ll_int2obj(v); }

// p x q mod 10^6 without overflowing 32 bits: the products of the thousands.
int32_t mult(int32_t p, int32_t q)
{
    int32_t p1 = p / 1000, p0 = p % 1000, q1 = q / 1000, q0 = q % 1000;
    return (((p0 * q1 + p1 * q0) % 1000) * 1000 + p0 * q0) % kModulus;
}

}  // namespace

extern "C" {

void ll_init_fix(void)
{
    ll_check_in_roots(state, kValues + 1, VLK_SEG_PRIVATE_BSS);
    ll_srandom(kInitialSeed);
}

void ll_srandom(long seed)
{
    set_a(0, int32_t(seed));
    for (int i = 1; i < kValues; i++) set_a(i, (mult(a(i - 1), kMultiplier) + 1) % kModulus);
    state[kValues] = ll_int2obj(kValues);
}

// Only the top three decimal digits of the new value reach the result. The
// product wraps in 32 bits for large n, as the original arithmetic does.
long ll_random(long n)
{
    int32_t j = (int32_t(ll_obj2int(state[kValues])) + 1) % kValues;
    state[kValues] = ll_int2obj(j);
    int32_t b = (a((j + 23) % kValues) + a((j + 54) % kValues)) % kModulus;
    set_a(j, b);
    int32_t scaled = int32_t(uint32_t(b / 1000) * uint32_t(int32_t(n)));
    return scaled / 1000;
}

long ll_random_source(void)
{
    struct tms t;
    times(&t);
    uint32_t r = uint32_t(time(nullptr)) * uint32_t(t.tms_utime) * uint32_t(getpid());
    return long(int32_t(r));
}

}  // extern "C"
