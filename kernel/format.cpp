// Single-value formatting for the printer. The C format comes from Velk, so
// every part of its one directive is checked against the conversion and the
// value's kind before the C library sees it, and the output is measured
// before it is written.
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

// Length modifiers, as bits of a set.
enum : unsigned { kNone = 1, kH = 2, kHh = 4, kL = 8, kLl = 16 };
constexpr unsigned kIntegerLengths = kNone | kH | kHh | kL | kLl;

// What C defines for each conversion: the kind of value it takes here, the
// flags it gives a meaning to, whether a precision means anything, and the
// length modifiers it takes with that value. Any other combination is
// undefined in C, or takes another type ("%lc", "%ls", "%Lf"), and is refused.
struct Conversion {
    char letter;
    Kind kind;
    const char *flags;
    bool precision;
    unsigned lengths;
};

constexpr Conversion kConversions[] = {
    {'d', kInteger, "-+ 0'", true, kIntegerLengths}, {'i', kInteger, "-+ 0'", true, kIntegerLengths},
    {'o', kInteger, "-#0", true, kIntegerLengths},   {'u', kInteger, "-0'", true, kIntegerLengths},
    {'x', kInteger, "-#0", true, kIntegerLengths},   {'X', kInteger, "-#0", true, kIntegerLengths},
    {'c', kInteger, "-", false, kNone},
    // A pointer is passed whole, as an unsigned long: never shortened.
    {'d', kPointer, "-+ 0'", true, kNone | kL | kLl}, {'i', kPointer, "-+ 0'", true, kNone | kL | kLl},
    {'o', kPointer, "-#0", true, kNone | kL | kLl},   {'u', kPointer, "-0'", true, kNone | kL | kLl},
    {'x', kPointer, "-#0", true, kNone | kL | kLl},   {'X', kPointer, "-#0", true, kNone | kL | kLl},
    {'p', kPointer, "-#0", true, kNone | kL | kLl},
    {'f', kDouble, "-+ #0'", true, kNone | kL},      {'F', kDouble, "-+ #0'", true, kNone | kL},
    {'g', kDouble, "-+ #0'", true, kNone | kL},      {'G', kDouble, "-+ #0'", true, kNone | kL},
    {'e', kDouble, "-+ #0", true, kNone | kL},       {'E', kDouble, "-+ #0", true, kNone | kL},
    {'a', kDouble, "-+ #0", true, kNone | kL},       {'A', kDouble, "-+ #0", true, kNone | kL},
    {'s', kString, "-", true, kNone},
};

const Conversion *conversion_of(Kind kind, char letter)
{
    for (const Conversion &c : kConversions)
        if (c.kind == kind && c.letter == letter) return &c;
    return nullptr;
}

// The C format being built, never past its end.
struct Output {
    char *at, *end;
    bool put(char c)
    {
        if (at >= end) return false;
        *at++ = c;
        return true;
    }
    bool put(const char *from, const char *to)
    {
        while (from < to)
            if (!put(*from++)) return false;
        return true;
    }
};

// Copies literal text ("%%" stays literal) up to the directive when
// stop_at_directive, else to the end; false for a second directive or a text
// too long.
bool copy_literal(const char *&p, Output &out, bool stop_at_directive)
{
    while (*p) {
        if (p[0] == '%' && p[1] != '%') return stop_at_directive;
        int n = p[0] == '%' ? 2 : 1;
        if (!out.put(p, p + n)) return false;
        p += n;
    }
    return true;
}

// Skips the digits of a width or precision; false when it is too large.
bool skip_number(const char *&p)
{
    for (long n = 0; *p >= '0' && *p <= '9'; p++) {
        n = n * 10 + (*p - '0');
        if (n > kMaxWidth) return false;
    }
    return true;
}

// The length modifier at p, skipped: one of kNone .. kLl, 0 for another run
// of "h" and "l" ("hl", "lh", "lll" ...).
unsigned skip_length(const char *&p)
{
    const char *start = p;
    while (*p == 'h' || *p == 'l') p++;
    long n = p - start;
    if (n == 0) return kNone;
    if (n > 2 || (n == 2 && start[0] != start[1])) return 0;
    if (start[0] == 'h') return n == 1 ? kH : kHh;
    return n == 1 ? kL : kLl;
}

// Parses "%[flags][width|*][.precision][length]conversion", with literal text
// around it, for a value of the given kind; false for anything else. Every
// part is checked against the conversion before the C format is built.
bool parse(const char *format, Kind kind, long value, Directive &d)
{
    const char *p = format;
    Output out = {d.c_format, d.c_format + sizeof d.c_format - 1};
    if (!copy_literal(p, out, true) || *p != '%') return false;
    const char *flags = ++p;
    while (*p && strchr("-+ #0'", *p)) p++;
    const char *flags_end = p;
    const char *width = p;
    if (*p == '*') {
        d.star = true;
        p++;
    } else if (!skip_number(p)) {
        return false;
    }
    const char *width_end = p;
    bool precision = *p == '.';
    if (precision && !skip_number(++p)) return false;
    const char *precision_end = p;
    const char *length = p;
    unsigned length_bit = skip_length(p);
    const char *length_end = p;
    d.conversion = *p;
    const Conversion *c = d.conversion ? conversion_of(kind, d.conversion) : nullptr;
    if (!c || !length_bit || !(c->lengths & length_bit) || (precision && !c->precision)) return false;
    for (const char *f = flags; f < flags_end; f++)
        if (!strchr(c->flags, *f)) return false;
    p++;
    // An integer shortened by "h" or "hh" is passed as an int with its
    // modifier; one outside the int range as a long; a pointer always whole.
    bool shortened = kind == kInteger && (length_bit & (kH | kHh));
    d.wide = kind == kPointer || (kind == kInteger && d.conversion != 'c' && !shortened &&
                                  (value < INT32_MIN || value > INT32_MAX));
    if (d.conversion == 'p') d.conversion = 'x';
    bool ok = out.put('%') && out.put(flags, flags_end) && out.put(width, width_end) &&
              out.put(width_end, precision_end) && (!shortened || out.put(length, length_end)) &&
              (!d.wide || out.put('l')) && out.put(d.conversion) && copy_literal(p, out, false);
    *out.at = 0;
    return ok;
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
