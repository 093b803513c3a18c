// Module vlkconditne: the handler chain and `signal`. The top-level list
// (the top-level handler, the added handlers, default-handler), the handlers
// default-handler and internal.trap-error-handler with their methods, passing
// a condition on to the next handler, and internal.signal-end, which signals
// an <exit> and ends the process.
//
// A handler function with no method for a condition passes it on, through
// its no-applicable-method method. While no-applicable-method is not yet a
// generic function, or there is no <handler-function> class to put the method
// on, the chain looks for an applicable method itself before calling a
// generic handler, and passes the condition on when there is none.
#include "system/process_end.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("conditionp"), sym("warn"), sym("efprintf"), sym("stderr"), sym("internal.print-error"),
             sym("internal.default-handle-error"), sym("internal.find-message-error"),
             sym("internal.find-class-or-error"), sym("make-instance"), sym("signal"), sym("generic-function-p"),
             sym("compute-applicable-methods"), sym("condition-message"), sym("condition-message-arguments"),
             sym("condition-caller"), sym("unknown-handler"), sym("<exit>"), sym("internal.*trap-error-tag*"),
             sym("rizadez.throw-tag-not-found"), sym("status"), kw("message"), kw("message-arguments"),
             kw("status"), sym("errfun"), sym("internal.not-a-condition"), sym("internal.no-handler"),
             sym("internal.called-outside-handlers"), sym("internal.repeated-toplevel-handler"),
             sym("internal.handler-not-found"), sym("internal.missing-keyword-value"),
             sym("internal.keyword-not-symbol"), sym("internal.unknown-keyword"),
             elab(sym("internal.*current-handlers*")), elab(sym("internal.*next-handlers*")),
             elab(sym("internal.*trap-error-p*")), elab(sym("default-handler")),
             sym("internal.trap-error-handler"), elab(sym("no-applicable-method")),
             elab(sym("telos.find-class")), elab(sym("telos.make-generic-function")),
             elab(sym("telos.make-defined-method")), elab(sym("<method>")),
             elab(sym("<generic-function>")), elab(sym("<handler-function>")), elab(sym("<object>")),
             elab(sym("<condition>")), elab(sym("<error>")), elab(sym("condition")), elab(sym("gf")),
             elab(sym("arguments")))

struct State {
    Word toplevel;       // the top-level list: (top-level handler, added handlers..., default-handler)
    Word current_cell;   // internal.*current-handlers*, a dynamic variable
    Word next_cell;      // static cell of internal.*next-handlers*
    Word trapped_cell;   // static cell of internal.*trap-error-p*
    Word checks_methods; // t while the chain itself looks for applicable methods (see above)
} st;

Word message(Word name) { return call(SYM("internal.find-message-error"), name); }
Word list1(Word x) { return ll_make_cons(x, 0); }
Word second(Word l) { return ll_car(ll_cdr(l)); }

// ---- Calling handlers ----

Word call_handler(Word handler, Word condition);

// The condition goes to the first of internal.*next-handlers*, with the
// variable bound to the rest; with none left it is reported as called outside
// the handlers (which unwinds).
Word pass_on(Word condition)
{
    Word next = static_value(st.next_cell);
    if (!ll_consp(next))
        return call(SYM("internal.default-handle-error"), SYM("unknown-handler"),
                    message(SYM("internal.called-outside-handlers")), list1(condition));
    ll_push_dynamic_binding(st.next_cell, ll_cdr(next));
    Word value = call_handler(ll_car(next), condition);
    ll_pop_dynamic_binding();
    return value;
}

Word call_handler(Word handler, Word condition)
{
    // A chain bound by hand may hold anything: what is no function is no
    // handler, as for the first one signal takes.
    if (!ll_functionp(handler)) return call(SYM("warn"), SYM("signal"), message(SYM("internal.no-handler")), condition);
    if (st.checks_methods && call(SYM("generic-function-p"), handler) &&
        !call(SYM("compute-applicable-methods"), handler, list1(condition)))
        return pass_on(condition);
    return funcall(handler, condition);
}

// The method of no-applicable-method for handler functions: the one-element
// argument list the dispatcher made goes back to the allocator at once.
VLK_ENTRY(no_method_passes_on, "no-applicable-method", Word next, Word zero, Word gf, Word arguments)
{
    Word condition = ll_consp(arguments) ? ll_car(arguments) : 0;
    Word value = pass_on(condition);
    if (ll_consp(arguments) && !ll_cdr(arguments)) ll_free_row(arguments);
    return value;
}

// Always the top-level list, whatever internal.*current-handlers* is bound
// to: its second element with the rest after it. A list left with nothing
// after the top-level handler (default-handler removed) has no handler.
VLK_ENTRY(toplevel_handler, "internal.toplevel-handler", Word condition)
{
    Word handlers = ll_cdr(st.toplevel);
    if (!ll_consp(handlers)) return call(SYM("warn"), SYM("signal"), message(SYM("internal.no-handler")), condition);
    ll_push_dynamic_binding(st.next_cell, ll_cdr(handlers));
    Word value = call_handler(ll_car(handlers), condition);
    ll_pop_dynamic_binding();
    return value;
}

// (signal condition): the first handler of internal.*current-handlers* with
// internal.*next-handlers* bound to the others; with no function first, a
// warning.
VLK_ENTRY(signal, "signal", Word condition)
{
    if (!call(SYM("conditionp"), condition)) return raise(SELF, SYM("internal.not-a-condition"), condition);
    Word chain = static_value(st.current_cell);
    bool consp = ll_consp(chain);
    ll_push_dynamic_binding(st.next_cell, consp ? ll_cdr(chain) : 0);
    Word first = consp ? ll_car(chain) : 0;
    Word value = ll_functionp(first) ? call_handler(first, condition)
                                     : call(SYM("warn"), SELF, message(SYM("internal.no-handler")), condition);
    ll_pop_dynamic_binding();
    return value;
}

// ---- The methods of default-handler and internal.trap-error-handler ----

// efprintf on the error stream with the condition's message as the format
// and its message arguments (as many as one call takes).
Word print_condition(Word condition)
{
    Word a[LL_MAX_SPREAD_ARGS];
    long n = 0;
    a[n++] = call(SYM("stderr"));
    a[n++] = call(SYM("condition-message"), condition);
    for (Word l = call(SYM("condition-message-arguments"), condition); ll_consp(l) && n < LL_MAX_SPREAD_ARGS;
         l = ll_cdr(l))
        a[n++] = ll_car(l);
    call_array(SYM("efprintf"), n, a);
    return 0;
}

VLK_ENTRY(default_condition, "default-handler", Word next, Word zero, Word condition)
{
    return print_condition(condition);
}

VLK_ENTRY(default_error, "default-handler", Word next, Word zero, Word condition)
{
    return call(SYM("internal.default-handle-error"), call(SYM("condition-caller"), condition),
                call(SYM("condition-message"), condition), call(SYM("condition-message-arguments"), condition));
}

VLK_ENTRY(default_exit, "default-handler", Word next, Word zero, Word condition)
{
    return call(SYM("condition-message"), condition) ? print_condition(condition) : 0;
}

// Reports the error, keeps it in internal.*trap-error-p* and unwinds to the
// newest catch of internal.*trap-error-tag*.
VLK_ENTRY(trap_error, "internal.trap-error-handler", Word next, Word zero, Word condition)
{
    call(SYM("internal.print-error"), call(SYM("stderr")), call(SYM("condition-caller"), condition),
         call(SYM("condition-message"), condition), call(SYM("condition-message-arguments"), condition));
    set_static_value(st.trapped_cell, condition);
    Word tag = SYM("internal.*trap-error-tag*");
    if (Word frame = ll_lookup_catch_tag(tag)) ll_throw(frame, 0);
    return ll_user_error(SYM("internal.trap-error-handler"), message(SYM("rizadez.throw-tag-not-found")), tag);
}

// ---- The top-level list ----

// The cell of the top-level list, from its second on, whose car is x; ().
Word added_cell(Word x)
{
    for (Word l = ll_cdr(st.toplevel); ll_consp(l); l = ll_cdr(l))
        if (ll_car(l) == x) return l;
    return 0;
}

VLK_DEFUN(add_handler, "add-handler", Word handler, Opt after)
{
    if (!ll_functionp(handler)) return raise(SELF, SYM("errfun"), handler);
    if (handler == ll_car(st.toplevel) || added_cell(handler))
        return raise(SELF, SYM("internal.repeated-toplevel-handler"), handler);
    Word place = st.toplevel;
    if (after.given && after.value) {
        place = added_cell(after.value);
        if (!place) return raise(SELF, SYM("internal.handler-not-found"), after.value);
    }
    ll_rplacd(place, ll_make_cons(handler, ll_cdr(place)));
    return handler;
}

VLK_DEFUN(remove_handler, "remove-handler", Word handler)
{
    if (!ll_functionp(handler)) return raise(SELF, SYM("errfun"), handler);
    for (Word previous = st.toplevel; ll_consp(ll_cdr(previous)); previous = ll_cdr(previous))
        if (second(previous) == handler) {
            ll_rplacd(previous, ll_cdr(ll_cdr(previous)));
            return handler;
        }
    return raise(SELF, SYM("internal.handler-not-found"), handler);
}

VLK_DEFUN(handler_added_p, "handler-added-p", Word handler)
{
    return handler == ll_car(st.toplevel) || added_cell(handler) ? handler : 0;
}

VLK_DEFUN(added_handlers, "added-handlers") { return ll_cdr(st.toplevel); }

// ---- The end of the process ----

// (internal.signal-end key value ...): keywords message:, message-arguments:
// and status:, later pairs overriding earlier ones; signals an <exit> made of
// them, then ends the process with the status (() for 0). A status that is
// not a fixnum is refused before anything is signalled.
VLK_DEFUN(signal_end, "internal.signal-end", Rest keywords)
{
    Word text = 0, arguments = 0, status = 0;
    for (long i = 0; i < keywords.n; i += 2) {
        Word key = keywords[i];
        if (i + 1 >= keywords.n) return raise(SELF, SYM("internal.missing-keyword-value"), key);
        if (!ll_rowp(key) || ll_row_clan_word(key) != LL_CW_KEYWORD)
            return raise(SELF, SYM("internal.keyword-not-symbol"), key);
        Word value = keywords[i + 1];
        if (key == KEY("message")) text = value;
        else if (key == KEY("message-arguments")) arguments = value;
        else if (key == KEY("status")) status = value;
        else return raise(SELF, SYM("internal.unknown-keyword"), key);
    }
    if (status && !ll_fixnump(status)) return not_int(SELF, SYM("status"), status);
    Word klass = call(SYM("internal.find-class-or-error"), SYM("<exit>"));
    Word condition = call(SYM("make-instance"), klass, KEY("message"), text, KEY("message-arguments"), arguments,
                          KEY("status"), status);
    call(SYM("signal"), condition);
    vlk::system::end_process(status);
}

// ---- Elaboration ----

// A handler function of one argument, condition: of the class
// <handler-function> when there is one, else a plain generic function.
Word make_handler(Word name, Word handler_class)
{
    Word klass = handler_class ? SYM("<handler-function>") : SYM("<generic-function>");
    Word gf = call(SYM("telos.make-generic-function"), klass, name, list1(SYM("condition")), SYM("<method>"), 0);
    ll_set_symbol_function(name, gf);
    return gf;
}

void add_method(Word gf, Word klass, LL_code code)
{
    call(SYM("telos.make-defined-method"), gf, 0, list1(SYM("condition")), list1(klass),
         vlk_elab_make_initialized_function(code, 0, 0), SYM("<method>"));
}

// The passing-on method of no-applicable-method, when it is a generic
// function and handler functions have a class; whether it was added.
bool add_passing_on(Word handler_class)
{
    Word gf = ll_symbol_function(SYM("no-applicable-method"));
    if (!handler_class || !call(SYM("generic-function-p"), gf)) return false;
    call(SYM("telos.make-defined-method"), gf, 0, ll_make_cons(SYM("gf"), list1(SYM("arguments"))),
         ll_make_cons(SYM("<handler-function>"), list1(SYM("<object>"))),
         vlk_elab_make_initialized_function(&entry<no_method_passes_on>, 0, 0), SYM("<method>"));
    return true;
}

constexpr MessageText messages[] = {
    {"internal.repeated-toplevel-handler", "`%A' is already a toplevel handler",
     "`%A' est déjà un handler de toplevel"},
    {"internal.handler-not-found", "`%A' is not a toplevel handler", "`%A' n'est pas un handler de toplevel"},
    {"internal.not-a-condition-class", "`%A' is not a condition class", "`%A' n'est pas une classe de condition"},
    {"internal.not-a-condition", "`%A' is not a condition", "`%A' n'est pas une condition"},
    {"internal.no-handler", "no handler for condition `%A'", "pas de handler pour la condition `%A'"},
};

void top_level()
{
    ll_check_in_roots(&st.toplevel, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.current_cell = SYM("internal.*current-handlers*");
    st.next_cell = SYM("internal.*next-handlers*");
    st.trapped_cell = SYM("internal.*trap-error-p*");
    st.checks_methods = ll_t();
    Word handler_class = fbound(SYM("telos.find-class")) ? call(SYM("telos.find-class"), SYM("<handler-function>")) : 0;

    Word default_handler = make_handler(SYM("default-handler"), handler_class);
    add_method(default_handler, SYM("<condition>"), &entry<default_condition>);
    add_method(default_handler, SYM("<error>"), &entry<default_error>);
    st.toplevel = ll_make_cons(vlk_elab_make_initialized_function(&entry<toplevel_handler>, 0, 0),
                               list1(default_handler));
    set_static_value(st.current_cell, st.toplevel);
    set_static_value(st.next_cell, 0);
    add_method(default_handler, SYM("<exit>"), &entry<default_exit>);
    Word trap = make_handler(SYM("internal.trap-error-handler"), handler_class);
    set_static_value(st.trapped_cell, 0);
    add_method(trap, SYM("<error>"), &entry<trap_error>);
    if (add_passing_on(handler_class)) st.checks_methods = 0;
    vlk_elab_make_symbol_function(SYM("signal"), &entry<signal>, ll_int2obj(0));
    add_messages(messages);
}

}  // namespace

VLK_MODULE(vlkconditne, "standard", top_level)
