// Module vlkreade: the Velk side of the kernel reader. read and its relatives
// over streams with the end-of-stream value, sread over a string, the sharp
// dispatch installation, the "#+" catenating reader, the instances of "#s",
// and the kernel's read error codes turned into internal.<read-error>
// conditions. Deep nesting is bounded by the kernel reader's native-stack
// guard ("Runtime stack overflow").
#include "io_kit.h"
#include "vlk/heap.h"
#include "vlk/reader.h"
#include "vlk/symbols.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("streamp"), sym("stdin"), sym("internal.errstrma"), sym("internal.err-eos"), sym("read"),
             sym("internal.missing-keyword-value"), sym("internal.keyword-not-symbol"),
             sym("internal.unknown-keyword"), sym("internal.region-ht"), sym("internal.top-region-p"),
             sym("errnsa"), sym("errsym"), sym("make-string-stream"), sym("internal.stream-package-set"),
             sym("internal.default-stream-package"), sym("file-stream-p"), sym("internal.file-stream-name"),
             sym("internal.find-message-error"), sym("internal.err_unkown"), sym("internal.err_mak_inst"),
             sym("internal.find-class-or-error"), sym("internal.<read-error>"), sym("make-instance"),
             kw("caller"), kw("message"), kw("message-arguments"), kw("file"), kw("line"), kw("column"),
             sym("internal.signal-error"), sym("internal.print-error"), sym("condition-caller"),
             sym("condition-message"), sym("condition-message-arguments"), sym("flush"),
             sym("string-stream-contents"), sym("catenate"), sym("internal.*trap-error-tag*"),
             sym("internal.trap-error-handler"), sym("substring"), sym("error-string"), sym("character"), sym("char"), sym("file-stream-name"),
             elab(sym("internal.*print-error-p*")), elab(sym("internal.*trap-error-p*")),
             elab(sym("internal.*current-handlers*")), elab(sym("internal.read-catenate")),
             elab(sym("internal.err_misc")), elab(sym("internal.err_sharp")), elab(sym("internal.err_lone_dot")),
             elab(sym("internal.err_missing")), elab(sym("internal.err_escape")),
             elab(sym("internal.err_ctrl_in_string")), elab(sym("internal.err_eol_in_string")),
             elab(sym("internal.err_empty_stream")), elab(sym("internal.err_eof_in_comment")),
             elab(sym("internal.err_ctrl_in_pipe")), elab(sym("internal.err_eol_in_pipe")),
             elab(sym("internal.err_lone_column")), elab(sym("internal.err_many_cdrs")),
             elab(sym("internal.err_num_dot")), elab(sym("internal.err_int_name")),
             elab(sym("internal.err_keyword_name")), elab(sym("internal.err_keyword_dot")),
             elab(sym("internal.err_symbol_dot")), elab(sym("internal.err_null_denom")))

// The reader's messages, the code-indexed ones first in code order.
const Message kMessages[] = {
    {"internal.err_misc", "syntax error", "erreur de syntaxe"},
    {"internal.err_sharp", "unknown sharp syntax", "code dièse inconnu"},
    {"internal.err_lone_dot", "lone dot", "point isolé"},
    {"internal.err_missing", "missing closing parens", "il manque des parenthèses fermantes"},
    {"internal.err_escape", "invalid escape", "caractère échappé inconnu"},
    {"internal.err_ctrl_in_string", "non-printable character in string", "caractère non-imprimable dans une chaîne"},
    {"internal.err_eol_in_string", "newline character in string", "caractère newline dans une chaîne"},
    {"internal.err_empty_stream", "empty stream", "flot vide"},
    {"internal.err_eof_in_comment", "multiline comment incomplete at end of file",
     "commentaire multilignes incomplet en fin de fichier"},
    {"internal.err_ctrl_in_pipe", "non-printable character in piped id", "caractère non-imprimable dans un id délimité"},
    {"internal.err_eol_in_pipe", "newline character in piped id", "caractère newline dans un id délimité"},
    {"internal.err_lone_column", "lone column", "deux-points isolés"},
    {"internal.err_many_cdrs", "several expressions between dot and right parenthesis",
     "plusieurs expressions entre le point et la parenthèse fermante"},
    {"internal.err_num_dot", "extraneous dot after float", "point superflu après un nombre flottant"},
    {"internal.err_int_name", "id-name looks like integer or rational", "cet id-name forme un nombre"},
    {"internal.err_keyword_name", "id or number appended to keyword", "id ou nombre collé à un mot-clé"},
    {"internal.err_keyword_dot", "dot appended to keyword", "point collé à un mot-clé"},
    {"internal.err_symbol_dot", "a dot is appended to a symbol", "point en fin de symbole"},
    {"internal.err_null_denom", "null ratio denominator", "dénominateur nul"},
    {"internal.err_mak_inst", "#s failed in%s", "#s a échoué dans%s"},
    {"internal.err_unkown", "syntax error", "erreur de syntaxe"},
    {"internal.err-eos", "end of stream %A", "fin du flot %A"},
    {"alreading-reading-stream", "already reading the stream", "flot en cours de lecture"},
};
// Codes 0 to 19 match the first twenty records of kMessages and the twenty names in top_level, in
// the same order; internal.read-error looks them up by code.
constexpr long kCodes = 20;

// The six words are held as roots together: top_level registers them from the address of eos with
// the size of the struct, which holds only while every field is a Word and eos stays first.
struct State {
    Word eos;             // the end-of-stream marker, a string compared by identity
    Word messages;        // vector of the message records of codes 0 to 19
    Word last_failure;    // the condition of the last failing "#s"
    Word print_error_p;   // static cells
    Word trap_error_p;
    Word current_handlers;
} st;

// x is tested for 0 first, so () is refused as a stream without calling the streamp function.
bool streamp(Word x) { return x && call(SYM("streamp"), x); }

// The stream argument, (stdin) untested when not given; false with the
// error's value in *stream when a given one is not a stream.
bool stream_arg(Word caller, Opt given, Word *stream)
{
    // Without a stream argument the standard input is used, not checked by streamp.
    if (!given.given) {
        *stream = call(SYM("stdin"));
        return true;
    }
    if (!streamp(given.value)) {
        *stream = raise(caller, SYM("internal.errstrma"), given.value);
        return false;
    }
    *stream = given.value;
    return true;
}

// The end of the stream: an error when eos-error-p is true, else v.
Word at_end(Word caller, Word stream, Word v, Word eos_value, Opt eos_error_p)
{
    // eos_error_p defaults to true, so the end is an error unless () is given; with eos_error_p ()
    // and eos_value done, reaching the end returns done. The test is by identity, so an equal but
    // distinct datum is returned as read.
    if (v == eos_value && (!eos_error_p.given || eos_error_p.value))
        return raise(caller, SYM("internal.err-eos"), stream);
    return v;
}

// Shared by read, read-char, peek-next-char and read-line: the stream is resolved, the end value
// defaults to the "<<eos>>" string in st, and the reader's result passes through at_end. A refused
// stream returns the raised value without reading.
template <class F> Word read_with(Word caller, Opt stream_, Opt eos_error_p, Opt eos_value_, F reader)
{
    Word stream;
    if (!stream_arg(caller, stream_, &stream)) return stream;
    Word eos_value = eos_value_.given ? eos_value_.value : st.eos;
    return at_end(caller, stream, reader(stream, eos_value), eos_value, eos_error_p);
}

VLK_DEFUN(read, "read", Opt stream_, Opt eos_error_p, Opt eos_value_, Rest keys)
{
    Word regions = 0, top_region_p = 0;
    // Keys come in pairs; only the keywords whose symbols are region-ht and top-region-p are
    // accepted, a later one replacing an earlier value. A non-keyword reports keyword-not-symbol
    // and any other keyword reports unknown-keyword at once, even when it has no value.
    for (long i = 0; i < keys.n; i += 2) {
        Word k = keys.v[i];
        // Packaged keywords are told apart by their symbol.
        Word id = has_clan(k, LL_CW_KEYWORD) ? ll_keyword_symbol(k) : 0;
        bool region = id == SYM("internal.region-ht"), top = id == SYM("internal.top-region-p");
        if (region || top) {
            if (i + 1 >= keys.n) return raise(SELF, SYM("internal.missing-keyword-value"), k);
            (region ? regions : top_region_p) = keys.v[i + 1];
        } else if (!has_clan(k, LL_CW_KEYWORD)) {
            return raise(SELF, SYM("internal.keyword-not-symbol"), k);
        } else {
            return raise(SELF, SYM("internal.unknown-keyword"), k);
        }
    }
    // The regions table and top-region flag stay () when not given and are passed to vlk_read as
    // they are.
    return read_with(SELF, stream_, eos_error_p, eos_value_,
                     [&](Word s, Word eos) { return vlk_read(s, eos, regions, top_region_p); });
}

VLK_DEFUN(read_char, "read-char", Opt stream_, Opt eos_error_p, Opt eos_value_)
{
    return read_with(SELF, stream_, eos_error_p, eos_value_, [](Word s, Word eos) { return vlk_read_char(s, eos); });
}

VLK_DEFUN(peek_next_char, "peek-next-char", Opt stream_, Opt eos_error_p, Opt eos_value_)
{
    return read_with(SELF, stream_, eos_error_p, eos_value_, [](Word s, Word eos) { return vlk_peek_char(s, eos); });
}

VLK_DEFUN(read_line, "read-line", Opt stream_, Opt eos_error_p, Opt eos_value_)
{
    return read_with(SELF, stream_, eos_error_p, eos_value_, [](Word s, Word eos) { return vlk_read_line(s, eos); });
}

VLK_DEFUN(sread, "sread", Word string, Opt package_)
{
    if (!is_string(string)) return raise(SELF, SYM("errnsa"), string);
    // The package is the given one or the current value of the static
    // internal.default-stream-package, and it must be a non-() symbol.
    Word package = package_.given ? package_.value : static_value(ll_static_addr(SYM("internal.default-stream-package")));
    if (!package || !is_symbol(package)) return raise(SELF, SYM("errsym"), package);
    Word stream = call(SYM("make-string-stream"), string);
    call(SYM("internal.stream-package-set"), stream, package);
    // Only the first datum of the string is read, with read's defaults, so reaching the end raises
    // instead of returning a value.
    return call(SYM("read"), stream);
}

VLK_DEFUN(skip_parens, "internal.skip-parens", Opt stream_)
{
    // A missing stream is replaced by standard input and is still checked here, and no end value
    // is involved; the result is always ().
    Word stream = stream_.given ? stream_.value : call(SYM("stdin"));
    if (!streamp(stream)) return raise(SELF, SYM("internal.errstrma"), stream);
    vlk_skip_parens(stream);
    return 0;
}

// The same object read_with uses by default, so a caller can compare a result with it by identity.
VLK_DEFUN(eos_default_value, "eos-default-value") { return st.eos; }

VLK_DEFUN(set_sharp_fn, "internal.set-sharp-fn", Word ch, Word f)
{
    // The character's code selects the sharp-dispatch entry that f fills, as top_level does for
    // '+'.
    if (!ll_charp(ch)) return not_a(SELF, SYM("character"), SYM("char"), ch);
    define_sharp_function(long(ll_obj2char(ch)), f);
    return 0;
}

VLK_DEFUN(error_string, "error-string", Word condition)
{
    // The condition is printed by internal.print-error into a fresh string stream with a last
    // argument of (); the flush comes before the contents are taken.
    Word stream = call(SYM("make-string-stream"));
    call(SYM("internal.print-error"), stream, call(SYM("condition-caller"), condition),
         call(SYM("condition-message"), condition), call(SYM("condition-message-arguments"), condition), Word(0));
    call(SYM("flush"), stream);
    return call(SYM("string-stream-contents"), stream);
}

VLK_DEFUN(read_error, "internal.read-error", Word stream, Word line, Word column, Word code, Rest extra)
{
    // Only file streams give a file name; other streams give ().
    Word file = call(SYM("file-stream-p"), stream) ? call(SYM("file-stream-name"), stream) : 0;
    // A code is known when it is a fixnum from 0 to 19; anything else, such as 25 or a non-number,
    // takes the internal.err_unkown message.
    bool known = ll_fixnump(code) && ll_obj2int(code) >= 0 && ll_obj2int(code) < kCodes;
    Word message = known ? ll_row_ref(st.messages, size_t(ll_obj2int(code)))
                         : call(SYM("internal.find-message-error"), SYM("internal.err_unkown"));
    Word arguments = list_of(extra);
    // For a failed "#s", the text of the last trapped condition, without its first three
    // characters when it has at least three, goes before the other arguments to fill the %s of "#s
    // failed in%s"; with no failure recorded, an empty string takes its place.
    if (known && ll_obj2int(code) == VLK_RERR_MAK_INST) {
        Word text = st.last_failure ? call(SYM("error-string"), st.last_failure) : 0;
        if (text && ll_string_length(text) >= 3) text = call(SYM("substring"), text, ll_int2obj(3));
        arguments = ll_make_cons(text ? text : ll_make_string_copying_c(""), arguments);
    }
    // The condition carries read as caller, the chosen message and arguments, and the stream's
    // file, line and column; the value of internal.signal-error is returned.
    Word klass = call(SYM("internal.find-class-or-error"), SYM("internal.<read-error>"));
    Word condition = call(SYM("make-instance"), klass, KEY("caller"), SYM("read"), KEY("message"), message,
                          KEY("message-arguments"), arguments, KEY("file"), file, KEY("line"), line,
                          KEY("column"), column);
    return call(SYM("internal.signal-error"), condition);
}

VLK_DEFUN(safe_make_instance, "internal.safe-make-instance", Rest arguments)
{
    // Print-error and trap-error are bound to () and the trap-error handler is pushed on the
    // current handlers, for the call to make-instance only.
    ll_push_dynamic_binding(st.print_error_p, 0);
    ll_push_dynamic_binding(st.trap_error_p, 0);
    Word cell = ll_make_cons(ll_symbol_function(SYM("internal.trap-error-handler")), static_value(st.current_handlers));
    ll_push_dynamic_binding(st.current_handlers, cell);
    bool thrown;
    // make-instance receives exactly the arguments of this call; a throw to the trap-error tag
    // ends it with thrown set.
    Word v = catch_throw(SYM("internal.*trap-error-tag*"),
                         [&] { return call_array(SYM("make-instance"), arguments.n, arguments.v); }, &thrown);
    // The trap-error value is read before the bindings are popped, since popping restores the
    // outer value; the three pops undo the three pushes.
    Word trapped = static_value(st.trap_error_p);
    ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
    // On success the instance is returned; after a throw the trapped value is kept in last_failure
    // for internal.read-error, and () is returned.
    if (!thrown) return v;
    st.last_failure = trapped;
    return 0;
}

VLK_DEFUN(read_catenate, "internal.read-catenate", Word stream, Word ch, Word x)
{
    // Anything but a proper list of at most 59 strings gives (); a list of "ab" and "cd" gives
    // catenate's result for the two.
    if (!proper_list_p(x)) return 0;
    Word strings[59];
    long n = 0;
    for (Word l = x; l; l = ll_cdr(l)) {
        // A 60th element is refused before it would be stored, so the array's bound is kept.
        if (n == 59 || !is_string(ll_car(l))) return 0;
        strings[n++] = ll_car(l);
    }
    return call_array(SYM("catenate"), n, strings);
}

void top_level()
{
    // Registered before any field is set, so the string, vector and symbols stored next are held
    // as roots.
    ll_check_in_roots(&st.eos, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // The messages are added before internal.find-message-error is asked for them below.
    add_messages(kMessages);
    st.eos = ll_make_string_copying_c("<<eos>>");
    st.messages = llv_make_vector(kCodes * VLK_WORD_BYTES, 0);
    const Word names[kCodes] = {
        SYM("internal.err_misc"),          SYM("internal.err_sharp"),        SYM("internal.err_lone_dot"),
        SYM("internal.err_missing"),       SYM("internal.err_escape"),       SYM("internal.err_ctrl_in_string"),
        SYM("internal.err_eol_in_string"), SYM("internal.err_empty_stream"), SYM("internal.err_eof_in_comment"),
        SYM("internal.err_ctrl_in_pipe"),  SYM("internal.err_eol_in_pipe"),  SYM("internal.err_lone_column"),
        SYM("internal.err_many_cdrs"),     SYM("internal.err_num_dot"),      SYM("internal.err_int_name"),
        SYM("internal.err_keyword_name"),  SYM("internal.err_keyword_dot"),  SYM("internal.err_symbol_dot"),
        SYM("internal.err_null_denom"),    SYM("internal.err_mak_inst")};
    // Slot i receives the message record of names[i], so names must stay in code order.
    for (long i = 0; i < kCodes; i++)
        ll_row_set(st.messages, size_t(i), call(SYM("internal.find-message-error"), names[i]));
    // These static cells are the symbols themselves, which safe_make_instance binds and reads.
    st.print_error_p = SYM("internal.*print-error-p*");
    st.trap_error_p = SYM("internal.*trap-error-p*");
    st.current_handlers = SYM("internal.*current-handlers*");
    // The '+' dispatch entry receives the function of internal.read-catenate as it stands when
    // this module runs.
    define_sharp_function('+', ll_symbol_function(SYM("internal.read-catenate")));
}

}  // namespace

VLK_MODULE(vlkreade, "standard", top_level)
