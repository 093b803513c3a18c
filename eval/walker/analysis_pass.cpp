// Module vlkwlkmape: the analysis pass over walked trees. walk.map-nodes
// visits a tree in prefix order; walk.associate-calls does the pass's work on
// each node: it resolves call operators, function references and global
// variables to the definitions of the module, records what the module uses
// from outside, and checks argument counts, definitions used before they are
// defined and exports of undefined names.
#include "node_layout.h"
#include "vlk/module_kit.h"
#include "vlk/stack.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("walk.map-nodes"), sym("walk.associate-calls"), sym("walk.use-procedure"), sym("walk.result"),
             sym("walk.*current-node*"), sym("walk.*current-definition*"), sym("walk.use-execution-definition"),
             sym("walk.find-definition"), sym("walk.static-function-definition-procedure"),
             sym("walk.procedure-argument-extremes"), sym("walk.use-binding"), sym("walk.mark-for-closure"),
             sym("walk.interactive-p"), sym("walk.ssignal"), sym("walk.pulse"), sym("walk.context-instance"),
             sym("walk.make-static-reference"), sym("walk.error-too-few-arguments"),
             sym("walk.error-too-many-arguments"), sym("walk.must-be-defined-before-its-use"),
             sym("walk.unknown-exported-definition"), sym("walk.local-function-procedure-variable-not-found"),
             sym("function"), sym("global-variable"), sym("dynamic-variable"), sym("forced"), sym("effect"),
             sym("make-pattern-table"), sym("internal.ptref-set"), sym("class-of"), sym("subclassp"),
             elab(sym("find-class")), elab(sym("find-slot")), elab(sym("slot-position")),
             elab(sym("telos.make-generic-function")), elab(sym("telos.make-defined-method")),
             elab(sym("telos.make-predicate-generic-function")), elab(sym("walk.lambda-procedure-p")),
             elab(sym("<generic-function>")), elab(sym("<method>")), elab(sym("<object>")), elab(sym("<cons>")),
             elab(sym("<vector>")), elab(sym("<null>")), elab(sym("<symbol>")), elab(sym("<int>")),
             elab(sym("<string>")))

// ---- What the pass reads and writes ----

// The slots the pass reads or writes by position: (class, slot) pairs whose
// positions TELOS computed, found once when the module is elaborated. Each
// class has a single superclass, so a slot keeps its position in subclasses.
enum Slot {
    OPERATOR, ARGUMENTS, FUNCTION_OPERATOR, STATIC_VARIABLE, SETQ_VARIABLE, SETQ_VALUE, PROCEDURE_NAME,
    PROCEDURE_USED_P, LOCAL_VARIABLE, BINDING_NAME, DEFINITION_EXPORTED_P, DEFINITION_ANALYZED_P, USE_NAME,
    USE_TYPE, USE_BEFORE_P, EXPORT_NAME, EXPORT_TYPE, CSYM_NAME, CSYM_RESULT_TYPE, EXTERNAL_FUNCTIONS,
    CONTEXT_SITE, SLOT_COUNT
};
struct SlotOf {
    const char *klass, *slot;
};
constexpr SlotOf kSlots[SLOT_COUNT] = {
    {"walk.<call-node>", "walk.operator"},
    {"walk.<call-node>", "walk.arguments"},
    {"walk.<function-node>", "walk.function-operator"},
    {"walk.<static-reference>", "walk.static-reference-variable"},
    {"walk.<setq-node>", "walk.setq-variable"},
    {"walk.<setq-node>", "walk.setq-value"},
    {"walk.<procedure>", "walk.procedure-name"},
    {"walk.<procedure>", "walk.procedure-used-p"},
    {"walk.<local-procedure>", "walk.local-procedure-variable"},
    {"walk.<binding>", "walk.binding-name"},
    {"walk.<object-definition>", "walk.exported-p"},
    {"walk.<object-definition>", "walk.analyzed-p"},
    {"walk.<use-definition-node>", "walk.definition-name"},
    {"walk.<use-definition-node>", "walk.definition-type"},
    {"walk.<use-definition-node>", "walk.before-p"},
    {"walk.<export-definition-node>", "walk.exported-definition-name"},
    {"walk.<export-definition-node>", "walk.exported-definition-type"},
    {"walk.<csym-ptr-node>", "walk.csym-name"},
    {"walk.<csym-ptr-node>", "walk.csym-result-type"},
    {"walk.<module-definition>", "walk.module-external-functions"},
    {"walk.<context>", "walk.context-site"},
};

// The module's state, in registered roots: the slot positions (fixnums), the
// classes the pass tests for, the lambda-procedure predicate and the cells of
// the variables it binds.
struct State {
    Word positions[SLOT_COUNT];
    Word procedure_class;
    Word definition_class;
    Word lambda_procedure_p;
    Word current_node_cell;
    Word current_definition_cell;
} st;

Word get(Word node, Slot s) { return ll_row_ref(node, size_t(ll_obj2int(st.positions[s]))); }
void put(Word node, Slot s, Word value) { ll_row_set(node, size_t(ll_obj2int(st.positions[s])), value); }

bool instance_of(Word x, Word klass) { return call(SYM("subclassp"), call(SYM("class-of"), x), klass) != 0; }
bool procedure_p(Word x) { return instance_of(x, st.procedure_class); }
bool definition_p(Word x) { return instance_of(x, st.definition_class); }
bool symbol_p(Word x) { return x && ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }

// Calls a function of the walker's other parts through its symbol; while that
// part is not in the library the call is skipped and answers ().
template <class... A> Word part_call(Word symbol, A... arguments)
{
    return fbound(symbol) ? call(symbol, arguments...) : Word(0);
}

// Reports a walker condition of the class named with the message and its
// arguments; answers what the signal answers when a handler lets it return.
template <class... A> Word report(const char *klass, Word message, A... arguments)
{
    Word c = call(VLK_NAMED("find-class"), vlk_string2symbol(klass));
    return part_call(SYM("walk.ssignal"), c, message, Word(arguments)...);
}

// Enters the C function's name with its result type in the module's table of
// external functions, made at its first use.
void add_external_function(Word module, Word name, Word result_type)
{
    Word table = get(module, EXTERNAL_FUNCTIONS);
    if (!table) {
        table = call(SYM("make-pattern-table"));
        put(module, EXTERNAL_FUNCTIONS, table);
    }
    call(SYM("internal.ptref-set"), table, name, result_type);
}

// ---- walk.map-nodes ----

Word map_nodes(Word object, Word function) { return call(SYM("walk.map-nodes"), object, function); }

VLK_ENTRY(map_list, "walk.map-nodes", Word next, Word zero, Word list, Word function)
{
    VLK_CHECK_NATIVE_STACK();
    for (Word l = list; ll_consp(l); l = ll_cdr(l)) map_nodes(ll_car(l), function);
    return list;
}

VLK_ENTRY(map_vector, "walk.map-nodes", Word next, Word zero, Word vector, Word function)
{
    for (size_t i = 0; i < ll_vector_length(vector); i++) map_nodes(ll_row_ref(vector, i), function);
    return vector;
}

VLK_ENTRY(map_null, "walk.map-nodes", Word next, Word zero, Word empty, Word function) { return 0; }

VLK_ENTRY(map_atom, "walk.map-nodes", Word next, Word zero, Word atom, Word function) { return funcall(function, atom); }

// How a node method visits its node, beyond its slots.
enum Visit {
    PLAIN,       // the slots
    DEFINITION,  // the slots, with walk.*current-definition* bound to the node
    OPERATOR_IF_LAMBDA,  // the function operator, only when it is a lambda procedure
};

// The visit of one node. System fields: the Visit (a fixnum) and the
// positions of the slots to visit, in order (a list of fixnums).
Word visit_node(Word node, Word function, long visit, Word positions)
{
    Word value = funcall(function, node);
    if (!value) return 0;
    if (visit == OPERATOR_IF_LAMBDA) {
        Word op = get(node, FUNCTION_OPERATOR);
        return funcall(st.lambda_procedure_p, op) ? map_nodes(op, function) : value;
    }
    for (Word l = positions; ll_consp(l); l = ll_cdr(l))
        value = map_nodes(ll_row_ref(node, size_t(ll_obj2int(ll_car(l)))), function);
    return value;
}

VLK_ENTRY(map_node, "walk.map-nodes", Self self, Word next, Word zero, Word node, Word function)
{
    VLK_CHECK_NATIVE_STACK();
    long visit = ll_obj2int(self.system_field(0));
    ll_push_dynamic_binding(st.current_node_cell, node);
    if (visit == DEFINITION) ll_push_dynamic_binding(st.current_definition_cell, node);
    Word value = visit_node(node, function, visit, self.system_field(1));
    if (visit == DEFINITION) ll_pop_dynamic_binding();
    ll_pop_dynamic_binding();
    return value;
}

struct NodeMethod {
    const char *klass;
    Visit visit;
    const char *slots[3];
};
// Subclasses without a row of their own use that of their nearest class here.
constexpr NodeMethod kNodeMethods[] = {
    {"walk.<expansion-node>", PLAIN, {"walk.expansion-body"}},
    {"walk.<call-node>", PLAIN, {"walk.arguments"}},
    {"walk.<funcall-node>", PLAIN, {"walk.operator", "walk.arguments"}},
    {"walk.<object-definition>", DEFINITION, {"walk.define-body"}},
    {"walk.<procedure>", PLAIN, {"walk.procedure-arguments", "walk.procedure-locals", "walk.procedure-body"}},
    {"walk.<function-node>", OPERATOR_IF_LAMBDA, {}},
    {"walk.<let-node>", PLAIN, {"walk.let-bindings", "walk.let-body"}},
    {"walk.<flet-node>", PLAIN, {"walk.local-functions", "walk.flet-body"}},
    {"walk.<dynamic-let-node>", PLAIN, {"walk.dynamic-let-bindings", "walk.dynamic-let-body"}},
    {"walk.<progv-node>", PLAIN, {"walk.progv-symbols", "walk.progv-values", "walk.progv-body"}},
    {"walk.<lexical-binding>", PLAIN, {}},
    {"walk.<internal-binding>", PLAIN, {}},
    {"walk.<let-binding>", PLAIN, {"binding-initform"}},
    {"walk.<optional-binding>", PLAIN, {"walk.optional-initform"}},
    {"walk.<dynamic-binding>", PLAIN, {"walk.dynamic-binding-initform"}},
    {"walk.<multiple-nth-node>", PLAIN, {"walk.multiple-nth-index"}},
    {"walk.<multiple-length-node>", PLAIN, {}},
    {"walk.<multiple-ptr-node>", PLAIN, {}},
    {"walk.<ignore-node>", PLAIN, {}},
    {"walk.<csym-ptr-node>", PLAIN, {}},
    {"walk.<use-definition-node>", PLAIN, {}},
    {"walk.<export-definition-node>", PLAIN, {}},
    {"walk.<if-node>", PLAIN, {"walk.condition", "walk.consequent", "walk.alternative"}},
    {"walk.<progn-node>", PLAIN, {"walk.progn-forms"}},
    {"walk.<tagbody-node>", PLAIN, {"walk.tagbody-body"}},
    {"walk.<go-node>", PLAIN, {}},
    {"walk.<tag-node>", PLAIN, {}},
    {"walk.<static-reference>", PLAIN, {}},
    {"walk.<catch-node>", PLAIN, {"walk.catch-tag", "walk.catch-body"}},
    {"walk.<throw-node>", PLAIN, {"walk.throw-target", "walk.throw-value"}},
    {"walk.<block-node>", PLAIN, {"walk.block-body"}},
    {"walk.<return-from-node>", PLAIN, {"walk.return-from-value"}},
    {"walk.<function-self-node>", PLAIN, {}},
    {"walk.<unwind-protect-node>", PLAIN, {"walk.unwind-protect-body", "walk.unwind-protect-cleanup"}},
    {"walk.<setq-node>", PLAIN, {"walk.setq-value", "walk.setq-chain"}},
    {"walk.<literal-node>", PLAIN, {}},
    {"walk.<wrapper-node>", PLAIN, {}},
};

// ---- walk.associate-calls ----

Word associate_calls(Word node, Word module) { return call(SYM("walk.associate-calls"), node, module); }

VLK_ENTRY(associate_node, "walk.associate-calls", Word next, Word zero, Word node, Word module) { return ll_t(); }

VLK_ENTRY(associate_object, "walk.associate-calls", Word next, Word zero, Word object, Word module) { return 0; }

// The arguments' count against the extremes (minimum . maximum) of the
// procedure's lambda list, a maximum of -1 meaning none: too few is reported
// first, then too many, each after the other's report has returned.
void check_argument_count(Word node, Word procedure)
{
    long n = 0;
    for (Word l = get(node, ARGUMENTS); ll_consp(l); l = ll_cdr(l)) n++;
    Word extremes = part_call(SYM("walk.procedure-argument-extremes"), procedure);
    if (!extremes) return;
    long minimum = ll_obj2int(ll_car(extremes)), maximum = ll_obj2int(ll_cdr(extremes));
    if (n < minimum)
        report("walk.<module-consistency-error>", SYM("walk.error-too-few-arguments"), get(procedure, PROCEDURE_NAME));
    if (maximum >= 0 && n > maximum)
        report("walk.<module-consistency-error>", SYM("walk.error-too-many-arguments"), get(procedure, PROCEDURE_NAME));
}

VLK_ENTRY(associate_call, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    Word op = call(SYM("walk.use-procedure"), get(node, OPERATOR), node, module, ll_t());
    put(node, OPERATOR, op);
    if (procedure_p(op)) check_argument_count(node, op);
    return ll_t();
}

// A definition used with before-p true must have been reached already.
VLK_ENTRY(associate_use, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    Word name = get(node, USE_NAME), type = get(node, USE_TYPE);
    Word d = part_call(SYM("walk.use-execution-definition"), name, type, module);
    if (get(node, USE_BEFORE_P) && definition_p(d) && !get(d, DEFINITION_ANALYZED_P))
        return report("walk.<module-consistency-error>", SYM("walk.must-be-defined-before-its-use"), type, name);
    return 0;
}

// Outside interactive modules an export names a definition of the module,
// which is then exported.
VLK_ENTRY(associate_export, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    Word name = get(node, EXPORT_NAME), type = get(node, EXPORT_TYPE);
    Word d = part_call(SYM("walk.find-definition"), name, type, module);
    if (part_call(SYM("walk.interactive-p"), module)) return 0;
    if (!d) return report("walk.<scope-error>", SYM("walk.unknown-exported-definition"), type, name);
    if (get(d, DEFINITION_EXPORTED_P)) return 0;
    put(d, DEFINITION_EXPORTED_P, SYM("forced"));
    return SYM("forced");
}

VLK_ENTRY(associate_definition, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    part_call(SYM("walk.pulse"));
    put(node, DEFINITION_ANALYZED_P, ll_t());
    return ll_t();
}

VLK_ENTRY(associate_function, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    Word op = get(node, FUNCTION_OPERATOR);
    part_call(SYM("walk.mark-for-closure"), op);
    put(node, FUNCTION_OPERATOR, call(SYM("walk.use-procedure"), op, node, module, SYM("function")));
    return ll_t();
}

VLK_ENTRY(associate_primitive_call, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    return ll_t();
}

VLK_ENTRY(associate_static_reference, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    Word v =
        part_call(SYM("walk.use-execution-definition"), get(node, STATIC_VARIABLE), SYM("global-variable"), module);
    if (v) put(node, STATIC_VARIABLE, v);
    return ll_t();
}

// A global assignment gets the variable's definition, or a new global
// reference to the name, which also becomes the site of the value's context.
VLK_ENTRY(associate_static_setq, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    Word name = get(node, SETQ_VARIABLE);
    Word v = part_call(SYM("walk.use-execution-definition"), name, SYM("global-variable"), module);
    if (!v) v = name;
    if (symbol_p(v)) {
        Word reference = call(SYM("walk.make-static-reference"), call(SYM("walk.context-instance"), SYM("effect")),
                              ll_row_ref(node, vlk::walk::pos::environment));
        put(reference, STATIC_VARIABLE, v);
        v = reference;
    }
    put(node, SETQ_VARIABLE, v);
    put(ll_row_ref(get(node, SETQ_VALUE), vlk::walk::pos::context), CONTEXT_SITE, v);
    return ll_t();
}

VLK_ENTRY(associate_dynamic_binding, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    part_call(SYM("walk.use-execution-definition"), get(node, BINDING_NAME), SYM("dynamic-variable"), module);
    return ll_t();
}

VLK_ENTRY(associate_csym, "walk.associate-calls", Word next, Word zero, Word node, Word module)
{
    add_external_function(module, get(node, CSYM_NAME), get(node, CSYM_RESULT_TYPE));
    return ll_t();
}

// ---- walk.use-procedure ----

// A named operator: the procedure of the module's function definition, marked
// used as `use' (a use as a function object is never undone), else the
// definition, else the name.
VLK_ENTRY(use_symbol, "walk.use-procedure", Word next, Word zero, Word op, Word node, Word module, Word use)
{
    Word d = part_call(SYM("walk.use-execution-definition"), op, SYM("function"), module);
    if (!d) return op;
    if (symbol_p(d)) return d;
    Word p = part_call(SYM("walk.static-function-definition-procedure"), d);
    if (!p) return d;
    if (get(p, PROCEDURE_USED_P) != SYM("function")) put(p, PROCEDURE_USED_P, use);
    return p;
}

VLK_ENTRY(use_node, "walk.use-procedure", Word next, Word zero, Word op, Word node, Word module, Word use) { return op; }

// A local function called through its variable must see that variable from
// the call.
VLK_ENTRY(use_local, "walk.use-procedure", Word next, Word zero, Word op, Word node, Word module, Word use)
{
    Word b = get(op, LOCAL_VARIABLE);
    if (b && !part_call(SYM("walk.use-binding"), get(b, BINDING_NAME), ll_row_ref(node, vlk::walk::pos::environment)))
        report("walk.<fatal-error>", SYM("walk.local-function-procedure-variable-not-found"), op);
    return op;
}

VLK_ENTRY(use_c_function, "walk.use-procedure", Word next, Word zero, Word op, Word node, Word module, Word use)
{
    add_external_function(module, op, 0);
    return op;
}

// ---- walk.analyze-ast ----

// The pass's function on one node, holding the module.
VLK_ENTRY(associate_in_module, "walk.analyze-ast-function", Self self, Word node)
{
    return associate_calls(node, self.system_field(0));
}

VLK_DEFUN(analyze_ast, "walk.analyze-ast", Word tree, Word module)
{
    Word function = closure(&entry<associate_in_module>, module);
    catch_throw(SYM("walk.result"), [tree, function] { return map_nodes(tree, function); });
    return tree;
}

// ---- Elaboration ----

Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
Word class_named(const char *dotted) { return call(SYM("find-class"), symbol(dotted)); }
long position_of(const char *klass, const char *slot)
{
    return ll_obj2int(call(SYM("slot-position"), call(SYM("find-slot"), class_named(klass), symbol(slot))));
}

Word define_generic(const char *name, long required)
{
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), symbol(name),
                   ll_int2obj(required * 257), SYM("<method>"), Word(0));
    ll_set_symbol_function(symbol(name), gf);
    return gf;
}

// A method of the generic function on the classes named, the remaining
// arguments specialised on <object>.
void define_method(Word gf, long required, Word first, Word method_function)
{
    Word specializers = 0;
    for (long i = 1; i < required; i++) specializers = ll_make_cons(SYM("<object>"), specializers);
    specializers = ll_make_cons(first, specializers);
    call(SYM("telos.make-defined-method"), gf, Word(0), ll_int2obj(required * 257), specializers, method_function,
         SYM("<method>"));
}

void define_map_nodes()
{
    Word gf = define_generic("walk.map-nodes", 2);
    define_method(gf, 2, SYM("<cons>"), closure(&entry<map_list>));
    define_method(gf, 2, SYM("<vector>"), closure(&entry<map_vector>));
    define_method(gf, 2, SYM("<null>"), closure(&entry<map_null>));
    define_method(gf, 2, SYM("<symbol>"), closure(&entry<map_atom>));
    define_method(gf, 2, SYM("<int>"), closure(&entry<map_atom>));
    for (const NodeMethod &m : kNodeMethods) {
        Word positions = 0;
        for (long i = 2; i >= 0; i--)
            if (m.slots[i]) positions = ll_make_cons(ll_int2obj(position_of(m.klass, m.slots[i])), positions);
        define_method(gf, 2, symbol(m.klass), closure(&entry<map_node>, ll_int2obj(m.visit), positions));
    }
}

void define_associate_calls()
{
    struct {
        const char *klass;
        LL_code code;
    } const methods[] = {
        {"walk.<node>", &entry<associate_node>},
        {"<object>", &entry<associate_object>},
        {"walk.<call-node>", &entry<associate_call>},
        {"walk.<use-definition-node>", &entry<associate_use>},
        {"walk.<export-definition-node>", &entry<associate_export>},
        {"walk.<object-definition>", &entry<associate_definition>},
        {"walk.<function-node>", &entry<associate_function>},
        {"walk.<primitive-call-node>", &entry<associate_primitive_call>},
        {"walk.<static-reference>", &entry<associate_static_reference>},
        {"walk.<static-setq-node>", &entry<associate_static_setq>},
        {"walk.<dynamic-binding>", &entry<associate_dynamic_binding>},
        {"walk.<block-node>", &entry<associate_node>},
        {"walk.<csym-ptr-node>", &entry<associate_csym>},
    };
    Word gf = define_generic("walk.associate-calls", 2);
    for (const auto &m : methods) define_method(gf, 2, symbol(m.klass), closure(m.code));
}

void define_use_procedure()
{
    Word gf = define_generic("walk.use-procedure", 4);
    define_method(gf, 4, SYM("<symbol>"), closure(&entry<use_symbol>));
    define_method(gf, 4, symbol("walk.<node>"), closure(&entry<use_node>));
    define_method(gf, 4, symbol("walk.<local-procedure>"), closure(&entry<use_local>));
    define_method(gf, 4, SYM("<string>"), closure(&entry<use_c_function>));
}

void top_level()
{
    ll_check_in_roots(st.positions, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    for (long i = 0; i < SLOT_COUNT; i++) st.positions[i] = ll_int2obj(position_of(kSlots[i].klass, kSlots[i].slot));
    st.procedure_class = class_named("walk.<procedure>");
    st.definition_class = class_named("walk.<object-definition>");
    st.lambda_procedure_p = call(SYM("telos.make-predicate-generic-function"), SYM("walk.lambda-procedure-p"),
                                 symbol("walk.<lambda-procedure>"));
    st.current_node_cell = ll_static_addr(SYM("walk.*current-node*"));
    st.current_definition_cell = ll_static_addr(SYM("walk.*current-definition*"));
    define_map_nodes();
    define_associate_calls();
    define_use_procedure();
}

}  // namespace

VLK_MODULE(vlkwlkmape, "standard", top_level)
