/* Kernel numbers: big-ints, ratios and floats as heap rows, the glue that the
 * number modules call when a fixnum result leaves the fixnum range, float
 * boxing and printing, and the random generator.
 *
 * Big-int (clan 33): word 0 the number of digits d (a raw integer), word 1 the
 * sign (raw -1, 0 or 1), then d 32-bit unsigned digits, least significant
 * first; body 16 + 4d bytes. Leading digits may be 0; at least one digit is
 * significant. Every integer these functions return is normalised: a fixnum
 * whenever the value fits -2^29 .. 2^29 - 1, a big-int otherwise.
 * Ratio (clan 34): two words, numerator and denominator, both big-ints,
 * reduced, the denominator positive.
 * Float (clan 17): an 8-byte body holding an IEEE double, never changed. */
#ifndef VLK_NUMBERS_H
#define VLK_NUMBERS_H

#include "object.h"

VLK_BEGIN_C

enum { LL_BIGINT_HEADER_BYTES = 2 * VLK_WORD_BYTES };

static inline long ll_bigint_digit_count(LL_object b) { return (long)((const LL_object *)b)[0]; }
static inline long ll_bigint_sign(LL_object b) { return (long)((const LL_object *)b)[1]; }
static inline uint32_t *ll_bigint_digits(LL_object b) { return (uint32_t *)(b + LL_BIGINT_HEADER_BYTES); }
static inline double ll_float_value(LL_object f) { return *(const double *)f; }
static inline LL_object ll_ratio_numerator(LL_object r) { return ((const LL_object *)r)[0]; }
static inline LL_object ll_ratio_denominator(LL_object r) { return ((const LL_object *)r)[1]; }

/* Fixnum glue: fixnum words in, normalised integers out. */
LL_object ll_fixp(LL_object x);
LL_object vlk_iadd_gen(LL_object a, LL_object b);
LL_object vlk_isub_gen(LL_object a, LL_object b);
LL_object vlk_imul_gen(LL_object a, LL_object b);
LL_object vlk_idiv_gen(LL_object a, LL_object b); /* b is not 0 */

/* Big-int operations: big-ints in, normalised integers out. */
LL_object vlk_badd_gen(LL_object x, LL_object y);
LL_object vlk_bsub_gen(LL_object x, LL_object y);
LL_object vlk_bmul_gen(LL_object x, LL_object y);
LL_object vlk_bgcd_gen(LL_object x, LL_object y);
LL_object vlk_bdiv_gen(LL_object x, LL_object y);   /* exact quotient, or a ratio */
LL_object vlk_btrunc_gen(LL_object x, LL_object y); /* quotient toward zero */
LL_object vlk_brem_gen(LL_object x, LL_object y);   /* remainder with the sign of x */
LL_object vlk_make_rational(LL_object n, LL_object d);

/* Conversions. */
LL_object vlk_btoi_gen(LL_object b);
int vlk_bzerop(LL_object b);
long vlk_btolong(LL_object b);
unsigned long vlk_btoulong(LL_object b);
LL_object vlk_longtoi_gen(long n);
LL_object vlk_ulongtoi_gen(unsigned long n);
LL_object vlk_ftoi_gen(const double *x);
LL_object vlk_btodouble(LL_object b);

/* The arbitrary-precision kit over big-int rows. Every result is a new
 * big-int row (not normalised) unless said otherwise. */
LL_object BzCreate(long digits); /* all digits 0, sign 0 */
void BzFree(LL_object b);
long BzNumDigits(LL_object b);   /* significant digits, at least 1 */
LL_object BzCopy(LL_object b);
LL_object BzNegate(LL_object b);
LL_object BzAbs(LL_object b);
LL_object BzAdd(LL_object x, LL_object y);
LL_object BzSubtract(LL_object x, LL_object y);
LL_object BzMultiply(LL_object x, LL_object y);
LL_object BzDiv(LL_object x, LL_object y); /* floor quotient */
LL_object BzMod(LL_object x, LL_object y); /* floor remainder */
LL_object BzGcd(LL_object x, LL_object y); /* non-negative */
int BzCompare(LL_object x, LL_object y);   /* -1, 0 or 1 */
LL_object BzFromInteger(long n);
LL_object BzFromUnsignedInteger(unsigned long n);
/* The digits of text in base (2 to 36), an optional sign first; () when the
 * text holds anything else. */
LL_object BzFromString(const char *text, int base);
/* A new string of the digits in base 2 to 16 (upper-case letters, "-" first
 * when negative); () for another base. */
LL_object BzToString(LL_object b, int base);

/* Floats. */
LL_object ll_make_float(void);
LL_object ll_make_float_copying_c(double x);
LL_object llo_make_fadd(LL_object x, LL_object y);
LL_object llo_make_fsub(LL_object x, LL_object y);
LL_object llo_make_fmul(LL_object x, LL_object y);
LL_object llo_make_fdiv(LL_object x, LL_object y);
void llo_fixmul2float(LL_object a, LL_object b, double *out);
void llo_fixdiv2float(LL_object a, LL_object b, double *out);
void ll_floatc(int n, double *out);
int fixc(const double *x);
LL_object ll_finitep(LL_object f);
enum { LL_CVFTOA_BUFFER_BYTES = 32 };
int ll_cvftoa(const double *x, char *buffer);
LL_object ll_cvatof(const char *text);
int vlk_pred_fbeq(LL_object x, LL_object y);
int vlk_pred_fbne(LL_object x, LL_object y);
int vlk_pred_fble(LL_object x, LL_object y);
int vlk_pred_fblt(LL_object x, LL_object y);
int vlk_pred_fbge(LL_object x, LL_object y);
int vlk_pred_fbgt(LL_object x, LL_object y);

/* The random generator: a subtractive generator over 55 six-digit values. */
void ll_init_fix(void);
void ll_srandom(long seed);
long ll_random(long n);
long ll_random_source(void);

VLK_END_C

#endif
