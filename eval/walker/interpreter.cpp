// Module vlkinterpe: the interpreter, which evaluates node trees. This file
// holds its entry points (eval, interpreter.eeval, interpreter.eval-node,
// eval-loop, load-file) and node evaluation; its parts add the eval methods,
// interpreted functions and the debugger's support.
#include "interpreter.h"

#include "node_classes.h"

// The three parts declared here are started at the end of top_level, once the state, the slot
// positions, the clan words and the walk handler are in place.
VLK_PART_DECLARE(interpreter_debugger)
VLK_PART_DECLARE(interpreter_eval_methods)
VLK_PART_DECLARE(interpreter_functions)

namespace vlk::interp {
// The module's state, registered as a root and reset to all zero words by top_level before any
// field is set.
State st;
}  // namespace vlk::interp

namespace {
using namespace vlk::kit;
using namespace vlk::interp;

VLK_LITERALS(sym("internal.eval-function"), sym("walk.conditionp"), sym("condition-caller"), sym("condition-message"),
             sym("condition-message-arguments"), sym("interpreter.eeval"), sym("interpreter.eval-node"), sym("interpreter.enter-break-loop"),
             sym("interpreter.breakable-node-p"), sym("system.it-hard"), sym("walk.make-module-definition"),
             sym("walk.create-environment"), sym("walk.walk-form"), sym("walk.handler"), sym("walk.*module*"),
             sym("internal.*current-handlers*"), sym("walk.analyze-ast"), sym("interpreter.add-definition-for-anonymous"),
             sym("toplevel"), sym("interactive"), sym("function"), sym("error"), sym("walk.error-site"), sym("walk.condition-message"),
             sym("walk.condition-message-arguments"), sym("walk.macroexpansion-error-condition"),
             sym("internal.print-error"), sym("stderr"), sym("read-eval-print"), sym("exit-eval-loop"),
             sym("internal.find-message-error"), sym("string"), sym("interpreter.type-exit-to-leave"),
             sym("stream-package"), sym("stdin"), sym("errsym"), sym("filenamep"), sym("access"), sym("errfile"),
             sym("which"), sym("internal.errfilepath"), sym("errtype"), sym("<filename>"), sym("<symbol>"),
             sym("<string>"), sym("fopen"), sym("fclose"), sym("read"), sym("eos-default-value"),
             sym("internal.stream-package-set"), sym("eval"), sym("interpreter.*loading-stream*"),
             sym("interpreter.*walk-error*"), sym("interpreter.setq-other"), sym("interpreter.function-object"),
             sym("interpreter.set-procedure-function"), sym("telos.prepare-gf-cache"), sym("streamp"),
             kw("interpret-p"), kw("record-source-p"), kw("value-context-p"), kw("welcome-message"),
             kw("exiting-node"), kw("exiting-node-value"), sym("R_OK"), sym("v"), sym("r"), str("? "), str("= "),
             str("(let ((x 3)) (if x (setq x 2) (i+ x x)))"), sym("sread"), elab(sym("system.itcount")),
             elab(sym("interpreter.anchored-symbols")), elab(sym("walk.interactive-lambdas")),
             elab(sym("interpreter.*expansion-p*")), elab(sym("interpreter.break-loop")), elab(sym("make-hash-set")),
             elab(sym("add-feature")), elab(sym("interpreter")), sym("interpreter.walk-handler"),
             elab(sym("telos.make-generic-function")), elab(sym("telos.make-defined-method")),
             elab(sym("<handler-function>")), elab(sym("<method>")), elab(sym("walk.<error>")),
             elab(sym("walk.<macroexpansion-error>")), elab(sym("telos.find-class")), elab(sym("class-number")),
             elab(sym("walk.<defun-procedure>")), elab(sym("walk.<lambda-procedure>")),
             elab(sym("walk.<local-procedure>")), elab(sym("walk.<lexical-binding>")), elab(sym("walk.<let-binding>")),
             elab(sym("walk.<rest-binding>")), elab(sym("walk.<multiple-binding>")),
             elab(sym("walk.<optional-binding>")), elab(sym("walk.<supplied-p-binding>")),
             elab(sym("<interpreted-function>")),)

}  // namespace

namespace vlk::interp {
using namespace vlk::kit;

// The interrupt count lives in the static cell of system.itcount. Any value other than the fixnum
// 0 hands control to system.it-hard, so the common case costs one load and one compare.
void poll_interrupts()
{
    if (static_value(st.itcount) != ll_int2obj(0)) call(SYM("system.it-hard"));
}

// Node evaluation with a node frame: a catch frame tagged with the node, so
// that a value thrown to it becomes the node's value; the break loop before
// and after a breakable node while stepping; and the node evaluated once more
// when the debugger asks for it.
Word eval_node_framed(Word node)
{
    // Runs once unless the debugger sets eval_again during the evaluation. Each further pass
    // pushes a fresh catch frame and evaluates the node again from the start.
    for (;;) {
        LLJMP_BUF buffer;
        // volatile so that a value assigned before a longjmp back to LLSETJMP is not lost to
        // register caching.
        volatile Word value;
        // A nonzero return means a throw landed on this node's catch frame. The thrown value
        // stands in for the node's value, and the eval_again check below still applies.
        if (LLSETJMP(buffer)) {
            value = ll_last_throw_value();
        } else {
            ll_push_catch_frame(node, buffer);
            ll_catch_to_node();
            // Stepping breaks before the node only when break_next is set and
            // interpreter.breakable-node-p accepts the node. The break loop is then entered with a
            // welcome message of ().
            bool stepping = st.break_next && call(SYM("interpreter.breakable-node-p"), node);
            if (stepping) call(SYM("interpreter.enter-break-loop"), KEY("welcome-message"), Word(0));
            value = eval_method(node);
            // Breaks after the node when its frame was marked for a break while it ran, or when
            // stepping is on for a breakable node. The break loop is given the node and the value
            // it produced.
            if (ll_node_frame_break_flag() ||
                (st.break_next && call(SYM("interpreter.breakable-node-p"), node)))
                call(SYM("interpreter.enter-break-loop"), KEY("welcome-message"), Word(0),
                     KEY("exiting-node"), node, KEY("exiting-node-value"), Word(value));
            // The catch frame is popped here only on the normal path.
            ll_pop_catch_frame();
        }
        if (!st.eval_again) return value;
        // eval_again is cleared before looping, so each request from the debugger gives exactly
        // one more evaluation.
        st.eval_again = 0;
    }
}

}  // namespace vlk::interp

namespace {

// ---- Walking for evaluation ----

// Walks form in environment, or in a fresh interactive module named toplevel
// without one; () when the walk reported an error. Interactive lambdas met
// on the way get their definitions, evaluated here.
Word walk_for_evaluation(Word form, Word environment, bool given)
{
    // With no environment, a module named toplevel is made and its level is set to interactive, so
    // interactive_module_p holds for it.
    if (!given) {
        Word module = call(SYM("walk.make-module-definition"), SYM("toplevel"), SYM("interactive"));
        set_slot(module, at::module_level, SYM("interactive"));
        environment = call(SYM("walk.create-environment"), module);
    }
    Word module = slot(environment, at::environment_module);
    // The consistency flag is set true before the walk. A walk that reports an error leaves it (),
    // which is checked after the walk.
    set_slot(module, at::module_consistent_p, ll_t());
    // One mark undoes both dynamic bindings below at once when the stack pointer is restored.
    Word mark = ll_current_stack_pointer();
    ll_push_dynamic_binding(SYM("walk.*module*"), module);
    // walk.handler goes in front of the current handlers. The cons is freed only after the binding
    // that holds it is undone.
    Word handlers = ll_make_cons(ll_symbol_function(SYM("walk.handler")),
                                 static_value(SYM("internal.*current-handlers*")));
    ll_push_dynamic_binding(SYM("internal.*current-handlers*"), handlers);
    Word tree = call(SYM("walk.walk-form"), form, environment, KEY("interpret-p"), ll_t(), KEY("record-source-p"),
                     ll_t(), KEY("value-context-p"), ll_t());
    // An inconsistent module yields () as the tree, and eeval then evaluates nothing.
    if (!slot(module, at::module_consistent_p)) {
        tree = 0;
    } else if (Word lambdas = static_value(st.interactive_lambdas); ll_consp(lambdas)) {
        // The list is cleared before the analyses, so the next walk starts from an empty list.
        set_static_value(st.interactive_lambdas, 0);
        // Every lambda is analysed before any of them gets its definition.
        for (Word l = lambdas; ll_consp(l); l = ll_cdr(l)) call(SYM("walk.analyze-ast"), ll_car(l), module);
        Word definitions = 0;
        // Consing onto the front reverses the order. For lambdas (a b c), definitions becomes (dc
        // db da), and the next loop turns it back into (da db dc) before each is evaluated.
        for (Word l = lambdas; ll_consp(l); l = ll_cdr(l))
            definitions = ll_make_cons(call(SYM("interpreter.add-definition-for-anonymous"), ll_car(l), module),
                                       definitions);
        Word ordered = 0;
        for (Word l = definitions; ll_consp(l); l = ll_cdr(l)) ordered = ll_make_cons(ll_car(l), ordered);
        // The definitions are evaluated directly through their eval methods, without node frames.
        for (Word l = ordered; ll_consp(l); l = ll_cdr(l)) eval_method(ll_car(l));
    }
    // The stack pointer is restored before the handler cons is freed, so no live binding still
    // refers to it.
    ll_set_stack_pointer(mark);
    ll_free_row(handlers);
    return tree;
}

// The node tree evaluated under a bottom and an interpretation frame.
VLK_DEFUN(eval_node_fn, "interpreter.eval-node", Word node)
{
    // The bottom frame and the interpretation frame bracket the evaluation and are popped in
    // reverse order.
    ll_push_bottom_frame();
    ll_push_interpretation_frame(node, 0);
    Word value = eval_node(node);
    ll_pop_interpretation_frame();
    ll_pop_bottom_frame();
    return value;
}

// Called with no argument, internal.eval-function gives back the evaluator in force. top_level
// installs interpreter.eeval there, so eval walks and evaluates through eeval.
VLK_DEFUN(eval, "eval", Word form) { return funcall(call(SYM("internal.eval-function")), form); }

VLK_DEFUN(eeval, "interpreter.eeval", Word form, Opt environment)
{
    Word mark = ll_current_stack_pointer();
    // Bound to () for this call, so a nested eeval records and reads its own condition.
    ll_push_dynamic_binding(st.walk_error, 0);
    Word handlers = ll_make_cons(ll_symbol_function(SYM("interpreter.walk-handler")),
                                 static_value(SYM("internal.*current-handlers*")));
    Word inner = ll_push_dynamic_binding(SYM("internal.*current-handlers*"), handlers);
    Word tree = walk_for_evaluation(form, environment.value, environment.given);
    ll_set_stack_pointer(inner);
    ll_free_row(handlers);
    // A condition stored by the walk handler is signalled through error with its site, its message
    // and its message arguments. Arguments past LL_MAX_SPREAD_ARGS are dropped.
    if (Word c = static_value(st.walk_error)) {
        Word a[LL_MAX_SPREAD_ARGS];
        long n = 0;
        a[n++] = call(SYM("walk.error-site"), c);
        a[n++] = call(SYM("walk.condition-message"), c);
        for (Word l = call(SYM("walk.condition-message-arguments"), c); ll_consp(l) && n < LL_MAX_SPREAD_ARGS;
             l = ll_cdr(l))
            a[n++] = ll_car(l);
        call_array(SYM("error"), n, a);
    }
    // When the walk gave no tree, the value is ().
    Word value = 0;
    if (tree) {
        // Stepping is switched off while the tree runs. protect restores the saved flag even when
        // evaluation exits non-locally.
        Word saved = st.break_next;
        st.break_next = 0;
        value = protect([tree] { return call(SYM("interpreter.eval-node"), tree); },
                        [saved] { st.break_next = saved; });
    }
    ll_set_stack_pointer(mark);
    return value;
}

// The walk handler's methods: the condition is kept for eeval to signal once
// the walk is over; a macro expander's own error is shown first.
VLK_ENTRY(walk_handler_error, "interpreter.walk-handler", Word next, Word zero, Word condition)
{
    // Only records the condition and returns it. eeval signals it once the walk is over.
    set_static_value(st.walk_error, condition);
    return condition;
}
VLK_ENTRY(walk_handler_expansion, "interpreter.walk-handler", Word next, Word zero, Word condition)
{
    set_static_value(st.walk_error, condition);
    // The expander's own error: a condition of `error`, or a walker error.
    Word e = call(SYM("walk.macroexpansion-error-condition"), condition);
    // Without an inner expander condition, nothing is printed.
    if (!e) return condition;
    // A walker condition is read with the walk accessors. Any other condition is read with
    // condition-caller and the condition-message accessors.
    if (call(SYM("walk.conditionp"), e))
        call(SYM("internal.print-error"), call(SYM("stderr")), call(SYM("walk.error-site"), e),
             call(SYM("walk.condition-message"), e), call(SYM("walk.condition-message-arguments"), e));
    else
        call(SYM("internal.print-error"), call(SYM("stderr")), call(SYM("condition-caller"), e),
             call(SYM("condition-message"), e), call(SYM("condition-message-arguments"), e));
    return condition;
}

VLK_DEFUN(eval_loop, "eval-loop", Opt prompt, Opt result_prefix, Opt evaluator, Opt silent)
{
    // An absent or () evaluator falls back to interpreter.eeval.
    Word e = evaluator.or_else(0);
    if (!e) e = ll_symbol_function(SYM("interpreter.eeval"));
    // A non-() silent gives no banner. Otherwise the banner is the message text for
    // interpreter.type-exit-to-leave, turned into a string.
    Word banner = silent.or_else(0) ? Word(0)
                                    : call(SYM("string"), call(SYM("internal.find-message-error"),
                                                               SYM("interpreter.type-exit-to-leave")));
    // The prompt defaults to "? " and the result prefix to "= ". The list (exit-eval-loop) goes to
    // read-eval-print with them.
    return call(SYM("read-eval-print"), e, prompt.or_else(STR("? ")), ll_make_cons(SYM("exit-eval-loop"), 0),
                result_prefix.or_else(STR("= ")), banner);
}

// Reads and evaluates every form of stream, its package set for the time.
Word load_stream(Word stream, Word package)
{
    Word mark = ll_current_stack_pointer();
    ll_push_dynamic_binding(st.loading_stream, stream);
    // The stream's package is saved before it is changed. The cleanup puts it back even when a
    // read or an eval exits non-locally.
    Word old_package = call(SYM("stream-package"), stream);
    protect(
        [stream, package] {
            call(SYM("internal.stream-package-set"), stream, package);
            // The end-of-stream value is passed to read, so the end of the stream is told apart
            // from any form read.
            Word eos = call(SYM("eos-default-value"));
            for (;;) {
                Word form = call(SYM("read"), stream, Word(0), eos);
                if (form == eos) return Word(0);
                // Each form goes through eval, and so through the evaluator held by
                // internal.eval-function.
                call(SYM("eval"), form);
            }
        },
        [stream, old_package] { call(SYM("internal.stream-package-set"), stream, old_package); });
    ll_set_stack_pointer(mark);
    return 0;
}

VLK_DEFUN(load_file, "load-file", Word file, Opt package_arg)
{
    // Without a package argument, the package of the stdin stream is used. A () package passes the
    // check below.
    Word package = package_arg.given ? package_arg.value : call(SYM("stream-package"), call(SYM("stdin")));
    if (package && !is_symbol(package)) return raise(SELF, SYM("errsym"), package);
    // A stream is loaded as it is and is not closed here. The result is ().
    if (call(SYM("streamp"), file)) return load_stream(file, package);
    Word resolved;
    // A filename must be readable (access with R_OK), otherwise errfile is raised. A symbol or a
    // string is looked up with which, and errfilepath is raised when nothing is found.
    if (call(SYM("filenamep"), file)) {
        if (!call(SYM("access"), file, SYM("R_OK"))) return raise(SELF, SYM("errfile"), file);
        resolved = file;
    } else if (is_symbol(file) || (ll_rowp(file) && ll_row_clan_word(file) == LL_CW_STRING)) {
        resolved = call(SYM("which"), file, SYM("v"));
        if (!resolved) return raise(SELF, SYM("internal.errfilepath"), file);
    } else {
        // Any other type raises errtype together with the list of accepted types.
        Word types = ll_make_cons(SYM("<filename>"), ll_make_cons(SYM("<symbol>"), ll_make_cons(SYM("<string>"), 0)));
        return raise(SELF, SYM("errtype"), file, types);
    }
    Word stream = call(SYM("fopen"), resolved, SYM("r"));
    // The opened stream is closed by the cleanup whether loading ends normally or not. load-file
    // then returns the resolved file.
    protect([stream, package] { return load_stream(stream, package); }, [stream] { call(SYM("fclose"), stream); });
    return resolved;
}

VLK_DEFUN(warmup, "interpreter.warmup")
{
    // The three generic functions get their caches prepared only when telos.prepare-gf-cache is
    // defined.
    if (fbound(SYM("telos.prepare-gf-cache")))
        for (Word gf : {SYM("interpreter.setq-other"), SYM("interpreter.function-object"),
                        SYM("interpreter.set-procedure-function")})
            call(SYM("telos.prepare-gf-cache"), ll_symbol_function(gf));
    // Walks and evaluates a let, an if and a setq. Since x is 3, the setq branch runs and the
    // result is 2.
    return call(SYM("interpreter.eeval"), call(SYM("sread"), STR("(let ((x 3)) (if x (setq x 2) (i+ x x)))")));
}

// ---- Elaboration ----

constexpr MessageText kMessages[] = {
    {"interpreter.type-exit-to-leave", ";;; Type (exit) to leave Velk.", ";;; Tapez (exit) pour quitter Velk."},
};

Word class_named(Word name) { return call(SYM("telos.find-class"), name); }

void find_kinds()
{
    // The names are in NodeKind order, because kind_clan is indexed by the same k.
    const Word names[K_KIND_COUNT] = {
        SYM("walk.<defun-procedure>"), SYM("walk.<lambda-procedure>"),  SYM("walk.<local-procedure>"),
        SYM("walk.<lexical-binding>"), SYM("walk.<let-binding>"),       SYM("walk.<rest-binding>"),
        SYM("walk.<multiple-binding>"), SYM("walk.<optional-binding>"), SYM("walk.<supplied-p-binding>"),
    };
    for (int k = 0; k < K_KIND_COUNT; k++)
        st.kind_clan[k] = Word(ll_obj2int(call(SYM("class-number"), class_named(names[k]))) * 4 + 3);
    Word f = class_named(SYM("<interpreted-function>"));
    // When <interpreted-function> has no class yet, its clan word is left 0.
    st.interpreted_function_clan = f ? Word(ll_obj2int(call(SYM("class-number"), f)) * 4 + 3) : 0;
}

void make_walk_handler()
{
    Word name = SYM("interpreter.walk-handler");
    // The generic function becomes the symbol's function before its two methods are added. The
    // methods cover walk.<error> and walk.<macroexpansion-error>.
    Word gf = call(SYM("telos.make-generic-function"), SYM("<handler-function>"), name, ll_int2obj(257),
                   SYM("<method>"), 0);
    ll_set_symbol_function(name, gf);
    call(SYM("telos.make-defined-method"), gf, 0, ll_int2obj(257), ll_make_cons(SYM("walk.<error>"), 0),
         closure(&entry<walk_handler_error>), SYM("<method>"));
    call(SYM("telos.make-defined-method"), gf, 0, ll_int2obj(257), ll_make_cons(SYM("walk.<macroexpansion-error>"), 0),
         closure(&entry<walk_handler_expansion>), SYM("<method>"));
}

// Slots read by position, checked against the classes TELOS computed.
constexpr SlotPosition kBindingPositions[] = {{"binding-closed-p", at::closed_p}, {"binding-initform", at::initform}};
// Each table pairs a slot name with the position in `at` that the code reads directly.
constexpr SlotPosition kOptionalPositions[] = {{"walk.optional-initform", at::optional_initform},
                                               {"walk.optional-supplied-p", at::supplied_p}};
constexpr SlotPosition kProcedurePositions[] = {
    {"walk.procedure-name", at::procedure_name}, {"walk.procedure-arguments", at::procedure_arguments},
    {"walk.procedure-body", at::procedure_body}, {"walk.procedure-cvars", at::procedure_cvars},
    {"walk.procedure-definition", at::procedure_definition}};
constexpr SlotPosition kLocalPositions[] = {{"walk.local-procedure-variable", at::local_variable}};
constexpr SlotPosition kDefinitionPositions[] = {{"walk.exported-p", at::exported_p},
                                                 {"walk.define-body", at::define_body},
                                                 {"walk.define-static-index", at::static_index}};
constexpr SlotPosition kModulePositions[] = {{"walk.module-definitions", at::module_definitions},
                                             {"walk.module-consistent-p", at::module_consistent_p},
                                             {"walk.module-level", at::module_level},
                                             {"walk.module-lambdas", at::module_lambdas}};
constexpr SlotPosition kEnvironmentPositions[] = {{"walk.module", at::environment_module},
                                                  {"walk.binding-form", at::binding_form}};
constexpr SlotPosition kFletPositions[] = {{"walk.local-functions", at::flet_functions},
                                           {"walk.flet-body", at::flet_body}};
constexpr SlotPosition kSetqPositions[] = {
    {"walk.setq-variable", at::setq_variable}, {"walk.setq-value", at::setq_value}, {"walk.setq-chain", at::setq_chain}};
constexpr SlotPosition kTagPositions[] = {{"walk.tag-code", at::tag_code}};
constexpr SlotPosition kProgvPositions[] = {{"walk.progv-body", at::progv_body}};
constexpr SlotPosition kCsymPositions[] = {{"walk.csym-ptr-cache", at::csym_cache},
                                           {"walk.csym-result-type", at::csym_result_type}};
constexpr SlotPosition kCallPositions[] = {{"walk.operator", at::operator_}, {"walk.arguments", at::arguments}};

// Each table is checked against its class, with the count equal to the table's length. The binding
// positions are checked on walk.<let-binding>.
void check_positions()
{
    using vlk::walk::check_node_positions;
    check_node_positions("walk.<let-binding>", kBindingPositions, 2);
    check_node_positions("walk.<optional-binding>", kOptionalPositions, 2);
    check_node_positions("walk.<defun-procedure>", kProcedurePositions, 5);
    check_node_positions("walk.<local-procedure>", kLocalPositions, 1);
    check_node_positions("walk.<static-variable-definition>", kDefinitionPositions, 3);
    check_node_positions("walk.<module-definition>", kModulePositions, 4);
    check_node_positions("walk.<environment>", kEnvironmentPositions, 2);
    check_node_positions("walk.<flet-node>", kFletPositions, 2);
    check_node_positions("walk.<setq-node>", kSetqPositions, 3);
    check_node_positions("walk.<tag-node>", kTagPositions, 1);
    check_node_positions("walk.<progv-node>", kProgvPositions, 1);
    check_node_positions("walk.<csym-ptr-node>", kCsymPositions, 2);
    check_node_positions("walk.<external-call-node>", kCallPositions, 2);
}

void top_level()
{
    // The State words are registered as roots before the reset and before any field is set.
    ll_check_in_roots(&st.eval_vf, kStateWords, VLK_SEG_PRIVATE_BSS);
    // Every field starts as a zero word, so the stepping flags, eval_again and the clan words
    // start ().
    st = State{};
    st.itcount = ll_static_addr(SYM("system.itcount"));
    st.interactive_lambdas = ll_static_addr(SYM("walk.interactive-lambdas"));
    st.anchored = ll_static_addr(SYM("interpreter.anchored-symbols"));
    // The anchored-symbols cell receives a fresh hash set at each elaboration.
    set_static_value(st.anchored, call(SYM("make-hash-set")));
    st.walk_error = SYM("interpreter.*walk-error*");
    set_static_value(st.walk_error, 0);
    st.loading_stream = SYM("interpreter.*loading-stream*");
    st.expansion_p = SYM("interpreter.*expansion-p*");
    set_static_value(st.expansion_p, 0);
    st.break_loop = SYM("interpreter.break-loop");
    st.interactive = SYM("interactive");
    st.function = SYM("function");
    // Positions are checked and clan words found before the parts are started, so both are in
    // place when the parts run.
    check_positions();
    find_kinds();
    add_messages(kMessages);
    // The walk handler exists before eeval is installed as the evaluator, since eeval pushes it on
    // every call.
    make_walk_handler();
    vlk_part_interpreter_debugger();
    vlk_part_interpreter_eval_methods();
    vlk_part_interpreter_functions();
    call(SYM("add-feature"), SYM("interpreter"));
    // From here on, eval and load-file evaluate through interpreter.eeval.
    call(SYM("internal.eval-function"), ll_symbol_function(SYM("interpreter.eeval")));
    // The loading stream is () outside any load.
    set_static_value(st.loading_stream, 0);
}

}  // namespace

// Registers top_level as the module's elaboration function.
VLK_MODULE(vlkinterpe, "standard", top_level)
