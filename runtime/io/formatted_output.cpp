// Module vlkprintf: formatted output. printf, fprintf, efprintf and sprintf
// copy the plain characters of a format and format each "%" directive with
// one argument (two with "*"): through the kernel's checked one-directive
// formatting, or, for "%A", with the printer. Format errors are signalled, or
// in the forgiving mode of efprintf shown inline after " **", so that
// reporting an error never fails.
#include <cstring>

#include "class_specs.h"
#include "io_kit.h"
#include "printer_output.h"
#include "stream_layout.h"
#include "vlk/numbers.h"
#include "vlk/streams.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("streamp"), sym("stdout"), sym("stderr"), sym("messagep"), sym("internal.message-translation"),
             sym("internal.flush-buffer"), sym("internal.pkg-sprin"), sym("string"), sym("flush"),
             sym("make-string-stream"), sym("string-stream-contents"), sym("internal.*prin-chars-tag*"),
             sym("internal.*printf-tag*"), sym("internal.*trap-error-tag*"), sym("internal.trap-error-handler"), sym("default-handler"), sym("functionp"),
             sym("rizadez.throw-tag-not-found"), sym("printf"), sym("fprintf"), sym("efprintf"), sym("sprintf"),
             sym("format-spec"), sym("format"), sym("internal.errstrma"), sym("errnsa"), sym("internal.errpfnmc"),
             sym("internal.errpfnma"), sym("internal.errpftma"), sym("internal.errpfndir"),
             sym("internal.errpfdirmm"), str("** efprintf: no format string: %A "), str(" %A"),
             elab(sym("internal.*printf-error-p*")), elab(sym("internal.*print-error-p*")),
             elab(sym("internal.*trap-error-p*")), elab(sym("internal.*current-handlers*")))

const Message kMessages[] = {
    {"internal.errpfnmc", "not enough characters in %A from #%A", "plus de caractères dans %A de #%A"},
    {"internal.errpfnec", "illegal escaped character in %A at %A", "mauvais caractère echappé dans %A à %A"},
    {"internal.errpfnhex", "not a hex character in %A at #%A", "caractère non-hexadecimal dans %A à #%A"},
    {"internal.errpfnma", "not enough arguments to format in %A at #%A", "plus d'arguments à formatter dans %A à #%A"},
    {"internal.errpftma", "too many arguments to format in %A at #%A", "trop d'arguments à formatter dans %A à #%A"},
    {"internal.errpfndir", "illegal formatting directive in %A at #%A", "mauvais directive de formattage dans %A à #%A"},
    {"internal.errpfdirmm", "mismatch between directive and argument type in %A at #%A",
     "erreur de type dans le directive dans %A à #%A"},
};

struct State {
    Word printf_error_p;    // static cell of internal.*printf-error-p*
    Word print_error_p;     // internal.*print-error-p*
    Word trap_error_p;      // internal.*trap-error-p*
    Word current_handlers;  // internal.*current-handlers*
} st;

constexpr const char kConversions[] = "idouxXfeEgGcspA";

Word fix(long n) { return ll_int2obj(n); }
long num(Word x) { return long(ll_obj2int(x)); }
bool streamp(Word x) { return x && call(SYM("streamp"), x); }
long length_of(Word s) { return long(ll_string_length(s)); }

void throw_to(Word tag, Word value)
{
    if (ll_catch_tag_present_p(tag)) ll_throw(ll_lookup_catch_tag(tag), value);
    raise(0, SYM("rizadez.throw-tag-not-found"), tag);
}

// f of x under the trap of errors: false when f signalled an error. With
// report_p the trapped error is still printed.
template <class F> bool trapped(F f, Word *value, bool report_p = false)
{
    ll_push_dynamic_binding(st.print_error_p, report_p ? ll_t() : Word(0));
    ll_push_dynamic_binding(st.trap_error_p, 0);
    // Under an empty chain, or one that starts with no function, the stream
    // conditions of the printing still get their default handling.
    Word chain = static_value(st.current_handlers);
    if (!ll_consp(chain) || !call(SYM("functionp"), ll_car(chain)))
        chain = ll_make_cons(ll_symbol_function(SYM("default-handler")), 0);
    Word cell = ll_make_cons(ll_symbol_function(SYM("internal.trap-error-handler")), chain);
    ll_push_dynamic_binding(st.current_handlers, cell);
    bool thrown;
    Word v = catch_throw(SYM("internal.*trap-error-tag*"), [&] { return f(); }, &thrown);
    ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
    *value = v;
    return !thrown;
}

// One call of the engine. The arguments stay on the caller's argument frame.
struct Call {
    Word caller, stream, format;  // format: the text, a string
    const Word *args;
    long nargs, next;  // the arguments and the index of the first not consumed
    long pos, chars;
    bool errorp;
};

Word remaining_list(const Call &c) { return list_of(c.nargs - c.next, c.args + c.next); }

// Writes n characters as one piece without margin check and counts them.
void emit(Call &c, const char *p, long n)
{
    write_text(c.stream, p, n, true);
    c.chars += n;
}
void emit_printed(Call &c, Word x)
{
    Word text = call(SYM("internal.pkg-sprin"), x, Word(0), Word(0));
    emit(c, ll_string_chars(text), length_of(text));
    ll_free_row(text);
}

// A format error: signalled, or shown inline and the call ended.
void format_error(Call &c, Word message)
{
    if (c.errorp) {
        call(SYM("internal.flush-buffer"), c.stream);
        raise(c.caller, message, c.format, fix(c.pos), remaining_list(c));
        return throw_to(SYM("internal.*printf-tag*"), 0);
    }
    emit(c, " **", 3);
    emit(c, ll_string_chars(c.format) + c.pos, length_of(c.format) - c.pos);
    for (long i = c.next; i < c.nargs; i++) {
        emit(c, " ", 1);
        emit_printed(c, c.args[i]);
    }
    call(SYM("internal.flush-buffer"), c.stream);
    throw_to(SYM("internal.*printf-tag*"), 0);
}

// The printed form of x for "%A": "**" when printing it fails in the
// forgiving mode; in the reporting mode the failure is a mismatch.
Word printed_form(Call &c, Word x)
{
    Word form;
    Word package = slot(c.stream, S_PACKAGE), abbreviate = slot(c.stream, S_ABBREVIATE_PACKAGE_P);
    if (trapped([&] { return call(SYM("internal.pkg-sprin"), x, package, abbreviate); }, &form, c.errorp))
        return form;
    if (c.errorp) format_error(c, SYM("internal.errpfdirmm"));
    return ll_make_string_copying_c("**");
}

// The text of one directive of conversion conv, formatted with the value.
Word format_directive(Call &c, Word directive, char conv, Word value, Word width)
{
    char *text = ll_string_chars(directive);
    char &letter = text[length_of(directive) - 1];
    Word result = 0;
    bool mismatch = false;
    if (strchr("idouxX", conv)) {
        if (ll_fixnump(value)) result = vlk_sprintf1_long(text, num(value), width);
        else mismatch = true;
    } else if (strchr("feEgG", conv)) {
        if (has_clan(value, LL_CW_FLOAT)) {
            double d = ll_float_value(value);
            result = vlk_sprintf1_double(text, &d, width);
        } else mismatch = true;
    } else if (conv == 'c') {
        long code = -1;
        if (ll_fixnump(value) && num(value) >= 0 && num(value) <= 255) code = num(value);
        else if (ll_charp(value)) code = long(ll_obj2char(value));
        else if (is_string(value) && length_of(value) == 1) code = (unsigned char)ll_string_chars(value)[0];
        if (code >= 0) result = vlk_sprintf1_long(text, code, width);
        else mismatch = true;
    } else if (conv == 's') {
        // A value that string has no method for is a mismatch without a call.
        Word s;
        if (is_string(value)) result = vlk_sprintf1_string(text, value, width);
        else if (call(VLK_NAMED("compute-applicable-methods"), ll_symbol_function(SYM("string")),
                      ll_make_cons(value, 0)) &&
                 trapped([&] { return call(SYM("string"), value); }, &s) && is_string(s))
            result = vlk_sprintf1_string(text, s, width);
        else mismatch = true;
    } else if (conv == 'p') {
        letter = 'x';
        result = vlk_sprintf1_ptr(text, value, width);
    } else {
        letter = 's';
        Word form = printed_form(c, value);
        result = vlk_sprintf1_string(text, form, width);
        ll_free_row(form);
    }
    if (mismatch) {
        if (c.errorp) format_error(c, SYM("internal.errpfdirmm"));
        letter = 's';
        Word form = printed_form(c, value);
        result = vlk_sprintf1_string(text, form, width);
        ll_free_row(form);
    }
    // The kernel refuses what it cannot format safely (a length letter or a
    // flag that the conversion does not take, an overlong width).
    if (!result) format_error(c, SYM("internal.errpfndir"));
    return result;
}

void run(Call &c)
{
    const long n = length_of(c.format);
    for (;;) {
        const char *text = ll_string_chars(c.format);
        if (c.pos >= n) {
            if (c.next >= c.nargs) return;
            if (c.errorp) return format_error(c, SYM("internal.errpftma"));
            emit(c, " :", 2);
            for (long i = c.next; i < c.nargs; i++) {
                emit(c, " ", 1);
                emit_printed(c, c.args[i]);
            }
            call(SYM("internal.flush-buffer"), c.stream);
            return;
        }
        char ch = text[c.pos];
        if (ch != '%') {
            write_char(c.stream, ch, true);
            c.chars++;
            c.pos++;
            continue;
        }
        if (c.pos + 1 >= n) return format_error(c, SYM("internal.errpfnmc"));
        if (text[c.pos + 1] == '%') {
            write_char(c.stream, '%', true);
            c.chars++;
            c.pos += 2;
            continue;
        }
        long end = c.pos + 1;
        while (end < n && !strchr(kConversions, text[end])) end++;
        if (end >= n) return format_error(c, SYM("internal.errpfndir"));
        if (c.next >= c.nargs) return format_error(c, SYM("internal.errpfnma"));
        long dlen = end + 1 - c.pos;
        bool star = memchr(text + c.pos, '*', size_t(dlen)) != nullptr;
        Word width = 0;
        if (star) {
            width = c.args[c.next];
            if (c.next + 1 >= c.nargs) return format_error(c, SYM("internal.errpfnma"));
            if (!ll_fixnump(width)) return format_error(c, SYM("internal.errpfdirmm"));
        }
        Word directive = lli_make_string(dlen, 0);
        memcpy(ll_string_chars(directive), text + c.pos, size_t(dlen));
        Word piece = format_directive(c, directive, text[end], c.args[c.next + (star ? 1 : 0)], width);
        emit(c, ll_string_chars(piece), length_of(piece));
        ll_free_row(piece);
        ll_free_row(directive);
        c.next += star ? 2 : 1;
        c.pos = end + 1;
    }
}

// The engine: the character limit applies to the call as a whole; a throw to
// either tag ends it with ().
Word engine(Word caller, Word stream, Word format, const Word *args, long nargs)
{
    if (call(SYM("messagep"), format)) format = call(SYM("internal.message-translation"), format);
    Word pc = print_context_for(stream), saved = slot(pc, PC_CHARS);
    set_slot(pc, PC_CHARS, fix(0));
    Call c{caller, stream, format, args, nargs, 0, 0, 0, static_value(st.printf_error_p) != 0};
    Call *cp = &c;
    return protect(
        [&] {
            return catch_throw(SYM("internal.*printf-tag*"), [&] {
                return catch_throw(SYM("internal.*prin-chars-tag*"), [&] {
                    run(*cp);
                    return fix(cp->chars);
                });
            });
        },
        [&] { set_slot(pc, PC_CHARS, saved); });
}

bool format_p(Word x) { return is_string(x) || call(SYM("messagep"), x); }
Word bad_format(Word caller, Word format) { return not_a(caller, SYM("format-spec"), SYM("format"), format); }

VLK_DEFUN(printf_fn, "printf", Word format, Rest args)
{
    if (!format_p(format)) return bad_format(SELF, format);
    return engine(SELF, call(SYM("stdout")), format, args.v, args.n);
}

VLK_DEFUN(fprintf_fn, "fprintf", Word stream, Word format, Rest args)
{
    if (!format_p(format)) return bad_format(SELF, format);
    if (!streamp(stream)) return raise(SELF, SYM("internal.errstrma"), stream);
    return engine(SELF, stream, format, args.v, args.n);
}

// Never signals a format error; a format that is none prints itself and the
// arguments.
VLK_DEFUN(efprintf_fn, "efprintf", Word stream_arg, Word format, Rest args)
{
    Word stream = streamp(stream_arg) ? stream_arg : call(SYM("stderr"));
    // The binding is undone by the unwinding when an error passes through.
    ll_push_dynamic_binding(st.printf_error_p, 0);
    Word value;
    if (format_p(format)) {
        value = engine(SELF, stream, format, args.v, args.n);
    } else {
        Word f = STR("** efprintf: no format string: %A ");
        for (long i = 0; i < args.n; i++) f = call(VLK_NAMED("catenate"), f, STR(" %A"));
        long n = args.n + 1;
        Word *v = static_cast<Word *>(__builtin_alloca(size_t(n) * sizeof(Word)));
        v[0] = format;
        for (long i = 0; i < args.n; i++) v[i + 1] = args[i];
        value = engine(SELF, stream, f, v, n);
    }
    ll_pop_dynamic_binding();
    return value;
}

VLK_DEFUN(sprintf_fn, "sprintf", Word buffer, Word format, Rest args)
{
    if (!format_p(format)) return bad_format(SELF, format);
    if (buffer && !is_string(buffer)) return raise(SELF, SYM("errnsa"), buffer);
    Word stream = call(SYM("make-string-stream"));
    engine(SELF, stream, format, args.v, args.n);
    call(SYM("flush"), stream);
    Word text = call(SYM("string-stream-contents"), stream);
    if (!buffer) return text;
    long m = length_of(text), size = length_of(buffer);
    if (size > m) {
        memcpy(ll_string_chars(buffer), ll_string_chars(text), size_t(m));
        ll_string_chars(buffer)[m] = 0;
        return fix(m + 1);
    }
    memcpy(ll_string_chars(buffer), ll_string_chars(text), size_t(size));
    return fix(size);
}

// Each "%" counts, but one right after a counted "%" takes it back.
VLK_DEFUN(directive_count, "internal.printf-directive-count", Word string)
{
    if (!is_string(string)) return raise(SELF, SYM("errnsa"), string);
    const char *p = ll_string_chars(string);
    long count = 0;
    bool counted = false;
    for (long i = 0; i < length_of(string); i++) {
        if (p[i] != '%') {
            counted = false;
            continue;
        }
        count += counted ? -1 : 1;
        counted = !counted;
    }
    return fix(count);
}

// The record of one call's state and its accessors. The engine keeps the
// same state in its C++ frame (Call), where no Velk code reaches it, so a
// call makes no record.
constexpr SlotSpec kPrintfStateSlots[] = {
    {"internal.args", "args", NO_DEFAULT, 0},     {"internal.fstring", "fstring", NO_DEFAULT, 0},
    {"internal.pos", "", FIXNUM, 0},             {"internal.errorp", "errorp", NO_DEFAULT, 0},
    {"internal.stream", "stream", NO_DEFAULT, 0}, {"internal.caller", "caller", NO_DEFAULT, 0},
    {"internal.chars", "", FIXNUM, 0},
};
constexpr const char *kPrintfStateArgs[] = {"args", "fstring", "errorp", "stream", "caller"};
const ClassSpec kPrintfState = {"internal.<printf-state>", "<object>", kPrintfStateSlots, 7, "",
                                "internal.make-printf-state", kPrintfStateArgs, 5};
const Accessor kPrintfStateAccessors[] = {
    {"internal.printf-state-args", "internal.<printf-state>", "internal.args"},
    {"internal.printf-state-fstring", "internal.<printf-state>", "internal.fstring"},
    {"internal.printf-state-pos", "internal.<printf-state>", "internal.pos"},
    {"internal.printf-state-errorp", "internal.<printf-state>", "internal.errorp"},
    {"internal.printf-state-stream", "internal.<printf-state>", "internal.stream"},
    {"internal.printf-state-caller", "internal.<printf-state>", "internal.caller"},
    {"internal.printf-state-chars", "internal.<printf-state>", "internal.chars"},
};

void top_level()
{
    make_spec_class(kPrintfState);
    define_accessor_macros(kPrintfStateAccessors, long(sizeof kPrintfStateAccessors / sizeof *kPrintfStateAccessors));
    ll_check_in_roots(&st.printf_error_p, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.printf_error_p = ll_static_addr(SYM("internal.*printf-error-p*"));
    set_static_value(st.printf_error_p, ll_t());
    st.print_error_p = SYM("internal.*print-error-p*");
    st.trap_error_p = SYM("internal.*trap-error-p*");
    st.current_handlers = SYM("internal.*current-handlers*");
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE(vlkprintf, "standard", top_level)
