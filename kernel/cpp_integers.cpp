// Conversions between Velk integers and the C integer types of bound C++ code,
// with the range error of the C++ interface.
#include "vlk/cpp_calls.h"

#include "vlk/numbers.h"

namespace {

// The magnitude of a big-int when it fits 64 bits.
bool bigint_magnitude(LL_object b, unsigned long *out)
{
    // More than two 32-bit digits cannot fit 64 bits, so the magnitude is refused. With two
    // digits, d[1] is the high half: digits {5, 1} give 2^32 + 5.
    long n = BzNumDigits(b);
    if (n > 2) return false;
    const uint32_t *d = ll_bigint_digits(b);
    *out = n == 2 ? (static_cast<unsigned long>(d[1]) << 32) | d[0] : d[0];
    return true;
}

// The value of b when it lies in [-2^63, 2^63 - 1]; false otherwise.
bool bigint_signed(LL_object b, long *out)
{
    unsigned long m;
    if (!bigint_magnitude(b, &m)) return false;
    if (ll_bigint_sign(b) < 0) {
        // A negative value may reach magnitude 2^63, which is -2^63. 0 - m wraps in unsigned
        // arithmetic, so m = 5 gives 2^64 - 5, which becomes -5 as a long.
        if (m > (1UL << 63)) return false;
        *out = static_cast<long>(0UL - m);
    } else {
        // A non-negative magnitude must stay below 2^63, so 2^63 is refused while 2^63 - 1 passes.
        if (m >= (1UL << 63)) return false;
        *out = static_cast<long>(m);
    }
    return true;
}

// The value of b when it lies in [0, 2^64 - 1].
bool bigint_unsigned(LL_object b, unsigned long *out)
{
    // A negative sign is refused unless the value is zero, so a zero with a negative sign still
    // converts to 0.
    if (ll_bigint_sign(b) < 0 && !vlk_bzerop(b)) return false;
    return bigint_magnitude(b, out);
}

constexpr long kInt32Min = -(1L << 31);
constexpr long kInt32Max = (1L << 31) - 1;
constexpr unsigned long kUint32Max = (1UL << 32) - 1;

// Outside the range, the value and caller go to vlk_erroroob, and 0 is answered if that call
// returns.
long checked_long(LL_object b, LL_object caller)
{
    long v;
    if (bigint_signed(b, &v)) return v;
    vlk_erroroob(caller, b);
    return 0;
}

unsigned long checked_ulong(LL_object b, LL_object caller)
{
    unsigned long v;
    if (bigint_unsigned(b, &v)) return v;
    vlk_erroroob(caller, b);
    return 0;
}

// The 32-bit checks of int, short and signed char parameters.
long checked_int32(LL_object b, LL_object caller)
{
    long v;
    // The same 32-bit range serves int, short and signed char, so 40000 passes here for a short
    // parameter and reaches vlk_b_to_short's static_cast unchanged.
    if (bigint_signed(b, &v) && v >= kInt32Min && v <= kInt32Max) return v;
    vlk_erroroob(caller, b);
    return 0;
}

unsigned long checked_uint32(LL_object b, LL_object caller)
{
    unsigned long v;
    // Takes the full 64-bit unsigned check first, then keeps only values up to 2^32 - 1, so 2^32
    // is reported.
    if (bigint_unsigned(b, &v) && v <= kUint32Max) return v;
    vlk_erroroob(caller, b);
    return 0;
}

}  // namespace

extern "C" {

long vlk_b_to_long(LL_object b, LL_object caller) { return checked_long(b, caller); }
int vlk_b_to_int(LL_object b, LL_object caller) { return static_cast<int>(checked_int32(b, caller)); }
unsigned long vlk_b_to_ulong(LL_object b, LL_object caller) { return checked_ulong(b, caller); }
unsigned int vlk_b_to_uint(LL_object b, LL_object caller) { return static_cast<unsigned>(checked_uint32(b, caller)); }
// Short and signed char are narrowed by the cast after the 32-bit check, not checked against their
// own ranges.
short vlk_b_to_short(LL_object b, LL_object caller) { return static_cast<short>(checked_int32(b, caller)); }
unsigned short vlk_b_to_ushort(LL_object b, LL_object caller)
{
    return static_cast<unsigned short>(checked_uint32(b, caller));
}
signed char vlk_b_to_schar(LL_object b, LL_object caller) { return static_cast<signed char>(checked_int32(b, caller)); }

LL_object vlk_long_to_vlkint(long v) { return vlk_longtoi_gen(v); }
LL_object vlk_int_to_vlkint(int v) { return vlk_longtoi_gen(v); }
LL_object vlk_ulong_to_vlkint(unsigned long v) { return vlk_ulongtoi_gen(v); }
LL_object vlk_uint_to_vlkint(unsigned int v) { return vlk_ulongtoi_gen(v); }
// The long is cut to short before conversion, so only its low 16 bits count, read as signed: 65535
// gives -1.
LL_object vlk_short_to_vlkint(long v) { return vlk_longtoi_gen(static_cast<short>(v)); }
LL_object vlk_ushort_to_vlkint(unsigned long v) { return vlk_ulongtoi_gen(static_cast<unsigned short>(v)); }
LL_object vlk_schar_to_vlkint(long v) { return vlk_longtoi_gen(static_cast<signed char>(v)); }

// The reference forms read the C value through the pointer and convert it like the value forms.
LL_object vlk_longr_to_vlkint(const long *p) { return vlk_long_to_vlkint(*p); }
LL_object vlk_ulongr_to_vlkint(const unsigned long *p) { return vlk_ulong_to_vlkint(*p); }
LL_object vlk_intr_to_vlkint(const int *p) { return vlk_int_to_vlkint(*p); }
LL_object vlk_uintr_to_vlkint(const unsigned int *p) { return vlk_uint_to_vlkint(*p); }
LL_object vlk_shortr_to_vlkint(const short *p) { return vlk_short_to_vlkint(*p); }
LL_object vlk_ushortr_to_vlkint(const unsigned short *p) { return vlk_ushort_to_vlkint(*p); }
LL_object vlk_scharr_to_vlkint(const signed char *p) { return vlk_schar_to_vlkint(*p); }

// Stores v in the cell and answers the stored value, so the call can both initialize and yield it.
long vlk_init_longr(long *cell, long v) { return *cell = v; }
unsigned long vlk_init_ulongr(unsigned long *cell, unsigned long v) { return *cell = v; }
int vlk_init_intr(int *cell, int v) { return *cell = v; }
unsigned int vlk_init_uintr(unsigned int *cell, unsigned int v) { return *cell = v; }
short vlk_init_shortr(short *cell, short v) { return *cell = v; }
unsigned short vlk_init_ushortr(unsigned short *cell, unsigned short v) { return *cell = v; }
signed char vlk_init_scharr(signed char *cell, signed char v) { return *cell = v; }

}  // extern "C"
