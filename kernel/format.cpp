// Single-value formatting for the printer. The C format comes from Velk, so
// its one directive is checked against the value's kind before the C library
// sees it, and the output is measured before it is written.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/numbers.h"
#include "vlk/signals.h"
#include "vlk/streams.h"

namespace {

enum Kind { kInteger, kDouble, kString, kPointer };

// The longest formatted text and the largest width or precision: anything
// larger is refused, never cut short.
constexpr long kMaxOutput = 1L << 26;
constexpr long kMaxWidth = 1L << 20;

// The shared format buffer, 1024 bytes at first, grown to what a call needs.
char *format_buffer;
size_t format_buffer_size;

char *format_buffer_for(size_t n)
{
    if (n <= format_buffer_size) return format_buffer;
    size_t size = n > 1024 ? n : 1024;
    char *block = static_cast<char *>(malloc(size));
    if (!block) vlk_abort("no memory left for the format buffer");
    free(format_buffer);
    format_buffer = block;
    format_buffer_size = size;
    return block;
}

// The one directive of a format, split in its parts, and the C format that
// passes the value with the right type.
struct Directive {
    bool star = false;  // width taken from the arguments
    bool wide = false;  // an integer passed as long
    char conversion = 0;
    char c_format[256];
};

bool conversion_fits(Kind kind, char c)
{
    switch (kind) {
    case kInteger: return strchr("diouxXc", c) != nullptr;
    case kDouble: return strchr("fFeEgGaA", c) != nullptr;
    case kString: return c == 's';
    case kPointer: return strchr("diouxXp", c) != nullptr;
    }
    return false;
}

// Copies literal text ("%%" stays literal) up to the directive when
// stop_at_directive, else to the end; false for a second directive or a text
// too long.
bool copy_literal(const char *&p, char *&out, const char *end, bool stop_at_directive)
{
    while (*p) {
        if (p[0] == '%' && p[1] != '%' && stop_at_directive) return true;
        if (p[0] == '%' && p[1] != '%') return false;  // a second directive
        int n = p[0] == '%' ? 2 : 1;
        if (out + n >= end) return false;
        memcpy(out, p, size_t(n));
        out += n;
        p += n;
    }
    return true;
}

// Copies the digits of a width or precision; false when it is too large.
bool copy_number(const char *&p, char *&out, const char *end)
{
    long n = 0;
    while (*p >= '0' && *p <= '9' && out < end) {
        n = n * 10 + (*p - '0');
        if (n > kMaxWidth) return false;
        *out++ = *p++;
    }
    return true;
}

// Parses "%[flags][width|*][.precision][length]conversion" for a value of the
// given kind; false for anything else.
bool parse(const char *format, Kind kind, long value, Directive &d)
{
    const char *p = format;
    char *out = d.c_format, *end = d.c_format + sizeof d.c_format - 8;
    if (!copy_literal(p, out, end, true) || *p != '%') return false;
    *out++ = *p++;
    while (*p && strchr("-+ #0'", *p) && out < end) *out++ = *p++;
    if (*p == '*') {
        d.star = true;
        *out++ = *p++;
    } else if (!copy_number(p, out, end)) {
        return false;
    }
    if (*p == '.') {
        *out++ = *p++;
        if (!copy_number(p, out, end)) return false;
    }
    const char *length = p;
    while (*p == 'h' || *p == 'l') p++;
    size_t length_chars = size_t(p - length);
    if (length_chars > 2 || out >= end) return false;
    d.conversion = *p;
    if (!conversion_fits(kind, d.conversion)) return false;
    p++;
    bool shorter = length_chars > 0 && length[0] == 'h';
    if (kind == kString && length_chars) return false;
    if (kind == kInteger && shorter) {
        memcpy(out, length, length_chars);
        out += length_chars;
    }
    d.wide = kind == kPointer || (kind == kInteger && !shorter && (value < INT32_MIN || value > INT32_MAX));
    if (d.conversion == 'p') d.conversion = 'x';
    if (d.wide) *out++ = 'l';
    *out++ = d.conversion;
    if (!copy_literal(p, out, end, false)) return false;
    *out = 0;
    return true;
}

LL_object refuse(const char *format)
{
    ll_fill_buffer b;
    ll_init_fill_buffer(&b, 64);
    ll_fill_buffer_append(&b, "invalid format directive: ");
    ll_fill_buffer_append(&b, format);
    vlk_set_system_error(ll_fill_buffer_string(&b));
    ll_free_fill_buffer(&b);
    return 0;
}

// Formats with snprintf twice: once to measure, once into the buffer.
template <typename... Args>
LL_object format_value(const char *format, const Directive &d, Args... args)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int n = snprintf(nullptr, 0, d.c_format, args...);
    if (n < 0 || n > kMaxOutput) return refuse(format);
    char *text = format_buffer_for(size_t(n) + 1);
    snprintf(text, size_t(n) + 1, d.c_format, args...);
#pragma GCC diagnostic pop
    return ll_make_substring_copying_c(text, n);
}

// The width argument: () passes none; a "*" directive needs a fixnum.
bool width_of(const Directive &d, LL_object width, int &value)
{
    if (!d.star) return true;
    if (!ll_fixnump(width) || ll_obj2int(width) > kMaxWidth || ll_obj2int(width) < -kMaxWidth) return false;
    value = int(ll_obj2int(width));
    return true;
}

template <typename T>
LL_object format_one(const char *format, const Directive &d, LL_object width, T value)
{
    int w = 0;
    if (!width_of(d, width, w)) return refuse(format);
    return d.star ? format_value(format, d, w, value) : format_value(format, d, value);
}

}  // namespace

extern "C" {

LL_object vlk_sprintf1_long(const char *format, long value, LL_object width)
{
    Directive d;
    if (!parse(format, kInteger, value, d)) return refuse(format);
    if (d.wide) return format_one(format, d, width, value);
    return format_one(format, d, width, int(value));
}

LL_object vlk_sprintf1_double(const char *format, const double *value, LL_object width)
{
    Directive d;
    if (!parse(format, kDouble, 0, d)) return refuse(format);
    return format_one(format, d, width, *value);
}

LL_object vlk_sprintf1_string(const char *format, LL_object string, LL_object width)
{
    Directive d;
    if (!parse(format, kString, 0, d)) return refuse(format);
    return format_one(format, d, width, static_cast<const char *>(ll_string_chars(string)));
}

LL_object vlk_sprintf1_ptr(const char *format, LL_object pointer, LL_object width)
{
    Directive d;
    if (!parse(format, kPointer, 0, d)) return refuse(format);
    return format_one(format, d, width, static_cast<unsigned long>(pointer));
}

LL_object vlk_gcvt(const double *value)
{
    char text[LL_CVFTOA_BUFFER_BYTES];
    int n = ll_cvftoa(value, text);
    return ll_make_substring_copying_c(text, n);
}

}  // extern "C"
