// Module vlkevquote: the run-time library's own read-eval-print loop, the
// evaluator hook through which eval reaches an evaluator, exit, and the early
// internal.signal-end that the condition module replaces.
//
// Until an evaluator library installs its evaluator, the hook holds the
// function print had when this module was elaborated, so the loop echoes
// each form (once by the hook, once as the printed value).
#include "system/process_end.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("print"), sym("functionp"), sym("apply"), sym("exit"), sym("eval"), sym("read-eval-print"), sym("errfun"), sym("internal.*error-tag*"), sym("internal.*rep-tag*"),
             sym("system.toplevel-tag"), sym("internal.signal-end"), sym("read"), sym("stdin"),
             sym("internal.skip-parens"), sym("eos-default-value"), sym("equal"), sym("newline"), sym("printf"),
             sym("prin-string"), sym("flush"), sym("stream-prompt"), sym("internal.stream-prompt-set"),
             sym("internal.exit-read-eval-print"), sym("type-of"), sym("<undef>"), sym("gc"), sym("internal.gc-hint"),
             sym("internal.gc-hint-set"), sym("rizadez.throw-tag-not-found"), sym("internal.find-message-error"),
             kw("message"), kw("message-arguments"), kw("status"), elab(sym("internal.*error-object*")),
             elab(sym("internal.*stack-bottom-gc*")), elab(sym("*")), elab(sym("+")), elab(str("? ")),
             elab(str("= ")), elab(str("%s")), elab(str("%s\n")))

// The module's state, a registered root: the evaluator hook and the static
// cells of the variables the loop reads and sets.
struct State {
    Word evaluator;
    Word error_object;     // internal.*error-object*
    Word stack_bottom_gc;  // internal.*stack-bottom-gc*
    Word last_value;       // *
    Word last_form;        // +
    Word prompt;           // the defaults of read-eval-print
    Word result_prompt;
    Word format_s;
    Word format_line;
} st;

bool functionp(Word x) { return call(SYM("functionp"), x) != 0; }

// ---- The evaluator hook ----

VLK_DEFUN(eval_function, "internal.eval-function", Opt function)
{
    Word previous = st.evaluator;
    if (!function.given) return previous;
    if (!functionp(function.value)) return raise(SELF, SYM("errfun"), function.value);
    st.evaluator = function.value;
    return previous;
}

VLK_DEFUN(eval, "eval", Word form) { return funcall(st.evaluator, form); }

// ---- The end of the process ----

VLK_DEFUN(exit, "exit", Opt status)
{
    return call(SYM("internal.signal-end"), KEY("message"), Word(0), KEY("message-arguments"), Word(0), KEY("status"),
                status.given ? status.value : ll_int2obj(0));
}

// (internal.signal-end key value ...): prints the message: with its
// message-arguments: through printf, then ends the process with status: (()
// or anything but a fixnum for 0).
VLK_DEFUN(early_signal_end, "internal.signal-end", Rest keywords)
{
    Word text = 0, arguments = 0, status = 0;
    for (long i = 0; i + 1 < keywords.n; i += 2) {
        if (keywords[i] == KEY("message")) text = keywords[i + 1];
        else if (keywords[i] == KEY("message-arguments")) arguments = keywords[i + 1];
        else if (keywords[i] == KEY("status")) status = keywords[i + 1];
    }
    if (text) call(SYM("apply"), ll_symbol_function(SYM("printf")), text, arguments);
    vlk::system::end_process(status);
}

// ---- The loop ----

// Runs body under a catch of internal.*error-tag*: an error reported inside
// it ends the step with ().
template <class Body> Word step(Body body)
{
    bool thrown;
    Word value = catch_throw(SYM("internal.*error-tag*"), body, &thrown);
    return thrown && value == static_value(st.error_object) ? Word(0) : value;
}

// A throw of value to tag, or the kernel's report when no catch has it.
Word throw_to(Word caller, Word tag, Word value)
{
    if (Word frame = ll_lookup_catch_tag(tag)) ll_throw(frame, value);
    return ll_user_error(caller, call(SYM("internal.find-message-error"), SYM("rizadez.throw-tag-not-found")), tag);
}

// One iteration: read, evaluate, print; each step costs only itself when an
// error ends it.
Word iteration(Word exit_form, Word exit_message, Word result_prompt)
{
    set_static_value(st.stack_bottom_gc, 0);
    catch_throw(SYM("system.toplevel-tag"), [&] {
        Word eos = call(SYM("eos-default-value"));
        Word form = step([&] {
            call(SYM("internal.skip-parens"), call(SYM("stdin")));
            return call(SYM("read"), call(SYM("stdin")), Word(0), eos);
        });
        if (form == eos) call(SYM("exit"));
        set_static_value(st.last_form, form);
        if (call(SYM("equal"), form, exit_form)) {
            call(SYM("newline"));
            if (exit_message) call(SYM("printf"), st.format_line, exit_message);
            return throw_to(SYM("read-eval-print"), SYM("internal.*rep-tag*"), Word(0));
        }
        Word value = step([&] { return call(SYM("eval"), form); });
        bool unbound = ll_rowp(value) && call(SYM("type-of"), value) == SYM("<undef>");
        set_static_value(st.last_value, unbound ? ll_make_cons(value, 0) : value);
        return step([&] {
            call(SYM("printf"), st.format_s, result_prompt);
            call(SYM("flush"));
            return call(SYM("print"), value);
        });
    });
    if (!static_value(st.stack_bottom_gc)) return 0;
    // The memory-exhaustion dialogue unwound here: collect fully once.
    Word hint = call(SYM("internal.gc-hint"));
    call(SYM("internal.gc-hint-set"), ll_t());
    return protect([] { return call(SYM("gc")); }, [hint] { call(SYM("internal.gc-hint-set"), hint); });
}

Word opt(const Opt &o, Word otherwise) { return o.given ? o.value : otherwise; }

VLK_DEFUN(read_eval_print, "read-eval-print", Opt evaluator, Opt prompt, Opt exit_form, Opt result_prompt, Opt banner,
          Opt exit_message)
{
    Word new_evaluator = opt(evaluator, st.evaluator);
    Word exit = opt(exit_form, ll_make_cons(SYM("internal.exit-read-eval-print"), 0));
    Word result = opt(result_prompt, st.result_prompt), message = opt(exit_message, 0);
    if (Word b = opt(banner, 0)) {
        call(SYM("prin-string"), b);
        call(SYM("newline"));
    }
    Word old_evaluator = st.evaluator;
    st.evaluator = new_evaluator;
    Word value = protect(
        [&] {
            Word in = call(SYM("stdin"));
            Word old_prompt = call(SYM("stream-prompt"), in);
            call(SYM("internal.stream-prompt-set"), in, opt(prompt, st.prompt));
            return protect(
                [&] {
                    return catch_throw(
                        SYM("internal.*rep-tag*"),
                        [&]() -> Word {
                            for (;;) iteration(exit, message, result);
                        });
                },
                [in, old_prompt] { call(SYM("internal.stream-prompt-set"), in, old_prompt); });
        },
        [old_evaluator] { st.evaluator = old_evaluator; });
    return functionp(value) ? funcall(value) : value;
}

// ---- Elaboration ----

void top_level()
{
    ll_check_in_roots(&st.evaluator, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.error_object = ll_static_addr(SYM("internal.*error-object*"));
    st.evaluator = ll_symbol_function(SYM("print"));
    st.last_value = ll_static_addr(SYM("*"));
    st.last_form = ll_static_addr(SYM("+"));
    set_static_value(st.last_value, 0);
    set_static_value(st.last_form, 0);
    st.stack_bottom_gc = ll_static_addr(SYM("internal.*stack-bottom-gc*"));
    set_static_value(st.stack_bottom_gc, ll_t());
    st.prompt = STR("? ");
    st.result_prompt = STR("= ");
    st.format_s = STR("%s");
    st.format_line = STR("%s\n");
}

}  // namespace

VLK_MODULE(vlkevquote, "standard", top_level)
