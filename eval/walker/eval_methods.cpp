// Part of vlkinterpe: the virtual function interpreter.eval and its method for
// each node class, with the generic functions they use for assignments,
// definitions and operators.
#include <cstdarg>

#include "interpreter.h"
#include "io/io_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::interp;
using vlk::io::define_generic;
using vlk::io::define_method;

// The symbols this part reaches through SYM. Each node class name among them has an entry in the
// method table built by top_level.
VLK_LITERALS(sym("apply"), sym("errudf"), sym("funcall"), sym("errfun"), sym("rizadez.throw-tag-not-found"),
             sym("throw"), sym("go"), sym("return-from"), sym("eval"), sym("setq"), sym("internal.errudg"),
             sym("errudv"), sym("mref"), sym("bad-multiple-index"), sym("multiple-index-overflow"),
             sym("internal.function-self"), sym("interpreter.no-function-self"), sym("interpreter.binding-p"),
             sym("interpreter.setq-other"), sym("interpreter.eval-definition"),
             sym("interpreter.funcallable-fun-other"), sym("interpreter.function-object"),
             sym("interpreter.set-procedure-function"), sym("internal.can-interpret-extern-call-p"),
             sym("walk.extern-funcall-not-interpretable"), sym("getglobal"),
             sym("interpreter.external-function-call"), sym("interpreter.external-call-too-many-arguments"),
             sym("walk.csym-ptr-not-interpretable"), sym("internal.find-csym-ptr"), sym("internal.csym-ptr"),
             sym("walk.<static-variable-definition>"), sym("hsset"),
             sym("walk.ssignal"), sym("walk.<redefinition-warning>"), sym("walk.function-redefined"),
             sym("internal.symbol-function-set"), sym("functionp"), sym("walk.<procedure>"), sym("telos.find-class"),
             sym("class-of"), sym("subclassp"), elab(sym("telos.make-virtual-function")),
             elab(sym("telos.make-virtual-method")), elab(sym("walk.<node>")),
             elab(sym("walk.eval-virtual-function-slot")), elab(sym("interpreter.eval")), elab(sym("walk.<if-node>")),
             elab(sym("walk.<literal-node>")), elab(sym("walk.<call-node>")), elab(sym("walk.<funcall-node>")),
             elab(sym("walk.<progn-node>")), elab(sym("walk.<dynamic-let-node>")), elab(sym("walk.<progv-node>")),
             elab(sym("walk.<unwind-protect-node>")), elab(sym("walk.<catch-node>")), elab(sym("walk.<throw-node>")),
             elab(sym("walk.<tagbody-node>")), elab(sym("walk.<tag-node>")), elab(sym("walk.<go-node>")),
             elab(sym("walk.<block-node>")), elab(sym("walk.<return-from-node>")), elab(sym("walk.<let-node>")),
             elab(sym("walk.<binding>")), elab(sym("walk.<lexical-binding>")), elab(sym("walk.<setq-node>")),
             elab(sym("walk.<wrapper-node>")), elab(sym("walk.<ignore-node>")),
             elab(sym("walk.<use-definition-node>")), elab(sym("walk.<export-definition-node>")),
             elab(sym("walk.<multiple-nth-node>")), elab(sym("walk.<multiple-length-node>")),
             elab(sym("walk.<multiple-ptr-node>")), elab(sym("walk.<object-definition>")),
             elab(sym("walk.<dynamic-binding>")), elab(sym("walk.<static-reference>")),
             elab(sym("walk.<function-node>")), elab(sym("walk.<function-self-node>")),
             elab(sym("walk.<expansion-node>")), elab(sym("walk.<external-call-node>")),
             elab(sym("walk.<csym-ptr-node>")), elab(sym("walk.<function-definition>")),
             elab(sym("walk.<dynamic-variable-definition>")), elab(sym("walk.<defun-procedure>")),
             elab(sym("walk.<primitive-definition>")), elab(sym("walk.<local-procedure>")), elab(sym("<object>")))

// ---- Helpers ----

Word list1(Word a) { return ll_make_cons(a, 0); }

// Throws value to the newest catch frame of tag; none: an error of caller.
Word throw_to(Word caller, Word tag, Word value)
{
    // When a catch frame for tag is found, value goes to it through ll_throw. The raise below is
    // reached when the lookup gives 0.
    if (Word frame = ll_lookup_catch_tag(tag)) ll_throw(frame, value);
    return raise(caller, SYM("rizadez.throw-tag-not-found"), tag);
}

// An operator without a function signals the undefined-function error. A
// handler may answer a value for it, which becomes the value of the call:
// the answer is kept aside and 0, never a function, tells the call so.
Word undefined_operator(Word name)
{
    // eval_call finds 0 from operator_function, then reads this stored answer and clears it,
    // returning it as the call's value.
    st.operator_error = raise(SYM("apply"), SYM("errudf"), name);
    return 0;
}

// The function a call node's operator denotes, or 0 (undefined_operator).
Word function_of_symbol(Word symbol)
{
    // A symbol with no function goes through undefined_operator, so the caller gets 0 and the
    // handler's answer waits in st.operator_error.
    Word f = ll_symbol_function(symbol);
    return undefined_function_p(f) ? undefined_operator(symbol) : f;
}
// For an exported definition, the function is read from the name's symbol at each call, so a later
// set_name_function takes effect. Otherwise the procedure's target_name slot is used, and a 0
// there counts as undefined.
Word defun_function(Word procedure)
{
    Word definition = slot(procedure, at::procedure_definition);
    if (slot(definition, at::exported_p)) return function_of_symbol(slot(procedure, at::procedure_name));
    Word f = slot(procedure, at::target_name);
    return f ? f : undefined_operator(slot(procedure, at::procedure_name));
}
// Symbols and defun procedures are handled directly. Any other operator goes to the generic
// interpreter.funcallable-fun-other, whose methods top_level defines.
Word operator_function(Word op)
{
    if (tree_clan_p(op, LL_CW_SYMBOL)) return function_of_symbol(op);
    if (is_kind(op, K_DEFUN_PROCEDURE)) return defun_function(op);
    return call(SYM("interpreter.funcallable-fun-other"), op);
}

}  // namespace

namespace vlk::interp {
using namespace vlk::kit;

// A call: the argument nodes evaluated from left to right into a function-call
// frame, which shows the call in backtraces, then the function called with
// them, directly up to four.
Word call_with_nodes(Word function, Word argument_nodes)
{
    // Only the first LL_MAX_SPREAD_ARGS slots are ever written.
    Word v[LL_MAX_SPREAD_ARGS + 1];
    long n = 0;
    // Every argument node is evaluated, even past the limit, so n ends as the full count while
    // only the leading values are kept.
    for (Word l = argument_nodes; pair_p(l); l = ll_cdr(l), n++) {
        Word value = eval_node(ll_car(l));
        if (n < LL_MAX_SPREAD_ARGS) v[n] = value;
    }
    if (n > LL_MAX_SPREAD_ARGS) return ll_array_apply(function, n, v);  // reports the count
    // The frame is pushed only after all arguments are evaluated, so calls made inside argument
    // nodes push and pop their own frames first. It is popped once the function returns.
    Word frame = ll_push_function_frame(function, n);
    for (long i = 0; i < n; i++) ll_set_function_argument(frame, i, v[i]);
    LL_code code = ll_function_code(function);
    Word value;
    // Example: two argument nodes give n 2, and the code runs as code(function, 2, v[0], v[1]).
    // Counts from 5 up to the limit fall to ll_array_apply.
    switch (n) {
    case 0: value = code(function, 0); break;
    case 1: value = code(function, 1, v[0]); break;
    case 2: value = code(function, 2, v[0], v[1]); break;
    case 3: value = code(function, 3, v[0], v[1], v[2]); break;
    case 4: value = code(function, 4, v[0], v[1], v[2], v[3]); break;
    default: value = ll_array_apply(function, n, v);
    }
    ll_pop_function_frame(frame);
    return value;
}

// Adds symbol to the set held in the static cell st.anchored.
void anchor(Word symbol) { call(SYM("hsset"), static_value(st.anchored), symbol); }

void set_name_function(Word name, Word function)
{
    // A redefinition warning is signalled only when name already has a function and walk.ssignal
    // is defined. Without walk.ssignal the new function is still installed.
    if (!undefined_function_p(ll_symbol_function(name)) && fbound(SYM("walk.ssignal")))
        call(SYM("walk.ssignal"), SYM("walk.<redefinition-warning>"), SYM("walk.function-redefined"), name);
    anchor(name);
    call(SYM("internal.symbol-function-set"), name, function);
}

}  // namespace vlk::interp

namespace {

// ---- Control structures ----

VLK_ENTRY(eval_if, "interpreter.eval", Word node)
{
    // Any nonzero condition value selects the consequent; 0 selects the alternative.
    if (eval_node(slot(node, vlk::walk::pos::if_condition))) return eval_node(slot(node, vlk::walk::pos::if_consequent));
    return eval_node(slot(node, vlk::walk::pos::if_alternative));
}

VLK_ENTRY(eval_literal, "interpreter.eval", Word node) { return slot(node, at::literal); }

VLK_ENTRY(eval_call, "interpreter.eval", Word node)
{
    // Interrupts are polled once for each interpreted call, and eval_go polls for each go, so
    // loops built from either one reach a poll.
    poll_interrupts();
    Word f = operator_function(slot(node, at::operator_));
    // operator_function gives 0 only through undefined_operator. Clearing the stored answer keeps
    // it from being returned by a later failed lookup.
    if (!f) [[unlikely]] {
        Word value = st.operator_error;
        st.operator_error = 0;
        return value;
    }
    return call_with_nodes(f, slot(node, at::arguments));
}

VLK_ENTRY(eval_funcall, "interpreter.eval", Word node)
{
    // The operator is evaluated and checked before any argument, so a non-function operator raises
    // errfun without evaluating the arguments.
    Word f = eval_node(slot(node, at::operator_));
    if (!ll_functionp(f)) return raise(SYM("funcall"), SYM("errfun"), f);
    return call_with_nodes(f, slot(node, at::arguments));
}

VLK_ENTRY(eval_progn, "interpreter.eval", Word node)
{
    // The forms are held in a vector. An empty vector gives 0.
    Word forms = slot(node, at::progn_forms), value = 0;
    size_t n = ll_vector_length(forms);
    for (size_t i = 0; i < n; i++) value = eval_node(ll_row_ref(forms, i));
    return value;
}

VLK_ENTRY(eval_dynamic_let, "interpreter.eval", Word node)
{
    Word names = 0, values = 0, *name_tail = &names, *value_tail = &values;
    for (Word l = slot(node, at::let_bindings); pair_p(l); l = ll_cdr(l)) {
        Word b = ll_car(l);
        // Every initform is evaluated before any binding is pushed, so an initform sees the outer
        // values of the names being bound.
        Word value = eval_node(slot(b, at::dynamic_initform));
        *name_tail = ll_make_cons(slot(b, at::binding_name), 0);
        // Moves the tail pointer to word 1 of the new cons, where the next cons is stored, so
        // names and values keep source order.
        name_tail = &reinterpret_cast<Word *>(*name_tail)[1];
        *value_tail = ll_make_cons(value, 0);
        value_tail = &reinterpret_cast<Word *>(*value_tail)[1];
    }
    // Setting the stack pointer back to the returned mark drops all the bindings pushed here.
    Word mark = ll_push_progv_bindings(names, values);
    Word value = eval_node(slot(node, at::let_body));
    ll_set_stack_pointer(mark);
    return value;
}

VLK_ENTRY(eval_progv, "interpreter.eval", Word node)
{
    // The symbols are evaluated before the values.
    Word symbols = eval_node(slot(node, at::progv_symbols));
    Word values = eval_node(slot(node, at::progv_values));
    Word mark = ll_push_progv_bindings(symbols, values);
    Word value = eval_node(slot(node, at::progv_body));
    ll_set_stack_pointer(mark);
    return value;
}

VLK_ENTRY(eval_unwind_protect, "interpreter.eval", Word node)
{
    LLJMP_BUF buffer;
    // A nonzero return means an unwind is passing through this frame. The cleanup runs, and then
    // the unwind goes on outward.
    if (LLSETJMP(buffer)) {
        eval_node(slot(node, at::protect_cleanup));
        ll_continue_unwinding();
    }
    ll_push_protect_frame(buffer);
    Word value = eval_node(slot(node, at::protect_body));
    // The frame is popped before the cleanup runs, so on the normal path a nonlocal exit from the
    // cleanup does not reach this frame.
    ll_pop_protect_frame(buffer);
    eval_node(slot(node, at::protect_cleanup));
    return value;
}

// Evaluates body under a catch frame of tag: its value, or the value thrown.
Word under_catch(Word tag, Word body)
{
    LLJMP_BUF buffer;
    // A nonzero return means a throw reached this frame, and its value becomes the result.
    if (LLSETJMP(buffer)) return ll_last_throw_value();
    ll_push_catch_frame(tag, buffer);
    Word value = eval_node(body);
    ll_pop_catch_frame();
    return value;
}

VLK_ENTRY(eval_catch, "interpreter.eval", Word node)
{
    // The tag is evaluated before the frame is pushed, outside the catch.
    return under_catch(eval_node(slot(node, at::catch_tag)), slot(node, at::catch_body));
}

VLK_ENTRY(eval_throw, "interpreter.eval", Word node)
{
    // The value is evaluated before the target tag.
    Word value = eval_node(slot(node, at::throw_value));
    return throw_to(SYM("throw"), eval_node(slot(node, at::throw_target)), value);
}

// The block node itself is the catch tag. A return-from whose return_target is this node throws to
// the newest frame pushed for it.
VLK_ENTRY(eval_block, "interpreter.eval", Word node) { return under_catch(node, slot(node, at::block_body)); }

VLK_ENTRY(eval_return_from, "interpreter.eval", Word node)
{
    Word value = eval_node(slot(node, at::return_value));
    return throw_to(SYM("return-from"), slot(node, at::return_target), value);
}

// The tagbody's catch frame receives from a go the tail of the body to run.
VLK_ENTRY(eval_tagbody, "interpreter.eval", Word node)
{
    // volatile because it is changed after LLSETJMP and read again once a go jumps back.
    volatile Word current = slot(node, at::tagbody_body);
    LLJMP_BUF buffer;
    // After a go, execution resumes here with the tail that was thrown. The frame is pushed again,
    // and the loop runs from that tail.
    if (LLSETJMP(buffer)) current = ll_last_throw_value();
    ll_push_catch_frame(node, buffer);
    for (Word l = current; pair_p(l); l = ll_cdr(l)) eval_node(ll_car(l));
    ll_pop_catch_frame();
    return 0;
}

// Tags inside a tagbody body evaluate to 0 and do nothing.
VLK_ENTRY(eval_tag, "interpreter.eval", Word node) { return 0; }

VLK_ENTRY(eval_go, "interpreter.eval", Word node)
{
    poll_interrupts();
    Word tag = slot(node, at::target_tag);
    // The tag's environment records, in its binding_form, the tagbody node that serves as the
    // catch tag. tag_code is the body tail that this go hands to it.
    Word tagbody = slot(slot(tag, vlk::walk::pos::environment), at::binding_form);
    return throw_to(SYM("go"), tagbody, slot(tag, at::tag_code));
}

VLK_ENTRY(eval_let, "interpreter.eval", Word node)
{
    // The mark is taken before the first push, so restoring it removes every binding of this let
    // at once.
    Word mark = ll_current_stack_pointer();
    for (Word l = slot(node, at::let_bindings); pair_p(l); l = ll_cdr(l)) {
        Word b = ll_car(l);
        Word value = eval_node(slot(b, at::initform));
        ll_push_lexical_binding(b, bound_word(b, value));
    }
    Word value = eval_node(slot(node, at::let_body));
    ll_set_stack_pointer(mark);
    return value;
}

// Every binding class but the lexical ones holds its value unboxed.
VLK_ENTRY(eval_binding, "interpreter.eval", Word node) { return slot(node, at::binding_owner); }
// Lexical bindings read their value through binding_value, unlike the binding classes handled just
// above.
VLK_ENTRY(eval_lexical_binding, "interpreter.eval", Word node) { return binding_value(node); }

VLK_ENTRY(eval_setq, "interpreter.eval", Word node)
{
    // A chained setq is evaluated first, for its effects, and its value is dropped.
    if (Word chain = slot(node, at::setq_chain)) eval_node(chain);
    Word value = eval_node(slot(node, at::setq_value));
    Word variable = slot(node, at::setq_variable);
    if (is_lexical_binding(variable)) {
        // A closed lexical binding holds a cons in binding_owner whose car is the value, the same
        // cell fun_local reads. An open one holds the value in the slot itself.
        if (slot(variable, at::closed_p)) ll_rplaca(slot(variable, at::binding_owner), value);
        else set_slot(variable, at::binding_owner, value);
    } else if (call(SYM("interpreter.binding-p"), variable)) {
        // Any other walk.<binding> stores the value in the slot. Everything else goes to
        // interpreter.setq-other, which has methods for static references and static-variable
        // definitions.
        set_slot(variable, at::binding_owner, value);
    } else {
        call(SYM("interpreter.setq-other"), variable, value, node);
    }
    return value;
}

VLK_ENTRY(eval_wrapper, "interpreter.eval", Word node) { return eval_node(slot(node, at::wrapper)); }
// Used for ignore, use-definition and export-definition nodes, which all give 0.
VLK_ENTRY(eval_nothing, "interpreter.eval", Word node) { return 0; }

// The vector of a multiple binding.
Word multiple_vector(Word node) { return binding_value(slot(node, at::multiple_var)); }

VLK_ENTRY(eval_multiple_nth, "interpreter.eval", Word node)
{
    Word vector = multiple_vector(node);
    Word index = eval_node(slot(node, at::multiple_index));
    // The index must be a nonnegative fixnum. Example: with a vector of length 3, index 2 gives
    // the last element, while index 3 raises multiple-index-overflow with 3 and the count 3.
    if (!ll_fixnump(index) || ll_obj2int(index) < 0) return raise(SYM("mref"), SYM("bad-multiple-index"), index);
    long count = long(ll_vector_length(vector));
    if (ll_obj2int(index) >= count) return raise(SYM("mref"), SYM("multiple-index-overflow"), index, ll_int2obj(count));
    return ll_row_ref(vector, size_t(ll_obj2int(index)));
}
VLK_ENTRY(eval_multiple_length, "interpreter.eval", Word node)
{
    return ll_int2obj(long(ll_vector_length(multiple_vector(node))));
}
VLK_ENTRY(eval_multiple_ptr, "interpreter.eval", Word node) { return multiple_vector(node); }

// Definition nodes dispatch again on their class, through interpreter.eval-definition.
VLK_ENTRY(eval_definition, "interpreter.eval", Word node) { return call(SYM("interpreter.eval-definition"), node); }

VLK_ENTRY(eval_dynamic_binding, "interpreter.eval", Word node)
{
    // Reads the name's current dynamic value.
    return ll_dynamic_value(slot(node, at::binding_name));
}

// ---- Globals ----

// The cell of a static reference, its symbol turned into the cell at the
// first use (the cell's cdr then holds the name).
Word reference_cell(Word reference)
{
    // On first use the slot holds a symbol. Later it holds the cell, or a definition that
    // eval_static_reference tells apart with is_cons.
    Word v = slot(reference, at::reference);
    if (!is_symbol(v)) return v;
    Word cell = ll_static_addr(v);
    // The name is kept in the cell's cdr so that later errors can report it.
    ll_rplacd(cell, v);
    set_slot(reference, at::reference, cell);
    return cell;
}


// The static cell of an exported static-variable definition, kept in its
// word 11 and anchored.
Word definition_cell(Word definition)
{
    // A cons here is a cell already made. Anything else is the value of an unexported variable, or
    // 0 or UNBOUND, and a cell is then fetched for the name and stored in its place.
    Word w = slot(definition, at::static_index);
    if (is_cons(w)) return w;
    Word name = slot(definition, at::definition_name);
    Word cell = ll_static_addr(name);
    set_slot(definition, at::static_index, cell);
    anchor(name);
    return cell;
}

// An exported definition stores the value in its static cell; an unexported one stores it in its
// static_index slot.
Word store_definition(Word definition, Word value)
{
    if (slot(definition, at::exported_p)) set_static_value(definition_cell(definition), value);
    else set_slot(definition, at::static_index, value);
    return value;
}

VLK_ENTRY(eval_static_reference, "interpreter.eval", Word node)
{
    Word v = reference_cell(node), value, name;
    // A cell holds the value in its car and the name in its cdr. Otherwise v is the definition,
    // read the same way store_definition writes it.
    if (is_cons(v)) {
        value = ll_car(v);
        name = ll_cdr(v);
    } else {
        value = slot(v, at::exported_p) ? ll_car(definition_cell(v)) : slot(v, at::static_index);
        name = slot(v, at::definition_name);
    }
    if (unbound_p(value)) return raise(SYM("eval"), SYM("internal.errudg"), name);
    return value;
}

VLK_ENTRY(setq_reference, "interpreter.setq-other", Word next, Word zero, Word reference, Word value, Word node)
{
    Word v = reference_cell(reference);
    if (!is_cons(v)) return store_definition(v, value);
    // An assignment to a cell still unbound raises internal.errudg, naming the variable, unless
    // the node's module is interactive.
    if (unbound_p(ll_car(v)) && !interactive_module_p(node_module(node)))
        return raise(SYM("setq"), SYM("internal.errudg"), ll_cdr(v));
    ll_rplaca(v, value);
    return value;
}
VLK_ENTRY(setq_definition, "interpreter.setq-other", Word next, Word zero, Word definition, Word value, Word node)
{
    return store_definition(definition, value);
}

// ---- Definitions ----

// Marks the definition exported when its module is interactive.
void export_if_interactive(Word definition)
{
    // Once exported, a definition's value and function live in its global cell or symbol, as
    // store_definition and defun_function read them.
    if (interactive_module_p(node_module(definition))) set_slot(definition, at::exported_p, ll_t());
}

VLK_ENTRY(define_object, "interpreter.eval-definition", Word next, Word zero, Word definition)
{
    export_if_interactive(definition);
    // The body's value is dropped, and the definition's name is returned.
    eval_node(slot(definition, at::define_body));
    return slot(definition, at::definition_name);
}

bool procedure_p(Word x)
{
    // True only for rows whose class is walk.<procedure> or a subclass of it.
    return ll_rowp(x) && call(SYM("subclassp"), call(SYM("class-of"), x),
                              call(SYM("telos.find-class"), SYM("walk.<procedure>")));
}

VLK_ENTRY(define_function, "interpreter.eval-definition", Word next, Word zero, Word definition)
{
    export_if_interactive(definition);
    Word body = slot(definition, at::define_body), name = slot(definition, at::definition_name);
    // A procedure body gets an interpreted function installed on it. Any other body is evaluated,
    // and its value becomes the name's function, with a redefinition warning if the name already
    // had one.
    if (procedure_p(body)) {
        call(SYM("interpreter.set-procedure-function"), body, make_interpreted_function(body));
    } else {
        Word f = eval_node(body);
        set_name_function(name, f);
    }
    return name;
}

VLK_ENTRY(define_dynamic, "interpreter.eval-definition", Word next, Word zero, Word definition)
{
    export_if_interactive(definition);
    Word name = slot(definition, at::definition_name);
    // The name is anchored after its global value is set.
    ll_global_set(name, eval_node(slot(definition, at::define_body)));
    anchor(name);
    return name;
}

VLK_ENTRY(define_static, "interpreter.eval-definition", Word next, Word zero, Word definition)
{
    export_if_interactive(definition);
    Word value = eval_node(slot(definition, at::define_body));
    // Clearing static_index means an exported definition fetches its cell afresh from its name
    // rather than reusing a stored one.
    set_slot(definition, at::static_index, 0);
    store_definition(definition, value);
    return slot(definition, at::definition_name);
}

// ---- Operators ----

VLK_ENTRY(fun_defun, "interpreter.funcallable-fun-other", Word next, Word zero, Word procedure)
{
    // The same lookup eval_call uses for defun procedures.
    return defun_function(procedure);
}
// Used for both primitive and function definitions: the function currently held by the
// definition's name.
VLK_ENTRY(fun_named, "interpreter.funcallable-fun-other", Word next, Word zero, Word definition)
{
    return function_of_symbol(slot(definition, at::definition_name));
}
VLK_ENTRY(fun_function_node, "interpreter.funcallable-fun-other", Word next, Word zero, Word node)
{
    // The node stores its function object directly.
    return slot(node, at::function_operator);
}
VLK_ENTRY(fun_procedure, "interpreter.funcallable-fun-other", Word next, Word zero, Word procedure)
{
    // A 0 target means the function is not yet set, which is reported as undefined.
    Word f = slot(procedure, at::target_name);
    return f ? f : undefined_operator(slot(procedure, at::procedure_name));
}
VLK_ENTRY(fun_local, "interpreter.funcallable-fun-other", Word next, Word zero, Word procedure)
{
    // A closure keeps its function in the car of its local variable's binding_owner cons, the same
    // shape eval_setq writes for closed lexical bindings.
    if (!procedure_closure_p(procedure)) return slot(procedure, at::target_name);
    return ll_car(slot(slot(procedure, at::local_variable), at::binding_owner));
}

VLK_ENTRY(eval_function_node, "interpreter.eval", Word node)
{
    // The operator is turned into a function object through interpreter.function-object.
    return call(SYM("interpreter.function-object"), slot(node, at::function_operator));
}

VLK_ENTRY(eval_function_self, "interpreter.eval", Word node)
{
    // Gives 0 outside an interpreted function, which raises interpreter.no-function-self.
    Word f = ll_interpreted_function_self();
    return f ? f : raise(SYM("internal.function-self"), SYM("interpreter.no-function-self"));
}

VLK_ENTRY(eval_expansion, "interpreter.eval", Word node) { return eval_node(slot(node, at::expansion_body)); }

// ---- External C calls ----

constexpr long kMaxExternalArguments = 10;

VLK_ENTRY(eval_external_call, "interpreter.eval", Word node)
{
    Word name = slot(node, at::operator_);
    // This check runs on every evaluation, before the cached address is used.
    if (!call(SYM("internal.can-interpret-extern-call-p")))
        return raise(SYM("eval"), SYM("walk.extern-funcall-not-interpretable"), name);
    Word record = slot(node, at::address_cache);
    if (!record) {
        record = call(SYM("getglobal"), name);
        // The record's word 0 holds the C address. A missing record or a 0 address raises errudf,
        // and nothing is cached.
        if (!record || !ll_row_ref(record, 0)) return raise(SYM("interpreter.external-function-call"), SYM("errudf"), name);
        set_slot(node, at::address_cache, record);
    }
    poll_interrupts();
    long n = 0;
    // Arguments are counted before any is evaluated. Eleven or more raise at once, without
    // evaluating any argument.
    for (Word l = slot(node, at::arguments); pair_p(l); l = ll_cdr(l)) n++;
    if (n > kMaxExternalArguments)
        return raise(SYM("interpreter.external-function-call"), SYM("interpreter.external-call-too-many-arguments"),
                     name);
    Word frame = ll_push_multiple_frame(n);
    Word a[kMaxExternalArguments];
    long i = 0;
    for (Word l = slot(node, at::arguments); pair_p(l); l = ll_cdr(l), i++) {
        Word value = eval_node(ll_car(l));
        // Each value is also written into a multiple frame of n entries, which is popped after the
        // C call returns.
        ll_set_multiple_nth(frame, ll_int2obj(i), value);
        a[i] = value;
    }
    // The address from the record's word 0 is called with the n evaluated words.
    Word value = vlk_call_c_words(reinterpret_cast<void *>(ll_row_ref(record, 0)), n, a);
    ll_pop_multiple_frame(frame);
    return value;
}

VLK_ENTRY(eval_csym_ptr, "interpreter.eval", Word node)
{
    Word name = slot(node, at::csym_name);
    if (!call(SYM("internal.can-interpret-extern-call-p")))
        return raise(SYM("eval"), SYM("walk.csym-ptr-not-interpretable"), name);
    // The interpretability check above still runs before a cached pointer is returned. A lookup
    // giving 0 raises errudf and leaves the cache empty.
    if (Word cached = slot(node, at::csym_cache)) return cached;
    Word p = call(SYM("internal.find-csym-ptr"), name);
    if (!p) return raise(SYM("internal.csym-ptr"), SYM("errudf"), name);
    set_slot(node, at::csym_cache, p);
    return p;
}

// True for walk.<binding> and its subclasses, and false for any other object, as the two methods
// in top_level define.
VLK_ENTRY(is_binding, "interpreter.binding-p", Word next, Word zero, Word x) { return ll_t(); }
VLK_ENTRY(not_binding, "interpreter.binding-p", Word next, Word zero, Word x) { return 0; }

// ---- Elaboration ----

Word names(Word a, Word b = 0, Word c = 0)
{
    // Builds a list of one to three names and stops at the first 0. Example: names(a, b) gives (a
    // b), and c is ignored whenever b is 0.
    return ll_make_cons(a, b ? ll_make_cons(b, c ? list1(c) : Word(0)) : Word(0));
}

// The prototype of interpreter.eval: the function in the node's eval slot.
VLK_ENTRY(eval_prototype, "interpreter.eval", Word node) { return eval_method(node); }

void method(Word klass, LL_code code)
{
    // Adds code as the eval method of klass to st.eval_vf, passing the same 257 given when that
    // virtual function was made.
    call(SYM("telos.make-virtual-method"), st.eval_vf, ll_int2obj(257), klass, lli_make_function(code, 0, 0));
}

void top_level()
{
    // interpreter.binding-p is defined here, before any node can be evaluated, because eval_setq
    // calls it.
    Word gf = define_generic(SYM("interpreter.binding-p"), 257);
    define_method(gf, 257, list1(SYM("walk.<binding>")), &entry<is_binding>);
    define_method(gf, 257, list1(SYM("<object>")), &entry<not_binding>);
    // st.eval_vf must exist before the method table below is installed, since method reads it.
    st.eval_vf = call(SYM("telos.make-virtual-function"), lli_make_function(&entry<eval_prototype>, 0, 0),
                      ll_int2obj(257), SYM("walk.<node>"), SYM("walk.eval-virtual-function-slot"), ll_int2obj(2),
                      SYM("interpreter.eval"));
    const struct {
        Word klass;
        LL_code code;
    } methods[] = {
        {SYM("walk.<if-node>"), &entry<eval_if>},
        {SYM("walk.<literal-node>"), &entry<eval_literal>},
        {SYM("walk.<call-node>"), &entry<eval_call>},
        {SYM("walk.<funcall-node>"), &entry<eval_funcall>},
        {SYM("walk.<progn-node>"), &entry<eval_progn>},
        {SYM("walk.<dynamic-let-node>"), &entry<eval_dynamic_let>},
        {SYM("walk.<progv-node>"), &entry<eval_progv>},
        {SYM("walk.<unwind-protect-node>"), &entry<eval_unwind_protect>},
        {SYM("walk.<catch-node>"), &entry<eval_catch>},
        {SYM("walk.<throw-node>"), &entry<eval_throw>},
        {SYM("walk.<tagbody-node>"), &entry<eval_tagbody>},
        {SYM("walk.<tag-node>"), &entry<eval_tag>},
        {SYM("walk.<go-node>"), &entry<eval_go>},
        {SYM("walk.<block-node>"), &entry<eval_block>},
        {SYM("walk.<return-from-node>"), &entry<eval_return_from>},
        {SYM("walk.<let-node>"), &entry<eval_let>},
        {SYM("walk.<binding>"), &entry<eval_binding>},
        {SYM("walk.<lexical-binding>"), &entry<eval_lexical_binding>},
        {SYM("walk.<setq-node>"), &entry<eval_setq>},
        {SYM("walk.<wrapper-node>"), &entry<eval_wrapper>},
        {SYM("walk.<ignore-node>"), &entry<eval_nothing>},
        {SYM("walk.<use-definition-node>"), &entry<eval_nothing>},
        {SYM("walk.<export-definition-node>"), &entry<eval_nothing>},
        {SYM("walk.<multiple-nth-node>"), &entry<eval_multiple_nth>},
        {SYM("walk.<multiple-length-node>"), &entry<eval_multiple_length>},
        {SYM("walk.<multiple-ptr-node>"), &entry<eval_multiple_ptr>},
        {SYM("walk.<object-definition>"), &entry<eval_definition>},
        {SYM("walk.<dynamic-binding>"), &entry<eval_dynamic_binding>},
        {SYM("walk.<static-reference>"), &entry<eval_static_reference>},
        {SYM("walk.<function-node>"), &entry<eval_function_node>},
        {SYM("walk.<function-self-node>"), &entry<eval_function_self>},
        {SYM("walk.<expansion-node>"), &entry<eval_expansion>},
        {SYM("walk.<external-call-node>"), &entry<eval_external_call>},
        {SYM("walk.<csym-ptr-node>"), &entry<eval_csym_ptr>},
    };
    // Installs one eval method for each class in the table.
    for (const auto &m : methods) method(m.klass, m.code);

    // Dispatch depends on the first argument's class; the other two accept any object.
    gf = define_generic(SYM("interpreter.setq-other"), 3 * 257);
    define_method(gf, 3 * 257, names(SYM("walk.<static-reference>"), SYM("<object>"), SYM("<object>")),
                  &entry<setq_reference>);
    define_method(gf, 3 * 257, names(SYM("walk.<static-variable-definition>"), SYM("<object>"), SYM("<object>")),
                  &entry<setq_definition>);
    // With class-based dispatch, global-variable definitions reach define_static through their
    // superclass.
    gf = define_generic(SYM("interpreter.eval-definition"), 257);
    define_method(gf, 257, list1(SYM("walk.<object-definition>")), &entry<define_object>);
    define_method(gf, 257, list1(SYM("walk.<function-definition>")), &entry<define_function>);
    define_method(gf, 257, list1(SYM("walk.<dynamic-variable-definition>")), &entry<define_dynamic>);
    define_method(gf, 257, list1(SYM("walk.<static-variable-definition>")), &entry<define_static>);
    // Primitive and function definitions share fun_named; procedures and local procedures each
    // have their own method.
    gf = define_generic(SYM("interpreter.funcallable-fun-other"), 257);
    define_method(gf, 257, list1(SYM("walk.<defun-procedure>")), &entry<fun_defun>);
    define_method(gf, 257, list1(SYM("walk.<primitive-definition>")), &entry<fun_named>);
    define_method(gf, 257, list1(SYM("walk.<function-node>")), &entry<fun_function_node>);
    define_method(gf, 257, list1(SYM("walk.<function-definition>")), &entry<fun_named>);
    define_method(gf, 257, list1(SYM("walk.<procedure>")), &entry<fun_procedure>);
    define_method(gf, 257, list1(SYM("walk.<local-procedure>")), &entry<fun_local>);
}

}  // namespace

VLK_MODULE_PART(interpreter_eval_methods, top_level)
