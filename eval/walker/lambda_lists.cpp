// Part of module vlkwlke: lambda lists, bindings and environments. A
// procedure's lambda list becomes its parameter bindings; a name is looked up
// through the environment chain by a generic function called on each level's
// binding form, and the levels crossed on the way are handed to the closure
// analysis; uses are marked on the bindings and unused ones reported.
#include "binding_layout.h"
#include "node_classes.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

// Turns a procedure's lambda list into parameter bindings, walks optional defaults and the body
// under new environment levels, and looks names up through the chain of environments. Each
// environment level holds a binding form: a let, procedure, flet, tagbody, block or module node,
// or a plain list of parameters. The generic-function methods defined near the end answer, for
// each kind of form, whether it binds a name. Variable lookup marks each crossed level that closes
// for a lexical binding on the binding it finds, and walk-procedure reports unused parameters once
// the body has been walked. top_level must run before any walk, since it defines those methods and
// builds the prototypes the lookups use.
VLK_LITERALS(
    // Generic functions made here, and those of the closure analysis.
    sym("walk.variable-binding"), sym("walk.function-binding"), sym("walk.tag-binding"), sym("walk.block-binding"),
    sym("walk.multiple-binding"), sym("walk.map-binding-form-lexical-bindings"), sym("walk.binding-multiple-p"),
    sym("walk.binding-maximum"), sym("walk.procedure-body-context"), sym("walk.lexical-binding-p"),
    sym("walk.multiple-binding-p"), sym("walk.closesp"), sym("walk.mark-closed"), sym("walk.close-all-variables"),
    sym("walk.check-bindings-used"),
    // Constructors, and the walker functions called by name.
    sym("walk.%make-lexical-binding"), sym("walk.%make-internal-binding"), sym("walk.make-global-binding"),
    sym("walk.make-rest-binding"), sym("walk.make-multiple-binding"), sym("walk.make-supplied-p-binding"),
    sym("walk.%make-optional-binding"), sym("walk.%make-environment"), sym("walk.walk-implicit-progn"),
    sym("walk.make-context"), sym("internal.literalp"), sym("hsref"), sym("htref"), sym("sprintf"),
    sym("catenate"), sym("class-of"), sym("find-class"),
    // Walker special variables.
    sym("walk.*interpret-p*"), sym("walk.*record-source-p*"), sym("walk.*source-set*"),
    sym("walk.*read-hash-table*"), sym("walk.*toplevel-form*"), sym("walk.*stream-region*"),
    // Classes.
    sym("walk.<lexical-binding>"), sym("walk.<multiple-binding>"), sym("walk.<internal-binding>"),
    sym("walk.<syntax-error>"), sym("walk.<scope-error>"), sym("walk.<semantic-error>"), sym("walk.<scope-warning>"),
    sym("walk.<module-consistency-warning>"),
    // Messages.
    sym("walk.error-missing-syntax-unit"), sym("walk.error-dotted-pair-in-special-form"),
    sym("walk.error-bad-variable"), sym("walk.error-constant-in-variable-position"),
    sym("walk.error-repeated-formal-parameter"), sym("walk.illegal-lambda-list"),
    sym("walk.illegal-required-parameter"), sym("walk.illegal-lambda-list-fragment"),
    sym("walk.error-repeated-lambda-list-keyword"), sym("walk.error-illegal-optional-parameter"),
    sym("walk.error-parameters-following-rest"), sym("walk.tag-not-found"), sym("walk.multiple-not-found"),
    sym("walk.used-ignored-variable"), sym("walk.error-binding-unused"), sym("walk.error-bindings-unused"),
    // Other symbols, keywords and strings.
    sym("value"), sym("return"), sym("read"), sym("write"), sym("ignore"), sym("function"), sym("internal"),
    sym("telos"), sym("lambda"), sym("argument-list"), sym("lambda-list"), sym("rest-variable"),
    sym("&optional"), sym("&rest"), sym("&multiple"), kw("optional"), kw("rest"), kw("multiple"), str("`%A'"),
    str(", "), elab(sym("walk.make-go-node")), elab(sym("telos.make-predicate-generic-function")))

// The slots read by position, by class.
constexpr SlotPosition kEnvironmentPositions[] = {
    {"walk.parent", at::parent}, {"walk.module", at::module}, {"walk.binding-form", at::binding_form}};
// Each pair names a slot and the at:: index under which slot() reads it; check_positions hands
// every table to check_node_positions together with a count that has to equal the table's length.
constexpr SlotPosition kBindingPositions[] = {
    {"walk.binding-used-p", at::used_p}, {"walk.binding-name", at::name}, {"walk.binding-owner", at::owner}};
constexpr SlotPosition kLexicalPositions[] = {{"binding-closed-p", at::closed_p}, {"binding-catched-p", at::catched_p}};
constexpr SlotPosition kOptionalPositions[] = {{"walk.optional-initform", at::optional_initform}};
constexpr SlotPosition kProcedurePositions[] = {
    {"walk.procedure-name", at::procedure_name}, {"walk.procedure-arguments", at::arguments},
    {"walk.procedure-locals", at::locals},       {"walk.procedure-used-p", at::procedure_used_p},
    {"walk.procedure-body", at::body},           {"walk.procedure-nary-p", at::nary_p},
    {"walk.procedure-multiple-p", at::multiple_p}, {"walk.procedure-cvars", at::cvars}};
constexpr SlotPosition kLocalProcedurePositions[] = {{"walk.local-procedure-variable", at::local_variable}};
constexpr SlotPosition kLetPositions[] = {{"walk.let-bindings", at::let_bindings}};
constexpr SlotPosition kFletPositions[] = {{"walk.local-functions", at::local_functions}};
constexpr SlotPosition kTagbodyPositions[] = {{"walk.tags", at::tags}};
constexpr SlotPosition kTagPositions[] = {{"walk.tag", at::tag}};
constexpr SlotPosition kBlockPositions[] = {{"walk.block-tag", at::block_tag},
                                            {"walk.block-closed-p", at::block_closed_p},
                                            {"walk.block-used-p", at::block_used_p},
                                            {"walk.block-cvars", at::block_cvars}};
constexpr SlotPosition kModulePositions[] = {{"walk.module-internal-bindings", at::internal_bindings}};

// Filled once by top_level and registered there as roots; the root count is taken from sizeof st,
// so every field must stay a Word.
struct State {
    Word lexical_prototype;  // the prototype of variable lookups
    Word go_prototype;       // the prototype of tag lookups
    Word dots;               // the symbol ..., which a dotted name cannot spell
} st;

// 0 is the empty list here, so list1(a) is (a) and list2(a, b) is (a b).
Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }

// A form as messages show it: (car ...), or (...) when the car is a cons.
Word abbreviated(Word form)
{
    // Non-conses come back unchanged. (f a b) becomes (f ...), ((g) x) becomes (...), and a
    // one-element list such as (f) is returned as it is.
    if (!ll_consp(form)) return form;
    if (ll_consp(ll_car(form))) return list1(st.dots);
    return ll_cdr(form) ? list2(ll_car(form), st.dots) : form;
}

// Linear search that returns the first binding with that name, or 0. It stops at a non-cons tail,
// so a dotted list ends the search quietly.
Word binding_named(Word bindings, Word name)
{
    for (; ll_consp(bindings); bindings = ll_cdr(bindings))
        if (slot(ll_car(bindings), at::name) == name) return ll_car(bindings);
    return 0;
}

// The outermost environment is 0 and has no module; every new level copies its parent's module, so
// one chain reports a single module.
Word environment_module(Word environment) { return environment ? slot(environment, at::module) : 0; }
Word new_environment(Word parent, Word binding_form)
{
    return call(SYM("walk.%make-environment"), parent, environment_module(parent), binding_form);
}

// The source pair of a node walked from form: its position is the form's
// region when the read table has one, t for a form of the text without one,
// () for a form that is not in the text. Nothing is recorded when recording
// is off or the node has its pair already.
void record_source(Word node, Word form)
{
    // An existing source pair is never replaced, and nothing at all is stored while
    // walk.*record-source-p* is false.
    if (slot(node, at::node_source) || !special_value(SYM("walk.*record-source-p*"))) return;
    Word set = special_value(SYM("walk.*source-set*")), table = special_value(SYM("walk.*read-hash-table*"));
    Word position = 0;
    // Membership in the source set decides whether the form is part of the text. For example, a
    // form in the set but missing from the read table (or with no table) gets position t, and a
    // form outside the set gets ().
    if (set && call(SYM("hsref"), set, form)) {
        position = table ? call(SYM("htref"), table, form) : Word(0);
        if (!position) position = ll_t();
    }
    set_slot(node, at::node_source, ll_make_cons(position, form));
}

// A procedure's source pair: the region of the top-level form (t when there
// is none) and that form.
void record_procedure_source(Word procedure)
{
    // As with record_source, a pair set earlier is kept. Here the position comes from the stream
    // region rather than the form.
    if (slot(procedure, at::node_source)) return;
    Word region = special_value(SYM("walk.*stream-region*"));
    set_slot(procedure, at::node_source,
             ll_make_cons(region ? region : ll_t(), special_value(SYM("walk.*toplevel-form*"))));
}

// Checks a parameter name against the bindings made so far and one more
// binding (or ()); a fault is reported and the name used all the same.
void check_name(Word name, Word bindings, Word also)
{
    // The checks go in this order: non-symbol, then literal, then repeat. also is needed because a
    // supplied-p binding is checked against before it reaches bindings, so (x 1 x) is still
    // reported as repeated.
    if (!symbolp(name)) ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-bad-variable"), abbreviated(name));
    else if (call(SYM("internal.literalp"), name))
        ssignal(SYM("walk.<scope-error>"), SYM("walk.error-constant-in-variable-position"), name);
    else if ((also && slot(also, at::name) == name) || binding_named(bindings, name))
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-repeated-formal-parameter"), name);
}

Word make_lexical_binding(Word name, Word bindings, Word owner)
{
    check_name(name, bindings, 0);
    // A binding with no owner gets no environment. Required parameters pass the procedure as
    // owner, so they take its environment.
    Word environment = owner ? slot(owner, at::node_environment) : Word(0);
    return call(SYM("walk.%make-lexical-binding"), name, owner, fresh_context(SYM("value")), environment);
}

VLK_DEFUN(make_lexical, "walk.make-lexical-binding", Word name, Word bindings, Word owner)
{
    return make_lexical_binding(name, bindings, owner);
}

VLK_DEFUN(make_internal, "walk.make-internal-binding", Word name, Word context, Word type)
{
    return call(SYM("walk.%make-internal-binding"), name, type, context);
}

// The new global binding is pushed onto the front. binding_named returns the first match, so
// module_variable finds the latest binding added under a name. The module itself is returned.
VLK_DEFUN(add_module_internal, "walk.add-module-internal-binding", Word module, Word name)
{
    Word binding = call(SYM("walk.make-global-binding"), name, fresh_context(SYM("value")));
    set_slot(module, at::internal_bindings, ll_make_cons(binding, slot(module, at::internal_bindings)));
    return module;
}

// ---------------------------------------------------------------------------
// Lambda lists: the required, optional and rest sections, the bindings
// appended in place as they are made.

struct LambdaList {
    // procedure receives the nary and multiple flags. environment is the level outside the
    // procedure. head and last form the parameter list as it grows, and head stays 0 until the
    // first append.
    Word procedure, environment;
    Word head, last;
};

void append(LambdaList &l, Word binding)
{
    Word cell = list1(binding);
    // Appending through last keeps the parameters in source order. Meanwhile head is always the
    // list made so far, which check_name and walk_default read.
    if (l.head) ll_rplacd(l.last, cell);
    else l.head = cell;
    l.last = cell;
}

bool optional_keyword(Word x) { return x == KEY("optional") || x == SYM("&optional"); }
bool rest_keyword(Word x)
{
    // The multiple keywords count as rest keywords; rest_variable tells the two apart only when it
    // picks the constructor.
    return x == KEY("rest") || x == SYM("&rest") || x == KEY("multiple") || x == SYM("&multiple");
}

void rest_variable(LambdaList &l, Word keyword, Word name)
{
    // The procedure's multiple_p slot holds the binding for both rest and multiple parameters.
    // Readers such as procedure_variable and procedure_multiple call walk.multiple-binding-p to
    // tell them apart.
    set_slot(l.procedure, at::nary_p, ll_t());
    check_name(name, l.head, 0);
    bool multiple = keyword == KEY("multiple") || keyword == SYM("&multiple");
    Word binding = call(multiple ? SYM("walk.make-multiple-binding") : SYM("walk.make-rest-binding"), name,
                        fresh_context(SYM("value")));
    set_slot(l.procedure, at::multiple_p, binding);
    append(l, binding);
}

// after is what follows the keyword. (&rest) reports a missing rest variable, and (&rest . r)
// reports a dotted pair. (&rest r s t) reports (s ...) but still binds r. In the first two cases
// the procedure stays marked nary.
void rest_section(LambdaList &l, Word keyword, Word after)
{
    set_slot(l.procedure, at::nary_p, ll_t());
    if (!after) {
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-missing-syntax-unit"), SYM("rest-variable"),
                SYM("lambda-list"));
        return;
    }
    if (!ll_consp(after)) {
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-dotted-pair-in-special-form"), SYM("lambda-list"));
        return;
    }
    if (ll_cdr(after))
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-parameters-following-rest"), abbreviated(ll_cdr(after)));
    rest_variable(l, keyword, ll_car(after));
}

// What ends a section that is not a list: a symbol is the rest variable.
void section_tail(LambdaList &l, Word tail)
{
    // A list such as (a b . r) leaves the symbol r as its tail, which then binds like :rest r. Any
    // other non-() tail is reported and ignored.
    if (!tail) return;
    if (symbolp(tail)) rest_variable(l, KEY("rest"), tail);
    else ssignal(SYM("walk.<syntax-error>"), SYM("walk.illegal-lambda-list-fragment"), abbreviated(tail));
}

// The default of an optional parameter is walked under two new levels: the
// procedure (so outer variables it uses are closed over by the procedure)
// and, innermost, the parameters made so far.
Word walk_default(LambdaList &l, Word form, Word binding)
{
    // The outer new level's form is the procedure, so a variable found beyond it is marked as
    // crossing the procedure. The inner level is the plain parameter list, which list_variable
    // searches. With no earlier parameters that form is (), and the <null> method finds nothing
    // there.
    Word environment = new_environment(new_environment(l.environment, l.procedure), l.head);
    return call(SYM("walk.walk-implicit-progn"), call(SYM("walk.make-context"), SYM("value"), binding), list1(form),
                environment);
}

// name, or (name [default [supplied-p-name]]).
void optional_parameter(LambdaList &l, Word spec)
{
    // (x 1 x-p) gives name x, default 1 and supplied name x-p; a bare symbol x has neither. A
    // missing default stays 0, so () is walked as the default form.
    Word name = spec, initform = 0, supplied_name = 0;
    if (ll_consp(spec)) {
        name = ll_car(spec);
        Word rest = ll_cdr(spec);
        if (ll_consp(rest)) {
            initform = ll_car(rest);
            if (ll_consp(ll_cdr(rest))) supplied_name = ll_car(ll_cdr(rest));
        }
    } else if (!symbolp(spec)) {
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-illegal-optional-parameter"), spec);
        return;
    }
    Word supplied = 0;
    // The supplied-p name is checked and made first so that the parameter name can then be checked
    // against it through check_name's also argument.
    if (supplied_name) {
        check_name(supplied_name, l.head, 0);
        supplied = call(SYM("walk.make-supplied-p-binding"), supplied_name, fresh_context(SYM("value")));
    }
    check_name(name, l.head, supplied);
    Word binding = call(SYM("walk.%make-optional-binding"), name, supplied, fresh_context(SYM("value")),
                        l.environment);
    // The default is walked before the binding is appended, so the default of x cannot see x
    // itself, only the parameters before it.
    set_slot(binding, at::optional_initform, walk_default(l, initform, binding));
    // The supplied-p binding goes onto the procedure's locals, where procedure_variable finds it
    // after the arguments. It is never appended to the argument list, so argument counts leave it
    // out.
    if (supplied) set_slot(l.procedure, at::locals, ll_make_cons(supplied, slot(l.procedure, at::locals)));
    append(l, binding);
}

void optional_section(LambdaList &l, Word list)
{
    // A second optional keyword is reported and skipped. A rest keyword hands the remainder to
    // rest_section and ends the section.
    set_slot(l.procedure, at::nary_p, ll_t());
    for (; ll_consp(list); list = ll_cdr(list)) {
        Word x = ll_car(list);
        if (optional_keyword(x))
            ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-repeated-lambda-list-keyword"), KEY("optional"));
        else if (rest_keyword(x)) return rest_section(l, x, ll_cdr(list));
        else optional_parameter(l, x);
    }
    section_tail(l, list);
}

void required_section(LambdaList &l, Word list)
{
    for (; ll_consp(list); list = ll_cdr(list)) {
        Word x = ll_car(list);
        // Keywords are tested before the symbol test, because &optional and &rest would otherwise
        // pass as required parameter names.
        if (optional_keyword(x)) return optional_section(l, ll_cdr(list));
        if (rest_keyword(x)) return rest_section(l, x, ll_cdr(list));
        // Required parameters are plain lexical bindings owned by the procedure; they are the only
        // ones argument_extremes counts toward the minimum.
        if (symbolp(x)) append(l, make_lexical_binding(x, l.head, l.procedure));
        else ssignal(SYM("walk.<syntax-error>"), SYM("walk.illegal-required-parameter"), x);
    }
    section_tail(l, list);
}

Word lambda_list_bindings(Word procedure, Word list, Word environment)
{
    LambdaList l = {procedure, environment, 0, 0};
    // A lone symbol, as in (lambda args ...), is a rest variable. An empty list () yields no
    // bindings, and any other atom is reported.
    if (symbolp(list)) rest_variable(l, KEY("rest"), list);
    else if (ll_consp(list)) required_section(l, list);
    else if (list) ssignal(SYM("walk.<syntax-error>"), SYM("walk.illegal-lambda-list"), abbreviated(list));
    return l.head;
}

// ---------------------------------------------------------------------------
// Uses.

// Names of the bindings never used, in order; internal names and () aside.
Word unused_names(Word bindings)
{
    // Builds a fresh list in the same order as bindings, appending through last.
    Word head = 0, last = 0;
    for (; ll_consp(bindings); bindings = ll_cdr(bindings)) {
        Word b = ll_car(bindings), name = slot(b, at::name);
        // Bindings are skipped when marked used, when they have no name, or when the name is in
        // the internal package.
        if (slot(b, at::used_p) || !name || in_package(name, SYM("internal"))) continue;
        Word cell = list1(name);
        if (head) ll_rplacd(last, cell);
        else head = cell;
        last = cell;
    }
    return head;
}

VLK_DEFUN(check_bindings_used, "walk.check-bindings-used", Word bindings, Word owner)
{
    Word names = unused_names(bindings);
    if (!names) return 0;
    // A single unused name gets the singular message. Several are joined into one text, so names a
    // and b give "`a', `b'" under the plural message.
    if (!ll_cdr(names)) return ssignal(SYM("walk.<scope-warning>"), SYM("walk.error-binding-unused"), ll_car(names));
    Word text = 0;
    for (; names; names = ll_cdr(names)) {
        Word quoted = call(SYM("sprintf"), Word(0), STR("`%A'"), ll_car(names));
        text = text ? call(SYM("catenate"), text, STR(", "), quoted) : quoted;
    }
    return ssignal(SYM("walk.<scope-warning>"), SYM("walk.error-bindings-unused"), text);
}

// Minimum and maximum argument counts of a parameter list, -1 for no maximum.
Word argument_extremes(Word bindings)
{
    // Leading internal bindings are skipped. The exact class-of test counts only plain lexical
    // bindings toward the minimum, so the first optional or rest binding ends the count. The
    // remaining bindings are folded through walk.binding-maximum. For (a b :optional x y) the
    // result is (2 . 4); for (a :rest r) it is (1 . -1).
    Word internal = call(SYM("find-class"), SYM("walk.<internal-binding>"));
    Word lexical = call(SYM("find-class"), SYM("walk.<lexical-binding>"));
    while (ll_consp(bindings) && call(SYM("class-of"), ll_car(bindings)) == internal) bindings = ll_cdr(bindings);
    long minimum = 0;
    for (; ll_consp(bindings) && call(SYM("class-of"), ll_car(bindings)) == lexical; bindings = ll_cdr(bindings))
        minimum++;
    Word maximum = ll_int2obj(minimum);
    for (; ll_consp(bindings); bindings = ll_cdr(bindings))
        maximum = call(SYM("walk.binding-maximum"), ll_car(bindings), maximum);
    return ll_make_cons(ll_int2obj(minimum), maximum);
}

VLK_DEFUN(lambda_list_extremes, "walk.lambda-list-argument-extremes", Word bindings)
{
    return argument_extremes(bindings);
}

VLK_DEFUN(procedure_extremes, "walk.procedure-argument-extremes", Word procedure)
{
    return argument_extremes(slot(procedure, at::arguments));
}

// (lambda-list . body) of a procedure, walked in environment.
VLK_DEFUN(walk_procedure, "walk.walk-procedure", Word procedure, Word tail, Word environment)
{
    // The source is recorded before the syntax checks, so even a malformed lambda gets a source
    // pair.
    VLK_CHECK_NATIVE_STACK();
    record_procedure_source(procedure);
    if (!tail) {
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-missing-syntax-unit"), SYM("argument-list"),
                SYM("lambda"));
        return procedure;
    }
    if (!ll_consp(tail)) {
        ssignal(SYM("walk.<syntax-error>"), SYM("walk.error-dotted-pair-in-special-form"), SYM("lambda"));
        return procedure;
    }
    // The arguments are stored before the body is walked, because procedure_variable reads them
    // from the procedure when the body looks a name up.
    Word arguments = lambda_list_bindings(procedure, ll_car(tail), environment);
    set_slot(procedure, at::arguments, arguments);
    // Each parameter's source pair is keyed by its name symbol, the form that stands for it in the
    // text.
    for (Word l = arguments; l; l = ll_cdr(l)) record_source(ll_car(l), slot(ll_car(l), at::name));
    Word context = call(SYM("walk.procedure-body-context"), procedure);
    // The body's level has the procedure as its binding form, so its parameters are visible there
    // and outer lookups cross it.
    set_slot(procedure, at::body,
             call(SYM("walk.walk-implicit-progn"), context, ll_cdr(tail), new_environment(environment, procedure)));
    // Unused parameters are checked last, after the body walk has set the used marks.
    if (special_value(SYM("walk.*interpret-p*"))) call(SYM("walk.close-all-variables"), procedure, environment);
    call(SYM("walk.check-bindings-used"), arguments, procedure);
    return procedure;
}

// ---------------------------------------------------------------------------
// Lookups through the environment chain.

// The first binding that generic finds for name from the innermost level
// out. The levels crossed before it that close for the prototype's kind are
// marked as crossed by the binding, innermost first.
Word lookup(Word environment, Word name, Word generic, Word prototype)
{
    // A symbol is resolved to its function once, so each level can use funcall instead of a call
    // by name.
    if (symbolp(generic)) generic = ll_symbol_function(generic);
    Word crossed = 0, last = 0;
    for (Word e = environment; e; e = slot(e, at::parent)) {
        Word form = slot(e, at::binding_form);
        Word binding = funcall(generic, form, name);
        if (binding) {
            for (; crossed; crossed = ll_cdr(crossed)) call(SYM("walk.mark-closed"), binding, ll_car(crossed));
            return binding;
        }
        // Only levels that close for the prototype's kind are remembered. For example, take x
        // bound in an outer let and looked up inside a lambda: the procedure level is crossed, and
        // mark-closed is called with x's binding and that procedure. If nothing is found, the
        // collected levels are dropped.
        if (call(SYM("walk.closesp"), prototype, form)) {
            Word cell = list1(form);
            if (crossed) ll_rplacd(last, cell);
            else crossed = cell;
            last = cell;
        }
    }
    return 0;
}

VLK_DEFUN(lookup_managing_closure, "walk.lookup-binding-managing-closure", Word environment, Word name,
          Word generic, Word prototype)
{
    return lookup(environment, name, generic, prototype);
}

VLK_DEFUN(lookup_binding, "walk.lookup-binding", Word environment, Word name, Word generic, Word prototype)
{
    return lookup(environment, name, generic, prototype);
}

Word lookup_variable(Word environment, Word name)
{
    // The lexical prototype makes closesp treat the lookup as one for a lexical variable.
    return lookup(environment, name, SYM("walk.variable-binding"), st.lexical_prototype);
}

VLK_DEFUN(lookup_variable_binding, "walk.lookup-variable-binding", Word environment, Word name)
{
    return lookup_variable(environment, name);
}

// The first result of generic over the chain, without closure marking.
Word search(Word environment, Word name, Word generic)
{
    // Unlike lookup, the generic is called by name at each level and nothing is recorded about the
    // levels crossed.
    for (Word e = environment; e; e = slot(e, at::parent)) {
        Word found = call(generic, slot(e, at::binding_form), name);
        if (found) return found;
    }
    return 0;
}

VLK_DEFUN(lookup_function_binding, "walk.lookup-function-binding", Word environment, Word name)
{
    Word procedure = search(environment, name, SYM("walk.function-binding"));
    // A found local procedure is marked used with t, unless its mark is already the symbol
    // function, which is kept.
    if (procedure && slot(procedure, at::procedure_used_p) != SYM("function"))
        set_slot(procedure, at::procedure_used_p, ll_t());
    return procedure;
}

// The tag node of a go: in the innermost tagbody that has it, which must be
// in the same procedure.
VLK_DEFUN(lookup_tag_binding, "walk.lookup-tag-binding", Word environment, Word tag)
{
    // The search stops at the first level that closes for a go node. A tag beyond it is reported
    // as a semantic error, and a tag found nowhere as a scope error; both return 0.
    for (Word e = environment; e; e = slot(e, at::parent)) {
        Word form = slot(e, at::binding_form);
        Word node = call(SYM("walk.tag-binding"), form, tag);
        if (node) return node;
        if (call(SYM("walk.closesp"), st.go_prototype, form)) {
            ssignal(SYM("walk.<semantic-error>"), SYM("walk.tag-not-found"), tag);
            return 0;
        }
    }
    ssignal(SYM("walk.<scope-error>"), SYM("walk.tag-not-found"), tag);
    return 0;
}

// The multiple parameter that mref, mlen and internal.mptr read.
VLK_DEFUN(lookup_multiple_binding, "walk.lookup-multiple-binding", Word environment, Word name)
{
    // Only a procedure whose multiple_p holds a multiple binding with this name answers; a hit
    // marks that binding used with t.
    Word binding = search(environment, name, SYM("walk.multiple-binding"));
    if (!binding) {
        ssignal(SYM("walk.<scope-error>"), SYM("walk.multiple-not-found"), name);
        return 0;
    }
    set_slot(binding, at::used_p, ll_t());
    return binding;
}

Word use_binding(Word name, Word environment)
{
    Word binding = lookup_variable(environment, name);
    if (!binding) return 0;
    // A binding marked ignore warns when used, unless its name is in the telos package; the mark
    // then becomes read. A write mark is kept, since write already implies use.
    Word mark = slot(binding, at::used_p);
    if (mark == SYM("ignore") && !in_package(slot(binding, at::name), SYM("telos")))
        ssignal(SYM("walk.<module-consistency-warning>"), SYM("walk.used-ignored-variable"), name);
    if (mark != SYM("write")) set_slot(binding, at::used_p, SYM("read"));
    return binding;
}

VLK_DEFUN(use_binding_fn, "walk.use-binding", Word name, Word environment) { return use_binding(name, environment); }

// ---------------------------------------------------------------------------
// Methods of the generic functions on binding forms. Each method function
// takes the next-method list and 0 before the arguments.

VLK_ENTRY(nothing2, "walk.variable-binding", Word next, Word zero, Word form, Word name) { return 0; }
VLK_ENTRY(nothing1, "walk.binding-multiple-p", Word next, Word zero, Word x) { return 0; }
VLK_ENTRY(true1, "walk.binding-multiple-p", Word next, Word zero, Word x) { return ll_t(); }

VLK_ENTRY(let_variable, "walk.variable-binding", Word next, Word zero, Word form, Word name)
{
    return binding_named(slot(form, at::let_bindings), name);
}

// A multiple parameter is not visible as a variable.
VLK_ENTRY(procedure_variable, "walk.variable-binding", Word next, Word zero, Word form, Word name)
{
    // multiple stays non-zero only for a multiple binding, so a rest parameter in the same slot
    // remains visible. Locals, including supplied-p bindings, are searched after the arguments.
    Word multiple = slot(form, at::multiple_p);
    if (multiple && !call(SYM("walk.multiple-binding-p"), multiple)) multiple = 0;
    for (Word l = slot(form, at::arguments); ll_consp(l); l = ll_cdr(l))
        if (ll_car(l) != multiple && slot(ll_car(l), at::name) == name) return ll_car(l);
    return binding_named(slot(form, at::locals), name);
}

VLK_ENTRY(module_variable, "walk.variable-binding", Word next, Word zero, Word form, Word name)
{
    return binding_named(slot(form, at::internal_bindings), name);
}

// The variables of the local functions used as objects.
VLK_ENTRY(flet_variable, "walk.variable-binding", Word next, Word zero, Word form, Word name)
{
    // Local procedures with no variable are skipped.
    for (Word l = slot(form, at::local_functions); ll_consp(l); l = ll_cdr(l)) {
        Word variable = slot(ll_car(l), at::local_variable);
        if (variable && slot(variable, at::name) == name) return variable;
    }
    return 0;
}

// This method serves the plain parameter lists that walk_default puts in the chain.
VLK_ENTRY(list_variable, "walk.variable-binding", Word next, Word zero, Word form, Word name)
{
    return binding_named(form, name);
}

VLK_ENTRY(flet_function, "walk.function-binding", Word next, Word zero, Word form, Word name)
{
    for (Word l = slot(form, at::local_functions); ll_consp(l); l = ll_cdr(l))
        if (slot(ll_car(l), at::procedure_name) == name) return ll_car(l);
    return 0;
}

VLK_ENTRY(tagbody_tag, "walk.tag-binding", Word next, Word zero, Word form, Word name)
{
    for (Word l = slot(form, at::tags); ll_consp(l); l = ll_cdr(l))
        if (slot(ll_car(l), at::tag) == name) return ll_car(l);
    return 0;
}

VLK_ENTRY(block_block, "walk.block-binding", Word next, Word zero, Word form, Word name)
{
    // A match marks the block as used, as a side effect of the lookup.
    if (slot(form, at::block_tag) != name) return 0;
    set_slot(form, at::block_used_p, ll_t());
    return form;
}

VLK_ENTRY(procedure_multiple, "walk.multiple-binding", Word next, Word zero, Word form, Word name)
{
    Word multiple = slot(form, at::multiple_p);
    // The name must match, and the binding must be a multiple binding rather than a rest binding.
    if (multiple && call(SYM("walk.multiple-binding-p"), multiple) && slot(multiple, at::name) == name)
        return multiple;
    return 0;
}

VLK_ENTRY(let_lexicals, "walk.map-binding-form-lexical-bindings", Word next, Word zero, Word form, Word function)
{
    for (Word l = slot(form, at::let_bindings); ll_consp(l); l = ll_cdr(l)) funcall(function, ll_car(l));
    return 0;
}

VLK_ENTRY(procedure_lexicals, "walk.map-binding-form-lexical-bindings", Word next, Word zero, Word form,
          Word function)
{
    // Only arguments that walk.lexical-binding-p accepts are passed to function, while a let
    // passes every binding.
    for (Word l = slot(form, at::arguments); ll_consp(l); l = ll_cdr(l))
        if (call(SYM("walk.lexical-binding-p"), ll_car(l))) funcall(function, ll_car(l));
    return 0;
}

VLK_ENTRY(binding_maximum, "walk.binding-maximum", Word next, Word zero, Word binding, Word count)
{
    // Any binding without a more specific method removes the upper bound; -1 stands for no
    // maximum.
    return ll_int2obj(-1);
}

VLK_ENTRY(optional_maximum, "walk.binding-maximum", Word next, Word zero, Word binding, Word count)
{
    // Each optional parameter raises the running maximum by one, e.g. from 2 to 3.
    return ll_int2obj(ll_obj2int(count) + 1);
}

VLK_ENTRY(return_context, "walk.procedure-body-context", Word next, Word zero, Word procedure)
{
    // A procedure's body is walked in a fresh return context.
    return fresh_context(SYM("return"));
}

// A predicate generic function answering t for instances of the class.
void predicate(Word name, Word class_name)
{
    // The generic function answers t for instances of klass; it is stored as the function of name,
    // so call(name, x) reaches it.
    Word klass = call(SYM("find-class"), class_name);
    ll_set_symbol_function(name, call(SYM("telos.make-predicate-generic-function"), name, klass, ll_t()));
}

// Short names for the generic functions in the method table below; each row gives a generic, the
// number of specialised arguments, their classes and the method entry.
constexpr const char *kVar = "walk.variable-binding", *kFun = "walk.function-binding", *kTag = "walk.tag-binding",
                      *kBlock = "walk.block-binding", *kMultiple = "walk.multiple-binding",
                      *kMap = "walk.map-binding-form-lexical-bindings", *kMax = "walk.binding-maximum";
// Binding forms that are no nodes (the parameter lists under the defaults of
// optional parameters) hold no block either: block-binding has a default.
constexpr MethodSpec kMethods[] = {
    {kVar, 2, "walk.<let-node>", "<object>", &entry<let_variable>},
    {kVar, 2, "walk.<procedure>", "<object>", &entry<procedure_variable>},
    {kVar, 2, "walk.<module-definition>", "<object>", &entry<module_variable>},
    {kVar, 2, "walk.<flet-node>", "<object>", &entry<flet_variable>},
    {kVar, 2, "<cons>", "<object>", &entry<list_variable>},
    {kVar, 2, "walk.<node>", "<object>", &entry<nothing2>},
    {kVar, 2, "<null>", "<object>", &entry<nothing2>},
    {kFun, 2, "walk.<flet-node>", "<object>", &entry<flet_function>},
    {kFun, 2, "walk.<node>", "<object>", &entry<nothing2>},
    {kFun, 2, "<cons>", "<object>", &entry<nothing2>},
    {kFun, 2, "<null>", "<object>", &entry<nothing2>},
    {kTag, 2, "walk.<tagbody-node>", "<object>", &entry<tagbody_tag>},
    {kTag, 2, "<object>", "<object>", &entry<nothing2>},
    {kBlock, 2, "walk.<block-node>", "<object>", &entry<block_block>},
    {kBlock, 2, "<object>", "<object>", &entry<nothing2>},
    {kMultiple, 2, "walk.<procedure>", "<object>", &entry<procedure_multiple>},
    {kMultiple, 2, "<object>", "<object>", &entry<nothing2>},
    {kMap, 2, "walk.<let-node>", "<object>", &entry<let_lexicals>},
    {kMap, 2, "walk.<procedure>", "<object>", &entry<procedure_lexicals>},
    {kMap, 2, "<object>", "<object>", &entry<nothing2>},
    {"walk.binding-multiple-p", 1, "walk.<rest-binding>", nullptr, &entry<true1>},
    {"walk.binding-multiple-p", 1, "walk.<node>", nullptr, &entry<nothing1>},
    {kMax, 2, "walk.<binding>", "<object>", &entry<binding_maximum>},
    {kMax, 2, "walk.<optional-binding>", "<object>", &entry<optional_maximum>},
    {"walk.procedure-body-context", 1, "walk.<procedure>", nullptr, &entry<return_context>},
};

void make_generic_functions()
{
    // The predicates are made after the methods, but both must exist before any lookup, because
    // the methods and lookups call them by name.
    define_methods(kMethods);
    predicate(SYM("walk.lexical-binding-p"), SYM("walk.<lexical-binding>"));
    predicate(SYM("walk.multiple-binding-p"), SYM("walk.<multiple-binding>"));
}

void check_positions()
{
    // Each count is the length of the table passed with it.
    check_node_positions("walk.<environment>", kEnvironmentPositions, 3);
    check_node_positions("walk.<binding>", kBindingPositions, 3);
    check_node_positions("walk.<lexical-binding>", kLexicalPositions, 2);
    check_node_positions("walk.<optional-binding>", kOptionalPositions, 1);
    check_node_positions("walk.<procedure>", kProcedurePositions, 8);
    check_node_positions("walk.<local-procedure>", kLocalProcedurePositions, 1);
    check_node_positions("walk.<let-node>", kLetPositions, 1);
    check_node_positions("walk.<flet-node>", kFletPositions, 1);
    check_node_positions("walk.<tagbody-node>", kTagbodyPositions, 1);
    check_node_positions("walk.<tag-node>", kTagPositions, 1);
    check_node_positions("walk.<block-node>", kBlockPositions, 4);
    check_node_positions("walk.<module-definition>", kModulePositions, 1);
}

void top_level()
{
    // st is registered as roots before the prototypes are made, so the objects stored into it stay
    // reachable.
    ll_check_in_roots(&st.lexical_prototype, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    check_positions();
    make_generic_functions();
    // A binding made with every argument () is passed to walk.closesp as the kind of name a
    // variable lookup seeks.
    st.lexical_prototype = call(SYM("walk.%make-lexical-binding"), Word(0), Word(0), Word(0), Word(0));
    st.go_prototype = call(SYM("walk.make-go-node"), Word(0), Word(0));
    // The symbol ... that abbreviated puts in place of elided parts of a form.
    st.dots = ll_symbol_from_strings(nullptr, "...");
}

}  // namespace

// Registers top_level as this module part's initialisation.
VLK_MODULE_PART(walker_lambda_lists, top_level)
