// Big-ints and ratios: the arbitrary-precision kit over clan-33 rows (GMP does
// the arithmetic), the glue for fixnum results that leave the fixnum range,
// normalisation and the conversions between integers, C integers and doubles.
#include <gmp.h>

#include <cmath>
#include <cstring>

#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/numbers.h"

extern "C" LL_object ll_symbol_from_strings(const char *package, const char *name);

namespace {

LL_object *W(LL_object row) { return reinterpret_cast<LL_object *>(row); }

// ---- GMP views of big-int rows

// A read-only GMP integer over a row's digits, read in place as 64-bit limbs
// (x86_64 is little-endian). With an odd digit count the last limb's upper
// half is the body's padding, cleared here so that it reads as 0. Built as
// MPZ_ROINIT_N builds one, with the size normalised (leading digits may be 0).
mpz_srcptr view(mpz_ptr z, LL_object b)
{
    long d = ll_bigint_digit_count(b);
    uint32_t *digits = ll_bigint_digits(b);
    if (d & 1) digits[d] = 0;
    mp_limb_t *limbs = reinterpret_cast<mp_limb_t *>(digits);
    long n = (d + 1) / 2;
    while (n > 0 && limbs[n - 1] == 0) n--;
    long sign = ll_bigint_sign(b);
    *z = __mpz_struct{0, int(sign < 0 ? -n : sign > 0 ? n : 0), limbs};
    return z;
}

// Results are computed into one scratch integer and copied into a new row.
// Allocating that row may run a collection, whose hooks may run Velk code that
// does arithmetic too: the epoch tells, and the computation is then redone.
mpz_t scratch;
bool scratch_ready = false;
unsigned long epoch = 0;

mpz_ptr fresh_scratch()
{
    if (!scratch_ready) {
        mpz_init2(scratch, 256);
        scratch_ready = true;
    }
    epoch++;
    return scratch;
}

long digits_needed(mpz_srcptr z)
{
    size_t limbs = mpz_size(z);
    if (limbs == 0) return 1;
    long d = long(2 * limbs);
    if ((mpz_getlimbn(z, limbs - 1) >> 32) == 0) d--;
    return d;
}

// A new big-int row of d digits, its digits left to the caller but for the
// padding half of an odd last limb, which is cleared.
LL_object new_big_int(long d)
{
    LL_object b = lli_make_array(LL_BIGINT_HEADER_BYTES + 4 * d, LL_CW_BIG_INT);
    W(b)[0] = LL_object(d);
    if (d & 1) ll_bigint_digits(b)[d] = 0;
    return b;
}

void fill_row(LL_object b, mpz_srcptr z)
{
    if (mpz_sgn(z) != 0)
        memcpy(ll_bigint_digits(b), mpz_limbs_read(z), size_t(digits_needed(z)) * 4);
    else
        ll_bigint_digits(b)[0] = 0;
    W(b)[1] = LL_object(long(mpz_sgn(z)));
}

// The value of z when it is a fixnum's: at most one limb, below 2^29.
bool fixnum_value(mpz_srcptr z, long &v)
{
    int size = z->_mp_size;
    if (size == 0) {
        v = 0;
        return true;
    }
    if (size > 1 || size < -1 || z->_mp_d[0] > uint64_t(LL_FIXNUM_MAX) + 1) return false;
    v = size < 0 ? -long(z->_mp_d[0]) : long(z->_mp_d[0]);
    return ll_fixnum_fits(v);
}

// Runs compute(r), which sets r from rows only and allocates nothing, and
// answers its value as a new big-int row, or as a fixnum when normalise is set
// and the value fits.
template <class F>
LL_object result(F compute, bool normalise)
{
    mpz_ptr r = fresh_scratch();
    compute(r);
    long v;
    if (normalise && fixnum_value(r, v)) return ll_int2obj(v);
    unsigned long mine = epoch;
    LL_object b = new_big_int(digits_needed(r));
    if (epoch != mine) compute(r = fresh_scratch());
    fill_row(b, r);
    return b;
}

using Binary = void (*)(mpz_ptr, mpz_srcptr, mpz_srcptr);

LL_object binary(Binary op, LL_object x, LL_object y, bool normalise)
{
    return result(
        [=](mpz_ptr r) {
            mpz_t vx, vy;
            op(r, view(vx, x), view(vy, y));
        },
        normalise);
}

// Division by a zero big-int would make GMP stop the process; callers check
// for zero first, so this is only a guard.
void check_divisor(LL_object y)
{
    if (ll_bigint_sign(y) == 0) ll_runtime_error("Division by zero");
}

uint64_t magnitude(long n) { return n < 0 ? uint64_t(0) - uint64_t(n) : uint64_t(n); }

LL_object from_magnitude(uint64_t m, long sign)
{
    LL_object b = BzCreate(m >> 32 ? 2 : 1);
    uint32_t *digits = ll_bigint_digits(b);
    digits[0] = uint32_t(m);
    if (m >> 32) digits[1] = uint32_t(m >> 32);
    W(b)[1] = LL_object(m ? sign : 0);
    return b;
}

LL_object ratio(LL_object n, LL_object d)
{
    LL_object r = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_RATIO);
    W(r)[0] = n;
    W(r)[1] = d;
    return r;
}

int digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

}  // namespace

extern "C" {

// ---- the kit

LL_object BzCreate(long digits)
{
    if (digits < 1) digits = 1;
    LL_object b = new_big_int(digits);
    memset(ll_bigint_digits(b), 0, size_t(digits) * 4);
    W(b)[1] = 0;
    return b;
}

void BzFree(LL_object b) { ll_free_row(b); }

long BzNumDigits(LL_object b)
{
    long d = ll_bigint_digit_count(b);
    const uint32_t *digits = ll_bigint_digits(b);
    while (d > 1 && digits[d - 1] == 0) d--;
    return d < 1 ? 1 : d;
}

LL_object BzCopy(LL_object b) { return vlk_copy_row(b); }

LL_object BzNegate(LL_object b)
{
    LL_object c = vlk_copy_row(b);
    W(c)[1] = LL_object(-ll_bigint_sign(b));
    return c;
}

LL_object BzAbs(LL_object b)
{
    LL_object c = vlk_copy_row(b);
    W(c)[1] = LL_object(ll_bigint_sign(b) != 0 ? 1L : 0L);
    return c;
}

LL_object BzAdd(LL_object x, LL_object y) { return binary(mpz_add, x, y, false); }
LL_object BzSubtract(LL_object x, LL_object y) { return binary(mpz_sub, x, y, false); }
LL_object BzMultiply(LL_object x, LL_object y) { return binary(mpz_mul, x, y, false); }
LL_object BzGcd(LL_object x, LL_object y) { return binary(mpz_gcd, x, y, false); }

LL_object BzDiv(LL_object x, LL_object y)
{
    check_divisor(y);
    return binary(mpz_fdiv_q, x, y, false);
}

LL_object BzMod(LL_object x, LL_object y)
{
    check_divisor(y);
    return binary(mpz_fdiv_r, x, y, false);
}

int BzCompare(LL_object x, LL_object y)
{
    mpz_t vx, vy;
    int c = mpz_cmp(view(vx, x), view(vy, y));
    return c < 0 ? -1 : c > 0;
}

LL_object BzFromInteger(long n) { return from_magnitude(magnitude(n), n < 0 ? -1 : 1); }
LL_object BzFromUnsignedInteger(unsigned long n) { return from_magnitude(n, 1); }

LL_object BzFromString(const char *text, int base)
{
    if (base < 2 || base > 36) return 0;
    const char *p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    if (!*p) return 0;
    for (const char *q = p; *q; q++)
        if (digit_value(*q) >= base) return 0;
    return result(
        [=](mpz_ptr r) {
            mpz_set_str(r, p, base);
            if (negative) mpz_neg(r, r);
        },
        false);
}

// The digits are written into a scratch string of the largest length GMP
// announces, then copied when the text came out one shorter.
LL_object BzToString(LL_object b, int base)
{
    if (base < 2 || base > 16) return 0;
    mpz_t vb;
    long most = long(mpz_sizeinbase(view(vb, b), base)) + 1;
    LL_object s = lli_make_raw_string(most + 1);
    char *chars = ll_string_chars(s);
    mpz_get_str(chars, -base, view(vb, b));
    long n = long(strlen(chars));
    if (n == most + 1) return s;
    LL_object exact = ll_make_substring_copying_c(chars, n);
    ll_free_row(s);
    return exact;
}

// ---- fixnum glue

LL_object ll_fixp(LL_object x) { return ll_fixnump(x) ? x : 0; }

LL_object vlk_longtoi_gen(long n) { return ll_fixnum_fits(n) ? ll_int2obj(n) : BzFromInteger(n); }

LL_object vlk_ulongtoi_gen(unsigned long n)
{
    return n <= (unsigned long)LL_FIXNUM_MAX ? ll_int2obj(long(n)) : BzFromUnsignedInteger(n);
}

LL_object vlk_iadd_gen(LL_object a, LL_object b) { return vlk_longtoi_gen(ll_obj2int(a) + ll_obj2int(b)); }
LL_object vlk_isub_gen(LL_object a, LL_object b) { return vlk_longtoi_gen(ll_obj2int(a) - ll_obj2int(b)); }

// Both operands are below 2^29 in magnitude, so the 64-bit product is exact.
LL_object vlk_imul_gen(LL_object a, LL_object b) { return vlk_longtoi_gen(ll_obj2int(a) * ll_obj2int(b)); }

LL_object vlk_idiv_gen(LL_object a, LL_object b)
{
    long x = ll_obj2int(a), y = ll_obj2int(b);
    if (x % y == 0) return vlk_longtoi_gen(x / y);
    LL_object n = BzFromInteger(x);
    return vlk_make_rational(n, BzFromInteger(y));
}

// ---- big-int operations

LL_object vlk_badd_gen(LL_object x, LL_object y) { return binary(mpz_add, x, y, true); }
LL_object vlk_bsub_gen(LL_object x, LL_object y) { return binary(mpz_sub, x, y, true); }
LL_object vlk_bmul_gen(LL_object x, LL_object y) { return binary(mpz_mul, x, y, true); }
LL_object vlk_bgcd_gen(LL_object x, LL_object y) { return binary(mpz_gcd, x, y, true); }

LL_object vlk_btrunc_gen(LL_object x, LL_object y)
{
    check_divisor(y);
    return binary(mpz_tdiv_q, x, y, true);
}

LL_object vlk_brem_gen(LL_object x, LL_object y)
{
    check_divisor(y);
    return binary(mpz_tdiv_r, x, y, true);
}

LL_object vlk_bdiv_gen(LL_object x, LL_object y)
{
    check_divisor(y);
    mpz_t vx, vy;
    if (mpz_divisible_p(view(vx, x), view(vy, y))) return binary(mpz_divexact, x, y, true);
    LL_object n = BzCopy(x);
    return vlk_make_rational(n, BzCopy(y));
}

LL_object vlk_make_rational(LL_object n, LL_object d)
{
    check_divisor(d);
    LL_object g = BzGcd(n, d);
    mpz_t vg;
    if (mpz_cmp_ui(view(vg, g), 1) != 0) {
        n = binary(mpz_divexact, n, g, false);
        d = binary(mpz_divexact, d, g, false);
    }
    ll_free_row(g);
    if (ll_bigint_sign(d) < 0) {
        n = BzNegate(n);
        d = BzNegate(d);
    }
    return ratio(n, d);
}

// ---- conversions

LL_object vlk_btoi_gen(LL_object b)
{
    if (BzNumDigits(b) != 1) return b;
    long v = long(ll_bigint_digits(b)[0]) * (ll_bigint_sign(b) < 0 ? -1 : 1);
    if (!ll_fixnum_fits(v)) return b;
    ll_free_row(b);
    return ll_int2obj(v);
}

int vlk_bzerop(LL_object b) { return ll_bigint_sign(b) == 0; }

long vlk_btolong(LL_object b)
{
    if (BzNumDigits(b) != 1) return 0;
    long m = long(ll_bigint_digits(b)[0]);
    if (ll_bigint_sign(b) < 0) return m <= (1L << 31) ? -m : 0;
    return m < (1L << 31) ? m : 0;
}

unsigned long vlk_btoulong(LL_object b)
{
    if (BzNumDigits(b) != 1 || ll_bigint_sign(b) < 0) return 0;
    return ll_bigint_digits(b)[0];
}

LL_object vlk_ftoi_gen(const double *px)
{
    double x = *px;
    if (x > -536870913.0 && x < 536870912.0) return ll_int2obj(long(x));
    if (!std::isfinite(x)) {
        LL_object f = ll_make_float_copying_c(x);
        ll_user_error(ll_symbol_from_strings(nullptr, "integer"),
                      ll_make_string_copying_c("`%s' cannot be converted to an integer"), f);
        return ll_int2obj(0);
    }
    return result([=](mpz_ptr r) { mpz_set_d(r, x); }, true);
}

// Rounded to nearest, ties to even, from all the digits: the 54 leading bits
// give the mantissa and the rounding bit, the bits below them the sticky flag.
LL_object vlk_btodouble(LL_object b)
{
    mpz_t vb;
    mpz_srcptr x = view(vb, b);
    if (mpz_sgn(x) == 0) return ll_make_float_copying_c(0.0);
    long bits = long(mpz_sizeinbase(x, 2));
    double value;
    if (bits <= 53) {
        value = mpz_get_d(x);
    } else {
        mpz_ptr top = fresh_scratch();
        long dropped = bits - 54;
        mpz_tdiv_q_2exp(top, x, mp_bitcnt_t(dropped));
        mpz_abs(top, top);
        uint64_t t = mpz_getlimbn(top, 0);
        uint64_t mantissa = t >> 1;
        bool half = t & 1;
        bool sticky = dropped > 0 && mpz_scan1(x, 0) < mp_bitcnt_t(dropped);
        if (half && (sticky || (mantissa & 1))) mantissa++;
        value = std::ldexp(double(mantissa), int(std::min(bits - 53, 5000L)));
        if (mpz_sgn(x) < 0) value = -value;
    }
    return ll_make_float_copying_c(value);
}

}  // extern "C"
