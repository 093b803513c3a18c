// Module vlksymbole: symbols, keywords and ids: predicates, interning, names and
// packages, dynamic and function values, the named undefined functions, gensym,
// mapping over the interned ids, the finder of a function's name, and the
// id-creation stream that traces every new id through the kernel's hook.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("symbolp"), sym("errnoa"), sym("errsym"), sym("errudv"), sym("errudf"), sym("errfun"),
             sym("errnsa"), sym("assertion-failed"), sym("internal.symbol-already-exists"), sym("symbol-or-nil"),
             sym("pack"), sym("<string>"), sym("name"), sym("<symbol>"), sym("sym"), sym("<int>"), sym("format"),
             sym("n"), sym("setf"), sym("dynamic"), sym("symbol-function"), sym("function-name"),
             sym("functionp"), sym("funcall"), sym("symbol"), sym("or"), sym("null"), sym("new-package"),
             sym("streamp"), sym("stream"), sym("print"), sym("flush"), sym("internal.catenate"),
             sym("internal.make-undefined-function"), sym("system.gensym-counter"), sym("internal.posix-error"),
             sym("internal.*trap-error-tag*"), sym("internal.trap-error-handler"), str("%d"), str("g"),
             elab(sym("internal.symbol")), elab(sym("internal.keyword")), elab(sym("keyword")),
             elab(sym("symbol-value")), elab(sym("internal.symbol-value")),
             elab(sym("internal.*new-undefined-function-p*")), elab(sym("internal.*print-error-p*")),
             elab(sym("internal.*trap-error-p*")), elab(sym("internal.*current-handlers*")),
             elab(sym("internal.write-new-id-to-stream")))

// The module's state outside its literals, from a root.
struct State {
    Word named_template;    // function object of the named handler, one system field
    Word writer;            // the id-creation hook: internal.write-new-id-to-stream
    Word id_stream;         // the id-creation stream, or ()
    Word new_undefined_p;   // static cell of internal.*new-undefined-function-p*
    Word print_error_p;     // static cells the writer binds
    Word trap_error_p;
    Word current_handlers;
} st;

bool has_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
bool is_symbol(Word x) { return has_clan(x, LL_CW_SYMBOL); }
bool is_id(Word x) { return is_symbol(x) || has_clan(x, LL_CW_KEYWORD); }
bool is_string(Word x) { return has_clan(x, LL_CW_STRING); }
// A function cell that is no row (a cell being cleared) counts as undefined.
bool undefined_p(Word f) { return !ll_rowp(f) || ll_row_clan_word(f) == LL_CW_UNDEFINED_FUNCTION; }

Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }

// The reports of the symbol test and of a word that is no Velk value.
Word not_symbol(Word caller, Word x) { return raise(caller, SYM("errsym"), x); }
Word not_value(Word x) { return raise(SYM("symbolp"), SYM("errnoa"), x); }

// The id test of id-name and id-package: idp's report for a non-value, errsym
// for any other non-id. *failed tells whether a report was made.
Word check_id(Word caller, Word x, bool *failed)
{
    *failed = true;
    if (!ll_pred_objectp(x)) return not_value(x);
    if (!is_id(x)) return not_symbol(caller, x);
    *failed = false;
    return 0;
}

// ---- Undefined functions ----

// Code of the named undefined functions: the symbol stood for is system field
// 0 of the function called; a call through a function without that field (its
// code copied elsewhere) reports no name.
Word named_undefined(Word self, long, ...)
{
    Word name = 0;
    if (ll_row_clan_word(self) != LL_CW_SMALL_FUNCTION && llv_len_function_system_fields(self) >= VLK_WORD_BYTES)
        name = ll_row_ref(self, 2);
    return raise(SYM("funcall"), SYM("errudf"), name);
}

// The function a cleared function cell receives.
Word fresh_undefined_function(Word symbol)
{
    if (!static_value(st.new_undefined_p)) return vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION];
    return call(SYM("internal.make-undefined-function"), symbol);
}

VLK_DEFUN(make_undefined_function, "internal.make-undefined-function", Word symbol)
{
    Word f = abc_copy_function(st.named_template);
    ll_row_set(f, 2, symbol);
    ll_set_row_header(f, ll_row_length(f), LL_CW_UNDEFINED_FUNCTION);
    return f;
}

VLK_DEFUN(undef_fn_clan, "internal.undef-fn-clan") { return ll_int2obj(LL_CLAN_UNDEFINED_FUNCTION); }

// ---- Predicates and indexes ----

VLK_DEFUN(symbolp, "symbolp", Word object)
{
    if (!ll_pred_objectp(object)) return raise(SELF, SYM("errnoa"), object);
    return is_symbol(object) ? object : 0;
}

VLK_DEFUN(keywordp, "keywordp", Word object)
{
    if (!ll_pred_objectp(object)) return raise(SELF, SYM("errnoa"), object);
    return has_clan(object, LL_CW_KEYWORD) ? object : 0;
}

VLK_DEFUN(idp, "idp", Word object)
{
    if (!ll_pred_objectp(object)) return not_value(object);
    return is_id(object) ? object : 0;
}

VLK_DEFUN(fval_index, "internal.symbol-fval-index") { return ll_int2obj(VLK_SYM_FUNCTION); }
VLK_DEFUN(cval_index, "internal.symbol-cval-index") { return ll_int2obj(VLK_SYM_VALUE); }

// ---- Interning, names and packages ----

// The checks of symbol and keyword: the package, then the name; 0 when both
// pass, else the report, with *failed set.
Word check_intern(Word caller, Word package, Word string, bool *failed)
{
    *failed = true;
    if (package && !is_symbol(package)) return not_a(caller, SYM("symbol-or-nil"), SYM("pack"), package);
    if (!is_string(string)) return not_a(caller, SYM("<string>"), SYM("name"), string);
    *failed = false;
    return 0;
}

VLK_DEFUN(symbol, "symbol", Word package, Word string)
{
    bool failed;
    Word report = check_intern(SELF, package, string, &failed);
    return failed ? report : vlk_symbol(package, string);
}

VLK_DEFUN(keyword, "keyword", Word package, Word string)
{
    bool failed;
    Word report = check_intern(SELF, package, string, &failed);
    return failed ? report : vlk_keyword(package, string);
}

VLK_DEFUN(id_name, "id-name", Word id)
{
    bool failed;
    Word report = check_id(SELF, id, &failed);
    return failed ? report : vlk_id_name(id);
}

VLK_DEFUN(id_package, "id-package", Word id)
{
    bool failed;
    Word report = check_id(SELF, id, &failed);
    return failed ? report : vlk_id_package(id);
}

// The kernel refuses the move when the target package already holds a symbol
// of that name; the report names that symbol.
VLK_DEFUN(set_symbol_package, "internal.set-symbol-package", Word symbol, Word new_package)
{
    if (!is_symbol(symbol)) return raise(SELF, SYM("assertion-failed"), list2(SYM("symbolp"), SYM("symbol")));
    if (new_package && !ll_pred_objectp(new_package)) return not_value(new_package);
    if (new_package && !is_symbol(new_package))
        return raise(SELF, SYM("assertion-failed"),
                     list3(SYM("or"), list2(SYM("symbolp"), SYM("new-package")), list2(SYM("null"), SYM("new-package"))));
    if (!vlk_set_symbol_package(symbol, new_package)) {
        Word existing = call(SYM("symbol"), new_package, vlk_id_name(symbol));
        return raise(SELF, SYM("internal.symbol-already-exists"), existing, symbol, new_package);
    }
    return new_package;
}

// ---- Dynamic and function values ----

VLK_DEFUN(boundp, "boundp", Word symbol)
{
    if (!is_symbol(symbol)) return not_symbol(SELF, symbol);
    return ll_global_boundp(symbol) ? ll_t() : 0;
}

VLK_DEFUN(symbol_value, "symbol-value", Word symbol)
{
    if (!is_symbol(symbol)) return not_symbol(SELF, symbol);
    if (!ll_global_boundp(symbol)) return raise(SELF, SYM("errudv"), symbol);
    return ll_symbol_value(symbol);
}

// Untested for speed; a value that is not a symbol is left as it is, so that
// nothing but a symbol's value word is ever written.
VLK_DEFUN(set_cval, "internal.set-cval", Word symbol, Word value)
{
    if (is_symbol(symbol)) ll_global_set(symbol, value);
    return value;
}

VLK_DEFUN(dynamic_set, "rizadez.dynamic-set", Word symbol, Word value)
{
    if (!is_symbol(symbol)) return not_symbol(list2(SYM("setf"), SYM("dynamic")), symbol);
    if (!ll_global_boundp(symbol)) return raise(list2(SYM("setf"), SYM("dynamic")), SYM("errudv"), symbol);
    ll_set(symbol, value);
    return value;
}

VLK_DEFUN(fboundp, "fboundp", Word symbol)
{
    if (!is_symbol(symbol)) return not_symbol(SELF, symbol);
    return undefined_p(ll_symbol_function(symbol)) ? 0 : ll_t();
}

// Any value but a symbol has no function.
VLK_DEFUN(internal_fboundp, "internal.fboundp", Word symbol)
{
    return is_symbol(symbol) && !undefined_p(ll_symbol_function(symbol)) ? ll_t() : 0;
}

VLK_DEFUN(symbol_function, "symbol-function", Word symbol)
{
    if (!is_symbol(symbol)) return not_symbol(SELF, symbol);
    Word f = ll_symbol_function(symbol);
    return undefined_p(f) ? raise(SELF, SYM("errudf"), symbol) : f;
}

VLK_DEFUN(symbol_function_set, "internal.symbol-function-set", Word sym, Word function)
{
    if (!is_symbol(sym)) return not_a(SELF, SYM("<symbol>"), SYM("sym"), sym);
    if (function && !call(SYM("functionp"), function))
        return raise(list2(SYM("setf"), SYM("symbol-function")), SYM("errfun"), function, sym);
    ll_set_symbol_function(sym, function ? function : fresh_undefined_function(sym));
    return function;
}

// The first symbol, in the symbol table's order, whose function is this very
// object. The scan calls no Velk code, so the table stays as it is.
VLK_DEFUN(hunt_for_function_name, "internal.hunt-for-function-name", Word function)
{
    if (!call(SYM("functionp"), function)) return raise(SYM("function-name"), SYM("errfun"), function);
    struct Hunt {
        Word function, found;
    } hunt = {function, 0};
    vlk_map_ct_c(
        vlk_symbol_ct(),
        [](Word symbol, void *data) {
            Hunt *h = static_cast<Hunt *>(data);
            if (!h->found && ll_symbol_function(symbol) == h->function) h->found = symbol;
        },
        &hunt);
    return hunt.found;
}

// ---- Generated symbols and mapping ----

VLK_DEFUN(early_sprintf_int, "internal.early-sprintf-int", Word format, Word n)
{
    if (!is_string(format)) return not_a(SELF, SYM("<string>"), SYM("format"), format);
    if (!ll_fixnump(n)) return not_int(SELF, SYM("n"), n);
    Word text = vlk_sprintf1_long(ll_string_chars(format), long(ll_obj2int(n)), 0);
    // A refused directive answers (); the kernel's note of why is dropped, so
    // that no later descriptor operation reports it as its own failure.
    if (!text) call(SYM("internal.posix-error"));
    return text;
}

// The counter must hold a fixnum below the largest: its successor names the
// symbol. The temporary digits are given back once the name is interned.
VLK_DEFUN(gensym, "gensym", Opt prefix_arg, Opt package_arg)
{
    Word prefix = prefix_arg.or_else(STR("g"));
    Word package = package_arg.or_else(0);
    if (!is_string(prefix)) return raise(SELF, SYM("errnsa"), prefix);
    if (package && !is_symbol(package)) return not_symbol(SELF, package);
    Word counter = ll_dynamic_value(SYM("system.gensym-counter"));
    if (!ll_fixnump(counter) || ll_obj2int(counter) >= LL_FIXNUM_MAX)
        return not_int(SELF, SYM("system.gensym-counter"), counter);
    counter = ll_int2obj(ll_obj2int(counter) + 1);
    ll_global_set(SYM("system.gensym-counter"), counter);
    Word digits = early_sprintf_int::body(STR("%d"), counter);
    Word joined = call(SYM("internal.catenate"), prefix, digits);
    if (!is_string(joined)) return raise(SELF, SYM("errnsa"), joined);
    Word symbol = vlk_symbol(package, joined);
    ll_free_row(digits);
    return symbol;
}

VLK_DEFUN(map_symbols, "map-symbols", Word function)
{
    if (!call(SYM("functionp"), function)) return raise(SELF, SYM("errfun"), function);
    vlk_map_symbols(function);
    return 0;
}

VLK_DEFUN(map_keywords, "map-keywords", Word function)
{
    if (!call(SYM("functionp"), function)) return raise(SELF, SYM("errfun"), function);
    vlk_map_keywords(function);
    return 0;
}

// ---- The id-creation stream ----

// Streams come with a later module: until streamp is defined, nothing is one.
bool is_stream(Word x)
{
    Word predicate = ll_symbol_function(SYM("streamp"));
    return !undefined_p(predicate) && funcall(predicate, x);
}

void print_each(Word id, void *stream) { call(SYM("print"), id, *static_cast<Word *>(stream)); }

VLK_DEFUN(id_creation_stream, "id-creation-stream") { return st.id_stream; }

VLK_DEFUN(id_creation_hook, "internal.id-creation-hook") { return vlk_get_id_creation_hook(); }

// The first stream set receives every id interned so far, symbols then
// keywords; a later one only takes its place.
VLK_DEFUN(id_creation_stream_set, "internal.id-creation-stream-set", Word stream)
{
    if (stream && !is_stream(stream))
        return raise(SELF, SYM("assertion-failed"),
                     list3(SYM("or"), list2(SYM("streamp"), SYM("stream")), list2(SYM("null"), SYM("stream"))));
    if (!stream) {
        vlk_set_id_creation_hook(0);
        st.id_stream = 0;
    } else if (!st.id_stream) {
        vlk_map_ct_c(vlk_symbol_ct(), print_each, &stream);
        vlk_map_ct_c(vlk_keyword_ct(), print_each, &stream);
        call(SYM("flush"), stream);
        vlk_set_id_creation_hook(st.writer);
        st.id_stream = stream;
    } else {
        st.id_stream = stream;
    }
    return stream;
}

// Prints the new id under the trap of errors, so that a failed print abandons
// the print only, never the code that made the id. The trap's handler belongs
// to the condition module: it is pushed once that module has defined it.
VLK_DEFUN(write_new_id, "internal.write-new-id-to-stream", Word id)
{
    Word stream = st.id_stream;
    if (!stream) return 0;
    ll_push_dynamic_binding(st.print_error_p, 0);
    ll_push_dynamic_binding(st.trap_error_p, 0);
    catch_throw(SYM("internal.*trap-error-tag*"), [id, stream] {
        Word handler = ll_symbol_function(SYM("internal.trap-error-handler"));
        if (undefined_p(handler)) return call(SYM("print"), id, stream);
        Word cell = ll_make_cons(handler, static_value(st.current_handlers));
        ll_push_dynamic_binding(st.current_handlers, cell);
        call(SYM("print"), id, stream);
        ll_pop_dynamic_binding();
        ll_free_row(cell);
        return Word(0);
    });
    ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
    call(SYM("flush"), stream);
    return 0;
}

void top_level()
{
    ll_check_in_roots(&st.named_template, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.named_template = vlk_elab_make_initialized_function(named_undefined, 1, 0);
    st.writer = ll_symbol_function(SYM("internal.write-new-id-to-stream"));
    st.print_error_p = SYM("internal.*print-error-p*");
    st.trap_error_p = SYM("internal.*trap-error-p*");
    st.current_handlers = SYM("internal.*current-handlers*");
    ll_set_symbol_function(SYM("internal.symbol"), ll_symbol_function(SYM("symbol")));
    ll_set_symbol_function(SYM("internal.keyword"), ll_symbol_function(SYM("keyword")));
    ll_set_symbol_function(SYM("internal.symbol-value"), ll_symbol_function(SYM("symbol-value")));
    st.new_undefined_p = ll_static_addr(SYM("internal.*new-undefined-function-p*"));
    set_static_value(st.new_undefined_p, 0);
    ll_global_set(SYM("system.gensym-counter"), ll_int2obj(-1));
    st.id_stream = 0;
}

}  // namespace

VLK_MODULE(vlksymbole, "standard", top_level)
