// Module vlkprettye: the code pretty printer. pprin lays a form out within
// the stream's margins, choosing per operator one of six styles; a form that
// fits in the width left is printed on one line.
#include "forms.h"
#include "vlk/stack.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("streamp"), sym("stdout"), sym("internal.errstrma"), sym("prin"), sym("prin-char"),
             sym("prin-string"), sym("newline"), sym("stream-left-margin"), sym("stream-right-margin"),
             sym("internal.stream-left-margin-set"), sym("internal.stream-right-margin-set"), sym("stream-package"),
             sym("stream-abbreviate-package-p"), sym("internal.pkg-sprin"), sym("macroexpand"),
             sym("macroexpand-1"), sym("function-source"), sym("internal.badpretmeth"), sym("internal.block"),
             sym("internal.defun"), sym("internal.progn"), sym("internal.if"), sym("internal.dumb"),
             sym("internal.macro-oper"), sym("internal.*in-pretty-printer-p*"), str(". "), str(" . "))

// Layout constants: an operator at most this wide gets its arguments aligned
// after it, when at least the minimum room is left after it on the line; a
// body goes this many columns after the operator's column.
constexpr long kMaxAlignedOperator = 10;
constexpr long kMinRoomAfterOperator = 20;
constexpr long kBodyIndentation = 1;
// A fit test's answer when the form does not fit.
constexpr long kNoFit = -1;

struct State {
    Word styles;      // operator -> style
    Word prefixes;    // quote-like operator -> prefix string
    Word data_flags;  // quote-like operator -> whether its argument is data
    Word in_pretty;   // static cell of internal.*in-pretty-printer-p*
} st;

// The operators given each style at elaboration, in this order.
const char *const kBlockOperators[] = {
    "block", "catch", "for", "prog1", "lambda", "let", "let*", "while", "withf", "unless", "debug-assert",
    "assert", "dynamic-let", "dynamic-compiler-let", "when", "case", "throw", "generic-lambda", "method-lambda",
    "destructuring-let", "with-handler", "defmessage", "repeat", "show-profiling", "show-memory-delta",
    "unwind-protect", "flet", "labels", "return-from", "cpp-let", "cpp-let*"};
const char *const kDefunOperators[] = {
    "defun", "defclass", "internal.defclass", "defgeneric", "defmethod", "setf", "pushf", "psetf", "setq",
    "incf", "decf", "internal.named-lambda", "define-cpp-class", "progv", "define-handler-method", "define",
    "defpredicate", "defconstructor", "defextern", "defstructure", "defaccessor", "defaccessor-macro",
    "trap-error", "predefun"};
const char *const kPrognOperators[] = {"progn",      "tagbody",   "cond",
                                       "collecting", "case-level", "when-debug",
                                       "with-frozen-vd-cache", "with-frozen-ws-cache"};
const char *const kIfOperators[] = {"if", "or", "and"};
// Quote-like operators: prefix and whether the argument is data.
struct QuoteLike {
    const char *op, *prefix;
    bool data;
};
const QuoteLike kQuoteLike[] = {{"quote", "'", true},        {"quasiquote", "`", false},
                                {"unquote", ",", false},     {"unquote-splicing", ",@", false},
                                {"function", "#'", true},    {"message", "#!", true}};

bool is_keyword(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }
long length_of(Word string) { return long(ll_string_length(string)); }

// The stream being printed on, its right margin while printing (the stream's
// own is () meanwhile) and what the width of a symbol depends on.
struct Out {
    Word stream;
    long right;
    Word package, abbreviate_p;
};

void prin(const Out &o, Word x) { call(SYM("prin"), x, o.stream); }
void prin_char(const Out &o, char c) { call(SYM("prin-char"), ll_char2obj(c), o.stream); }
void prin_text(const Out &o, Word s) { call(SYM("prin-string"), s, o.stream); }
long margin(Word reader, Word stream)
{
    Word m = call(reader, stream);
    return ll_fixnump(m) ? ll_obj2int(m) : 0;
}

// A new line whose text starts where width columns are left.
void newline_at(const Out &o, long width)
{
    call(SYM("newline"), o.stream);
    long spaces = o.right - margin(SYM("stream-left-margin"), o.stream) - width;
    if (spaces > 0) call(SYM("prin-char"), ll_char2obj(' '), o.stream, ll_int2obj(spaces));
}

// The columns an atom takes: its printed representation as the stream would
// write it (for a symbol, its package path abbreviated as the stream does).
long atom_width(const Out &o, Word atom)
{
    Word text = call(SYM("internal.pkg-sprin"), atom, o.package, o.abbreviate_p);
    long n = length_of(text);
    ll_free_row(text);
    return n;
}

Word style_of_symbol(Word op)
{
    Word style = ll_gethash(op, st.styles, 0);
    return style ? style : SYM("internal.if");
}

// A quote-like form in code: a one-argument form whose operator has the
// prefix style and a prefix.
bool quote_like(Word form, bool data)
{
    if (data) return false;
    Word op = ll_car(form), args = ll_cdr(form);
    return is_symbol(op) && ll_consp(args) && !ll_cdr(args) && style_of_symbol(op) == SYM("internal.macro-oper") &&
           ll_gethash(op, st.prefixes, 0);
}
Word prefix_of(Word form) { return ll_gethash(ll_car(form), st.prefixes, 0); }
bool data_flag_of(Word form) { return ll_gethash(ll_car(form), st.data_flags, 0) != 0; }

// The width left after printing form on one line in width, or kNoFit.
long fit(const Out &o, Word form, bool data, long width)
{
    VLK_CHECK_NATIVE_STACK();
    if (width <= 0) return kNoFit;
    if (!ll_consp(form)) {
        long left = width - atom_width(o, form);
        return left >= 0 ? left : kNoFit;
    }
    if (quote_like(form, data))
        return fit(o, ll_car(ll_cdr(form)), data_flag_of(form), width - length_of(prefix_of(form)));
    long left = width - 2;
    Word l = form;
    for (bool first = true; ll_consp(l); l = ll_cdr(l), first = false) {
        if (!first) left--;
        if ((left = fit(o, ll_car(l), data, left)) == kNoFit) return kNoFit;
    }
    if (l && (left = fit(o, l, data, left - 3)) == kNoFit) return kNoFit;
    return left;
}

void layout(const Out &o, Word form, bool data, long width);

// A vertical layout: each element at the block column; in code a keyword
// that fits keeps its value on its line.
void vertical(const Out &o, Word list, bool data, long width)
{
    bool first = true;
    for (; ll_consp(list); first = false) {
        if (!first) newline_at(o, width);
        Word item = ll_car(list);
        if (!data && is_keyword(item) && ll_consp(ll_cdr(list))) {
            long left = fit(o, item, data, width);
            if (left - 1 > 0) {
                prin(o, item);
                prin_char(o, ' ');
                layout(o, ll_car(ll_cdr(list)), data, left - 1);
                list = ll_cdr(ll_cdr(list));
                continue;
            }
        }
        layout(o, item, data, width);
        list = ll_cdr(list);
    }
    if (list) {
        if (!first) newline_at(o, width);
        prin_text(o, STR(". "));
        layout(o, list, data, width - 2);
    }
}

// The first n elements filled on the line (after one that does not fit, the
// next starts a new line at the block column), the rest in vertical layout
// indent columns to the right of the block column.
void head_layout(const Out &o, Word form, long n, long indent, long width)
{
    long left = width;
    bool line_start = true, broken = false;
    Word l = form;
    for (long i = 0; i < n && ll_consp(l); i++, l = ll_cdr(l)) {
        if (broken || (!line_start && left <= 1)) {
            newline_at(o, width);
            left = width;
            line_start = true;
            broken = false;
        }
        long room = line_start ? left : left - 1;
        if (!line_start) prin_char(o, ' ');
        long after = fit(o, ll_car(l), false, room);
        if (after != kNoFit) {
            prin(o, ll_car(l));
            left = after;
        } else {
            layout(o, ll_car(l), false, room);
            broken = true;
        }
        line_start = false;
    }
    if (ll_consp(l)) {
        newline_at(o, width - indent);
        vertical(o, l, false, width - indent);
    } else if (l) {
        prin_text(o, STR(" . "));
        layout(o, l, false, left - 3);
    }
}

// An atom too wide for its place, printed by the ordinary printer, which
// breaks it within the block column and the right margin.
void wide_atom(const Out &o, Word atom, long width)
{
    long block = o.right - width, saved = margin(SYM("stream-left-margin"), o.stream);
    if (block < 0 || o.right - block < 2) return prin(o, atom);
    protect(
        [&] {
            call(SYM("internal.stream-left-margin-set"), o.stream, ll_int2obj(block));
            call(SYM("internal.stream-right-margin-set"), o.stream, ll_int2obj(o.right));
            prin(o, atom);
            return Word(0);
        },
        [&] {
            call(SYM("internal.stream-right-margin-set"), o.stream, Word(0));
            call(SYM("internal.stream-left-margin-set"), o.stream, ll_int2obj(saved));
        });
}

// A list in code, after its "(", in the style of its operator.
void code_list(const Out &o, Word form, long width)
{
    Word op = ll_car(form);
    Word style = is_symbol(op) ? style_of_symbol(op) : SYM("internal.dumb");
    if (style == SYM("internal.macro-oper")) style = SYM("internal.if");
    if (style == SYM("internal.if")) {
        long after = fit(o, op, false, width);
        if (after != kNoFit && after >= kMinRoomAfterOperator && width - after <= kMaxAlignedOperator)
            head_layout(o, form, 2, width - after + 1, width);
        else
            head_layout(o, form, 1, kBodyIndentation, width);
    } else if (style == SYM("internal.progn")) {
        head_layout(o, form, 1, kBodyIndentation, width);
    } else if (style == SYM("internal.block")) {
        head_layout(o, form, 2, kBodyIndentation, width);
    } else if (style == SYM("internal.defun")) {
        head_layout(o, form, 3, kBodyIndentation, width);
    } else {
        vertical(o, form, false, width);
    }
}

void layout(const Out &o, Word form, bool data, long width)
{
    VLK_CHECK_NATIVE_STACK();
    if (fit(o, form, data, width) != kNoFit) return prin(o, form);
    if (!ll_consp(form)) return wide_atom(o, form, width);
    if (quote_like(form, data)) {
        Word prefix = prefix_of(form);
        bool flag = data_flag_of(form);
        prin_text(o, prefix);
        ll_push_dynamic_binding(st.in_pretty, flag ? Word(0) : ll_t());
        layout(o, ll_car(ll_cdr(form)), flag, width - length_of(prefix));
        ll_pop_dynamic_binding();
        return;
    }
    prin_char(o, '(');
    if (data) vertical(o, form, true, width - 1);
    else code_list(o, form, width - 1);
    prin_char(o, ')');
}

// The stream argument, (stdout) when absent or (); false with the error's
// value in *stream when it is not a stream.
bool stream_arg(Word caller, Opt given, Word *stream)
{
    Word s = given.given && given.value ? given.value : call(SYM("stdout"));
    if (!call(SYM("streamp"), s)) {
        *stream = raise(caller, SYM("internal.errstrma"), s);
        return false;
    }
    *stream = s;
    return true;
}

Word pprin_on(Word form, Word stream, bool data)
{
    ll_push_dynamic_binding(st.in_pretty, data ? Word(0) : ll_t());
    Word right = call(SYM("stream-right-margin"), stream);
    if (!ll_fixnump(right)) {
        Word value = call(SYM("prin"), form, stream);
        ll_pop_dynamic_binding();
        return value;
    }
    Out o = {stream, ll_obj2int(right), call(SYM("stream-package"), stream),
             call(SYM("stream-abbreviate-package-p"), stream)};
    protect(
        [&] {
            call(SYM("internal.stream-right-margin-set"), stream, Word(0));
            layout(o, form, data, o.right - margin(SYM("stream-left-margin"), stream));
            return Word(0);
        },
        [&] { call(SYM("internal.stream-right-margin-set"), stream, right); });
    ll_pop_dynamic_binding();
    return 0;
}

VLK_DEFUN(pprin, "pprin", Word form, Opt stream_, Opt data_p)
{
    Word stream;
    if (!stream_arg(SELF, stream_, &stream)) return stream;
    return pprin_on(form, stream, data_p.or_else(0) != 0);
}

// pprin of the first element of what the expander answers for form.
Word pprin_expansion(Word caller, Word expander, Word form, Opt stream_)
{
    Word stream;
    if (!stream_arg(caller, stream_, &stream)) return stream;
    return pprin_on(ll_car(call(expander, form)), stream, false);
}

VLK_DEFUN(ppme, "ppme", Word form, Opt stream_)
{
    return pprin_expansion(SELF, SYM("macroexpand"), form, stream_);
}

VLK_DEFUN(ppme1, "ppme1", Word form, Opt stream_)
{
    return pprin_expansion(SELF, SYM("macroexpand-1"), form, stream_);
}

VLK_DEFUN(pretty, "pretty", Word symbol, Opt stream_)
{
    Word stream;
    if (!stream_arg(SELF, stream_, &stream)) return stream;
    pprin_on(call(SYM("function-source"), symbol), stream, false);
    return symbol;
}

bool known_style(Word style)
{
    for (Word s : {SYM("internal.block"), SYM("internal.defun"), SYM("internal.progn"), SYM("internal.if"),
                   SYM("internal.dumb"), SYM("internal.macro-oper")})
        if (style == s) return true;
    return false;
}

VLK_DEFUN(define_pprin_methods, "internal.define-pprin-methods", Word style, Word symbols)
{
    if (!known_style(style)) return raise(SELF, SYM("internal.badpretmeth"), style);
    for (Word l = symbols; ll_consp(l); l = ll_cdr(l)) ll_puthash(ll_car(l), st.styles, style);
    return 0;
}

template <size_t N> void give_style(Word style, const char *const (&names)[N])
{
    for (const char *name : names) ll_puthash(vlk_string2symbol(name), st.styles, style);
}

void top_level()
{
    ll_check_in_roots(&st.styles, sizeof st / sizeof(Word), VLK_SEG_PRIVATE_BSS);
    st.styles = ll_make_hash_table_eq(64);
    st.prefixes = ll_make_hash_table_eq(8);
    st.data_flags = ll_make_hash_table_eq(8);
    st.in_pretty = ll_static_addr(SYM("internal.*in-pretty-printer-p*"));
    static const MessageText messages[] = {{"internal.badpretmeth", "bad pretty method %A", nullptr}};
    add_messages(messages);
    give_style(SYM("internal.block"), kBlockOperators);
    give_style(SYM("internal.defun"), kDefunOperators);
    give_style(SYM("internal.progn"), kPrognOperators);
    give_style(SYM("internal.if"), kIfOperators);
    for (const QuoteLike &q : kQuoteLike) {
        Word op = vlk_string2symbol(q.op);
        ll_puthash(op, st.styles, SYM("internal.macro-oper"));
        ll_puthash(op, st.prefixes, ll_make_string_copying_c(q.prefix));
        ll_puthash(op, st.data_flags, q.data ? ll_t() : Word(0));
    }
}

}  // namespace

VLK_MODULE(vlkprettye, "standard", top_level)
