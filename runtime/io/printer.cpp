// Module vlkprine: the printer. Characters and strings go straight into a
// stream's output buffer and are counted in its print context (column,
// characters of the running operation against max-chars, nesting levels
// against max-levels); a line break is the <end-of-line> condition, whose
// default handling writes the newline and the left margin. The generic
// function prin-object chooses the text of an object; this module gives its
// methods for the kernel types, and prin, print, newline, prin-char,
// prin-string, flush, sprin and the output primitives.
#include <cstdio>
#include <cmath>
#include <cstring>
#include <utility>

#include "io_kit.h"
#include "printer_output.h"
#include "stream_layout.h"
#include "vlk/numbers.h"
#include "vlk/stack.h"
#include "vlk/symbols.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("streamp"), sym("stdout"), sym("signal"), sym("internal.make-print-context"),
             sym("internal.make-end-of-line"), sym("internal.flush-buffer"), sym("internal.*prin-chars-tag*"),
             sym("rizadez.throw-tag-not-found"), sym("prin-object"), sym("end-of-line"), sym("newline"),
             sym("function-name"), sym("internal.hunt-for-function-name"), sym("type-of"), sym("class-of"), sym("class-slots"), sym("slot-keywords"),
             sym("slot-reader"), sym("internal.gcvt"), sym("make-string-stream"), sym("internal.stream-package-set"),
             sym("internal.stream-abbreviate-package-p-set"), sym("internal.stream-right-margin-set"), sym("flush"),
             sym("string-stream-contents"), sym("internal.errstrma"), sym("erroob"), sym("<char>"), sym("<int>"),
             sym("<string>"), sym("char"), sym("times"), sym("string"), sym("quote"), sym("function"),
             sym("message"), sym("quasiquote"), sym("unquote"), sym("unquote-splicing"),
             elab(sym("internal.*in-pretty-printer-p*")), elab(sym("telos.make-generic-function")),
             elab(sym("telos.make-defined-method")), elab(sym("<generic-function>")), elab(sym("<method>")),
             elab(sym("<object>")), elab(sym("<null>")), elab(sym("<cons>")), elab(sym("<vector>")),
             elab(sym("<id>")), elab(sym("<float>")), elab(sym("<address>")), elab(sym("<function>")),
             elab(sym("<stream>")), elab(sym("<end-of-line>")), elab(sym("default-handler")))

struct State {
    Word in_pretty;  // static cell of internal.*in-pretty-printer-p*
} st;

Word fix(long n) { return ll_int2obj(n); }
long num(Word x) { return long(ll_obj2int(x)); }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }
Word list1(Word a) { return cons(a, 0); }
Word list2(Word a, Word b) { return cons(a, list1(b)); }
bool streamp(Word x) { return x && call(SYM("streamp"), x); }
Word tag() { return SYM("internal.*prin-chars-tag*"); }

// The stream's print context, made on first need.
Word context_of(Word stream)
{
    Word pc = slot(stream, S_PRINT_CONTEXT);
    if (!pc) {
        pc = call(SYM("internal.make-print-context"));
        set_slot(stream, S_PRINT_CONTEXT, pc);
    }
    return pc;
}
void add_to(Word pc, long index, long n) { set_slot(pc, index, fix(num(slot(pc, index)) + n)); }

// Ends the running operation: the character limit was reached.
void throw_to_tag()
{
    if (ll_catch_tag_present_p(tag())) ll_throw(ll_lookup_catch_tag(tag()), 0);
    raise(0, SYM("rizadez.throw-tag-not-found"), tag());
}

// Copies n characters into the output buffer, flushing it whenever it is
// full, with no margin or limit check.
void store(Word stream, Word pc, const char *p, long n)
{
    while (n > 0) {
        long size = num(slot(stream, S_OUTPUT_BUFFER_SIZE)), pos = num(slot(stream, S_OUTPUT_BUFFER_POSITION));
        if (pos >= size) {
            call(SYM("internal.flush-buffer"), stream);
            size = num(slot(stream, S_OUTPUT_BUFFER_SIZE));
            pos = num(slot(stream, S_OUTPUT_BUFFER_POSITION));
            if (pos >= size) return;  // a flush that makes no room drops the text
        }
        long piece = n < size - pos ? n : size - pos;
        memcpy(ll_string_chars(slot(stream, S_OUTPUT_BUFFER)) + pos, p, size_t(piece));
        set_slot(stream, S_OUTPUT_BUFFER_POSITION, fix(pos + piece));
        add_to(pc, PC_CHARS, piece);
        add_to(pc, PC_COLUMN, piece);
        p += piece;
        n -= piece;
    }
}

Word line_end(Word stream, Word ignore_lmargin_p);

// The margin half of the room check before n characters: a line end when
// the piece does not fit on the line but fits on a fresh one. Answers
// whether a break was made.
bool margin_break(Word stream, Word pc, long n, bool no_margin)
{
    Word right = slot(stream, S_RIGHT_MARGIN);
    if (no_margin || !ll_fixnump(right)) return false;
    long r = num(right), column = num(slot(pc, PC_COLUMN)), left = num(slot(stream, S_LEFT_MARGIN));
    if (n <= r - column || n > r - left) return false;
    line_end(stream, 0);
    return true;
}
// The room check before n characters at p: the margin break, then at the
// character limit what fits is stored, then "...", and the operation ends.
// A single character is stored whole. Answers whether a break was made.
bool room(Word stream, Word pc, const char *p, long n, bool no_margin, bool single)
{
    bool broke = margin_break(stream, pc, n, no_margin);
    Word max = slot(pc, PC_MAX_CHARS);
    if (ll_fixnump(max) && num(max) > 0) {
        long left = num(max) - num(slot(pc, PC_CHARS));
        if (left < n) {
            store(stream, pc, p, single ? 1 : (left > 0 ? left : 0));
            store(stream, pc, "...", 3);
            throw_to_tag();
        }
    }
    return broke;
}

// Writes one character; a newline is a line end.
void out_char(Word stream, char c, bool no_margin, bool drop_at_break = false)
{
    if (c == '\n') {
        line_end(stream, 0);
        return;
    }
    Word pc = context_of(stream);
    if (room(stream, pc, &c, 1, no_margin, true) && drop_at_break) return;
    store(stream, pc, &c, 1);
}

// Writes n characters as they are (a newline in them is one column).
void out_text(Word stream, const char *p, long n, bool no_margin = false)
{
    Word pc = context_of(stream);
    room(stream, pc, p, n, no_margin, false);
    store(stream, pc, p, n);
}
void out_text(Word stream, const char *p) { out_text(stream, p, long(strlen(p))); }
// A string's characters, from a heap string that stays alive meanwhile.
void out_string(Word stream, Word s, long count, bool no_margin, long start)
{
    out_text(stream, ll_string_chars(s) + start, count, no_margin);
}

bool signalling_eol, flushing_at_eol;

Word line_end(Word stream, Word ignore_lmargin_p)
{
    Word pc = context_of(stream), eol = slot(pc, PC_EOL);
    if (!eol) {
        eol = call(SYM("internal.make-end-of-line"), stream);
        set_slot(pc, PC_EOL, eol);
    }
    set_slot(eol, EOL_IGNORE_LMARGIN_P, ignore_lmargin_p);
    // A line end while one is being signalled (an error or warning reported
    // because no handler took the condition, say) ends the line directly:
    // signalling again would report again, without end.
    if (signalling_eol) return call(SYM("end-of-line"), stream);
    signalling_eol = true;
    return protect([&] { return call(SYM("signal"), eol); }, [] { signalling_eol = false; });
}

// One printing operation: the character count starts at 0 and comes back to
// its value before, and a throw to the limit's tag ends the work quietly.
template <class Body> Word operation(Word stream, Body body)
{
    Word pc = context_of(stream), saved = slot(pc, PC_CHARS);
    set_slot(pc, PC_CHARS, fix(0));
    return protect([&] { return catch_throw(tag(), body); }, [&] { set_slot(pc, PC_CHARS, saved); });
}

bool velk_value_p(Word x) { return ll_fixnump(x) || ll_charp(x) || !x || ll_rowp(x); }

// Lower-case hexadecimal of a raw word, at least 8 digits.
void out_hex(Word stream, const char *prefix, Word w)
{
    char text[40];
    int n = snprintf(text, sizeof text, "%s%08lx", prefix, static_cast<unsigned long>(w));
    out_text(stream, text, n);
}

// One object at the next level: & beyond max-levels.
void print_level(Word stream, Word x)
{
    VLK_CHECK_NATIVE_STACK();
    Word pc = context_of(stream), max = slot(pc, PC_MAX_LEVELS);
    Word levels = slot(pc, PC_LEVELS);
    if (ll_fixnump(max) && num(levels) > num(max)) return out_char(stream, '&', false);
    set_slot(pc, PC_LEVELS, fix(num(levels) + 1));
    protect(
        [&] {
            if (velk_value_p(x)) call(SYM("prin-object"), x, stream);
            else out_hex(stream, "#p", x);
            return Word(0);
        },
        [&] { set_slot(pc, PC_LEVELS, levels); });
}

// ---------------------------------------------------------------------------
// Escapes.

// Codes 0 to 126 that force bars around a name: controls, the space, the
// reader's delimiters and the tilde.
struct BarsTable {
    bool marked[127];
    constexpr BarsTable() : marked()
    {
        for (int c = 0; c <= 32; c++) marked[c] = true;
        for (const char *p = "\"#\\'(),;`|.~"; *p; p++) marked[int(*p)] = true;
    }
};
constexpr BarsTable kBars;
bool needs_bars_char(unsigned c) { return kBars.marked[c]; }
char escape_letter(unsigned c)
{
    switch (c) {
    case 0: return '0';
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    default: return 0;
    }
}

// Length of the escaped text of n characters (without delimiters).
long escaped_length(const unsigned char *p, long n, char delimiter)
{
    long length = 0;
    for (long i = 0; i < n; i++) {
        unsigned c = p[i];
        if (c == unsigned(delimiter) || c == '\\') length += 2;
        else if ((c >= 32 && c <= 126) || c >= 161) length += 1;
        else if (c < 32 && escape_letter(c)) length += 2;
        else length += 4;
    }
    return length;
}
char *escape_into(char *to, const unsigned char *p, long n, char delimiter)
{
    static const char hex[] = "0123456789ABCDEF";
    for (long i = 0; i < n; i++) {
        unsigned c = p[i];
        if (c == unsigned(delimiter) || c == '\\') *to++ = '\\', *to++ = char(c);
        else if ((c >= 32 && c <= 126) || c >= 161) *to++ = char(c);
        else if (c < 32 && escape_letter(c)) *to++ = '\\', *to++ = escape_letter(c);
        else *to++ = '\\', *to++ = 'x', *to++ = hex[c >> 4], *to++ = hex[c & 15];
    }
    return to;
}
// Whether the character limit would cut a piece of n characters.
bool limit_cuts(Word pc, long n)
{
    Word max = slot(pc, PC_MAX_CHARS);
    return ll_fixnump(max) && num(max) > 0 && num(max) - num(slot(pc, PC_CHARS)) < n;
}

// Writes the text escaped, between delimiters when asked, as one piece: the
// text itself when nothing needs escaping; else escaped straight into the
// buffer, through a temporary string only when the limit cuts the piece.
void out_escaped(Word stream, const char *text, long n, char delimiter, bool delimited)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    long length = escaped_length(p, n, delimiter);
    if (length == n && !delimited) return out_text(stream, text, n);
    Word pc = context_of(stream);
    long total = length + (delimited ? 2 : 0);
    margin_break(stream, pc, total, false);
    if (!limit_cuts(pc, total)) {
        // Blocks of 64 characters escape to at most 256 (the collector
        // never moves the text while the flushes of store run).
        char piece[4 * 64 + 2];
        char *to = piece;
        if (delimited) *to++ = delimiter;
        long i = 0;
        do {
            long k = n - i < 64 ? n - i : 64;
            to = escape_into(to, p + i, k, delimiter);
            i += k;
            if (i >= n && delimited) *to++ = delimiter;
            store(stream, pc, piece, long(to - piece));
            to = piece;
        } while (i < n);
        return;
    }
    Word s = lli_make_string(total, ' ');
    char *to = ll_string_chars(s);
    if (delimited) *to++ = delimiter;
    to = escape_into(to, p, n, delimiter);
    if (delimited) *to = delimiter;
    out_string(stream, s, long(ll_string_length(s)), false, 0);
    ll_free_row(s);
}

// Whether a name must be written between bars: it is empty, ".", ends in
// ":", holds a character that the reader would take as a delimiter, or
// would read as a number.
bool needs_bars(const unsigned char *p, long n)
{
    if (n == 0 || (n == 1 && p[0] == '.') || p[n - 1] == ':') return true;
    long signs = 0, exponents = 0, slashes = 0, digits = 0;
    bool number = true;
    for (long i = 0; i < n; i++) {
        unsigned c = p[i];
        if (c == '+' || c == '-') signs++;
        else if (c == 'e' || c == 'E') exponents++;
        else if (c == '/') slashes++;
        else if (c >= '0' && c <= '9') digits++;
        else if (c <= 126 && needs_bars_char(c)) return true;
        else number = false;
    }
    bool first_sign = p[0] == '+' || p[0] == '-', first_e = p[0] == 'e' || p[0] == 'E';
    if (!number || digits == 0 || signs > 2 || (signs == 1 && !first_sign) || exponents > 1 ||
        (exponents == 1 && first_e) || slashes > 1 || (slashes == 1 && (p[0] == '/' || p[n - 1] == '/')))
        return false;
    return true;
}

void out_name_text(Word stream, Word symbol)
{
    const char *text = ll_symbol_name_chars(symbol);
    long n = long(ll_symbol_name_length(symbol));
    out_escaped(stream, text, n, '|', needs_bars(reinterpret_cast<const unsigned char *>(text), n));
}

// A symbol's printed name: its package path, then its name text; a package
// equal to the stream's, when the stream abbreviates, is written as ".".
void out_symbol(Word stream, Word symbol, Word reference)
{
    VLK_CHECK_NATIVE_STACK();
    Word package = ll_symbol_package(symbol);
    if (package) {
        if (package != reference) out_symbol(stream, package, reference);
        out_char(stream, '.', false);
    }
    out_name_text(stream, symbol);
}

// ---------------------------------------------------------------------------
// Methods of prin-object.

VLK_ENTRY(prin_null, "prin-object", Word next, Word zero, Word x, Word stream)
{
    out_text(stream, "()", 2);
    return 0;
}

VLK_ENTRY(prin_int, "prin-object", Word next, Word zero, Word x, Word stream)
{
    char text[24], *end = text + sizeof text, *p = end;
    long v = num(x);
    unsigned long u = v < 0 ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do *--p = char('0' + u % 10);
    while (u /= 10);
    if (v < 0) *--p = '-';
    out_text(stream, p, long(end - p));
    return 0;
}

VLK_ENTRY(prin_float, "prin-object", Word next, Word zero, Word x, Word stream)
{
    double d = ll_float_value(x);
    const char *special = std::isnan(d) ? "NaN." : std::isinf(d) ? (d > 0 ? "Infinity." : "-Infinity.") : nullptr;
    if (special) return out_text(stream, special), Word(0);
    Word text = call(SYM("internal.gcvt"), x);
    const char *p = ll_string_chars(text);
    long n = long(ll_string_length(text));
    out_text(stream, p, n);
    if (!memchr(p, '.', size_t(n)) && !memchr(p, 'e', size_t(n))) out_char(stream, '.', false);
    ll_free_row(text);
    return 0;
}

VLK_ENTRY(prin_string, "prin-object", Word next, Word zero, Word s, Word stream)
{
    out_escaped(stream, ll_string_chars(s), long(ll_string_length(s)), '"', true);
    return 0;
}

VLK_ENTRY(prin_char, "prin-object", Word next, Word zero, Word c, Word stream)
{
    char code = char(ll_obj2char(c));
    if (code == ' ') return out_text(stream, "#\\\\s", 4), Word(0);
    char text[8] = "#\\";
    char *end = escape_into(text + 2, reinterpret_cast<const unsigned char *>(&code), 1, '"');
    out_text(stream, text, long(end - text));
    return 0;
}

VLK_ENTRY(prin_id, "prin-object", Word next, Word zero, Word id, Word stream)
{
    Word reference = slot(stream, S_ABBREVIATE_PACKAGE_P) ? slot(stream, S_PACKAGE) : Word(0);
    bool keyword = has_clan(id, LL_CW_KEYWORD);
    out_symbol(stream, keyword ? ll_keyword_symbol(id) : id, reference);
    if (keyword) out_char(stream, ':', false);
    return 0;
}

VLK_ENTRY(prin_address, "prin-object", Word next, Word zero, Word a, Word stream)
{
    out_hex(stream, "#@", ll_row_ref(a, 0));
    return 0;
}

VLK_ENTRY(prin_function, "prin-object", Word next, Word zero, Word f, Word stream)
{
    out_text(stream, "#<", 2);
    print_level(stream, call(SYM("type-of"), f));
    out_char(stream, ' ', false);
    print_level(stream, call(SYM("function-name"), f));
    out_hex(stream, " c:#p", ll_row_ref(f, 0));
    out_hex(stream, " #p", f);
    out_char(stream, '>', false);
    return 0;
}

// The abbreviated prefix of a two-element list headed by a quoting symbol,
// and the pretty-printer flag under which its element prints.
const char *quote_prefix(Word head, bool *pretty)
{
    *pretty = false;
    if (head == SYM("quote")) return "'";
    if (head == SYM("function")) return "#'";
    if (head == SYM("message")) return "#!";
    *pretty = true;
    if (head == SYM("quasiquote")) return "`";
    if (head == SYM("unquote")) return ",";
    if (head == SYM("unquote-splicing")) return ",@";
    return nullptr;
}

VLK_ENTRY(prin_cons, "prin-object", Word next, Word zero, Word list, Word stream)
{
    if (static_value(st.in_pretty) && is_cons(ll_cdr(list)) && !ll_cdr(ll_cdr(list))) {
        bool pretty;
        if (const char *prefix = quote_prefix(ll_car(list), &pretty)) {
            out_text(stream, prefix);
            // The binding is undone by the unwinding when a throw passes.
            ll_push_dynamic_binding(st.in_pretty, pretty ? ll_t() : Word(0));
            print_level(stream, ll_car(ll_cdr(list)));
            ll_pop_dynamic_binding();
            return 0;
        }
    }
    out_char(stream, '(', false);
    // The element being printed; when the limit cuts it, "..." tells that
    // more followed, and the list closes its parenthesis on the way out.
    Word volatile rest = list;
    bool thrown;
    catch_throw(
        tag(),
        [&] {
            print_level(stream, ll_car(rest));
            rest = ll_cdr(rest);
            while (is_cons(rest)) {
                if (num(slot(context_of(stream), PC_COLUMN)) != 0) out_char(stream, ' ', false, true);
                print_level(stream, ll_car(rest));
                rest = ll_cdr(rest);
            }
            if (rest) {
                out_text(stream, " . ", 3);
                print_level(stream, rest);
                rest = 0;
            }
            return Word(0);
        },
        &thrown);
    if (!thrown) return out_char(stream, ')', false), Word(0);
    Word pc = context_of(stream);
    if (is_cons(rest) && ll_cdr(rest)) store(stream, pc, "...", 3);
    store(stream, pc, ")", 1);
    throw_to_tag();
    return 0;
}

VLK_ENTRY(prin_vector, "prin-object", Word next, Word zero, Word v, Word stream)
{
    out_text(stream, "#(", 2);
    long n = long(ll_vector_length(v));
    for (long i = 0; i < n; i++) {
        print_level(stream, ll_row_ref(v, size_t(i)));
        if (i + 1 < n && num(slot(context_of(stream), PC_COLUMN)) != 0) out_char(stream, ' ', false, true);
    }
    out_char(stream, ')', false);
    return 0;
}

// Any other object: #s followed by its type and the first keyword and value
// of each slot that has initialization keywords.
VLK_ENTRY(prin_default, "prin-object", Word next, Word zero, Word x, Word stream)
{
    out_text(stream, "#s", 2);
    Word head = list1(call(SYM("type-of"), x)), tail = head;
    for (Word l = call(SYM("class-slots"), call(SYM("class-of"), x)); is_cons(l); l = ll_cdr(l)) {
        Word keywords = call(SYM("slot-keywords"), ll_car(l));
        if (!is_cons(keywords)) continue;
        Word value = funcall(call(SYM("slot-reader"), ll_car(l)), x);
        Word cell = list2(ll_car(keywords), value);
        ll_row_set(tail, 1, cell);
        tail = ll_cdr(cell);
    }
    print_level(stream, head);
    ll_free_list(head);
    return 0;
}

// end-of-line on a stream: the newline and the left margin, counted against
// the character limit.
VLK_ENTRY(end_of_line_method, "end-of-line", Word next, Word zero, Word stream)
{
    Word pc = context_of(stream), eol = slot(pc, PC_EOL);
    room(stream, pc, "\n", 1, true, true);
    store(stream, pc, "\n", 1);
    add_to(pc, PC_LINES, 1);
    set_slot(pc, PC_COLUMN, fix(0));
    if (!eol || !slot(eol, EOL_IGNORE_LMARGIN_P)) {
        Word left = slot(stream, S_LEFT_MARGIN);
        for (long i = ll_fixnump(left) ? num(left) : 0; i > 0; i--) {
            room(stream, pc, " ", 1, true, true);
            store(stream, pc, " ", 1);
        }
    }
    // The flush signals <flush-buffer>; a line end reported while that
    // signal finds no handler leaves its text to the flush under way.
    if (slot(stream, S_INTERACTIVEP) && !flushing_at_eol) {
        flushing_at_eol = true;
        protect([&] { return call(SYM("internal.flush-buffer"), stream); }, [] { flushing_at_eol = false; });
    }
    return 0;
}

VLK_ENTRY(default_end_of_line, "default-handler", Word next, Word zero, Word condition)
{
    return call(SYM("end-of-line"), slot(condition, IO_STREAM));
}

// The symbol whose function cell holds the function, or ().
VLK_ENTRY(function_name_method, "function-name", Word next, Word zero, Word f)
{
    return call(SYM("internal.hunt-for-function-name"), f);
}

// ---------------------------------------------------------------------------
// Public operations.

// The stream argument, (stdout) when not given; false with the error's value
// in *stream when it is not a stream.
bool stream_arg(Word caller, Opt given, Word *stream)
{
    Word s = given.given && given.value ? given.value : call(SYM("stdout"));
    if (!streamp(s)) {
        *stream = raise(caller, SYM("internal.errstrma"), s);
        return false;
    }
    *stream = s;
    return true;
}

VLK_DEFUN(prin, "prin", Word x, Opt stream_arg_)
{
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    operation(stream, [&] {
        print_level(stream, x);
        return Word(0);
    });
    return x;
}

VLK_DEFUN(print, "print", Word x, Opt stream_arg_)
{
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    operation(stream, [&] {
        print_level(stream, x);
        return Word(0);
    });
    call(SYM("newline"), stream, Word(0));
    return x;
}

VLK_DEFUN(newline, "newline", Opt stream_arg_, Opt ignore_lmargin_p)
{
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    Word ignore = ignore_lmargin_p.or_else(0);
    return operation(stream, [&] { return line_end(stream, ignore); });
}

VLK_DEFUN(prin_char_fn, "prin-char", Word c, Opt stream_arg_, Opt count)
{
    if (!ll_charp(c)) return not_a(SELF, SYM("<char>"), SYM("char"), c);
    Word n = count.or_else(fix(1));
    if (!ll_fixnump(n)) return not_a(SELF, SYM("<int>"), SYM("times"), n);
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    if (num(n) < 0) return raise(SELF, SYM("erroob"), n);
    char code = char(ll_obj2char(c));
    operation(stream, [&] {
        for (long i = num(n); i > 0; i--) out_char(stream, code, false);
        return Word(0);
    });
    return 0;
}

VLK_DEFUN(prin_string_fn, "prin-string", Word s, Opt stream_arg_)
{
    if (!is_string(s)) return not_a(SELF, SYM("<string>"), SYM("string"), s);
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    operation(stream, [&] {
        out_string(stream, s, long(ll_string_length(s)), false, 0);
        return Word(0);
    });
    return 0;
}

VLK_DEFUN(flush, "flush", Opt stream_arg_)
{
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    return call(SYM("internal.flush-buffer"), stream);
}

VLK_DEFUN(stream_output_column, "stream-output-column", Opt stream_arg_)
{
    Word stream;
    if (!stream_arg(SELF, stream_arg_, &stream)) return stream;
    return slot(context_of(stream), PC_COLUMN);
}

VLK_DEFUN(pkg_sprin, "internal.pkg-sprin", Word x, Word package, Word abbreviate_p)
{
    Word stream = call(SYM("make-string-stream"));
    call(SYM("internal.stream-right-margin-set"), stream, Word(0));
    if (abbreviate_p) {
        call(SYM("internal.stream-package-set"), stream, package);
        call(SYM("internal.stream-abbreviate-package-p-set"), stream, abbreviate_p);
    }
    operation(stream, [&] {
        print_level(stream, x);
        return Word(0);
    });
    call(SYM("flush"), stream);
    Word text = call(SYM("string-stream-contents"), stream);
    ll_free_row(stream);
    return text;
}

VLK_DEFUN(sprin, "sprin", Word x) { return pkg_sprin::body(x, Word(0), Word(0)); }

// Output primitives for the other printers: no argument checks.
Word count_or(Opt count, Word s) { return count.or_else(fix(long(ll_string_length(s)))); }

VLK_DEFUN(out_char_fn, "internal.out-char", Word stream, Word c, Word no_margin_p, Opt drop_at_break_p)
{
    out_char(stream, char(ll_obj2char(c)), no_margin_p != 0, drop_at_break_p.or_else(0) != 0);
    return 0;
}

VLK_DEFUN(out_string_fn, "internal.out-string", Word stream, Word s, Opt count, Opt no_margin_p, Opt start)
{
    out_string(stream, s, num(count_or(count, s)), no_margin_p.or_else(0) != 0, num(start.or_else(fix(0))));
    return 0;
}

VLK_DEFUN(output_string_fn, "internal.output-string", Word stream, Word s, Opt count, Opt no_margin_p, Opt start)
{
    long n = num(count_or(count, s)), from = num(start.or_else(fix(0)));
    bool no_margin = no_margin_p.or_else(0) != 0;
    operation(stream, [&] {
        out_string(stream, s, n, no_margin, from);
        return Word(0);
    });
    return 0;
}

// ---------------------------------------------------------------------------
// Elaboration.


void top_level()
{
    ll_check_in_roots(&st.in_pretty, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.in_pretty = ll_static_addr(SYM("internal.*in-pretty-printer-p*"));
    set_static_value(st.in_pretty, 0);

    Word gf = define_generic(SYM("prin-object"), kTwo);
    const std::pair<const char *, LL_code> methods[] = {
        {"<object>", &entry<prin_default>}, {"<string>", &entry<prin_string>},     {"<char>", &entry<prin_char>},
        {"<int>", &entry<prin_int>},        {"<address>", &entry<prin_address>},   {"<function>", &entry<prin_function>},
        {"<null>", &entry<prin_null>},      {"<cons>", &entry<prin_cons>},         {"<vector>", &entry<prin_vector>},
        {"<id>", &entry<prin_id>},          {"<float>", &entry<prin_float>},
    };
    for (const auto &m : methods) define_method(gf, kTwo, list2(vlk_string2symbol(m.first), SYM("<object>")), m.second);

    gf = define_generic(SYM("end-of-line"), kOne);
    define_method(gf, kOne, list1(SYM("<stream>")), &entry<end_of_line_method>);
    gf = define_generic(SYM("function-name"), kOne);
    define_method(gf, kOne, list1(SYM("<function>")), &entry<function_name_method>);
    define_method(ll_symbol_function(SYM("default-handler")), kOne, list1(SYM("<end-of-line>")),
                  &entry<default_end_of_line>);
}

}  // namespace

namespace vlk::io {
kit::Word print_context_for(kit::Word stream) { return context_of(stream); }
void write_char(kit::Word stream, char c, bool no_margin) { out_char(stream, c, no_margin); }
void write_text(kit::Word stream, const char *p, long n, bool no_margin) { out_text(stream, p, n, no_margin); }
}  // namespace vlk::io

VLK_MODULE(vlkprine, "standard", top_level)
