// Floats: boxing IEEE doubles in clan-17 rows, their arithmetic, conversions
// and printed form.
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlk/heap.h"
#include "vlk/numbers.h"

namespace {

LL_object box(double x)
{
    LL_object f = lli_make_array(sizeof(double), LL_CW_FLOAT);
    *reinterpret_cast<double *>(f) = x;
    return f;
}

int copy_text(char *buffer, const char *text)
{
    size_t n = strlen(text);
    memcpy(buffer, text, n + 1);
    return int(n);
}

}  // namespace

extern "C" {

LL_object ll_make_float(void) { return box(0.0); }
LL_object ll_make_float_copying_c(double x) { return box(x); }

LL_object llo_make_fadd(LL_object x, LL_object y) { return box(ll_float_value(x) + ll_float_value(y)); }
LL_object llo_make_fsub(LL_object x, LL_object y) { return box(ll_float_value(x) - ll_float_value(y)); }
LL_object llo_make_fmul(LL_object x, LL_object y) { return box(ll_float_value(x) * ll_float_value(y)); }
LL_object llo_make_fdiv(LL_object x, LL_object y) { return box(ll_float_value(x) / ll_float_value(y)); }

void llo_fixmul2float(LL_object a, LL_object b, double *out) { *out = double(ll_obj2int(a)) * double(ll_obj2int(b)); }
void llo_fixdiv2float(LL_object a, LL_object b, double *out) { *out = double(ll_obj2int(a)) / double(ll_obj2int(b)); }

void ll_floatc(int n, double *out) { *out = n; }

// A value outside the int range (or NaN) answers INT_MIN, as the machine's
// truncating conversion does, instead of undefined behaviour.
int fixc(const double *x)
{
    double v = *x;
    if (!(v > double(INT_MIN) - 1.0 && v < double(INT_MAX) + 1.0)) return INT_MIN;
    return int(v);
}

LL_object ll_finitep(LL_object f) { return std::isfinite(ll_float_value(f)) ? f : 0; }

// 12 significant digits in the general style; a "." is appended when the text
// shows neither a point nor an exponent, so that it reads back as a float.
int ll_cvftoa(const double *x, char *buffer)
{
    double v = *x;
    if (std::isnan(v)) return copy_text(buffer, "NaN.");
    if (std::isinf(v)) return copy_text(buffer, v < 0 ? "-Infinity." : "Infinity.");
    int n = snprintf(buffer, LL_CVFTOA_BUFFER_BYTES, "%.12g", v);
    if (!strpbrk(buffer, ".e")) {
        buffer[n++] = '.';
        buffer[n] = 0;
    }
    return n;
}

LL_object ll_cvatof(const char *text) { return box(strtod(text, nullptr)); }

// Exported for old generated code; nothing calls them.
int vlk_pred_fbeq(LL_object, LL_object) { return 0; }
int vlk_pred_fbne(LL_object, LL_object) { return 0; }
int vlk_pred_fble(LL_object, LL_object) { return 0; }
int vlk_pred_fblt(LL_object, LL_object) { return 0; }
int vlk_pred_fbge(LL_object, LL_object) { return 0; }
int vlk_pred_fbgt(LL_object, LL_object) { return 0; }

}  // extern "C"
