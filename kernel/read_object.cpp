// The reader's object half: the read state and line input from a stream's
// buffer, blanks and comments, lists, vectors, quote forms, sharp syntax,
// source regions, read errors and the entry points.
//
// A read error or an end of input does not jump: it marks the running read as
// cut short (Ctx::cut) and every level returns, so nothing ever jumps into a
// frame that has returned, and a read nested inside a sharp function keeps
// the outer read's state. A Velk error raised by a function the reader calls
// may still unwind through these frames: they hold no C++ destructors, and the
// read state is written back before every such call.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "reader.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/stack.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

namespace vlk::reader {

namespace {

using uc = unsigned char;

// Reader constants and the Velk functions called by name: registered roots.
struct ReaderRoots {
    LL_object sharp_function[256];
    LL_object default_sharp;
    LL_object quote_symbols[7];  // function message class quote quasiquote unquote unquote-splicing
    LL_object safe_make_instance;
    LL_object fill_buffer, read_error, make_filename, apply;
} roots;

const char *const kQuoteNames[7] = {"function", "message", "class", "quote", "quasiquote", "unquote",
                                    "unquote-splicing"};

LL_object *W(LL_object r) { return ll_row_words(r); }
long fix(LL_object x) { return long(ll_obj2int(x)); }


// ---- read state and line cache

void sync(Ctx &c);
void reload(Ctx &c);

// A call out of the reader that may read the same stream: the state is
// written back before and taken again after.
template <class F> LL_object call_out(Ctx &c, F call)
{
    sync(c);
    LL_object r = call();
    reload(c);
    return r;
}

LL_object make_state()
{
    LL_object s = llv_make_vector(VLK_RS_WORDS * VLK_WORD_BYTES, 0);
    W(s)[VLK_RS_LINE_NUMBER] = ll_int2obj(0);
    W(s)[VLK_RS_CUR] = ll_int2obj(0);
    W(s)[VLK_RS_LINE] = lli_make_string(2, 0);
    W(s)[VLK_RS_LINE_LENGTH] = ll_int2obj(0);
    W(s)[VLK_RS_LINE_START] = ll_int2obj(0);
    W(s)[VLK_RS_LAST_EOL] = ll_int2obj(10);
    return s;
}

void reload(Ctx &c)
{
    LL_object *s = W(c.state);
    const uc *base = reinterpret_cast<const uc *>(s[VLK_RS_LINE]);
    c.line = base + fix(s[VLK_RS_LINE_START]);
    c.cur = base + fix(s[VLK_RS_CUR]);
    c.end = c.line + fix(s[VLK_RS_LINE_LENGTH]);
}

void sync(Ctx &c)
{
    LL_object *s = W(c.state);
    W(c.state)[VLK_RS_CUR] = ll_int2obj(c.cur - reinterpret_cast<const uc *>(s[VLK_RS_LINE]));
}

void begin(Ctx &c, LL_object stream, LL_object eof_value)
{
    c.stream = stream;
    if (!ll_row_ref(stream, VLK_STREAM_READ_STATE)) W(stream)[VLK_STREAM_READ_STATE] = make_state();
    c.state = ll_row_ref(stream, VLK_STREAM_READ_STATE);
    c.regions = 0;
    c.cut_result = eof_value;
    c.cut = false;
    c.form_started = false;
    c.in_read = 0;
    c.form_line = c.form_column = c.object_line = c.object_column = 0;
    reload(c);
}

void set_line(Ctx &c, LL_object text, long start, long length)
{
    LL_object *s = W(c.state);
    s[VLK_RS_LINE] = text;
    s[VLK_RS_LINE_START] = ll_int2obj(start);
    s[VLK_RS_LINE_LENGTH] = ll_int2obj(length);
    s[VLK_RS_CUR] = ll_int2obj(start);
    reload(c);
}

// A line collected over several fills: a string used as a growing buffer.
struct Pieces {
    LL_object text;
    long length;
};

void append(Pieces &p, const char *from, long n)
{
    long need = p.length + n + 2;  // two readable bytes after the line end
    if (!p.text || long(ll_string_length(p.text)) < need) {
        long capacity = need < 64 ? 64 : need * 2;
        LL_object bigger = lli_make_string(capacity, 0);
        if (p.text) {
            memcpy(ll_string_chars(bigger), ll_string_chars(p.text), size_t(p.length));
            ll_free_row(p.text);
        }
        p.text = bigger;
    }
    memcpy(ll_string_chars(p.text) + p.length, from, size_t(n));
    p.length += n;
}

// The index of the first line end (LF or CR) from pos on, or count.
long line_end(const char *buffer, long pos, long count)
{
    const void *lf = memchr(buffer + pos, '\n', size_t(count - pos));
    long limit = lf ? static_cast<const char *>(lf) - buffer : count;
    const void *cr = memchr(buffer + pos, '\r', size_t(limit - pos));
    return cr ? static_cast<const char *>(cr) - buffer : limit;
}

// Refills the stream's buffer; true at the end of the stream. A refill that
// reports no end must have added characters: one that added none (a handler
// took the <fill-buffer> condition and gave nothing) is the end too, or the
// reader would ask again forever.
bool refill(Ctx &c)
{
    LL_object end = call_named(&roots.fill_buffer, "internal.fill-buffer", c.stream, ll_int2obj(c.in_read));
    LL_object *st = W(c.stream);
    if (fix(st[VLK_STREAM_POSITION]) >= fix(st[VLK_STREAM_COUNT])) end = ll_t();
    W(c.state)[VLK_RS_EOF] = end ? ll_t() : 0;
    return end != 0;
}

// The next line of the stream (nbol): 0, or 1 at the end of input with the
// current line empty.
int nbol(Ctx &c)
{
    LL_object *s = W(c.state);
    s[VLK_RS_LINE_NUMBER] = ll_int2obj(fix(s[VLK_RS_LINE_NUMBER]) + 1);
    c.cur = c.end;
    sync(c);
    Pieces pieces = {0, 0};
    bool at_start = true;
    for (;;) {
        LL_object *st = W(c.stream);
        long count = fix(st[VLK_STREAM_COUNT]), pos = fix(st[VLK_STREAM_POSITION]);
        if (pos >= count) {
            if (!refill(c)) continue;
            if (pieces.length) {
                append(pieces, "\n", 1);
                break;
            }
            set_line(c, W(c.state)[VLK_RS_LINE], 0, 0);
            return 1;
        }
        const char *buffer = ll_string_chars(st[VLK_STREAM_BUFFER]);
        if (at_start && fix(s[VLK_RS_LAST_EOL]) == 13 && buffer[pos] == '\n') {
            s[VLK_RS_LAST_EOL] = ll_int2obj(10);
            st[VLK_STREAM_POSITION] = ll_int2obj(++pos);
            at_start = false;
            continue;
        }
        at_start = false;
        long i = line_end(buffer, pos, count);
        if (i == count) {
            append(pieces, buffer + pos, count - pos);
            st[VLK_STREAM_POSITION] = ll_int2obj(count);
            continue;
        }
        s[VLK_RS_LAST_EOL] = ll_int2obj(buffer[i]);
        st[VLK_STREAM_POSITION] = ll_int2obj(i + 1);
        if (!pieces.length && i + 2 <= long(ll_string_length(st[VLK_STREAM_BUFFER]))) {
            set_line(c, st[VLK_STREAM_BUFFER], pos, i + 1 - pos);
            return 0;
        }
        append(pieces, buffer + pos, i + 1 - pos);
        break;
    }
    set_line(c, pieces.text, 0, pieces.length);
    return 0;
}

// ---- positions and regions

void mark_object_start(Ctx &c)
{
    c.object_line = current_line(c);
    c.object_column = current_column(c);
}

LL_object make_region(Ctx &c, long line, long column, LL_object object)
{
    LL_object r = lli_make_array(VLK_REGION_WORDS * VLK_WORD_BYTES, LL_CW_STREAM_REGION);
    LL_object *w = W(r);
    w[0] = ll_int2obj(line);
    w[1] = ll_int2obj(column);
    w[2] = ll_int2obj(current_line(c));
    w[3] = ll_int2obj(current_column(c));
    w[4] = object;
    w[5] = c.stream;
    return r;
}

void enter_region(Ctx &c, long line, long column, LL_object object)
{
    if (!c.regions || !ll_rowp(object) || ll_row_clan_word(object) == LL_CW_SYMBOL) return;
    LL_object r = make_region(c, line, column, object);
    vlk_put_hash_table_eq_1_fn(c.regions, object, r);
}

// ---- blanks and comments

bool read_object(Ctx &c, LL_object *out);
bool skipspace(Ctx &c);

// The next line, when the current one is used up; false when the read was cut
// short (an end of input: quietly before a form, else read error 3).
bool next_line(Ctx &c)
{
    if (!nbol(c)) return true;
    if (c.form_started) read_error(c, VLK_RERR_MISSING);
    c.cut = true;
    return false;
}

bool skip_block_comment(Ctx &c)
{
    c.cur += 2;
    for (;;) {
        if (c.cur >= c.end) {
            if (nbol(c)) {
                read_error(c, VLK_RERR_EOF_IN_COMMENT);
                return false;
            }
            continue;
        }
        if (c.cur[0] == '|' && c.cur[1] == '#') {
            c.cur += 2;
            return true;
        }
        c.cur++;
    }
}

// Applies the head symbol's function to the rest of the list, unevaluated, at
// most LL_MAX_SPREAD_ARGS of them; the result is dropped.
constexpr long kMaxSpreadArgs = 60;

void call_read_time(Ctx &c, LL_object form)
{
    LL_object head = ll_car(form), args = 0, last = 0;
    long n = 0;
    for (LL_object a = ll_cdr(form); ll_consp(a); a = ll_cdr(a)) {
        if (n++ >= kMaxSpreadArgs) {
            fprintf(vlkstdout, "** read: too many args for #;(%.*s", int(ll_symbol_name_length(head)),
                    ll_symbol_name_chars(head));
            fprintf(vlkstdout, " ...) dropped #@%lx\n", ll_car(a));
            continue;
        }
        LL_object cell = ll_make_cons(ll_car(a), 0);
        if (last) ll_rplacd(last, cell);
        else args = cell;
        last = cell;
    }
    call_out(c, [&] { return call_named(&roots.apply, "apply", ll_symbol_function(head), args); });
}

// "#;" and the object after it: inside the object an end of input is an
// error, as inside any form.
bool skip_read_time_call(Ctx &c)
{
    c.cur += 2;
    bool started = c.form_started;
    long in_read = c.in_read;
    c.form_started = true;
    c.in_read = 1;
    LL_object form;
    bool ok = skipspace(c) && read_object(c, &form);
    c.form_started = started;
    c.in_read = in_read;
    if (!ok) return false;
    if (ll_consp(form) && ll_rowp(ll_car(form)) && ll_row_clan_word(ll_car(form)) == LL_CW_SYMBOL)
        call_read_time(c, form);
    return true;
}

bool skipspace(Ctx &c)
{
    for (;;) {
        if (c.cur >= c.end) {
            if (!next_line(c)) return false;
            continue;
        }
        switch (*c.cur) {
        case '\t':
        case '\v':
        case '\f':
        case ' ': c.cur++; break;
        case '\n':
        case '\r': c.cur = c.end; break;
        case ';':
            while (c.cur < c.end && *c.cur != '\n' && *c.cur != '\r' && *c.cur) c.cur++;
            break;
        case '#':
            if (c.cur[1] == '|') {
                if (!skip_block_comment(c)) return false;
            } else if (c.cur[1] == ';') {
                if (!skip_read_time_call(c)) return false;
            } else {
                return true;
            }
            break;
        default: return true;
        }
    }
}

// ---- objects

void append_element(LL_object &head, LL_object &last, LL_object x)
{
    LL_object cell = ll_make_cons(x, 0);
    if (last) ll_rplacd(last, cell);
    else head = cell;
    last = cell;
}

bool read_list(Ctx &c, LL_object *out)
{
    LL_object head = 0, last = 0, tail = 0;
    for (;;) {
        if (!skipspace(c)) return false;
        if (*c.cur == ')') break;
        if (*c.cur == '.' && !classes.name_or_pipe[c.cur[1]]) {
            c.cur++;
            if (!skipspace(c) || !read_object(c, &tail) || !skipspace(c)) return false;
            break;
        }
        LL_object x;
        if (!read_object(c, &x)) return false;
        append_element(head, last, x);
    }
    if (*c.cur != ')') {
        read_error(c, VLK_RERR_MANY_CDRS);
        return false;
    }
    c.cur++;
    if (last) ll_rplacd(last, tail);
    else head = tail;
    *out = head;
    return true;
}

bool read_vector(Ctx &c, LL_object *out)
{
    LL_object elements;
    long n = 0;
    LL_object head = 0, last = 0;
    for (;;) {
        if (!skipspace(c)) return false;
        if (*c.cur == ')') break;
        LL_object x;
        if (!read_object(c, &x)) return false;
        append_element(head, last, x);
        n++;
    }
    c.cur++;
    elements = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++, head = ll_cdr(head)) W(elements)[i] = ll_car(head);
    *out = elements;
    return true;
}

bool read_next(Ctx &c, LL_object *x) { return skipspace(c) && read_object(c, x); }

// An unknown sharp syntax is reported where the "#" stands.
bool read_sharp(Ctx &c, long ch, LL_object *out)
{
    long line = c.object_line, column = c.object_column;
    LL_object x;
    if (!read_next(c, &x)) return false;
    LL_object f = roots.sharp_function[ch & 255];
    if (f == roots.default_sharp) {
        fprintf(vlkstdout, " ** undefined sharp syntax #%c", int(ch));
        c.object_line = line;
        c.object_column = column;
        read_error(c, VLK_RERR_SHARP);
        return false;
    }
    *out = call_out(c, [&] { return call_velk(f, c.stream, ll_char2obj(unsigned(ch)), x); });
    return true;
}

bool read_structure(Ctx &c, LL_object *out)
{
    LL_object x;
    if (!read_next(c, &x)) return false;
    LL_object maker = vlk_symbol_by_name(&roots.safe_make_instance, "internal.safe-make-instance");
    // () is the instance that could not be made.
    if (x) *out = call_out(c, [&] { return call_named(&roots.apply, "apply", ll_symbol_function(maker), x); });
    if (!x || !*out) {
        read_error(c, VLK_RERR_MAK_INST);
        return false;
    }
    return true;
}

bool read_filename(Ctx &c, LL_object *out)
{
    LL_object x;
    if (!read_next(c, &x)) return false;
    *out = call_out(c, [&] { return call_named(&roots.make_filename, "make-filename", x); });
    return true;
}

bool read_object(Ctx &c, LL_object *out)
{
    VLK_CHECK_NATIVE_STACK();
    mark_object_start(c);
    long line = c.object_line, column = c.object_column;
    LL_object v = 0;
    int k = read_word(c, &v);
    bool ok = true;
    switch (k) {
    case KIND_CUT: return false;
    case KIND_LIST: ok = read_list(c, &v); break;
    case KIND_VECTOR: ok = read_vector(c, &v); break;
    case KIND_FUNCTION:
    case KIND_MESSAGE:
    case KIND_CLASS:
    case KIND_QUOTE:
    case KIND_QUASIQUOTE:
    case KIND_UNQUOTE:
    case KIND_UNQUOTE_SPLICING: {
        LL_object x;
        if (!read_next(c, &x)) return false;
        v = ll_make_cons(roots.quote_symbols[k == KIND_FUNCTION ? 0 : k - 4], ll_make_cons(x, 0));
        break;
    }
    case KIND_FILENAME: ok = read_filename(c, &v); break;
    case KIND_STRUCTURE: ok = read_structure(c, &v); break;
    case KIND_SHARP: ok = read_sharp(c, ll_obj2int(v), &v); break;
    case KIND_STRING:
    case KIND_CHARACTER:
    case KIND_INTEGER:
    case KIND_FLOAT:
    case KIND_KEYWORD:
    case KIND_SYMBOL:
    case KIND_ADDRESS:
    case KIND_POINTER: break;
    default: read_error(c, VLK_RERR_MISC); return false;
    }
    if (!ok) return false;
    enter_region(c, line, column, v);
    *out = v;
    return true;
}

// The answer of a read cut short: the rest of the line is dropped.
LL_object finish_cut(Ctx &c)
{
    c.cur = c.end;
    sync(c);
    return c.cut_result;
}

// The default sharp function, called from Velk: read error 1 at the stream's
// current position.
LL_object default_sharp_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object stream = argc > 0 ? va_arg(ap, LL_object) : 0;
    LL_object ch = argc > 1 ? va_arg(ap, LL_object) : 0;
    va_end(ap);
    fprintf(vlkstdout, " ** undefined sharp syntax #%c", int(ll_obj2char(ch)));
    Ctx c;
    begin(c, stream, 0);
    mark_object_start(c);
    read_error(c, VLK_RERR_SHARP);
    return c.cut_result;
}

// Lines for read-char, peek-char and read-line: false at the end of input.
bool line_ready(Ctx &c)
{
    while (c.cur >= c.end)
        if (nbol(c)) return false;
    return true;
}

}  // namespace

long current_line(const Ctx &c) { return fix(ll_row_ref(c.state, VLK_RS_LINE_NUMBER)); }
long current_column(const Ctx &c) { return long(c.cur - c.line); }

int read_error(Ctx &c, int code)
{
    long line = current_line(c), column = current_column(c);
    switch (code) {
    case VLK_RERR_SHARP:
    case VLK_RERR_ESCAPE:
    case VLK_RERR_CTRL_IN_STRING:
    case VLK_RERR_EOL_IN_STRING:
    case VLK_RERR_CTRL_IN_PIPE:
    case VLK_RERR_EOL_IN_PIPE:
        line = c.object_line;
        column = c.object_column;
        break;
    case VLK_RERR_MISSING:
        line = c.form_line;
        column = c.form_column;
        break;
    }
    c.cur = c.end;
    sync(c);
    c.cut_result = call_named(&roots.read_error, "internal.read-error", c.stream, ll_int2obj(line),
                              ll_int2obj(column), ll_int2obj(code));
    reload(c);
    c.cut = true;
    return KIND_CUT;
}

}  // namespace vlk::reader

using namespace vlk::reader;

extern "C" {

LL_object vlk_read(LL_object stream, LL_object eof_value, LL_object regions, LL_object positionp)
{
    Ctx c;
    begin(c, stream, eof_value);
    c.regions = regions;
    c.form_line = current_line(c);
    c.form_column = current_column(c);
    if (c.cur >= c.end && nbol(c)) return finish_cut(c);
    if (!skipspace(c)) return finish_cut(c);
    c.in_read = 1;
    c.form_started = true;
    c.form_line = current_line(c);
    c.form_column = current_column(c);
    LL_object object;
    if (!read_object(c, &object)) return finish_cut(c);
    sync(c);
    return positionp ? make_region(c, c.form_line, c.form_column, object) : object;
}

LL_object vlk_read_line(LL_object stream, LL_object eof_value)
{
    Ctx c;
    begin(c, stream, eof_value);
    if (!line_ready(c)) return eof_value;
    const uc *from = c.cur;
    c.cur = c.end;
    sync(c);
    return ll_make_substring_copying_c(reinterpret_cast<const char *>(from), long(c.end - 1 - from));
}

static LL_object next_char(LL_object stream, LL_object eof_value, bool consume)
{
    Ctx c;
    begin(c, stream, eof_value);
    if (!line_ready(c)) return eof_value;
    LL_object ch = ll_char2obj(*c.cur);
    if (consume) c.cur++;
    sync(c);
    return ch;
}

LL_object vlk_read_char(LL_object stream, LL_object eof_value) { return next_char(stream, eof_value, true); }
LL_object vlk_peek_char(LL_object stream, LL_object eof_value) { return next_char(stream, eof_value, false); }

long vlk_skip_parens(LL_object stream)
{
    Ctx c;
    begin(c, stream, 0);
    while (skipspace(c) && *c.cur == ')') c.cur++;
    if (!c.cut) sync(c);
    return 0;
}

long vlk_input_stream_ready_p(LL_object stream)
{
    Ctx c;
    begin(c, stream, 0);
    if (c.cur < c.end) return 1;
    LL_object *st = ll_row_words(stream);
    long count = ll_obj2int(st[VLK_STREAM_COUNT]), pos = ll_obj2int(st[VLK_STREAM_POSITION]);
    if (pos >= count) return 0;
    const char *buffer = ll_string_chars(st[VLK_STREAM_BUFFER]);
    bool completes_cr = ll_obj2int(ll_row_ref(c.state, VLK_RS_LAST_EOL)) == 13 && buffer[pos] == '\n';
    return completes_cr && pos + 1 >= count ? 0 : 1;
}

void vlk_store_current_position(LL_object stream, long *line, long *column)
{
    Ctx c;
    begin(c, stream, 0);
    *line = current_line(c);
    *column = current_column(c);
}

long define_sharp_function(long character, LL_object function)
{
    LL_object &entry = roots.sharp_function[character & 255];
    if (entry != roots.default_sharp)
        fprintf(vlkstdout, "* redefining sharp macro %c: #@%lx -> #@%lx\n", int(character), entry, function);
    entry = function;
    return 0;
}

void vlk_init_read(void)
{
    define_syllable_readers();
    ll_check_in_roots(&roots.sharp_function[0], sizeof roots / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    for (int i = 0; i < 7; i++) roots.quote_symbols[i] = vlk_string2symbol(kQuoteNames[i]);
    init_reader_floats();
    LL_object f = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_FUNCTION);
    ll_row_words(f)[0] = reinterpret_cast<LL_object>(&default_sharp_entry);
    ll_row_words(f)[1] = f + 2 * VLK_WORD_BYTES;
    roots.default_sharp = f;
    for (LL_object &entry : roots.sharp_function) entry = f;
    init_is_name_char();
}

}  // extern "C"
