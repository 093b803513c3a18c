// The reader's tokenizer: character classes, the three-level table that picks
// a token reader from the next three characters, the token readers, and the
// step that turns names into symbols, keywords and package paths.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reader.h"
#include "vlk/heap.h"
#include "vlk/numbers.h"
#include "vlk/roots.h"
#include "vlk/symbols.h"

namespace vlk::reader {

namespace {

using uc = unsigned char;

constexpr bool is_name(int c)
{
    // Bytes from 0xA1 up count as name characters along with ASCII letters, digits and the listed
    // punctuation; ".", "|", "#", quotes, parentheses and comma do not, so a "." always ends a
    // name and splits package paths.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0xA1) return true;
    for (const char *p = "+-@$%^&*_=~<>[]/:!?"; *p; p++)
        if (c == *p) return true;
    return false;
}

// Being constexpr, the tables are filled at compile time through the constinit classes below.
// graph_or_tab admits byte 160 while names start at 161, so that byte may appear in strings but
// not in names.
constexpr CharClasses make_classes()
{
    CharClasses k{};
    for (int c = 0; c < 256; c++) {
        k.name[c] = is_name(c);
        k.name_or_pipe[c] = is_name(c) || c == '|';
        k.graph_or_tab[c] = c == '\t' || (c >= 32 && c <= 126) || c >= 160;
    }
    return k;
}

bool is_digit(uc c) { return c >= '0' && c <= '9'; }
bool is_hex(uc c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool terminator(uc c) { return !name_char(c); }
// Setting bit 0x20 lowercases a hex letter: 'F' (70) becomes 'f' (102), giving 102 - 97 + 10 = 15.
int hex_value(uc c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// ---- shared floats: plus and minus infinity and a quiet NaN

struct ReaderFloats {
    // The field order matters: init_reader_floats registers the struct as roots starting from
    // plus_infinity, counting its size in words.
    LL_object plus_infinity, minus_infinity, nan;
} floats;

// ---- token readers: each (context, out) answers a kind

LL_object name_string(const uc *from, const uc *to)
{
    return ll_make_substring_copying_c(reinterpret_cast<const char *>(from), long(to - from));
}

// The end of the name starting at p, trailing colons given back.
const uc *name_end(const uc *p)
{
    // For "abc::" the scan stops at the end, then both colons are given back, so the name is "abc"
    // and cur is left on the first colon for read_word to make a keyword.
    const uc *start = p;
    while (name_char(*p)) p++;
    while (p > start && p[-1] == ':') p--;
    return p;
}

int read_name(Ctx &c, LL_object *out)
{
    const uc *e = name_end(c.cur);
    *out = name_string(c.cur, e);
    c.cur = e;
    return KIND_NAME;
}

int read_dot_name(Ctx &c, LL_object *out)
{
    // Skips the leading dot, so the name string holds no dot.
    c.cur++;
    read_name(c, out);
    return KIND_DOT_NAME;
}

// Consumes N characters and answers kind K without writing *out.
template <int N, int K> int punctuation(Ctx &c, LL_object *)
{
    c.cur += N;
    return K;
}

// Any character after "#" that has no row of its own gives its code as an integer: "#r" answers
// 114 with cur moved past both characters.
int read_1call(Ctx &c, LL_object *out)
{
    *out = ll_int2obj(c.cur[1]);
    c.cur += 2;
    return KIND_SHARP;
}

// Reports the fixed code without moving cur.
template <int Code> int read_error_code(Ctx &c, LL_object *) { return read_error(c, Code); }

// The character at p, a backslash escape or itself: its length, or -1 for an
// invalid escape.
int decode_char(const uc *p, int *value)
{
    if (*p != '\\') {
        *value = *p;
        return 1;
    }
    // The two tables pair by position, so "\s" gives 32, a space, and "\|" gives 124.
    static const char from[] = "\"'0?\\abfnrstv|";
    static const uc to[] = {34, 39, 0, 63, 92, 7, 8, 12, 10, 13, 32, 9, 11, 124};
    uc e = p[1];
    // "\x41" gives 4 x 16 + 1 = 65 and is 4 bytes long; a missing or non-hex digit makes the
    // escape invalid.
    if (e == 'x') {
        if (!is_hex(p[2]) || !is_hex(p[3])) return -1;
        *value = hex_value(p[2]) * 16 + hex_value(p[3]);
        return 4;
    }
    // The NUL guard is needed because strchr finds the terminator when asked for 0 and would
    // otherwise accept a backslash at the buffer's end.
    const char *hit = e ? strchr(from, e) : nullptr;
    if (!hit) return -1;
    *value = to[hit - from];
    return 2;
}

// A string or piped name: scan to the closing delimiter, checking every
// character, then build the string, decoding only when there was an escape.
int read_delimited(Ctx &c, LL_object *out, uc delimiter, int control_error, int eol_error)
{
    // start is one past the opening delimiter, and n counts decoded characters, not bytes.
    const uc *start = c.cur + 1, *p = start;
    long n = 0;
    bool escapes = false;
    int value;
    while (*p != delimiter) {
        if (*p == '\\') {
            int len = decode_char(p, &value);
            if (len < 0) return read_error(c, VLK_RERR_ESCAPE);
            p += len;
            escapes = true;
        } else if (!classes.graph_or_tab[*p]) {
            return read_error(c, *p == '\n' || *p == '\r' ? eol_error : control_error);
        } else {
            p++;
        }
        n++;
    }
    // Without escapes the text is copied as it stands; with them, "a\tb" spans 4 bytes but n is 3.
    if (!escapes) {
        *out = name_string(start, p);
    } else {
        *out = lli_make_raw_string(n);
        char *to = ll_string_chars(*out);
        // The second pass decodes again; the first has already validated every escape, so
        // decode_char never answers -1 here.
        for (const uc *q = start; q < p; to++) {
            q += decode_char(q, &value);
            *to = char(value);
        }
    }
    // Steps past the closing delimiter.
    c.cur = p + 1;
    return 0;
}

int read_1strg(Ctx &c, LL_object *out)
{
    int k = read_delimited(c, out, '"', VLK_RERR_CTRL_IN_STRING, VLK_RERR_EOL_IN_STRING);
    return k ? k : KIND_STRING;
}

int read_1piped_name(Ctx &c, LL_object *out)
{
    int k = read_delimited(c, out, '|', VLK_RERR_CTRL_IN_PIPE, VLK_RERR_EOL_IN_PIPE);
    return k ? k : KIND_NAME;
}

int read_dot_1piped_name(Ctx &c, LL_object *out)
{
    c.cur++;
    int k = read_1piped_name(c, out);
    // Errors pass through unchanged; only a successful piped name becomes a dot name.
    return k == KIND_NAME ? KIND_DOT_NAME : k;
}

int read_2char(Ctx &c, LL_object *out)
{
    int value;
    // The character starts after "#\": "#\a" consumes 3 bytes, and "#\\n" consumes 4 and gives 10.
    int len = decode_char(c.cur + 2, &value);
    if (len < 0) return read_error(c, VLK_RERR_ESCAPE);
    *out = ll_char2obj(unsigned(value));
    c.cur += 2 + len;
    return KIND_CHARACTER;
}

int read_1eos(Ctx &c, LL_object *)
{
    c.cur++;
    return KIND_EOS;
}

// ---- numbers

template <int Sign, int Skip, int Digits> int small_integer(Ctx &c, LL_object *out)
{
    // Skip passes over a sign and Digits is 1 or 2: on "-5)" the minus row picks Sign -1, Skip 1,
    // Digits 1, giving -5 with cur moved by 2.
    long v = c.cur[Skip] - '0';
    if (Digits == 2) v = v * 10 + c.cur[Skip + 1] - '0';
    *out = ll_int2obj(Sign * v);
    c.cur += Skip + Digits;
    return KIND_INTEGER;
}

// The big-int of the integer text [from, to) that strtol read in base 0.
LL_object big_of_text(const uc *from, const uc *to)
{
    LL_object copy = name_string(from, to);
    char *s = ll_string_chars(copy);
    // The sign, if any, is left in s for BzFromString and only the digits are inspected.
    char *digits = s + (*s == '-' || *s == '+');
    int base = 10;
    // strtol accepted a "0x" prefix that BzFromString is not given: "-0x1F" is rewritten to
    // "-001F" and read in base 16. A leading zero means base 8, as strtol's base 0 does.
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits[1] = '0';
        base = 16;
    } else if (digits[0] == '0') {
        base = 8;
    }
    LL_object b = BzFromString(s, base);
    // The temporary copy is released after conversion.
    ll_free_row(copy);
    return b;
}

// The integer of [from, to) with strtol's value v: a fixnum for short text,
// else normalised from its big-int.
LL_object integer_of(const uc *from, const uc *to, long v)
{
    // Text of at most 8 bytes, such as "-9999999", takes strtol's value directly; longer text is
    // reparsed exactly through big_of_text.
    return to - from <= 8 ? ll_int2obj(v) : vlk_btoi_gen(big_of_text(from, to));
}

LL_object big_integer_of(const uc *from, const uc *to, long v)
{
    // The same split, but always answering a big-int, as vlk_make_rational is given here.
    return to - from <= 8 ? BzFromInteger(v) : big_of_text(from, to);
}

// strtol in base 0 at p: the end of the integer read, or null when none.
const uc *scan_integer(const uc *p, long *v)
{
    char *e;
    *v = strtol(reinterpret_cast<const char *>(p), &e, 0);
    // No characters read means no integer at p.
    return reinterpret_cast<const uc *>(e) == p ? nullptr : reinterpret_cast<const uc *>(e);
}

// "." is excluded so that "1.5" is not taken as the integer 1.
bool ends_number(uc c) { return terminator(c) && c != '.'; }

// An integer or ratio at p ending at a terminator other than ".": its kind,
// with cur moved past it; 0 when the text is no such number.
int rational_at(Ctx &c, const uc *p, const uc *int_end, long v, LL_object *out)
{
    if (*int_end == '/') {
        const uc *q = int_end + 1;
        // The digit check stops strtol from skipping whitespace or reading an empty denominator:
        // "1/ 2" is no ratio.
        bool digits = is_digit(q[0]) || ((q[0] == '+' || q[0] == '-') && is_digit(q[1]));
        long dv;
        const uc *den_end = digits ? scan_integer(q, &dv) : nullptr;
        if (!den_end || !ends_number(*den_end)) return 0;
        LL_object d = big_integer_of(q, den_end, dv);
        // "1/0" is reported as a null denominator rather than built.
        if (vlk_bzerop(d)) return read_error(c, VLK_RERR_NULL_DENOM);
        *out = vlk_make_rational(big_integer_of(p, int_end, v), d);
        c.cur = den_end;
        return KIND_INTEGER;
    }
    // An integer followed by a name character, such as "12a", is no number here.
    if (!ends_number(*int_end)) return 0;
    *out = integer_of(p, int_end, v);
    c.cur = int_end;
    return KIND_INTEGER;
}

int number_or_name(Ctx &c, LL_object *out, bool dot)
{
    const uc *p = c.cur;
    long v = 0;
    const uc *int_end = scan_integer(p, &v);
    if (int_end) {
        int k = rational_at(c, p, int_end, v, out);
        if (k) return k;
    }
    char *e;
    // Reached when the text is no integer or ratio, e.g. ".5" or "1.2".
    double d = strtod(reinterpret_cast<const char *>(p), &e);
    const uc *float_end = reinterpret_cast<const uc *>(e);
    if (float_end != p && terminator(*float_end)) {
        // The text must hold ".", "e" or "E", so strtod readings without one never become floats.
        for (const uc *q = p; q < float_end; q++)
            if (*q == '.' || *q == 'e' || *q == 'E') {
                *out = ll_make_float_copying_c(d);
                c.cur = float_end;
                return KIND_FLOAT;
            }
    }
    const uc *from = dot ? p + 1 : p;
    const uc *end = name_end(from);
    // An end equal to the integer's end means only colons follow the digits: "12:" reads 12,
    // strtod stops at ":", and name_end gives the colon back, so it is reported as an error.
    if (end == int_end) return read_error(c, VLK_RERR_INT_NAME);
    *out = name_string(from, end);
    c.cur = end;
    return dot ? KIND_DOT_NAME : KIND_NAME;
}

int read_number_or_name(Ctx &c, LL_object *out) { return number_or_name(c, out, false); }
int read_number_or_dot_name(Ctx &c, LL_object *out) { return number_or_name(c, out, true); }

// The exact text at cur followed by a character that is not a name character.
bool exact_word(const uc *p, const char *text)
{
    for (; *text; p++, text++)
        if (*p != uc(*text)) return false;
    return !name_char(*p);
}

template <int Which> int special_float(Ctx &c, LL_object *out)
{
    static const char *const texts[] = {"Infinity.", "-Infinity.", "NaN."};
    const char *text = texts[Which];
    // "Inf" or "Infinity" without the trailing dot is read as a name.
    if (!exact_word(c.cur, text)) return read_name(c, out);
    *out = Which == 0 ? floats.plus_infinity : Which == 1 ? floats.minus_infinity : floats.nan;
    // The trailing dot is part of the token and is consumed: 9 bytes for "Infinity.".
    c.cur += strlen(text);
    return KIND_FLOAT;
}

unsigned long hex_at(Ctx &c)
{
    char *e;
    // Parses hex from after the two-character prefix and leaves cur where strtoul stopped.
    unsigned long a = strtoul(reinterpret_cast<const char *>(c.cur + 2), &e, 16);
    c.cur = reinterpret_cast<const uc *>(e);
    return a;
}

int read_2addr(Ctx &c, LL_object *out)
{
    unsigned long a = hex_at(c);
    *out = lli_make_array(VLK_WORD_BYTES, LL_CW_ADDRESS);
    // The address is stored as the single word of a row tagged as an address.
    ll_row_words(*out)[0] = a;
    return KIND_ADDRESS;
}

LL_object make_ptr_symbol;

// (internal.make-ptr high low) with a = high x 2^30 + low, low the signed
// low 30 bits.
int read_2ptr(Ctx &c, LL_object *out)
{
    long a = long(hex_at(c));
    LL_object low = ll_int2obj(ll_wrap30(a));
    // Adding 2^29 before the shift rounds to the nearest multiple of 2^30: for a = 0x60000000, (a
    // + 0x20000000) >> 30 is 2.
    LL_object high = vlk_longtoi_gen(long((unsigned long)a + (1UL << 29)) >> 30);
    LL_object head = vlk_symbol_by_name(&make_ptr_symbol, "internal.make-ptr");
    *out = ll_make_cons(head, ll_make_cons(high, ll_make_cons(low, 0)));
    return KIND_POINTER;
}

// ---- the dispatch table
//
// vertex0[c0] is a second-level row, its entry for c1 a third-level row, and
// that row's entry for c2 the reader. Rows are built at every start from the
// description below, since they hold code addresses.

using Reader = int (*)(Ctx &, LL_object *);
struct Row3 {
    Reader r[256];
};
struct Row2 {
    const Row3 *r[256];
};

// build_vertex takes 37 third-level and 18 second-level rows; the counters are not bounds-checked,
// so new rows must stay within these sizes.
constexpr int kRows3 = 40, kRows2 = 20;
Row3 rows3[kRows3];
Row2 rows2[kRows2];
const Row2 *vertex0[256];
int rows3_used, rows2_used;

// Character sets of the description.
enum Set { ONLY, ALL, DIGIT, D19, D07, HEX, N, T_NOT_DOT, NUL };

bool in_set(int c, Set s, const char *also)
{
    // The NUL guard keeps byte 0 out of every also list, since strchr matches the terminator.
    if (also && c && strchr(also, c)) return true;
    switch (s) {
    case ONLY: return false;
    case ALL: return true;
    case DIGIT: return c >= '0' && c <= '9';
    case D19: return c >= '1' && c <= '9';
    case D07: return c >= '0' && c <= '7';
    case HEX: return is_hex(uc(c));
    case N: return is_name(c);
    case T_NOT_DOT: return !is_name(c) && c != '.';
    case NUL: return c == 0;
    }
    return false;
}

template <class Row, class Target> void assign(Row &row, Set s, const char *also, Target t)
{
    // Later assignments overwrite earlier ones, so the order of calls in build_vertex sets which
    // reader wins.
    for (int c = 0; c < 256; c++)
        if (in_set(c, s, also)) row.r[c] = t;
}

// A third-level row: every c2 to reader r.
const Row3 *every(Reader r)
{
    Row3 &row = rows3[rows3_used++];
    assign(row, ALL, nullptr, r);
    return &row;
}

// A second-level row: every c1 to row3.
Row2 &row2(const Row3 *dflt)
{
    Row2 &row = rows2[rows2_used++];
    assign(row, ALL, nullptr, dflt);
    return row;
}

Row3 &row3(Reader dflt)
{
    Row3 &row = rows3[rows3_used++];
    assign(row, ALL, nullptr, dflt);
    return row;
}

// After a first digit (or sign and digit): c2 that continues a number, other
// name characters, and terminators other than "." reading a small integer.
const Row3 *number_row(const char *numeric, Set numeric_set, Reader small)
{
    // Name characters fall to read_name, terminators other than "." to the small-integer reader,
    // and numeric continuations to the full number reader.
    Row3 &row = row3(read_name);
    assign(row, T_NOT_DOT, nullptr, small);
    assign(row, numeric_set, numeric, read_number_or_name);
    return &row;
}

void build_vertex()
{
    // Resetting the counters makes a rebuild reuse the same rows.
    rows3_used = rows2_used = 0;
    const Row3 *name = every(read_name), *misc = every(read_error_code<VLK_RERR_MISC>);
    const Row3 *number = every(read_number_or_name);

    const Row2 &others = row2(misc);
    // Every first character starts as an error, then name characters become names; the rows below
    // override single entries.
    for (int c = 0; c < 256; c++) vertex0[c] = &others;
    Row2 &names = row2(name);
    for (int c = 0; c < 256; c++)
        if (is_name(c)) vertex0[c] = &names;

    auto simple = [&](int c0, Reader r) { vertex0[c0] = &row2(every(r)); };
    simple('(', punctuation<1, KIND_LIST>);
    simple('\'', punctuation<1, KIND_QUOTE>);
    simple('`', punctuation<1, KIND_QUASIQUOTE>);
    simple('"', read_1strg);
    simple('|', read_1piped_name);
    simple(0, read_1eos);

    Row2 &comma = row2(every(punctuation<1, KIND_UNQUOTE>));
    // ",@" is a two-character token; any other comma is a plain unquote.
    assign(comma, ONLY, "@", every(punctuation<2, KIND_UNQUOTE_SPLICING>));
    vertex0[','] = &comma;

    Row2 &sharp = row2(every(read_1call));
    assign(sharp, ONLY, "'", every(punctuation<2, KIND_FUNCTION>));
    assign(sharp, ONLY, "(", every(punctuation<2, KIND_VECTOR>));
    assign(sharp, ONLY, "\\", every(read_2char));
    assign(sharp, ONLY, "!", every(punctuation<2, KIND_MESSAGE>));
    assign(sharp, ONLY, "f", every(punctuation<2, KIND_FILENAME>));
    assign(sharp, ONLY, "c", every(punctuation<2, KIND_CLASS>));
    assign(sharp, ONLY, "s", every(punctuation<2, KIND_STRUCTURE>));
    // "#@" and "#p" need a hex digit third; otherwise the sharp error is reported.
    Row3 &address = row3(read_error_code<VLK_RERR_SHARP>);
    assign(address, HEX, nullptr, read_2addr);
    Row3 &pointer = row3(read_error_code<VLK_RERR_SHARP>);
    assign(pointer, HEX, nullptr, read_2ptr);
    assign(sharp, ONLY, "@", &address);
    assign(sharp, ONLY, "p", &pointer);
    vertex0['#'] = &sharp;

    Row2 &dot = row2(every(read_error_code<VLK_RERR_LONE_DOT>));
    const Row3 *dot_name = every(read_dot_name);
    assign(dot, N, nullptr, dot_name);
    Row3 &dot_digit = row3(read_dot_name);
    // After ".digit", a digit, a terminator or ".eE" reads a number such as ".5"; another name
    // character, as in ".5x", keeps a dot name.
    assign(dot_digit, T_NOT_DOT, ".eE", read_number_or_dot_name);
    assign(dot_digit, DIGIT, nullptr, read_number_or_dot_name);
    assign(dot, DIGIT, nullptr, &dot_digit);
    assign(dot, ONLY, "|", every(read_dot_1piped_name));
    vertex0['.'] = &dot;

    Row2 &colon = row2(every(read_error_code<VLK_RERR_LONE_COLON>));
    assign(colon, N, nullptr, name);
    vertex0[':'] = &colon;

    Row2 &inf = row2(name);
    Row3 &inf3 = row3(read_name);
    assign(inf3, ONLY, "f", special_float<0>);
    assign(inf, ONLY, "n", &inf3);
    vertex0['I'] = &inf;
    Row2 &nan = row2(name);
    Row3 &nan3 = row3(read_name);
    assign(nan3, ONLY, "N", special_float<2>);
    assign(nan, ONLY, "a", &nan3);
    vertex0['N'] = &nan;

    Row3 &slash = row3(read_name);
    assign(slash, DIGIT, "+-:", read_number_or_name);

    Row2 &zero = row2(name);
    assign(zero, T_NOT_DOT, nullptr, every(small_integer<1, 0, 1>));
    // "08" keeps the names row's default and is read as a name, since 8 is outside D07.
    assign(zero, D07, "xeE.", number);
    assign(zero, ONLY, "/", &slash);
    vertex0['0'] = &zero;

    Row2 &digit = row2(name);
    assign(digit, T_NOT_DOT, nullptr, every(small_integer<1, 0, 1>));
    assign(digit, ONLY, ":.eE", number);
    assign(digit, ONLY, "/", &slash);
    // Two digits then a terminator read directly: "12 " goes through digit row, number_row, then
    // small_integer<1, 0, 2>, giving 12.
    assign(digit, DIGIT, nullptr, number_row("./:eE", DIGIT, small_integer<1, 0, 2>));
    for (int c = '1'; c <= '9'; c++) vertex0[c] = &digit;

    Row2 &plus = row2(name);
    assign(plus, ONLY, ".eE", number);
    assign(plus, D19, nullptr, number_row("./:eE", DIGIT, small_integer<1, 1, 1>));
    assign(plus, ONLY, "0", number_row(".:eEx", D07, small_integer<1, 1, 1>));
    vertex0['+'] = &plus;

    Row2 &minus = row2(name);
    assign(minus, ONLY, ".eE", number);
    assign(minus, D19, nullptr, number_row("./:eE", DIGIT, small_integer<-1, 1, 1>));
    assign(minus, ONLY, "0", number_row(".:eEx", D07, small_integer<-1, 1, 1>));
    // "-In" leads to special_float<1>, which checks for "-Infinity.".
    Row3 &minus_inf = row3(read_name);
    assign(minus_inf, ONLY, "n", special_float<1>);
    assign(minus, ONLY, "I", &minus_inf);
    vertex0['-'] = &minus;
}

}  // namespace

constinit const CharClasses classes = make_classes();

LL_object plus_infinity() { return floats.plus_infinity; }
LL_object minus_infinity() { return floats.minus_infinity; }
LL_object quiet_nan() { return floats.nan; }

// Must run before plus_infinity, minus_infinity, quiet_nan or any read of the special floats,
// which answer these fields.
void init_reader_floats()
{
    // The roots are registered before any float is allocated, so the collector sees each field as
    // it is filled.
    ll_check_in_roots(&floats.plus_infinity, sizeof floats / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    floats.plus_infinity = ll_make_float_copying_c(__builtin_inf());
    floats.minus_infinity = ll_make_float_copying_c(-__builtin_inf());
    uint64_t bits = 0xFFF8000000000000ull;
    double nan;
    // memcpy places the exact bit pattern in the double.
    memcpy(&nan, &bits, sizeof nan);
    floats.nan = ll_make_float_copying_c(nan);
}

// The token at cur; names become symbols and keywords here.
int read_word(Ctx &c, LL_object *out)
{
    const uc *p = c.cur;
    // Three bytes pick the reader: "-12" goes to the minus row, then D19 for "1", then "2" selects
    // read_number_or_name.
    int k = vertex0[p[0]]->r[p[1]]->r[p[2]](c, out);
    LL_object package;
    switch (k) {
    case KIND_INTEGER:
    case KIND_FLOAT:
        // A number directly followed by ".", as in "1.2.", where strtod stops at the second dot,
        // is an error.
        return *c.cur == '.' ? read_error(c, VLK_RERR_NUM_DOT) : k;
    case KIND_NAME: package = 0; break;
    // A leading dot makes the name relative to the stream's package.
    case KIND_DOT_NAME: package = ll_row_ref(c.stream, VLK_STREAM_PACKAGE); break;
    default: return k;
    }
    for (;;) {
        LL_object name = *out;
        // "a:" becomes a keyword; name_end left the colon for this step.
        if (*c.cur == ':') {
            c.cur++;
            // "a::" fails here, since the second colon is a name character.
            if (name_char(*c.cur)) return read_error(c, VLK_RERR_KEYWORD_NAME);
            if (*c.cur == '.') return read_error(c, VLK_RERR_KEYWORD_DOT);
            *out = vlk_keyword(package, name);
            ll_free_row(name);
            return KIND_KEYWORD;
        }
        if (*c.cur != '.') {
            *out = vlk_symbol(package, name);
            ll_free_row(name);
            return KIND_SYMBOL;
        }
        // "a.b": the name "a" becomes the package symbol, then "b" is read and looked up in it;
        // each temporary name string is released after its lookup.
        c.cur++;
        package = vlk_symbol(package, name);
        ll_free_row(name);
        p = c.cur;
        k = vertex0[p[0]]->r[p[1]]->r[p[2]](c, out);
        if (k == KIND_CUT) return k;
        // Anything but a name after a dot, such as "a.1", is an error; a cut read passes through
        // unchanged.
        if (k != KIND_NAME) return read_error(c, VLK_RERR_SYMBOL_DOT);
    }
}

}  // namespace vlk::reader

extern "C" {

// Must run before any read_word, since vertex0 holds no rows until build_vertex fills it.
void define_syllable_readers(void) { vlk::reader::build_vertex(); }

// The class tables are constant data, the same at every start.
void init_is_name_char(void) {}

}  // extern "C"
