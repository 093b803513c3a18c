// Part of vlkinterpe: what the debugger drives the interpreter with. The
// stepping flags node evaluation consults, which nodes one may stop at, the
// entry into the break loop (only while the debugger is loaded), and the
// source forms rebuilt from walked nodes.
#include "interpreter.h"
#include "io/io_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::interp;
using vlk::io::define_generic;
using vlk::io::define_method;

VLK_LITERALS(sym("interpreter.steppable-node-p"), sym("interpreter.expression-node-p"), sym("interpreter.source"),
             sym("interpreter.operator-name"), sym("interpreter.operator-source"),
             sym("interpreter.binding-declaration-source"), sym("interpreter.eval-node"), sym("apply"),
             sym("walk.walk-form"), sym("walk.make-module-definition"), sym("walk.create-environment"),
             sym("toplevel"), sym("interactive"), sym("walk.*module*"), kw("interpret-p"), kw("record-source-p"),
             kw("value-context-p"), sym("fboundp"), sym("find-real-function"), sym("symbol-function"),
             sym("interpreted-function-p"), sym("walk.procedure-p"), sym("walk.cannot-find-function"),
             sym("interpreter.function-node"), sym("define"), sym("ignore"), sym("internal.export-definition"),
             sym("internal.use-definition"), sym("quote"), sym("numberp"), sym("dynamic"), sym("funcall"), sym("if"),
             sym("unwind-protect"), sym("progn"), sym("let"), sym("dynamic-let"), sym("flet"), sym("labels"),
             sym("lambda"), sym("function"), sym("catch"), sym("throw"), sym("setq"), sym("tagbody"), sym("go"),
             sym("block"), sym("return-from"), sym("mref"), sym("mlen"), sym("internal.mptr"), sym("extern-funcall"),
             sym("internal.csym-ptr"), sym("internal.function-self"), kw("rest"), kw("multiple"),
             sym("walk.<labels-node>"), sym("telos.find-class"), sym("class-of"), sym("subclassp"),
             sym("walk.<object-definition>"), sym("walk.<binding>"), sym("walk.<procedure>"),
             elab(sym("<object>")), elab(sym("<cons>")), elab(sym("<null>")), elab(sym("<symbol>")),
             elab(sym("walk.<node>")), elab(sym("walk.<wrapper-node>")), elab(sym("walk.<static-reference>")),
             elab(sym("walk.<literal-node>")), elab(sym("walk.<tag-node>")), elab(sym("walk.<dynamic-binding>")),
             elab(sym("walk.<ignore-node>")), elab(sym("walk.<use-definition-node>")),
             elab(sym("walk.<export-definition-node>")), elab(sym("walk.<expansion-node>")),
             elab(sym("walk.<call-node>")), elab(sym("walk.<funcall-node>")), elab(sym("walk.<if-node>")),
             elab(sym("walk.<unwind-protect-node>")), elab(sym("walk.<progn-node>")), elab(sym("walk.<let-node>")),
             elab(sym("walk.<dynamic-let-node>")), elab(sym("walk.<flet-node>")),
             elab(sym("walk.<function-node>")), elab(sym("walk.<catch-node>")), elab(sym("walk.<throw-node>")),
             elab(sym("walk.<setq-node>")), elab(sym("walk.<tagbody-node>")), elab(sym("walk.<go-node>")),
             elab(sym("walk.<block-node>")), elab(sym("walk.<return-from-node>")),
             elab(sym("walk.<multiple-nth-node>")), elab(sym("walk.<multiple-length-node>")),
             elab(sym("walk.<multiple-ptr-node>")), elab(sym("walk.<external-call-node>")),
             elab(sym("walk.<csym-ptr-node>")), elab(sym("walk.<function-self-node>")),
             elab(sym("walk.<let-binding>")), elab(sym("walk.<optional-binding>")), elab(sym("walk.<rest-binding>")),
             elab(sym("walk.<multiple-binding>")), elab(sym("walk.<lambda-procedure>")))

Word list1(Word a) { return ll_make_cons(a, 0); }
// Nested conses ending in 0, so list3(a, b, c) builds (a b c).
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }
Word list4(Word a, Word b, Word c, Word d) { return ll_make_cons(a, list3(b, c, d)); }

// ---- Flags and the break loop ----

VLK_DEFUN(break_next_node, "interpreter.break-next-node", Opt flag)
{
    // With an argument, stores it as the new flag. It always returns the current value, so a call
    // with no argument only reads the flag.
    if (flag.given) st.break_next = flag.value;
    return st.break_next;
}
// Same read-or-set pattern for the flag that lets stepping stop inside macro expansions.
VLK_DEFUN(break_in_macros, "interpreter.break-in-macros", Opt flag)
{
    if (flag.given) st.break_in_macros = flag.value;
    return st.break_in_macros;
}
// Sets the shared st.eval_again to t and returns t.
VLK_DEFUN(set_eval_again_flag, "interpreter.set-eval-again-flag") { return st.eval_again = ll_t(); }

// The tests run in order. The node must be an expression node, and it must have recorded source,
// which only exists when walked with record-source-p. With break_in_macros on, any such node
// qualifies. Otherwise the source's head must be non-nil and the node steppable.
VLK_DEFUN(breakable_node_p, "interpreter.breakable-node-p", Word node)
{
    if (!call(SYM("interpreter.expression-node-p"), node)) return 0;
    Word source = slot(node, vlk::walk::pos::source);
    if (!source) return 0;
    if (st.break_in_macros) return ll_t();
    return ll_car(source) && call(SYM("interpreter.steppable-node-p"), node) ? ll_t() : Word(0);
}

// Returns nil without a call while st.break_loop names an undefined function, so stepping works
// without the break loop. Otherwise all arguments are applied to it.
VLK_DEFUN(enter_break_loop, "interpreter.enter-break-loop", Rest arguments)
{
    if (undefined_function_p(ll_symbol_function(st.break_loop))) return 0;
    return ll_array_apply(ll_symbol_function(st.break_loop), arguments.n, arguments.v);
}

// Walks the form in a fresh interactive top-level module, interpreting, recording source and in
// value context, then evaluates it with break_next on.
VLK_DEFUN(step_eval, "interpreter.step-eval", Word form, Opt in_macros)
{
    Word module = call(SYM("walk.make-module-definition"), SYM("toplevel"), SYM("interactive"));
    set_slot(module, at::module_level, SYM("interactive"));
    // The module is marked consistent before the walk. The check after the walk refuses to
    // evaluate if the walk cleared this mark.
    set_slot(module, at::module_consistent_p, ll_t());
    Word environment = call(SYM("walk.create-environment"), module);
    // walk.*module* is bound only for the walk. Resetting the stack pointer to mark undoes the
    // binding before either return below.
    Word mark = ll_push_dynamic_binding(SYM("walk.*module*"), module);
    Word tree = call(SYM("walk.walk-form"), form, environment, KEY("interpret-p"), ll_t(), KEY("record-source-p"),
                     ll_t(), KEY("value-context-p"), ll_t());
    ll_set_stack_pointer(mark);
    if (!tree || !slot(module, at::module_consistent_p)) return 0;
    // The current flags are saved so they can be restored. in_macros defaults to nil.
    Word next = st.break_next, macros = st.break_in_macros, flag = in_macros.or_else(0);
    // The cleanup restores both saved flags even if evaluation leaves non-locally. During
    // evaluation, break_next is t, so the first breakable node reached stops.
    return protect(
        [tree, flag] {
            st.break_next = ll_t();
            st.break_in_macros = flag;
            return call(SYM("interpreter.eval-node"), tree);
        },
        [next, macros] {
            st.break_next = next;
            st.break_in_macros = macros;
        });
}

// ---- Predicates on nodes ----

VLK_ENTRY(yes, "interpreter.node-predicate", Word next, Word zero, Word node) { return ll_t(); }
// yes and no are the method bodies shared by every predicate generic built in top_level. They
// ignore the method-call arguments next and zero and the node.
VLK_ENTRY(no, "interpreter.node-predicate", Word next, Word zero, Word node) { return 0; }

// ---- Source forms ----

// The source of x with the continuation k.
Word source(Word x, Word k) { return call(SYM("interpreter.source"), x, k); }
// Maps source over the list in order, appending through a tail pointer. The loop stops at the
// first non-cons, so (a b . c) yields the sources of a and b only.
Word sources(Word list, Word k)
{
    Word forms = 0, *tail = &forms;
    for (Word l = list; ll_consp(l); l = ll_cdr(l)) {
        *tail = ll_make_cons(source(ll_car(l), k), 0);
        // Moves tail to the new cons's second word, its cdr, so the next cell is appended without
        // reversing.
        tail = &reinterpret_cast<Word *>(*tail)[1];
    }
    return forms;
}
// Hands each node and its rebuilt form to the continuation. With the default continuation, this
// just returns the form.
Word done(Word k, Word node, Word form) { return funcall(k, node, form); }

// The class is looked up by name through telos.find-class on every call.
bool instance_of(Word x, Word class_name)
{
    return call(SYM("subclassp"), call(SYM("class-of"), x), call(SYM("telos.find-class"), class_name)) != 0;
}

// The lambda list and body of a procedure, passed through k.
Word procedure_tail(Word procedure, Word k)
{
    // Each argument binding is rebuilt through binding-declaration-source, so the generic's method
    // picks whether the entry is a name, (name init) or (:rest name).
    Word lambda_list = 0, *tail = &lambda_list;
    for (Word l = slot(procedure, at::procedure_arguments); ll_consp(l); l = ll_cdr(l)) {
        *tail = ll_make_cons(call(SYM("interpreter.binding-declaration-source"), ll_car(l), k), 0);
        tail = &reinterpret_cast<Word *>(*tail)[1];
    }
    // The procedure itself goes to k as the node, and the result is (lambda-list body).
    return done(k, procedure, list2(lambda_list, source(slot(procedure, at::procedure_body), k)));
}

// Declares a builder named c_name_form, defines the interpreter.source method that passes its
// result through done, then opens the builder's definition, so the braces after each use are the
// builder's body. Children are rebuilt before their parent, so k sees inner nodes first.
#define SOURCE_METHOD(c_name)                                                                            \
    Word c_name##_form(Word node, Word k);                                                               \
    VLK_ENTRY(c_name, "interpreter.source", Word next, Word zero, Word node, Word k)                      \
    {                                                                                                    \
        return done(k, node, c_name##_form(node, k));                                                    \
    }                                                                                                    \
    Word c_name##_form([[maybe_unused]] Word node, [[maybe_unused]] Word k)

// The fallback: anything without a more specific method stands for itself.
SOURCE_METHOD(src_object) { return node; }
SOURCE_METHOD(src_cons) { return sources(node, k); }
SOURCE_METHOD(src_null) { return 0; }
// Rebuilds (define name type body).
SOURCE_METHOD(src_definition)
{
    return list4(SYM("define"), slot(node, at::definition_name), slot(node, at::definition_type),
                 source(slot(node, at::define_body), k));
}
SOURCE_METHOD(src_ignore) { return list1(SYM("ignore")); }
SOURCE_METHOD(src_export)
{
    return list3(SYM("internal.export-definition"), slot(node, at::use_name), slot(node, at::use_type));
}
// For example, an unset or NIL before gives (internal.use-definition name type), and a set one
// gives (internal.use-definition name type before).
SOURCE_METHOD(src_use)
{
    Word before = slot(node, at::use_before);
    Word tail = before && !unbound_p(before) ? list1(before) : Word(0);
    return ll_make_cons(SYM("internal.use-definition"),
                        ll_make_cons(slot(node, at::use_name), ll_make_cons(slot(node, at::use_type), tail)));
}
// When st.expansion_p's value is true, the expanded body is shown. Otherwise the form as written
// before expansion is shown.
SOURCE_METHOD(src_expansion)
{
    if (static_value(st.expansion_p)) return source(slot(node, at::expansion_body), k);
    return done(k, node, slot(node, at::preform));
}
// Nil, t, strings and numbers come back bare, and anything else is quoted. So 3 stays 3 and the
// symbol foo becomes (quote foo).
SOURCE_METHOD(src_literal)
{
    Word x = slot(node, at::literal);
    bool self_evaluating = !x || x == ll_t() || (ll_rowp(x) && ll_row_clan_word(x) == LL_CW_STRING) ||
                           call(SYM("numberp"), x);
    return self_evaluating ? x : list2(SYM("quote"), x);
}
SOURCE_METHOD(src_binding) { return slot(node, at::binding_name); }
SOURCE_METHOD(src_dynamic_binding) { return list2(SYM("dynamic"), slot(node, at::binding_name)); }
// Wrappers are transparent; only the wrapped node appears.
SOURCE_METHOD(src_wrapper) { return source(slot(node, at::wrapper), k); }
// The operator goes through operator-name, so a definition, symbol or procedure all come out as a
// name.
SOURCE_METHOD(src_call)
{
    return ll_make_cons(call(SYM("interpreter.operator-name"), slot(node, at::operator_)),
                        sources(slot(node, at::arguments), k));
}
// The operator goes through operator-source instead, so an operator that is a node is rebuilt as a
// whole form.
SOURCE_METHOD(src_funcall)
{
    return ll_make_cons(SYM("funcall"), ll_make_cons(call(SYM("interpreter.operator-source"), slot(node, at::operator_), k),
                                                     sources(slot(node, at::arguments), k)));
}
SOURCE_METHOD(src_if)
{
    using namespace vlk::walk;
    return list4(SYM("if"), source(slot(node, pos::if_condition), k), source(slot(node, pos::if_consequent), k),
                 source(slot(node, pos::if_alternative), k));
}
SOURCE_METHOD(src_unwind_protect)
{
    return list3(SYM("unwind-protect"), source(slot(node, at::protect_body), k),
                 source(slot(node, at::protect_cleanup), k));
}
// The forms are a vector. Consing from the last index down keeps the original order: for length 2,
// index 1 is consed first, then index 0.
SOURCE_METHOD(src_progn)
{
    Word forms = slot(node, at::progn_forms), list = 0;
    for (size_t i = ll_vector_length(forms); i-- > 0;) list = ll_make_cons(source(ll_row_ref(forms, i), k), list);
    return ll_make_cons(SYM("progn"), list);
}
// Like sources, but each binding goes through binding-declaration-source.
Word declarations(Word bindings, Word k)
{
    Word list = 0, *tail = &list;
    for (Word l = bindings; ll_consp(l); l = ll_cdr(l)) {
        *tail = ll_make_cons(call(SYM("interpreter.binding-declaration-source"), ll_car(l), k), 0);
        tail = &reinterpret_cast<Word *>(*tail)[1];
    }
    return list;
}
SOURCE_METHOD(src_let)
{
    return list3(SYM("let"), declarations(slot(node, at::let_bindings), k), source(slot(node, at::let_body), k));
}
// Reads the let positions, so the dynamic-let node's bindings and body must sit where a let node's
// do.
SOURCE_METHOD(src_dynamic_let)
{
    return list3(SYM("dynamic-let"), declarations(slot(node, at::let_bindings), k), source(slot(node, at::let_body), k));
}
// Each local procedure becomes (name lambda-list body). The head is labels when the node is a
// walk.<labels-node>, and flet otherwise.
SOURCE_METHOD(src_flet)
{
    Word definitions = 0, *tail = &definitions;
    for (Word l = slot(node, at::flet_functions); ll_consp(l); l = ll_cdr(l)) {
        Word p = ll_car(l);
        *tail = ll_make_cons(ll_make_cons(slot(p, at::procedure_name), procedure_tail(p, k)), 0);
        tail = &reinterpret_cast<Word *>(*tail)[1];
    }
    Word head = instance_of(node, SYM("walk.<labels-node>")) ? SYM("labels") : SYM("flet");
    return list3(head, definitions, source(slot(node, at::flet_body), k));
}
SOURCE_METHOD(src_procedure) { return ll_make_cons(SYM("lambda"), procedure_tail(node, k)); }
// A symbol operator gives (function name). Any other operator source, such as a rebuilt lambda, is
// returned as it is.
SOURCE_METHOD(src_function)
{
    Word s = call(SYM("interpreter.operator-source"), slot(node, at::function_operator), k);
    return is_symbol(s) ? list2(SYM("function"), s) : s;
}
SOURCE_METHOD(src_catch)
{
    return list3(SYM("catch"), source(slot(node, at::catch_tag), k), source(slot(node, at::catch_body), k));
}
SOURCE_METHOD(src_throw)
{
    return list3(SYM("throw"), source(slot(node, at::throw_target), k), source(slot(node, at::throw_value), k));
}
// The name a static reference or a setq assigns.
Word variable_name(Word v)
{
    if (is_symbol(v)) return v;
    if (is_cons(v)) return ll_cdr(v);
    return slot(v, at::definition_name);
}
SOURCE_METHOD(src_static_reference) { return variable_name(slot(node, at::reference)); }
// The name comes from a binding, from a reference object's own reference, or from the variable
// itself. A chain is rebuilt first, and this pair goes at its end, so an assignment of a chained
// before b gives (a va b vb).
Word setq_pairs(Word node, Word k)
{
    Word v = slot(node, at::setq_variable);
    Word name = instance_of(v, SYM("walk.<binding>")) ? slot(v, at::binding_name)
                : (!is_symbol(v) && !is_cons(v) && !instance_of(v, SYM("walk.<object-definition>")))
                    ? variable_name(slot(v, at::reference))
                    : variable_name(v);
    Word pair = list2(name, source(slot(node, at::setq_value), k));
    Word chain = slot(node, at::setq_chain);
    if (!chain) return pair;
    Word earlier = setq_pairs(chain, k), last = earlier;
    while (ll_cdr(last)) last = ll_cdr(last);
    // Only cells freshly built by the recursive call are modified.
    ll_rplacd(last, pair);
    return earlier;
}
SOURCE_METHOD(src_setq) { return ll_make_cons(SYM("setq"), setq_pairs(node, k)); }
SOURCE_METHOD(src_tagbody) { return ll_make_cons(SYM("tagbody"), sources(slot(node, at::tagbody_body), k)); }
// The go's target is a tag node, and its tag is the name shown.
SOURCE_METHOD(src_go) { return list2(SYM("go"), slot(slot(node, at::target_tag), at::tag)); }
SOURCE_METHOD(src_tag) { return slot(node, at::tag); }
SOURCE_METHOD(src_block)
{
    return list3(SYM("block"), slot(node, at::block_tag), source(slot(node, at::block_body), k));
}
SOURCE_METHOD(src_return_from)
{
    // The name shown is the target block's tag, not the block's form.
    return list3(SYM("return-from"), slot(slot(node, at::return_target), at::block_tag),
                 source(slot(node, at::return_value), k));
}
// The multiple-value nodes show the name of their multiple binding. mref also shows the rebuilt
// index.
SOURCE_METHOD(src_mref)
{
    return list3(SYM("mref"), slot(slot(node, at::multiple_var), at::binding_name),
                 source(slot(node, at::multiple_index), k));
}
SOURCE_METHOD(src_mlen) { return list2(SYM("mlen"), slot(slot(node, at::multiple_var), at::binding_name)); }
SOURCE_METHOD(src_mptr) { return list2(SYM("internal.mptr"), slot(slot(node, at::multiple_var), at::binding_name)); }
SOURCE_METHOD(src_external_call)
{
    return ll_make_cons(SYM("extern-funcall"),
                        ll_make_cons(slot(node, at::operator_), sources(slot(node, at::arguments), k)));
}
// The result type is appended only when it is non-nil.
SOURCE_METHOD(src_csym)
{
    Word type = slot(node, at::csym_result_type);
    return ll_make_cons(SYM("internal.csym-ptr"), ll_make_cons(slot(node, at::csym_name), type ? list1(type) : 0));
}
SOURCE_METHOD(src_function_self) { return list1(SYM("internal.function-self")); }

// ---- Operators and binding declarations ----

VLK_ENTRY(name_of_definition, "interpreter.operator-name", Word next, Word zero, Word d)
{
    // Definitions name themselves. Symbols below are returned as they are, and procedures give
    // their procedure name.
    return slot(d, at::definition_name);
}
VLK_ENTRY(name_of_symbol, "interpreter.operator-name", Word next, Word zero, Word s) { return s; }
VLK_ENTRY(name_of_procedure, "interpreter.operator-name", Word next, Word zero, Word p)
{
    return slot(p, at::procedure_name);
}
VLK_ENTRY(opsrc_symbol, "interpreter.operator-source", Word next, Word zero, Word s, Word k) { return s; }
VLK_ENTRY(opsrc_definition, "interpreter.operator-source", Word next, Word zero, Word d, Word k)
{
    return slot(d, at::definition_name);
}
VLK_ENTRY(opsrc_procedure, "interpreter.operator-source", Word next, Word zero, Word p, Word k)
{
    return slot(p, at::procedure_name);
}
// Node operators, and lambda procedures through the registration in top_level, are rebuilt in full
// rather than named.
VLK_ENTRY(opsrc_node, "interpreter.operator-source", Word next, Word zero, Word n, Word k) { return source(n, k); }

VLK_ENTRY(decl_binding, "interpreter.binding-declaration-source", Word next, Word zero, Word b, Word k)
{
    return slot(b, at::binding_name);
}
VLK_ENTRY(decl_let, "interpreter.binding-declaration-source", Word next, Word zero, Word b, Word k)
{
    return list2(slot(b, at::binding_name), source(slot(b, at::initform), k));
}
VLK_ENTRY(decl_dynamic, "interpreter.binding-declaration-source", Word next, Word zero, Word b, Word k)
{
    return list2(slot(b, at::binding_name), source(slot(b, at::dynamic_initform), k));
}
// Gives (name init) or (name init supplied-name), the last only when a supplied-p binding exists.
VLK_ENTRY(decl_optional, "interpreter.binding-declaration-source", Word next, Word zero, Word b, Word k)
{
    Word supplied = slot(b, at::supplied_p);
    return ll_make_cons(slot(b, at::binding_name),
                        ll_make_cons(source(slot(b, at::optional_initform), k),
                                     supplied ? list1(slot(supplied, at::binding_name)) : Word(0)));
}
// Rest and multiple bindings come back as keyword pairs such as (:rest name).
VLK_ENTRY(decl_rest, "interpreter.binding-declaration-source", Word next, Word zero, Word b, Word k)
{
    return list2(KEY("rest"), slot(b, at::binding_name));
}
VLK_ENTRY(decl_multiple, "interpreter.binding-declaration-source", Word next, Word zero, Word b, Word k)
{
    return list2(KEY("multiple"), slot(b, at::binding_name));
}

// The default continuation: the rebuilt form.
VLK_ENTRY(default_continuation, "interpreter.default-continuation", Word node, Word form) { return form; }

// st.expansion_p is bound only while this node is rebuilt; resetting the stack pointer undoes the
// binding.
VLK_DEFUN(node_source_map, "interpreter.node-source-map", Word node, Word expansion_p, Word k)
{
    Word mark = ll_push_dynamic_binding(st.expansion_p, expansion_p);
    Word form = source(node, k);
    ll_set_stack_pointer(mark);
    return form;
}
// Uses the default continuation, so the result is just the rebuilt form.
VLK_DEFUN(node_source, "interpreter.node-source", Word node, Word expansion_p)
{
    return call(VLK_NAMED("interpreter.node-source-map"), node, expansion_p,
                lli_make_function(&entry<default_continuation>, 0, 0));
}

// Raises walk.cannot-find-function when f has no interpreted procedure.
VLK_DEFUN(function_node, "interpreter.function-node", Word f)
{
    if (Word procedure = interpreted_procedure(f)) return procedure;
    return raise(SELF, SYM("walk.cannot-find-function"), f);
}

// Returns nil for an undefined function and the real function itself when it is not interpreted.
// Otherwise it returns the rebuilt source of its procedure.
VLK_DEFUN(function_source, "function-source", Word symbol, Opt expansion_p)
{
    if (undefined_function_p(ll_symbol_function(symbol))) return 0;
    Word f = call(SYM("find-real-function"), ll_symbol_function(symbol));
    if (!interpreted_function_p(f)) return f;
    return call(VLK_NAMED("interpreter.node-source"), call(SYM("interpreter.function-node"), f), expansion_p.or_else(0));
}

// ---- Elaboration ----

void predicate(Word name, std::initializer_list<std::pair<Word, bool>> methods)
{
    // Builds a one-argument generic with one method per class, answering yes or no. The answer for
    // a node comes from the method that dispatch selects among these classes.
    Word gf = define_generic(name, 257);
    for (auto [klass, value] : methods) define_method(gf, 257, list1(klass), value ? &entry<yes> : &entry<no>);
}

void top_level()
{
    // Wrappers, static references, bindings and literals are not stopped at, while other nodes
    // are.
    predicate(SYM("interpreter.steppable-node-p"), {{SYM("walk.<node>"), true},
                                                    {SYM("walk.<wrapper-node>"), false},
                                                    {SYM("walk.<static-reference>"), false},
                                                    {SYM("walk.<binding>"), false},
                                                    {SYM("walk.<literal-node>"), false}});
    // Dynamic bindings count as expressions even though plain bindings do not. Tag nodes and the
    // definition-reference nodes do not count.
    predicate(SYM("interpreter.expression-node-p"), {{SYM("walk.<node>"), true},
                                                     {SYM("walk.<tag-node>"), false},
                                                     {SYM("walk.<binding>"), false},
                                                     {SYM("walk.<dynamic-binding>"), true},
                                                     {SYM("walk.<ignore-node>"), false},
                                                     {SYM("walk.<use-definition-node>"), false},
                                                     {SYM("walk.<export-definition-node>"), false}});
    // Pairs each class with its source method, specialized on the node. The continuation argument
    // is specialized on <object>.
    const struct {
        Word klass;
        LL_code code;
    } sources_of[] = {
        {SYM("<object>"), &entry<src_object>},
        {SYM("<cons>"), &entry<src_cons>},
        {SYM("<null>"), &entry<src_null>},
        {SYM("walk.<object-definition>"), &entry<src_definition>},
        {SYM("walk.<ignore-node>"), &entry<src_ignore>},
        {SYM("walk.<export-definition-node>"), &entry<src_export>},
        {SYM("walk.<use-definition-node>"), &entry<src_use>},
        {SYM("walk.<expansion-node>"), &entry<src_expansion>},
        {SYM("walk.<literal-node>"), &entry<src_literal>},
        {SYM("walk.<binding>"), &entry<src_binding>},
        {SYM("walk.<dynamic-binding>"), &entry<src_dynamic_binding>},
        {SYM("walk.<wrapper-node>"), &entry<src_wrapper>},
        {SYM("walk.<call-node>"), &entry<src_call>},
        {SYM("walk.<funcall-node>"), &entry<src_funcall>},
        {SYM("walk.<if-node>"), &entry<src_if>},
        {SYM("walk.<unwind-protect-node>"), &entry<src_unwind_protect>},
        {SYM("walk.<progn-node>"), &entry<src_progn>},
        {SYM("walk.<let-node>"), &entry<src_let>},
        {SYM("walk.<dynamic-let-node>"), &entry<src_dynamic_let>},
        {SYM("walk.<flet-node>"), &entry<src_flet>},
        {SYM("walk.<procedure>"), &entry<src_procedure>},
        {SYM("walk.<function-node>"), &entry<src_function>},
        {SYM("walk.<catch-node>"), &entry<src_catch>},
        {SYM("walk.<throw-node>"), &entry<src_throw>},
        {SYM("walk.<static-reference>"), &entry<src_static_reference>},
        {SYM("walk.<setq-node>"), &entry<src_setq>},
        {SYM("walk.<tagbody-node>"), &entry<src_tagbody>},
        {SYM("walk.<go-node>"), &entry<src_go>},
        {SYM("walk.<tag-node>"), &entry<src_tag>},
        {SYM("walk.<block-node>"), &entry<src_block>},
        {SYM("walk.<return-from-node>"), &entry<src_return_from>},
        {SYM("walk.<multiple-nth-node>"), &entry<src_mref>},
        {SYM("walk.<multiple-length-node>"), &entry<src_mlen>},
        {SYM("walk.<multiple-ptr-node>"), &entry<src_mptr>},
        {SYM("walk.<external-call-node>"), &entry<src_external_call>},
        {SYM("walk.<csym-ptr-node>"), &entry<src_csym>},
        {SYM("walk.<function-self-node>"), &entry<src_function_self>},
    };
    // The two-argument generics are all registered with the same size argument.
    Word gf = define_generic(SYM("interpreter.source"), 2 * 257);
    for (const auto &m : sources_of) define_method(gf, 2 * 257, list2(m.klass, SYM("<object>")), m.code);
    gf = define_generic(SYM("interpreter.operator-name"), 257);
    define_method(gf, 257, list1(SYM("walk.<object-definition>")), &entry<name_of_definition>);
    define_method(gf, 257, list1(SYM("<symbol>")), &entry<name_of_symbol>);
    define_method(gf, 257, list1(SYM("walk.<procedure>")), &entry<name_of_procedure>);
    gf = define_generic(SYM("interpreter.operator-source"), 2 * 257);
    define_method(gf, 2 * 257, list2(SYM("<symbol>"), SYM("<object>")), &entry<opsrc_symbol>);
    define_method(gf, 2 * 257, list2(SYM("walk.<object-definition>"), SYM("<object>")), &entry<opsrc_definition>);
    define_method(gf, 2 * 257, list2(SYM("walk.<procedure>"), SYM("<object>")), &entry<opsrc_procedure>);
    // Lambda procedures share the node method, so they are rebuilt as full forms while other
    // procedures give their name.
    define_method(gf, 2 * 257, list2(SYM("walk.<lambda-procedure>"), SYM("<object>")), &entry<opsrc_node>);
    define_method(gf, 2 * 257, list2(SYM("walk.<node>"), SYM("<object>")), &entry<opsrc_node>);
    gf = define_generic(SYM("interpreter.binding-declaration-source"), 2 * 257);
    define_method(gf, 2 * 257, list2(SYM("walk.<binding>"), SYM("<object>")), &entry<decl_binding>);
    define_method(gf, 2 * 257, list2(SYM("walk.<let-binding>"), SYM("<object>")), &entry<decl_let>);
    define_method(gf, 2 * 257, list2(SYM("walk.<dynamic-binding>"), SYM("<object>")), &entry<decl_dynamic>);
    define_method(gf, 2 * 257, list2(SYM("walk.<optional-binding>"), SYM("<object>")), &entry<decl_optional>);
    define_method(gf, 2 * 257, list2(SYM("walk.<rest-binding>"), SYM("<object>")), &entry<decl_rest>);
    define_method(gf, 2 * 257, list2(SYM("walk.<multiple-binding>"), SYM("<object>")), &entry<decl_multiple>);
}

}  // namespace

VLK_MODULE_PART(interpreter_debugger, top_level)
