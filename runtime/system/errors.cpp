// Module vlkerre: errors and warnings: `error` and the nesting levels of error
// handling, the report line, the default handling that unwinds to the error
// tag, warnings, the argument-count errors, the debug mode with its named
// undefined functions, the early make-instance and signal, and the handler of
// calls of undefined functions.
//
// Until the streams exist, reports go through the boot printing functions
// (efprintf, newline, stderr), called through their symbols like everything
// else here; nested-error reports use the kernel's debugging printer, which
// needs no Velk code.
#include <cstdarg>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("error"), sym("internal.*error-tag*"), sym("interpreter.*debugger-tag*"),
             sym("rizadez.throw-tag-not-found"), sym("internal.find-message-error"), sym("_ll_an_error_occured"),
             sym("_ll_a_warning_occured"), sym("make-instance"), sym("find-class"), sym("<error>"), kw("caller"),
             kw("message"), kw("message-arguments"), sym("internal.signal-error"), sym("signal"),
             sym("internal.default-handle-error"), sym("internal.print-error"), sym("internal.handle-debug"),
             sym("stderr"), sym("efprintf"), sym("newline"), sym("find-message"), sym("messagep"),
             sym("internal.message-translation"), sym("functionp"), sym("function-name"), sym("conditionp"),
             sym("instancep"), sym("condition-caller"),
             sym("condition-message"), sym("condition-message-arguments"), sym("internal.not-a-condition"),
             sym("errtfa"), sym("errtma"), sym("errwna"), sym("errudf"), sym("unknown-function"),
             sym("internal.make-undefined-function"), str(" ** %A: "), str(" ** %s: "), str(" * warning: %A: "),
             str(" * warning: %s: "), str("%A :"), str(" %A"), str("%s : %A"), str(" ** Error inside error: ("),
             str(")"), str("    Function: "), str("    Message: "), str("    Arg #"), str(": "), str(" . "),
             str(" ** Error inside error (6) **"), str("    Too deep to print more information"),
             str("Arguments are: "), elab(sym("internal.*print-error-p*")), elab(sym("internal.*error-level*")),
             elab(sym("internal.*in-debugger-p*")), elab(sym("internal.*error-message*")),
             elab(sym("internal.*error-object*")), elab(sym("internal.*new-undefined-function-p*")),
             elab(sym("internal.set-undefined-function-code-ptr")))

// Levels of internal.*error-level*: from the first on, an error is raised
// while another is handled. Up to kLastReportedLevel the nested error is
// reported; up to kLastUnwindingLevel it only unwinds; beyond, the process
// ends.
constexpr long kFirstNestedLevel = 1;
constexpr long kLastReportedLevel = 5;
constexpr long kLastUnwindingLevel = 20;
// The early condition: a vector of the caller, the message and the message
// arguments, in this order.
enum { EARLY_CALLER, EARLY_MESSAGE, EARLY_ARGUMENTS, EARLY_FIELDS };

// The module's state outside its literals, from a root.
struct State {
    Word print_error_p;    // static cells of the module's global variables
    Word error_level;
    Word in_debugger_p;
    Word error_message;
    Word error_object;
    Word new_undefined_p;  // static cell of internal.*new-undefined-function-p*
    Word debug_flag;       // the debug mode: private, read and set only by debug
    Word no_tag;           // bound to t while a missing catch of a tag is being reported
    Word handler;          // the undefined-function handler, installed at elaboration
} st;

bool has_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
bool is_string(Word x) { return has_clan(x, LL_CW_STRING); }
bool is_symbol(Word x) { return has_clan(x, LL_CW_SYMBOL); }
bool undefined_p(Word f) { return !ll_rowp(f) || ll_row_clan_word(f) == LL_CW_UNDEFINED_FUNCTION; }

// The error path calls the functions it needs through their symbols; one that
// is undefined would run the undefined-function handler, which calls `error`
// again without end. Such a call runs the module's own definition instead.
Word call_or_own(Word symbol, Word (*own)(Word), Word x)
{
    Word f = ll_symbol_function(symbol);
    return undefined_p(f) ? own(x) : funcall(f, x);
}
Word call_or_own(Word symbol, Word (*own)(Word, Rest), Word x, Rest rest)
{
    Word f = ll_symbol_function(symbol);
    if (undefined_p(f)) return own(x, rest);
    Word a[LL_MAX_SPREAD_ARGS];
    a[0] = x;
    for (long i = 0; i < rest.n; i++) a[i + 1] = rest[i];
    return ll_array_apply(f, rest.n + 1, a);
}

// ---- Unwinding ----

// Throws value to the newest catch of tag. Without one, the missing tag is
// reported through the kernel's ll_user_error; should that report find no
// catch either, nothing is left to go back to and the process ends. The value
// of the report when `error` returns is answered.
Word unwind(Word caller, Word tag, Word value)
{
    Word frame = ll_lookup_catch_tag(tag);
    if (frame) ll_throw(frame, value);
    if (static_value(st.no_tag)) ll_out(-1);
    ll_push_dynamic_binding(st.no_tag, ll_t());
    Word message = call(SYM("internal.find-message-error"), SYM("rizadez.throw-tag-not-found"));
    Word result = ll_user_error(caller, message, tag);
    ll_pop_dynamic_binding();
    return result;
}

Word unwind_error(Word caller) { return unwind(caller, SYM("internal.*error-tag*"), static_value(st.error_object)); }

// ---- The nested-error report, with the kernel's debugging printer ----

// The caller, message and message arguments of a condition: an early one, or
// one of the condition module through its accessors once they exist (only an
// <error> has a caller). Any other value is shown as the caller.
void condition_fields(Word condition, Word *caller, Word *message, Word *arguments)
{
    if (has_clan(condition, LL_CW_VECTOR) && ll_vector_length(condition) == EARLY_FIELDS) {
        *caller = ll_row_ref(condition, EARLY_CALLER);
        *message = ll_row_ref(condition, EARLY_MESSAGE);
        *arguments = ll_row_ref(condition, EARLY_ARGUMENTS);
    } else if (fbound(SYM("conditionp")) && call(SYM("conditionp"), condition)) {
        Word error_class = call(SYM("find-class"), SYM("<error>"));
        *caller = call(SYM("instancep"), condition, error_class) ? call(SYM("condition-caller"), condition) : 0;
        *message = call(SYM("condition-message"), condition);
        *arguments = call(SYM("condition-message-arguments"), condition);
    } else {
        *caller = condition;
        *message = *arguments = 0;
    }
}

// One line per argument, numbered from 1; a tail that is not () ends the
// listing after " . ". The slow pointer stops the listing of a circular list
// once it has gone round.
void print_arguments(Word arguments)
{
    Word slow = arguments;
    for (long i = 1; arguments; i++) {
        llo_prin_object(STR("    Arg #"));
        llo_prin_object(ll_int2obj(i));
        llo_prin_object(STR(": "));
        if (!ll_consp(arguments)) {
            llo_prin_object(STR(" . "));
            llo_print_object(arguments);
            return;
        }
        llo_print_object(ll_car(arguments));
        arguments = ll_cdr(arguments);
        if (i % 2 == 0) slow = ll_cdr(slow);
        if (arguments == slow) return;
    }
}

void print_nested_report(long new_level, Word condition)
{
    Word caller, message, arguments;
    condition_fields(condition, &caller, &message, &arguments);
    llo_prin_object(STR(" ** Error inside error: ("));
    llo_prin_object(ll_int2obj(new_level));
    llo_print_object(STR(")"));
    llo_prin_object(STR("    Function: "));
    llo_print_object(caller);
    llo_prin_object(STR("    Message: "));
    llo_print_object(message);
    print_arguments(arguments);
}

void print_too_deep()
{
    llo_print_object(STR(" ** Error inside error (6) **"));
    llo_print_object(STR("    Too deep to print more information"));
}

// ---- The report line ----

// The text of a message: a name's record (find-message registers an empty one
// for an unknown name), a record's translation. Until the message modules
// exist, a name stays a name.
Word message_text(Word message)
{
    if (is_symbol(message) && fbound(SYM("find-message"))) message = call(SYM("find-message"), message);
    if (fbound(SYM("messagep")) && fbound(SYM("internal.message-translation")) && call(SYM("messagep"), message))
        message = call(SYM("internal.message-translation"), message);
    return message;
}

// A function object reports under its name when it has one; function-name
// comes with the object system.
Word caller_name(Word caller)
{
    if (!fbound(SYM("function-name")) || !fbound(SYM("functionp")) || !call(SYM("functionp"), caller))
        return caller;
    Word name = call(SYM("function-name"), caller);
    return name ? name : caller;
}

// efprintf with the stream, the format and the elements of a proper list (as
// many as a call takes: the format has no directive for more).
Word efprintf_list(Word stream, Word format, Word list)
{
    Word a[LL_MAX_SPREAD_ARGS];
    long n = 0;
    a[n++] = stream;
    a[n++] = format;
    for (; list && n < LL_MAX_SPREAD_ARGS; list = ll_cdr(list)) a[n++] = ll_car(list);
    return call_array(SYM("efprintf"), n, a);
}

// ---- Debug mode ----

// Gives every symbol whose function is undefined its own named undefined
// function.
void install_debug_functions()
{
    vlk_map_ct_c(
        vlk_symbol_ct(),
        [](Word symbol, void *) {
            if (ll_row_clan_word(ll_symbol_function(symbol)) == LL_CW_UNDEFINED_FUNCTION)
                ll_set_symbol_function(symbol, call(SYM("internal.make-undefined-function"), symbol));
        },
        nullptr);
}

// (debug [flag]): without argument the flag; () switches debug mode off; any
// other value switches it on, the first time with named undefined functions.
VLK_DEFUN(debug, "debug", Opt flag)
{
    if (!flag.given) return st.debug_flag;
    st.debug_flag = flag.value;
    if (flag.value && !static_value(st.new_undefined_p)) {
        set_static_value(st.new_undefined_p, ll_t());
        vlk_self_conscious_undef();
        install_debug_functions();
    }
    return flag.value;
}

// Counts the symbols it changes: those that held an undefined function other
// than the shared one.
VLK_DEFUN(uninstall_debug_functions, "internal.uninstall-debug-functions")
{
    long changed = 0;
    vlk_map_ct_c(
        vlk_symbol_ct(),
        [](Word symbol, void *count) {
            Word f = ll_symbol_function(symbol);
            Word shared = vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION];
            if (f == shared || ll_row_clan_word(f) != LL_CW_UNDEFINED_FUNCTION) return;
            ll_set_symbol_function(symbol, shared);
            ++*static_cast<long *>(count);
        },
        &changed);
    return ll_int2obj(changed);
}

// ---- Default handling, early conditions ----

// Prints the report, enters the debugger in debug mode and unwinds to the
// error tag; inside the debugger, unwinds to the debugger's tag instead.
VLK_DEFUN(default_handle_error, "internal.default-handle-error", Word caller, Word message, Word arguments)
{
    call(SYM("internal.print-error"), call(SYM("stderr")), caller, message, arguments);
    if (static_value(st.in_debugger_p)) return unwind(SELF, SYM("interpreter.*debugger-tag*"), 0);
    if (st.debug_flag && fbound(SYM("internal.handle-debug"))) {
        ll_push_dynamic_binding(st.error_message, ll_make_cons(caller, ll_make_cons(message, arguments)));
        call(SYM("internal.handle-debug"));
        ll_pop_dynamic_binding();
    }
    return unwind_error(SELF);
}

// The early condition: the values of caller:, message: and
// message-arguments: (the first of each pair that names one), in a vector; the
// class is not looked at.
VLK_DEFUN(make_instance, "make-instance", Word klass, Rest initargs)
{
    Word condition = llv_make_vector(EARLY_FIELDS * VLK_WORD_BYTES, 0);
    bool seen[EARLY_FIELDS] = {false, false, false};
    for (long i = 0; i + 1 < initargs.n; i += 2) {
        Word key = initargs[i];
        int field = key == KEY("caller")              ? EARLY_CALLER
                    : key == KEY("message")           ? EARLY_MESSAGE
                    : key == KEY("message-arguments") ? EARLY_ARGUMENTS
                                                      : -1;
        if (field < 0 || seen[field]) continue;
        seen[field] = true;
        ll_row_set(condition, size_t(field), initargs[i + 1]);
    }
    return condition;
}

VLK_DEFUN(signal, "signal", Word condition)
{
    if (!has_clan(condition, LL_CW_VECTOR) || ll_vector_length(condition) != EARLY_FIELDS)
        return raise(SELF, SYM("internal.not-a-condition"), condition);
    Word caller = ll_row_ref(condition, EARLY_CALLER), message = ll_row_ref(condition, EARLY_MESSAGE),
         arguments = ll_row_ref(condition, EARLY_ARGUMENTS);
    if (undefined_p(ll_symbol_function(SYM("internal.default-handle-error"))))
        return default_handle_error::body(caller, message, arguments);
    return call(SYM("internal.default-handle-error"), caller, message, arguments);
}

// ---- Reports ----

// One report line on stream: the head with the caller, then the message
// filled with the arguments. () when printing is switched off.
VLK_DEFUN(print_error, "internal.print-error", Word stream, Word caller, Word message, Word arguments,
          Opt warningp)
{
    if (!static_value(st.print_error_p)) return 0;
    message = message_text(message);
    caller = caller_name(caller);
    bool warning = warningp.given && warningp.value;
    Word head = is_string(caller) ? (warning ? STR(" * warning: %s: ") : STR(" ** %s: "))
                                  : (warning ? STR(" * warning: %A: ") : STR(" ** %A: "));
    call(SYM("efprintf"), stream, head, caller);
    if (proper_list_p(arguments)) {
        if (is_string(message)) {
            efprintf_list(stream, message, arguments);
        } else {
            call(SYM("efprintf"), stream, STR("%A :"), message);
            for (Word l = arguments; l; l = ll_cdr(l)) call(SYM("efprintf"), stream, STR(" %A"), ll_car(l));
        }
        return call(SYM("newline"), stream);
    }
    if (!is_string(message)) return call(SYM("efprintf"), stream, STR("%s : %A"), message, arguments);
    call(SYM("efprintf"), stream, message, arguments);
    return call(SYM("newline"), stream);
}

// Raises a condition at the level internal.*error-level* gives (a value that
// is no positive fixnum counts as 0): the first error is signalled; an error
// inside its handling is reported and unwinds, or ends a process without a
// debugger; deeper ones are reported more briefly, then not at all, and past
// the last level the process ends.
Word raise_condition(Word condition)
{
    call(SYM("_ll_an_error_occured"));
    Word level_word = static_value(st.error_level);
    long level = ll_fixnump(level_word) && ll_obj2int(level_word) > 0 ? long(ll_obj2int(level_word)) : 0;
    if (level < kFirstNestedLevel) {
        ll_push_dynamic_binding(st.error_level, ll_int2obj(kFirstNestedLevel));
        Word value = call_or_own(SYM("signal"), signal::body, condition);
        ll_pop_dynamic_binding();
        return value;
    }
    if (level > kLastUnwindingLevel) ll_out(-1);
    if (level <= kLastReportedLevel) {
        ll_push_dynamic_binding(st.error_level, ll_int2obj(level + 1));
        if (level < kLastReportedLevel) print_nested_report(level + 1, condition);
        else print_too_deep();
        if (level == kFirstNestedLevel) {
            if (!fbound(SYM("internal.handle-debug"))) ll_out(-1);
            if (st.debug_flag) call(SYM("internal.handle-debug"));
        }
        ll_pop_dynamic_binding();
    }
    return unwind_error(SYM("internal.signal-error"));
}

// The condition is made with make-instance of the class <error> and raised.
// While find-class is not defined the class is its name. While it finds no
// class <error> (the object system's make-instance would refuse it, and the
// refusal would call `error` again) the condition is an early one.
VLK_DEFUN(error, "error", Word caller, Word message, Rest values)
{
    Word arguments = list_of(values.n, values.v);
    Word initargs[] = {KEY("caller"), caller, KEY("message"), message, KEY("message-arguments"), arguments};
    Rest rest = {6, initargs};
    Word condition;
    if (!fbound(SYM("find-class"))) {
        condition = call_or_own(SYM("make-instance"), make_instance::body, SYM("<error>"), rest);
    } else {
        Word klass = call(SYM("find-class"), SYM("<error>"));
        condition = klass ? call_or_own(SYM("make-instance"), make_instance::body, klass, rest)
                          : make_instance::body(klass, rest);
    }
    return call_or_own(SYM("internal.signal-error"), raise_condition, condition);
}

VLK_DEFUN(signal_error, "internal.signal-error", Word condition) { return raise_condition(condition); }

VLK_DEFUN(warn, "warn", Word caller, Word message, Rest values)
{
    call(SYM("_ll_a_warning_occured"));
    Word arguments = list_of(values.n, values.v);
    return call(SYM("internal.print-error"), call(SYM("stderr")), caller, message, arguments, ll_t());
}

// The error of a wrong argument count: too few, too many (only against a
// maximum that is a fixnum of at least 0), else the wrong number. The rest
// arguments follow the counts, as many as one call of `error` takes.
VLK_DEFUN(errorwna, "internal.errorwna", Word caller, Word minimum, Word maximum, Word given, Rest rest)
{
    bool counts = ll_fixnump(minimum) && ll_fixnump(given);
    bool bounded = ll_fixnump(maximum) && ll_obj2int(maximum) >= 0;
    Word a[LL_MAX_SPREAD_ARGS];
    long n = 0;
    a[n++] = caller;
    if (counts && ll_obj2int(given) < ll_obj2int(minimum)) {
        a[n++] = SYM("errtfa");
        a[n++] = minimum;
    } else {
        a[n++] = counts && bounded && ll_obj2int(given) > ll_obj2int(maximum) ? SYM("errtma") : SYM("errwna");
        a[n++] = minimum;
        a[n++] = maximum;
    }
    a[n++] = given;
    for (long i = 0; i < rest.n && n < LL_MAX_SPREAD_ARGS; i++) a[n++] = rest[i];
    a[1] = call(SYM("internal.find-message-error"), a[1]);
    return call_array(SYM("error"), n, a);
}

// ---- The undefined-function handler ----

// Code of the shared undefined function once installed: reports the call with
// its arguments, in a fresh list.
Word undefined_function_called(Word, long argc, ...)
{
    Word a[LL_MAX_SPREAD_ARGS];
    long n = argc < 0 ? 0 : argc > LL_MAX_SPREAD_ARGS ? LL_MAX_SPREAD_ARGS : argc;
    va_list ap;
    va_start(ap, argc);
    for (long i = 0; i < n; i++) a[i] = va_arg(ap, Word);
    va_end(ap);
    return raise(SYM("unknown-function"), SYM("errudf"), STR("Arguments are: "), list_of(n, a));
}

void top_level()
{
    ll_check_in_roots(&st.print_error_p, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.handler = vlk_elab_make_initialized_function(undefined_function_called, 0, 0);
    st.no_tag = ll_make_cons(0, 0);
    st.print_error_p = SYM("internal.*print-error-p*");
    st.error_level = ll_static_addr(SYM("internal.*error-level*"));
    st.in_debugger_p = ll_static_addr(SYM("internal.*in-debugger-p*"));
    st.error_message = ll_static_addr(SYM("internal.*error-message*"));
    st.error_object = ll_static_addr(SYM("internal.*error-object*"));
    st.new_undefined_p = ll_static_addr(SYM("internal.*new-undefined-function-p*"));
    set_static_value(st.print_error_p, ll_t());
    set_static_value(st.error_level, ll_int2obj(0));
    st.debug_flag = 0;
    set_static_value(st.in_debugger_p, 0);
    set_static_value(st.error_message, 0);
    set_static_value(st.error_object, ll_make_cons(SYM("error"), 0));
    call(SYM("internal.set-undefined-function-code-ptr"), st.handler);
}

}  // namespace

VLK_MODULE(vlkerre, "standard", top_level)
