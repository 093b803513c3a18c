// Part of module vlkwlke: the walker's entry and the dispatch of a form by its
// shape (symbol, literal, node, special form, primitive call, macro call,
// dynamic-compiler-let, case-level, ordinary call, lambda operator), with
// contexts, environments and the recording of each node's source.
#include "form_dispatch.h"

#include "system/keyword_args.h"
#include "vlk/stack.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("walk.result"), sym("walk.keyword-node-class"), sym("walk.walk-keyword-list"),
             sym("primitive-function"), sym("macro-function"), sym("walk.add-unknown-compilation-definition"),
             sym("walk.use-compilation-definition"), sym("walk.definition-class-name"), sym("definition-class"),
             sym("walk.find-constructor"), sym("walk.constant-value"), sym("walk.use-binding"),
             sym("walk.wrap-if-necessary"), sym("walk.lookup-function-binding"), sym("walk.analyze-ast"),
             sym("walk.signal"), sym("walk.node-p"), sym("walk.stream-region-p"), sym("walk.predicate-context-p"),
             sym("walk.select-primitive"), sym("make-hash-set"), sym("hsset"), sym("hsref"), sym("htref"),
             sym("define"), sym("lambda"), sym("funcall"), sym("function"), sym("quote"), sym("null"), sym("not"),
             sym("dynamic-compiler-let"), sym("case-level"), sym("primitive"), sym("macro"), sym("class"),
             sym("bindings"), sym("value"), sym("effect"), sym("return"), sym("predicate"), sym("interactive"),
             sym("standard"), sym("delivery"), sym("debug"), sym("walk.<syntax-error>"),
             sym("walk.<module-consistency-error>"), sym("walk.<no-definition-class>"),
             sym("walk.<macroexpansion-error>"), sym("walk.<fatal-error>"), sym("walk.make-literal-node"),
             sym("walk.make-static-reference"), sym("walk.make-call-node"), sym("walk.make-primitive-call-node"),
             sym("walk.make-expansion-node"), sym("walk.make-progn-node"), sym("walk.make-wrapper"),
             sym("walk.%make-environment"), sym("walk.error-dotted-pair-in-form"),
             sym("walk.error-illegal-function-specifier"), sym("walk.error-missing-syntax-unit"),
             sym("walk.error-dotted-pair-in-special-form"), sym("walk.error-malformed-syntax-unit"),
             sym("walk.error-bad-level-case-clauses"), sym("walk.error-non-list-level-case-clause"),
             sym("walk.error-bad-case-level-level"), sym("walk.error-no-definition-class"),
             sym("walk.error-too-many-arguments"), sym("walk.error-too-few-arguments"),
             sym("walk.error-during-macroexpansion"), sym("walk.unknown-context-name"),
             sym("walk.missing-constructor"), sym("errnoa"), sym("walk.walk"), sym("walk.make-context"),
             sym("walk.safe-macroexpand-1"), elab(sym("walk.macroexpand-handler")), sym("class-of"), sym("subclassp"),
             sym("telos.find-class"), sym("slot-value"), sym("internal.slot-value-set"), sym("slot-bound-p"),
             kw("interpret-p"), kw("record-source-p"), kw("read-hash-table"), kw("region"),
             kw("value-context-p"), kw("condition"), kw("definition-type"),
             // The walker's special variables, by the cells the walk binds.
             sym("walk.*interpret-p*"), sym("walk.*record-source-p*"), sym("walk.*read-hash-table*"),
             sym("walk.*toplevel-form*"), sym("walk.*stream-region*"), sym("walk.*source-set*"),
             sym("walk.*non-closable-bindings*"), sym("walk.*level*"), sym("walk.*current-form*"),
             sym("walk.*current-operator*"), sym("walk.*macroexpand-form*"), sym("internal.*current-handlers*"),
             elab(sym("walk.*current-definition*")), elab(sym("walk.*current-node*")),
             elab(sym("walk.*current-module*")), elab(sym("walk.*module*")),
             elab(sym("walk.*warn-when-primitive-not-used*")), elab(sym("walk.add-constructor")),
             elab(sym("walk.value-context-instance")), elab(sym("walk.return-context-instance")),
             elab(sym("walk.predicate-context-instance")), elab(sym("walk.effect-context-instance")),
             elab(sym("walk.default-context")), elab(sym("walk.module-levels")), elab(sym("class-number")),
             elab(sym("telos.make-generic-function")), elab(sym("telos.make-defined-method")),
             elab(sym("telos.make-predicate-generic-function")), elab(sym("<generic-function>")),
             elab(sym("<handler-function>")), elab(sym("<method>")), elab(sym("<object>")), elab(sym("<error>")),
             elab(sym("walk.return-context-p")), elab(sym("walk.effect-context-p")),
             elab(sym("internal.<stream-region>")), elab(sym("walk.<node>")), elab(sym("walk.<context>")),
             elab(sym("walk.<effect-context>")), elab(sym("walk.<value-context>")),
             elab(sym("walk.<return-context>")), elab(sym("walk.<predicate-context>")), elab(sym("condition")))

// Argument words of generic functions (minimum + 256 x maximum).
constexpr long kOneArgument = 257, kTwoArguments = 514, kThreeArguments = 771;

// The special variables a walk binds, in the order it binds them.
enum Special {
    // This order must match the specials array in top_level. start_walk binds the first eight,
    // INTERPRET_P through LEVEL, and then pops exactly 8, so adding a special among those means
    // changing that count; SPECIALS is the number of entries, 12.
    INTERPRET_P, RECORD_SOURCE_P, READ_HASH_TABLE, TOPLEVEL_FORM, STREAM_REGION, SOURCE_SET, NON_CLOSABLE, LEVEL,
    CURRENT_FORM, CURRENT_OPERATOR, MACROEXPAND_FORM, CURRENT_HANDLERS, SPECIALS
};

// Every member is a Word because top_level registers all of st as collector roots by its size in
// words; a member of another type would spoil that count.
struct State {
    Word cells[SPECIALS];                // static cells of the special variables
    // Indexed by ContextKind, filled by make_contexts in its classes order (effect, value, return,
    // predicate), which must therefore match EFFECT, VALUE, RETURN and PREDICATE.
    Word constructors[CONTEXT_KINDS];    // the context constructors, by kind
    Word expansion_handler;              // walk.macroexpand-handler, held here
    Word effect_instance, value_instance;  // the shared contexts walk-form starts with
    Word dots;                           // the symbol ... of abbreviated forms
} st;

Word special(Special s) { return static_value(st.cells[s]); }
// Each bind must be undone by unbind in reverse order, since unbind pops the most recent dynamic
// binding whichever special it was.
void bind(Special s, Word value) { ll_push_dynamic_binding(st.cells[s], value); }
void unbind() { ll_pop_dynamic_binding(); }

// () unless l has at least two elements. Example: (a b c) gives b, (a) gives ().
Word second(Word l) { return ll_consp(l) && ll_consp(ll_cdr(l)) ? ll_car(ll_cdr(l)) : 0; }

// The node is made first and its object set afterwards.
Word literal_node(Word object, Word context, Word environment)
{
    Word node = call(SYM("walk.make-literal-node"), context, environment);
    SET_SLOT(node, "walk.literal-object", object);
    return node;
}

Word module_of(Word environment) { return SLOT(environment, "walk.module"); }
// A missing module gives level (), which matches no level name in usable_primitive or
// walk_case_level.
Word level_of(Word module) { return module ? SLOT(module, "walk.module-level") : 0; }

// ---- Contexts and environments ----

Word context_of_kind(Word kind)
{
    // Any other kind gives (), which make_context reports as a fatal error.
    if (kind == SYM("effect")) return st.constructors[EFFECT];
    if (kind == SYM("value")) return st.constructors[VALUE];
    if (kind == SYM("return")) return st.constructors[RETURN];
    if (kind == SYM("predicate")) return st.constructors[PREDICATE];
    return 0;
}

// A context constructor: (site) -> a fresh context. System field: the clan.
VLK_ENTRY(construct_context, "walk.context-constructor", Self self, Word site)
{
    // A context is a one-word row whose only word is the site; its header word is built from the
    // class number that make_contexts stores as this closure's system field.
    Word context = lli_make_array(VLK_WORD_BYTES, Word(ll_obj2int(self.system_field(0)) * 4 + 3));
    ll_row_set(context, 0, site);
    return context;
}

VLK_DEFUN(make_context, "walk.make-context", Word kind, Word site)
{
    Word constructor = context_of_kind(kind);
    // The report's value is dropped and () returned.
    if (!constructor) return report(SYM("walk.<fatal-error>"), SYM("walk.unknown-context-name"), kind), 0;
    return funcall(constructor, site);
}

// Builds a new context with no site on each call, not one of the instances stored by
// make_contexts.
VLK_DEFUN(context_instance, "walk.context-instance", Word kind) { return call(SYM("walk.make-context"), kind, 0); }

VLK_DEFUN(create_environment, "walk.create-environment", Word module)
{
    // A top environment: no parent, and the module serves as both module and binding form.
    return call(SYM("walk.%make-environment"), 0, module, module);
}

VLK_DEFUN(new_environment, "walk.new-environment", Word environment, Word binding_form)
{
    // A child environment keeps its parent's module.
    return call(SYM("walk.%make-environment"), environment, module_of(environment), binding_form);
}

VLK_DEFUN(map_environments, "walk.map-environments", Word function, Word environment)
{
    // Visits binding forms innermost first and returns the first non-() result, or () after the
    // outermost.
    for (Word e = environment; e; e = SLOT(e, "walk.parent")) {
        Word r = funcall(function, SLOT(e, "walk.binding-form"));
        if (r) return r;
    }
    return 0;
}

// One method for the four context classes: the binding wrapped in a node.
VLK_ENTRY(wrap, "walk.wrap-if-necessary", Word next, Word zero, Word context, Word binding, Word environment)
{
    // Installed for all four context classes, so every context kind gets a wrapper node holding
    // the binding.
    return call(SYM("walk.make-wrapper"), binding, context, environment);
}

// The general method on walk.<context>; the method on walk.<return-context> below is more specific
// and answers t.
VLK_ENTRY(not_return_context, "walk.return-context-p", Word next, Word zero, Word context) { return 0; }
VLK_ENTRY(return_context, "walk.return-context-p", Word next, Word zero, Word context) { return ll_t(); }

// ---- Source recording ----

// Enters x in the source set, then the elements of its list spine, and
// those of each element that is a form in turn; quoted data stays out.
void enter_source(Word set, Word x)
{
    // Guards the recursion through nested forms.
    VLK_CHECK_NATIVE_STACK();
    // Only (), fixnums, characters and objects pass; anything else raises errnoa under walk.walk
    // and enters nothing.
    if (x && !ll_fixnump(x) && !ll_charp(x) && !ll_pred_objectp(x)) {
        raise(SYM("walk.walk"), SYM("errnoa"), x);
        return;
    }
    call(SYM("hsset"), set, x);
    // A quoted form is entered itself but its contents are not. Example: (f (quote (a b)) c)
    // enters the whole form, f, (quote (a b)) and c, but not (a b), a or b.
    if (!ll_consp(x) || ll_car(x) == SYM("quote")) return;
    // Only the cars of the spine are visited; the tail of a dotted list is not entered.
    for (Word l = x; ll_consp(l); l = ll_cdr(l)) enter_source(set, ll_car(l));
}

// ---- The dispatch ----

Word dispatch(Word form, Word context, Word environment);

// Order of attempts: a constant value first, then a binding in scope, then a static reference. So
// a symbol that has a constant value gets that node even when a binding of the same name is in
// scope.
Word walk_symbol(Word symbol, Word context, Word environment)
{
    Word constant = call_if_defined(SYM("walk.constant-value"), symbol, context, environment);
    if (constant) return constant;
    Word binding = call_if_defined(SYM("walk.use-binding"), symbol, environment);
    if (binding) return call(SYM("walk.wrap-if-necessary"), context, binding, environment);
    Word node = call(SYM("walk.make-static-reference"), context, environment);
    SET_SLOT(node, "walk.static-reference-variable", symbol);
    return node;
}

// The primitive definition a call of name uses in this context, or ().
Word usable_primitive(Word name, Word context, Word module)
{
    Word p = call_if_defined(SYM("primitive-function"), name);
    if (!p) return 0;
    Word level = level_of(module);
    // A primitive not marked multilevel is used only at the standard and delivery levels. Example:
    // at debug level, or with no module, such a name falls through to the macro and call cases in
    // walk_cons.
    if (!SLOT(p, "walk.primitive-multilevel-p") && level != SYM("standard") && level != SYM("delivery")) return 0;
    // The choice depends on the context class, through the two methods below.
    return call(SYM("walk.select-primitive"), context, p);
}

VLK_ENTRY(select_in_predicate, "walk.select-primitive", Word next, Word zero, Word context, Word p)
{
    // In a predicate context, the primitive's predicate variant when it has one, otherwise the
    // primitive itself.
    Word predicate = SLOT(p, "walk.primitive-predicate");
    return predicate ? predicate : p;
}

VLK_ENTRY(select_in_other, "walk.select-primitive", Word next, Word zero, Word context, Word p)
{
    // Elsewhere a primitive counts only with a bound, non-() walk.target-name; otherwise () and
    // the form is walked as a macro or an ordinary call.
    return call(SYM("slot-bound-p"), p, VLK_NAMED("walk.target-name")) && SLOT(p, "walk.target-name") ? p : 0;
}

Word walk_primitive_call(Word form, Word definition, Word context, Word environment)
{
    Word node = call(SYM("walk.make-primitive-call-node"), context, environment);
    SET_SLOT(node, "walk.operator", definition);
    Word op = ll_car(form), arguments = ll_cdr(form);
    // (null x) or (not x) in a predicate context walks x in a fresh predicate context, so the test
    // can stay a predicate; every other case walks each argument in its own value context.
    if ((op == SYM("null") || op == SYM("not")) && ll_consp(arguments) &&
        call(SYM("walk.predicate-context-p"), context))
        SET_SLOT(node, "walk.arguments", list1(walk_one(ll_car(arguments), fresh_context(PREDICATE), environment)));
    else
        SET_SLOT(node, "walk.arguments", walk_values(arguments, environment));
    Word signature = SLOT(definition, "walk.primitive-signature");
    // Only a fixnum signature is checked, as an exact count. Example: signature 2 with three
    // arguments reports too many arguments, but the node is still built and returned.
    if (ll_fixnump(signature)) {
        long n = 0;
        for (Word l = arguments; ll_consp(l); l = ll_cdr(l)) n++;
        if (n > ll_obj2int(signature))
            report(SYM("walk.<module-consistency-error>"), SYM("walk.error-too-many-arguments"), op);
        else if (n < ll_obj2int(signature))
            report(SYM("walk.<module-consistency-error>"), SYM("walk.error-too-few-arguments"), op);
    }
    return node;
}

// The expander applied to the form under the handler that turns its errors
// into walker errors; the handler's cons goes back to the allocator.
VLK_DEFUN(safe_macroexpand_1, "walk.safe-macroexpand-1", Word expander, Word form)
{
    // The expansion handler is pushed in front of the current handler list for the expander's run,
    // and the form is bound so the handler can name it.
    Word handlers = ll_make_cons(st.expansion_handler, special(CURRENT_HANDLERS));
    bind(CURRENT_HANDLERS, handlers);
    bind(MACROEXPAND_FORM, form);
    Word expansion = funcall(expander, form);
    // MACROEXPAND_FORM, the later binding, is popped first, then the cons is freed, and then the
    // handler binding is popped.
    unbind();
    ll_free_row(handlers);
    unbind();
    return expansion;
}

VLK_ENTRY(expansion_error, "walk.macroexpand-handler", Word next, Word zero, Word condition)
{
    Word form = special(MACROEXPAND_FORM);
    // The error names the operator of the form, or the form itself if it is not a cons, and passes
    // the original condition as the condition keyword.
    return call(SYM("walk.signal"), class_named(SYM("walk.<macroexpansion-error>")),
                SYM("walk.error-during-macroexpansion"), list1(ll_consp(form) ? ll_car(form) : form),
                KEY("condition"), condition);
}

Word walk_macro_call(Word form, Word expander, Word context, Word environment)
{
    Word expansion = call(SYM("walk.safe-macroexpand-1"), expander, form);
    // One expansion step only; the expansion is walked again through walk_one, so further macros
    // in it expand in turn, and the node keeps the original form.
    Word body = walk_one(expansion, context, environment);
    return call(SYM("walk.make-expansion-node"), form, body, context, environment);
}

// (dynamic-compiler-let BINDINGS . BODY): the body walked with the symbols
// bound to the values as written.
Word walk_compiler_let(Word form, Word context, Word environment)
{
    Word rest = ll_cdr(form), bindings = ll_consp(rest) ? ll_car(rest) : 0;
    // Both errors are reported and the walk continues; dotted bindings then count as none.
    if (!ll_consp(rest))
        report(SYM("walk.<syntax-error>"), SYM("walk.error-missing-syntax-unit"), SYM("bindings"),
               SYM("dynamic-compiler-let"));
    else if (!proper_list_p(bindings))
        report(SYM("walk.<syntax-error>"), SYM("walk.error-dotted-pair-in-special-form"), SYM("dynamic-compiler-let"));
    long bound = 0;
    // Each item is a symbol, bound to (), or a list whose second element is bound as it is
    // written, unevaluated. Example: (x (y 1) (z)) binds x to (), y to 1 and z to ().
    for (Word l = proper_list_p(bindings) ? bindings : 0; ll_consp(l); l = ll_cdr(l)) {
        Word item = ll_car(l);
        Word name = ll_consp(item) ? ll_car(item) : item, value = ll_consp(item) ? second(item) : 0;
        // Only a symbol has a value cell to bind.
        if (!symbolp(name)) {
            report(SYM("walk.<syntax-error>"), SYM("walk.error-malformed-syntax-unit"), SYM("bindings"),
                   SYM("dynamic-compiler-let"));
            // A malformed item is skipped and not counted, so the unbind loop below pops only what
            // was pushed.
            continue;
        }
        ll_push_dynamic_binding(name, value);
        bound++;
    }
    // The body is walked while the bindings are in effect; exactly bound bindings are then popped.
    Word node = walk_body(context, ll_consp(rest) ? ll_cdr(rest) : 0, environment);
    while (bound-- > 0) unbind();
    return node;
}

bool development_level_p(Word key)
{
    // The four level names; a key in case-level that is none of these (and not t) is reported.
    return key == SYM("interactive") || key == SYM("debug") || key == SYM("standard") || key == SYM("delivery");
}

// (case-level (KEYS . BODY) ...): the body of the first clause whose keys
// name the module's level or t; no node of its own.
Word walk_case_level(Word form, Word context, Word environment)
{
    Word clauses = ll_cdr(form);
    if (!proper_list_p(clauses)) {
        report(SYM("walk.<syntax-error>"), SYM("walk.error-bad-level-case-clauses"), clauses);
        // A dotted clause list is walked as ().
        return walk_one(0, context, environment);
    }
    Word level = level_of(module_of(environment));
    for (Word l = clauses; ll_consp(l); l = ll_cdr(l)) {
        Word clause = ll_car(l);
        // A clause or key list that does not end in () is no list either.
        Word keys = ll_consp(clause) ? ll_car(clause) : 0;
        // A clause must be a non-empty proper list, and its key part, when a cons, a proper list;
        // a bad clause is reported and skipped.
        if (!proper_list_p(clause) || !clause || (ll_consp(keys) && !proper_list_p(keys))) {
            report(SYM("walk.<syntax-error>"), SYM("walk.error-non-list-level-case-clause"), abbreviated(clause));
            continue;
        }
        // A single key stands for a list of it, and () as keys matches nothing. Example: (debug x
        // y) has keys (debug).
        if (keys && !ll_consp(keys)) keys = list1(keys);
        for (Word k = keys; ll_consp(k); k = ll_cdr(k)) {
            Word key = ll_car(k);
            // The first matching key in the first matching clause wins, and t matches any level.
            // Example: at level standard, (case-level ((debug) a) ((standard t) b)) walks b. Keys
            // are checked only up to the match.
            if (key == level || key == ll_t()) return walk_body(context, ll_cdr(clause), environment);
            if (!development_level_p(key))
                report(SYM("walk.<syntax-error>"), SYM("walk.error-bad-case-level-level"), abbreviated(key));
        }
    }
    // No matching clause walks () in the given context.
    return walk_one(0, context, environment);
}

Word walk_call(Word form, Word context, Word environment)
{
    Word node = call(SYM("walk.make-call-node"), context, environment);
    Word op = ll_car(form);
    // A local function binding for the operator, when found, becomes the node's operator instead
    // of the symbol.
    Word local = call_if_defined(SYM("walk.lookup-function-binding"), environment, op);
    // t as operator is reported, but the call node is still built with t as operator.
    if (op == ll_t())
        report(SYM("walk.<syntax-error>"), SYM("walk.error-illegal-function-specifier"), abbreviated(op));
    Word operator_ = local ? local : op;
    SET_SLOT(node, "walk.operator", operator_);
    // CURRENT_OPERATOR is bound only while the arguments are walked, so nested walks can see which
    // call they are arguments of.
    bind(CURRENT_OPERATOR, operator_);
    SET_SLOT(node, "walk.arguments", walk_values(ll_cdr(form), environment));
    unbind();
    return node;
}

// ((lambda ...) . args) is (funcall (function (lambda ...)) . args).
Word walk_lambda_operator(Word form, Word context, Word environment)
{
    Word op = ll_car(form);
    // Example: ((lambda (x) x) 1) is dispatched again as (funcall (function (lambda (x) x)) 1).
    if (ll_consp(op) && ll_car(op) == SYM("lambda"))
        return dispatch(ll_make_cons(SYM("funcall"), ll_make_cons(list2(SYM("function"), op), ll_cdr(form))), context,
                        environment);
    // Any other non-symbol operator is reported and walked as a literal ().
    report(SYM("walk.<syntax-error>"), SYM("walk.error-illegal-function-specifier"), abbreviated(op));
    return literal_node(0, context, environment);
}

Word walk_cons(Word form, Word context, Word environment)
{
    // A dotted form is rejected before its operator is read.
    if (!proper_list_p(form)) {
        report(SYM("walk.<syntax-error>"), SYM("walk.error-dotted-pair-in-form"), abbreviated(form));
        return literal_node(0, context, environment);
    }
    Word op = ll_car(form);
    if (!symbolp(op)) return walk_lambda_operator(form, context, environment);
    // Order of cases: keyword syntax, then a usable primitive, then a macro, then
    // dynamic-compiler-let and case-level, then an ordinary call. So a macro whose name is also a
    // primitive usable here is walked as the primitive, and a macro named dynamic-compiler-let or
    // case-level would take those forms over.
    Word constructor = call(SYM("walk.keyword-node-class"), op);
    if (constructor) {
        // The keyword class's instance is made first, and then walk.walk-keyword-list fills it
        // from the form.
        Word node = call(VLK_NAMED("walk.make-keyword-list-instance"), constructor, form, context, environment);
        return call(SYM("walk.walk-keyword-list"), node, form, environment);
    }
    Word module = module_of(environment);
    Word primitive = usable_primitive(op, context, module);
    if (primitive) {
        // The name is recorded as a compilation definition of kind primitive (or macro below)
        // before the form is walked.
        call_if_defined(SYM("walk.add-unknown-compilation-definition"), op, SYM("primitive"), module);
        return walk_primitive_call(form, primitive, context, environment);
    }
    Word expander = call(SYM("macro-function"), op);
    if (expander) {
        call_if_defined(SYM("walk.add-unknown-compilation-definition"), op, SYM("macro"), module);
        return walk_macro_call(form, expander, context, environment);
    }
    if (op == SYM("dynamic-compiler-let")) return walk_compiler_let(form, context, environment);
    if (op == SYM("case-level")) return walk_case_level(form, context, environment);
    return walk_call(form, context, environment);
}

Word dispatch(Word form, Word context, Word environment)
{
    // A cons dispatches by its operator, a symbol is a variable reference, and a node already
    // built passes through unchanged; anything else becomes a literal node.
    if (ll_consp(form)) return walk_cons(form, context, environment);
    if (symbolp(form)) return walk_symbol(form, context, environment);
    if (form && call(SYM("walk.node-p"), form)) return form;
    return literal_node(form, context, environment);
}

VLK_DEFUN(make_keyword_list_instance, "walk.make-keyword-list-instance", Word constructor, Word form, Word context,
          Word environment)
{
    // For (define NAME TYPE ...) the constructor comes from TYPE's definition class and replaces
    // the one passed in.
    if (ll_car(form) == SYM("define")) {
        Word name = second(form), type = second(ll_cdr(form));
        Word klass = call(SYM("definition-class"), type);
        call_if_defined(SYM("walk.use-compilation-definition"),
                        call_if_defined(SYM("walk.definition-class-name"), type), SYM("class"));
        // A missing definition class is signalled with the type and name.
        if (!klass)
            call(SYM("walk.signal"), class_named(SYM("walk.<no-definition-class>")),
                 SYM("walk.error-no-definition-class"), list2(type, name), KEY("definition-type"), type);
        constructor = call(SYM("walk.find-constructor"), klass);
    }
    // A constructor that is () or not a function raises walk.missing-constructor with the form.
    if (constructor && ll_functionp(constructor)) return funcall(constructor, context, environment);
    return raise(SELF, SYM("walk.missing-constructor"), form);
}

VLK_DEFUN(walk_implicit_progn, "walk.walk-implicit-progn", Word context, Word forms, Word environment)
{
    return walk_body(context, forms, environment);
}

VLK_DEFUN(walk_one_form, "walk.walk", Word form, Word context, Word environment)
{
    return walk_one(form, context, environment);
}

// ---- The entry points ----

// The lexical bindings of the starting environment not yet closed over:
// those of its let nodes and the lexical arguments of its procedures.
Word non_closable_bindings(Word environment)
{
    // Environments are visited innermost first and each binding found is consed on the front, so
    // the outermost environment's bindings end up at the head.
    Word found = 0;
    for (Word e = environment; e; e = SLOT(e, "walk.parent")) {
        Word form = SLOT(e, "walk.binding-form"), bindings = 0;
        bool procedure = instance_of(form, VLK_NAMED("walk.<procedure>"));
        if (instance_of(form, VLK_NAMED("walk.<let-node>"))) bindings = SLOT(form, "walk.let-bindings");
        else if (procedure) bindings = SLOT(form, "walk.procedure-arguments");
        for (Word l = bindings; ll_consp(l); l = ll_cdr(l)) {
            Word b = ll_car(l);
            // Procedure arguments that are not lexical bindings are skipped; every binding of a
            // let node is taken.
            if (procedure && !instance_of(b, VLK_NAMED("walk.<lexical-binding>"))) continue;
            // Only bindings whose binding-closed-p slot is still () are kept.
            if (!SLOT(b, "binding-closed-p")) found = ll_make_cons(b, found);
        }
    }
    return found;
}

struct Options {
    Word interpret_p, record_source_p, read_hash_table, region, value_context_p;
};

// The walk of both entry points, under the catch of walk.result.
Word start_walk(Word form, Word context, Word environment, const Options &o)
{
    // Both are computed before the catch, from the starting environment.
    Word non_closable = non_closable_bindings(environment);
    Word level = level_of(module_of(environment));
    // A throw to walk.result ends the walk with the thrown value in place of the node.
    return catch_throw(SYM("walk.result"), [&]() -> Word {
        bind(INTERPRET_P, o.interpret_p);
        bind(RECORD_SOURCE_P, o.record_source_p);
        bind(READ_HASH_TABLE, o.read_hash_table);
        bind(TOPLEVEL_FORM, form);
        bind(STREAM_REGION, o.region);
        // The source set is bound to () and replaced only when recording is asked for, so each
        // walk has its own set.
        bind(SOURCE_SET, 0);
        bind(NON_CLOSABLE, non_closable);
        bind(LEVEL, level);
        if (o.record_source_p) {
            Word set = call(SYM("make-hash-set"));
            // Written through the cell after binding, so the new set replaces the () just bound.
            set_static_value(st.cells[SOURCE_SET], set);
            enter_source(set, form);
        }
        Word node = walk_one(form, context, environment);
        // The 8 pops match the eight binds above; the other four specials are bound and popped by
        // the code that uses them.
        for (int i = 0; i < 8; i++) unbind();
        return node;
    });
}

// Reads the keyword arguments after the positional ones; false with the
// error report's value in *report when they do not parse.
bool read_options(Word caller, const Rest &args, bool value_context_allowed, Options *o, Word *report_value)
{
    // The order of known is the order of values and of the Options fields, with value-context-p
    // last so a count of 4 leaves it out.
    const Word known[] = {KEY("interpret-p"), KEY("record-source-p"), KEY("read-hash-table"), KEY("region"),
                          KEY("value-context-p")};
    // Keywords not given stay ().
    Word values[5] = {0, 0, 0, 0, 0};
    bool given[5];
    if (!vlk::keywords::parse(caller, args, 0, known, value_context_allowed ? 5 : 4, values, given, report_value))
        return false;
    *o = {values[0], values[1], values[2], values[3], values[4]};
    return true;
}

VLK_DEFUN(walk_form, "walk.walk-form", Word form, Word environment, Rest keys)
{
    Options o;
    Word failure;
    if (!read_options(SELF, keys, true, &o, &failure)) return failure;
    // Starts in the shared effect context unless value-context-p is given.
    Word node = start_walk(form, o.value_context_p ? st.value_instance : st.effect_instance, environment, o);
    if (!node) return 0;
    // The node is analyzed only when walk.analyze-ast is defined; a () node is returned without
    // analysis.
    return fbound(SYM("walk.analyze-ast")) ? call(SYM("walk.analyze-ast"), node, module_of(environment)) : node;
}

VLK_DEFUN(walk_entry, "walk.walk-entry", Word form, Word context, Word environment, Rest keys)
{
    Options o;
    Word failure;
    if (!read_options(SELF, keys, false, &o, &failure)) return failure;
    // Uses the caller's context, does not accept value-context-p and never analyzes.
    return start_walk(form, context, environment, o);
}

// ---- Questions about nodes ----

VLK_DEFUN(source_node_p, "walk.source-node-p", Word node)
{
    Word source = SLOT(node, "walk.node-source");
    // walk.node-source holds (position . form) as built by record_source; this returns the
    // position.
    return ll_consp(source) ? ll_car(source) : 0;
}

VLK_DEFUN(node_source_code, "walk.node-source-code", Word node)
{
    Word source = SLOT(node, "walk.node-source");
    return ll_consp(source) ? ll_cdr(source) : 0;
}

VLK_DEFUN(node_source_stream_region, "walk.node-source-stream-region", Word node)
{
    Word position = call(VLK_NAMED("walk.source-node-p"), node);
    // The position is returned only when it is a stream region, not t or ().
    return position && call(SYM("walk.stream-region-p"), position) ? position : 0;
}

VLK_DEFUN(node_module, "walk.node-module", Word node) { return module_of(SLOT(node, "walk.node-environment")); }

// The innermost binding form of the node's environment chain that is an
// instance of the class named, or ().
Word innermost(Word node, Word class_name)
{
    // Searches from the node's own environment outward.
    for (Word e = SLOT(node, "walk.node-environment"); e; e = SLOT(e, "walk.parent")) {
        Word form = SLOT(e, "walk.binding-form");
        if (instance_of(form, class_name)) return form;
    }
    return 0;
}

VLK_DEFUN(static_function_definition_procedure, "walk.static-function-definition-procedure", Word definition)
{
    Word body = definition ? SLOT(definition, "walk.define-body") : 0;
    return instance_of(body, VLK_NAMED("walk.<procedure>")) ? body : 0;
}

VLK_DEFUN(node_procedure, "walk.node-procedure", Word node)
{
    // Outside any procedure, falls back to the procedure of the module's elaboration definition,
    // or () without a module.
    Word procedure = innermost(node, VLK_NAMED("walk.<procedure>"));
    if (procedure) return procedure;
    Word module = call(VLK_NAMED("walk.node-module"), node);
    return module ? call(VLK_NAMED("walk.static-function-definition-procedure"),
                         SLOT(module, "walk.module-elaboration-definition"))
                  : 0;
}

VLK_DEFUN(node_definition, "walk.node-definition", Word node)
{
    return innermost(node, VLK_NAMED("walk.<object-definition>"));
}

// The innermost procedure decides: a defun gives its definition, a local procedure its parent, and
// any other procedure ().
VLK_DEFUN(current_function_definition, "walk.current-function-definition", Word environment)
{
    for (Word e = environment; e; e = SLOT(e, "walk.parent")) {
        Word form = SLOT(e, "walk.binding-form");
        if (!instance_of(form, VLK_NAMED("walk.<procedure>"))) continue;
        if (instance_of(form, VLK_NAMED("walk.<defun-procedure>"))) return SLOT(form, "walk.procedure-definition");
        if (instance_of(form, VLK_NAMED("walk.<local-procedure>"))) return SLOT(form, "walk.local-procedure-parent");
        return 0;
    }
    return 0;
}

VLK_DEFUN(error_p, "walk.error-p", Word x) { return x ? 0 : ll_t(); }

VLK_DEFUN(interactive_p, "walk.interactive-p", Word module)
{
    return level_of(module) == SYM("interactive") ? ll_t() : 0;
}

// ---- Elaboration ----

Word make_generic(Word name, Word klass, long spec)
{
    // spec is the argument word, e.g. kThreeArguments, 771 = 3 + 256 × 3.
    return call(SYM("telos.make-generic-function"), klass, name, ll_int2obj(spec), SYM("<method>"), 0);
}

void add_method(Word gf, long spec, Word specializers, LL_code code)
{
    call(SYM("telos.make-defined-method"), gf, 0, ll_int2obj(spec), specializers, closure(code), SYM("<method>"));
}

void make_contexts()
{
    // Listed in ContextKind order, so constructors[k] lands at the index context_of_kind and
    // fresh_context use.
    const char *classes[CONTEXT_KINDS] = {"walk.<effect-context>", "walk.<value-context>", "walk.<return-context>",
                                          "walk.<predicate-context>"};
    const Word instances[CONTEXT_KINDS] = {SYM("walk.effect-context-instance"), SYM("walk.value-context-instance"),
                                           SYM("walk.return-context-instance"),
                                           SYM("walk.predicate-context-instance")};
    for (int k = 0; k < CONTEXT_KINDS; k++) {
        Word klass = call(SYM("telos.find-class"), vlk_string2symbol(classes[k]));
        // The closure carries the class number as the system field construct_context reads.
        st.constructors[k] = closure(&entry<construct_context>, call(SYM("class-number"), klass));
        call(SYM("walk.add-constructor"), klass, st.constructors[k]);
        // One shared instance per kind, with site ().
        set_static_value(ll_static_addr(instances[k]), funcall(st.constructors[k], Word(0)));
    }
    st.effect_instance = static_value(ll_static_addr(SYM("walk.effect-context-instance")));
    st.value_instance = static_value(ll_static_addr(SYM("walk.value-context-instance")));
    // The effect instance is also the default context.
    set_static_value(ll_static_addr(SYM("walk.default-context")), st.effect_instance);
}

void make_generic_functions()
{
    Word wrap_gf = make_generic(SYM("walk.wrap-if-necessary"), SYM("<generic-function>"), kThreeArguments);
    // The same wrap method on each context class; the other two arguments are specialized on
    // <object>.
    for (const char *klass : {"walk.<effect-context>", "walk.<value-context>", "walk.<return-context>",
                              "walk.<predicate-context>"})
        add_method(wrap_gf, kThreeArguments, ll_make_cons(vlk_string2symbol(klass), list2(SYM("<object>"), SYM("<object>"))),
                   &entry<wrap>);
    ll_set_symbol_function(SYM("walk.wrap-if-necessary"), wrap_gf);

    Word return_gf = make_generic(SYM("walk.return-context-p"), SYM("<generic-function>"), kOneArgument);
    add_method(return_gf, kOneArgument, list1(SYM("walk.<context>")), &entry<not_return_context>);
    add_method(return_gf, kOneArgument, list1(SYM("walk.<return-context>")), &entry<return_context>);
    ll_set_symbol_function(SYM("walk.return-context-p"), return_gf);

    Word select_gf = make_generic(SYM("walk.select-primitive"), SYM("<generic-function>"), kTwoArguments);
    // The predicate-context method is more specific than the general context one, so predicate
    // contexts get predicate variants.
    add_method(select_gf, kTwoArguments, list2(SYM("walk.<context>"), SYM("<object>")), &entry<select_in_other>);
    add_method(select_gf, kTwoArguments, list2(SYM("walk.<predicate-context>"), SYM("<object>")),
               &entry<select_in_predicate>);
    ll_set_symbol_function(SYM("walk.select-primitive"), select_gf);

    struct Predicate {
        Word name, klass;
    };
    const Predicate predicates[] = {{SYM("walk.node-p"), SYM("walk.<node>")},
                                    {SYM("walk.stream-region-p"), SYM("internal.<stream-region>")},
                                    {SYM("walk.predicate-context-p"), SYM("walk.<predicate-context>")},
                                    {SYM("walk.effect-context-p"), SYM("walk.<effect-context>")}};
    // A predicate is made only for a class that is found.
    for (const Predicate &p : predicates)
        if (call(SYM("telos.find-class"), p.klass))
            ll_set_symbol_function(p.name,
                                   call(SYM("telos.make-predicate-generic-function"), p.name, p.klass, ll_t()));

    // The handler generic has one method, on <error>, so only errors are turned into walker
    // errors.
    st.expansion_handler = make_generic(SYM("walk.macroexpand-handler"), SYM("<handler-function>"), kOneArgument);
    add_method(st.expansion_handler, kOneArgument, list1(SYM("<error>")), &entry<expansion_error>);
}

void top_level()
{
    // Registers all of st as roots, so the words stored there stay reachable.
    ll_check_in_roots(&st.cells[0], sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    const Word specials[SPECIALS] = {
        SYM("walk.*interpret-p*"), SYM("walk.*record-source-p*"), SYM("walk.*read-hash-table*"),
        SYM("walk.*toplevel-form*"), SYM("walk.*stream-region*"), SYM("walk.*source-set*"),
        SYM("walk.*non-closable-bindings*"), SYM("walk.*level*"), SYM("walk.*current-form*"),
        SYM("walk.*current-operator*"), SYM("walk.*macroexpand-form*"), SYM("internal.*current-handlers*")};
    for (int s = 0; s < SPECIALS; s++) {
        // The handler chain is a dynamic variable, bound in the symbol itself
        // as interpreted code binds it; the walker's own variables have cells.
        st.cells[s] = s == CURRENT_HANDLERS ? specials[s] : ll_static_addr(specials[s]);
        // Every cell but the handler one starts at ().
        if (s != CURRENT_HANDLERS) set_static_value(st.cells[s], 0);
    }
    for (Word name : {SYM("walk.*current-definition*"), SYM("walk.*current-node*"), SYM("walk.*current-module*"),
                      SYM("walk.*warn-when-primitive-not-used*")})
        set_static_value(ll_static_addr(name), 0);
    // The module walked: a dynamic variable, which eval binds.
    ll_global_set(SYM("walk.*module*"), 0);
    // The symbol ... used by abbreviated.
    st.dots = ll_symbol_from_strings(nullptr, "...");
    make_contexts();
    make_generic_functions();
    // The four level names, in the order interactive, debug, standard, delivery.
    set_static_value(ll_static_addr(SYM("walk.module-levels")),
                     ll_make_cons(SYM("interactive"), ll_make_cons(SYM("debug"), list2(SYM("standard"), SYM("delivery")))));
}

}  // namespace

namespace vlk::walk {

Word class_named(Word name) { return call(VLK_NAMED("telos.find-class"), name); }

Word slot(Word object, Word name) { return call(VLK_NAMED("slot-value"), object, name); }
void set_slot(Word object, Word name, Word value) { call(VLK_NAMED("internal.slot-value-set"), object, name, value); }

bool instance_of(Word x, Word class_name)
{
    // (), fixnums and characters are never instances, and class-of is not called on them.
    if (!x || ll_fixnump(x) || ll_charp(x)) return false;
    return call(VLK_NAMED("subclassp"), call(VLK_NAMED("class-of"), x), class_named(class_name)) != 0;
}

// A new context with no site, unlike the shared instances.
Word fresh_context(ContextKind kind) { return funcall(st.constructors[kind], Word(0)); }

Word new_level(Word environment, Word binding_form)
{
    // Same as walk.new-environment: a child that keeps the parent's module.
    return call(VLK_NAMED("walk.%make-environment"), environment, SLOT(environment, "walk.module"), binding_form);
}

Word abbreviated(Word form)
{
    Word dots = st.dots;
    // Examples: (f a b) gives (f ...), ((g) a) gives (...), (f) stays (f), and an atom is returned
    // as is.
    if (!ll_consp(form)) return form;
    if (ll_consp(ll_car(form))) return ll_make_cons(dots, 0);
    if (ll_cdr(form)) return ll_make_cons(ll_car(form), ll_make_cons(dots, 0));
    return form;
}

// (position . form): position () for a form not from the text, its region
// in the read table, or t when the table has none.
void record_source(Word node, Word form)
{
    // Nothing is recorded unless source recording is on, and a node that already has a source
    // keeps it. Since walk_one records after dispatch, inner forms are recorded before outer ones,
    // and a node passed through dispatch keeps its first source.
    if (!special(RECORD_SOURCE_P) || SLOT(node, "walk.node-source")) return;
    Word set = special(SOURCE_SET), table = special(READ_HASH_TABLE), position = 0;
    // A form from the text is in the set: its position is its region in the read table, or t when
    // the table has none. A form not in the set, such as a macro expansion, gets position ().
    if (set && call(SYM("hsref"), set, form)) {
        position = table ? call(SYM("htref"), table, form) : 0;
        if (!position) position = ll_t();
    }
    SET_SLOT(node, "walk.node-source", ll_make_cons(position, form));
}

Word walk_one(Word form, Word context, Word environment)
{
    VLK_CHECK_NATIVE_STACK();
    // CURRENT_FORM is bound only when a read table is in use.
    bool located = special(READ_HASH_TABLE) != 0;
    if (located) bind(CURRENT_FORM, form);
    Word node = dispatch(form, context, environment);
    if (located) unbind();
    record_source(node, form);
    return node;
}

Word walk_values(Word forms, Word environment)
{
    Word head = 0, tail = 0;
    for (Word l = forms; ll_consp(l); l = ll_cdr(l)) {
        // Each argument gets its own fresh value context; the cells are appended in order.
        Word cell = list1(walk_one(ll_car(l), fresh_context(VALUE), environment));
        if (tail) ll_rplacd(tail, cell);
        else head = cell;
        tail = cell;
    }
    return head;
}

Word walk_body(Word context, Word forms, Word environment)
{
    // An empty body walks (), and a single form takes the body's context directly, with no progn
    // node.
    if (!ll_consp(forms)) return walk_one(0, context, environment);
    if (!ll_consp(ll_cdr(forms))) return walk_one(ll_car(forms), context, environment);
    long n = 0;
    for (Word l = forms; ll_consp(l); l = ll_cdr(l)) n++;
    Word node = call(VLK_NAMED("walk.make-progn-node"), context, environment);
    // A vector of n words for the walked forms.
    Word nodes = llv_make_vector(n * VLK_WORD_BYTES, 0);
    SET_SLOT(node, "walk.progn-forms", nodes);
    long i = 0;
    for (Word l = forms; ll_consp(l); l = ll_cdr(l), i++)
        ll_row_set(nodes, size_t(i), walk_one(ll_car(l), i < n - 1 ? fresh_context(EFFECT) : context, environment));
    return node;
}

}  // namespace vlk::walk

VLK_MODULE_PART(walker_dispatch, top_level)
