// Part of vlkinterpe: interpreted functions. Every walked procedure becomes
// an ordinary function object whose entry binds the arguments to the
// procedure's parameters on the dynamic stack and evaluates its body; a
// closure re-binds the variables it captured.
#include <cstdarg>

#include "interpreter.h"
#include "io/io_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::interp;
using vlk::io::define_generic;
using vlk::io::define_method;

VLK_LITERALS(sym("internal.errorwna"), sym("walk.error-unknown-binding-type"), sym("type-of"),
             sym("interpreter.make-interpreted-function-general"), sym("interpreter.make-small-interpreted-function"),
             sym("telos.function-class-smallp"), sym("class-instance-size"), sym("make-instance"),
             sym("telos.find-class"), sym("walk.<function-definition>"), kw("context"), kw("node-environment"),
             kw("name"), kw("type"), kw("define-body"), sym("function"), sym("nappend"), sym("nremove"),
             sym("make-hash-table"), sym("htref"), sym("internal.htref-set"), sym("interpreter.set-procedure-function"),
             elab(sym("interpreter.function-object")), elab(sym("<symbol>")), elab(sym("walk.<defun-procedure>")),
             elab(sym("walk.<lambda-procedure>")), elab(sym("walk.<local-procedure>")), elab(sym("walk.<flet-node>")),
             elab(sym("telos.make-virtual-method")), elab(sym("<object>")))

// ---- Argument binding ----

void bind(Word binding, Word value) { ll_push_lexical_binding(binding, bound_word(binding, value)); }

// The minimum and maximum argument counts of a parameter list (maximum -1
// with a rest or multiple parameter).
void extremes(Word parameters, long *minimum, long *maximum)
{
    // Counts parameters by kind: lexical and let bindings are required, optional bindings
    // optional, and any other kind makes the maximum unbounded. For (a b &optional c &rest d),
    // that gives minimum 2 and maximum -1.
    long required = 0, optional = 0;
    bool unbounded = false;
    for (Word l = parameters; pair_p(l); l = ll_cdr(l)) {
        Word p = ll_car(l);
        if (is_kind(p, K_LEXICAL_BINDING) || is_kind(p, K_LET_BINDING)) required++;
        else if (is_kind(p, K_OPTIONAL_BINDING)) optional++;
        else unbounded = true;
    }
    *minimum = required;
    *maximum = unbounded ? -1 : required + optional;
}

Word wrong_count(Word procedure, long given)
{
    // The bounds are recomputed from the parameter list only once a count has proved wrong. Calls
    // with a correct count never pay for this.
    long minimum, maximum;
    extremes(slot(procedure, at::procedure_arguments), &minimum, &maximum);
    // Passes the procedure's name, the minimum, the maximum and the given count as fixnums. For
    // example, a procedure of (x y) called with 3 arguments reports 2, 2, 3. Answers whatever
    // internal.errorwna answers.
    return call(SYM("internal.errorwna"), slot(procedure, at::procedure_name), ll_int2obj(minimum),
                ll_int2obj(maximum), ll_int2obj(given));
}

Word vector_of(long n, const Word *a)
{
    // The vector's size is in bytes, hence the multiplication; n of 0 gives an empty vector.
    Word v = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) ll_row_set(v, size_t(i), a[i]);
    return v;
}

// Binds the parameters to the n arguments of a, then evaluates the body.
Word run_procedure(Word caller, Word procedure, Word function, Word captured, long n, const Word *a)
{
    // The n arguments are copied into a multiple frame, which is popped at the end only after the
    // stack pointer has been reset.
    Word frame = ll_push_multiple_frame(n);
    for (long i = 0; i < n; i++) ll_set_multiple_nth(frame, ll_int2obj(i), a[i]);
    // The mark is taken after the argument frame, so resetting to it drops the interpretation
    // frame and every binding pushed below. The argument frame is left for ll_pop_multiple_frame.
    Word mark = ll_current_stack_pointer();
    ll_push_interpretation_frame(procedure, function);
    // captured advances in step with procedure_cvars, one element per variable. Captured variables
    // are bound before any parameter, so optional initforms can see them.
    for (Word l = slot(procedure, at::procedure_cvars); pair_p(l); l = ll_cdr(l), captured = ll_cdr(captured))
        ll_push_lexical_binding(ll_car(l), ll_car(captured));
    long i = 0;
    for (Word l = slot(procedure, at::procedure_arguments); pair_p(l); l = ll_cdr(l)) {
        Word p = ll_car(l);
        // Parameters are matched to arguments left to right, with i as the next unused argument.
        // Running out of arguments at a required parameter is a wrong count.
        if (is_kind(p, K_LEXICAL_BINDING) || is_kind(p, K_LET_BINDING)) {
            if (i == n) return wrong_count(procedure, n);
            bind(p, a[i++]);
        } else if (is_kind(p, K_OPTIONAL_BINDING)) {
            Word supplied = slot(p, at::supplied_p);
            // The supplied-p variable is bound before its parameter and is t or (). An initform is
            // evaluated with all earlier bindings already pushed.
            if (i < n) {
                if (supplied) bind(supplied, ll_t());
                bind(p, a[i++]);
            } else {
                if (supplied) bind(supplied, 0);
                bind(p, eval_node(slot(p, at::optional_initform)));
            }
        } else if (is_kind(p, K_REST_BINDING)) {
            // Rest takes the remaining arguments as a list and multiple takes them as a vector.
            // Either way all arguments are consumed, so the check after the loop passes.
            bind(p, list_of(n - i, a + i));
            i = n;
        } else if (is_kind(p, K_MULTIPLE_BINDING)) {
            bind(p, vector_of(n - i, a + i));
            i = n;
        } else {
            // The error is raised in the name of the constructor symbol passed as caller, with the
            // offending binding's type.
            return raise(caller, SYM("walk.error-unknown-binding-type"), call(SYM("type-of"), p));
        }
    }
    // This catches arguments left over after the last parameter. For example, (a &optional b) with
    // 3 arguments ends with i = 2, which is a wrong count. With 1 argument, b takes its initform
    // and its supplied-p is ().
    if (i != n) return wrong_count(procedure, n);
    Word value = eval_node(slot(procedure, at::procedure_body));
    ll_set_stack_pointer(mark);
    ll_pop_multiple_frame(frame);
    return value;
}

// Takes the arguments of an entry into a (at most the spread limit).
void gather(va_list ap, long argc, long limit, Word *a)
{
    // Only the first limit arguments are read from the va_list.
    for (long i = 0; i < argc && i < limit; i++) a[i] = va_arg(ap, Word);
}

// The entries of the four kinds. General: word 2 the procedure, word 3 the
// captured values.
Word general_entry(Word self, long argc, ...)
{
    // The caller symbol names this kind's constructor in unknown-binding-type errors.
    Word a[LL_MAX_SPREAD_ARGS];
    va_list ap;
    va_start(ap, argc);
    gather(ap, argc, LL_MAX_SPREAD_ARGS, a);
    va_end(ap);
    return run_procedure(SYM("interpreter.make-interpreted-function-general"), ll_row_ref(self, 2), self,
                         ll_row_ref(self, 3), argc, a);
}

// Small: a row of n + 3 words, the captured values and the procedure last.
Word small_entry(Word self, long argc, ...)
{
    Word a[LL_MAX_SPREAD_ARGS];
    va_list ap;
    va_start(ap, argc);
    gather(ap, argc, LL_MAX_SPREAD_ARGS, a);
    va_end(ap);
    // The row length is in bytes. Word counts follow make_small's layout: the procedure is in the
    // last word and the captured list just before it.
    size_t words = ll_row_length(self) / VLK_WORD_BYTES;
    return run_procedure(SYM("interpreter.make-small-interpreted-function"), ll_row_ref(self, words - 1), self,
                         ll_row_ref(self, words - 2), argc, a);
}

// One or two plain parameters, nothing captured (word 2 the procedure): no
// parameter to classify, no argument frame.
Word run_simple(Word self, long arity, long argc, const Word *a)
{
    // This kind's procedure sits in word 2, as make_interpreted_function stores it.
    Word procedure = ll_row_ref(self, 2);
    // Minimum and maximum are both the arity. The check comes before any read of a, so slots that
    // gather left unfilled are never used.
    if (argc != arity) {
        return call(SYM("internal.errorwna"), slot(procedure, at::procedure_name), ll_int2obj(arity),
                    ll_int2obj(arity), ll_int2obj(argc));
    }
    Word mark = ll_current_stack_pointer();
    // The mark is taken before the frame, so resetting to it drops the frame and both bindings.
    ll_push_interpretation_frame(procedure, self);
    Word parameters = slot(procedure, at::procedure_arguments);
    // Arguments are bound directly, without bound_word, because simple_arity admits only lexical
    // bindings whose closed_p is unset.
    for (long i = 0; i < arity; i++, parameters = ll_cdr(parameters)) ll_push_lexical_binding(ll_car(parameters), a[i]);
    Word value = eval_node(slot(procedure, at::procedure_body));
    ll_set_stack_pointer(mark);
    return value;
}

// The entries of the one- and two-argument kinds.
template <long N> Word simple_entry(Word self, long argc, ...)
{
    // At most N arguments are read, enough for the only count run_simple accepts.
    Word a[N];
    va_list ap;
    va_start(ap, argc);
    gather(ap, argc, N, a);
    va_end(ap);
    return run_simple(self, N, argc, a);
}

// ---- Making the function object of a procedure ----

// A procedure of one or two plain required parameters that captures nothing.
long simple_arity(Word procedure)
{
    // Anything captured sends the procedure to the general kind.
    if (slot(procedure, at::procedure_cvars)) return 0;
    long n = 0;
    for (Word l = slot(procedure, at::procedure_arguments); pair_p(l); l = ll_cdr(l), n++)
        if (!is_kind(ll_car(l), K_LEXICAL_BINDING) || slot(ll_car(l), at::closed_p)) return 0;
    // For example, (x) gives 1, (x y) gives 2, and (x y z) or () give 0.
    return n == 1 || n == 2 ? n : 0;
}

// The current run-time words of the procedure's captured bindings: boxes of
// closed variables, so shared; plain values otherwise, so copied.
Word captured_values(Word procedure)
{
    // The list is built in order by keeping tail pointed at the last cdr word.
    Word values = 0, *tail = &values;
    for (Word l = slot(procedure, at::procedure_cvars); pair_p(l); l = ll_cdr(l)) {
        *tail = ll_make_cons(slot(ll_car(l), at::binding_owner), 0);
        // tail moves to word 1 of the new cons, its cdr, so the next cons is linked there.
        tail = &reinterpret_cast<Word *>(*tail)[1];
    }
    return values;
}

bool small_class_p(Word function_class)
{
    // While telos.function-class-smallp is not yet defined, no function class is treated as small.
    return fbound(SYM("telos.function-class-smallp")) && call(SYM("telos.function-class-smallp"), function_class);
}

Word make_small(Word procedure, Word function_class)
{
    // n is the instance size of the class. The row is laid out as code in word 0, slots 1 to n
    // zeroed, captured values in n+1 and the procedure in n+2. With n = 2, that is five words,
    // with captured values in 3 and the procedure in 4.
    long n = ll_obj2int(call(SYM("class-instance-size"), function_class));
    Word captured = captured_values(procedure);
    Word f = lli_make_array((n + 3) * VLK_WORD_BYTES, LL_CW_SMALL_FUNCTION);
    reinterpret_cast<LL_code *>(f)[0] = &small_entry;
    for (long i = 1; i <= n; i++) ll_row_set(f, size_t(i), 0);
    ll_row_set(f, size_t(n + 1), captured);
    ll_row_set(f, size_t(n + 2), procedure);
    return f;
}

}  // namespace

namespace vlk::interp {

// A small function class takes precedence, whatever the arity. Otherwise the procedure becomes a
// one- or two-argument simple function, or a general one whose word 3 holds the captured values.
Word make_interpreted_function(Word procedure)
{
    Word function_class = slot(procedure, at::functionclass);
    if (small_class_p(function_class)) return make_small(procedure, function_class);
    Word f;
    switch (simple_arity(procedure)) {
    case 1:
        f = lli_make_function(&simple_entry<1>, 1, 0);
        break;
    case 2:
        f = lli_make_function(&simple_entry<2>, 1, 0);
        break;
    default: {
        Word captured = captured_values(procedure);
        f = lli_make_function(&general_entry, 2, 0);
        ll_row_set(f, 3, captured);
    }
    }
    // Every non-small kind keeps its procedure in word 2, where the entries and
    // interpreted_procedure look for it.
    ll_row_set(f, 2, procedure);
    // The clan is replaced only when one has been set. Recognition goes by code, so the
    // replacement does not affect it.
    if (st.interpreted_function_clan)
        ll_set_row_header(f, uint32_t(ll_row_length(f)), int32_t(st.interpreted_function_clan));
    return f;
}

// Interpreted functions are told by their code, whatever their clan.
Word interpreted_procedure(Word f)
{
    // Small functions, and rows too short to have a word 2, are answered with () before their code
    // is read.
    if (!ll_rowp(f) || ll_row_clan_word(f) == LL_CW_SMALL_FUNCTION || ll_row_length(f) <= 2 * VLK_WORD_BYTES) return 0;
    LL_code code = ll_function_code(f);
    return code == &simple_entry<1> || code == &simple_entry<2> || code == &general_entry ? ll_row_ref(f, 2) : Word(0);
}

bool interpreted_function_p(Word f)
{
    // Small functions are recognised by their clan together with small_entry as code.
    return interpreted_procedure(f) ||
           (ll_rowp(f) && ll_row_clan_word(f) == LL_CW_SMALL_FUNCTION && ll_function_code(f) == &small_entry);
}

}  // namespace vlk::interp

namespace {

// ---- Where the function of a procedure lives ----

VLK_ENTRY(set_defun_function, "interpreter.set-procedure-function", Word next, Word zero, Word procedure, Word f)
{
    // An exported definition also installs the function under the procedure's name. It is stored
    // in target_name in every case.
    if (slot(slot(procedure, at::procedure_definition), at::exported_p))
        set_name_function(slot(procedure, at::procedure_name), f);
    set_slot(procedure, at::target_name, f);
    return f;
}
// Local and lambda procedures only store the function; they are installed for that generic in
// top_level.
VLK_ENTRY(set_procedure_function, "interpreter.set-procedure-function", Word next, Word zero, Word procedure, Word f)
{
    set_slot(procedure, at::target_name, f);
    return f;
}

VLK_ENTRY(object_of_symbol, "interpreter.function-object", Word next, Word zero, Word symbol)
{
    return ll_symbol_function(symbol);
}
VLK_ENTRY(object_of_defun, "interpreter.function-object", Word next, Word zero, Word procedure)
{
    return slot(procedure, at::target_name);
}
VLK_ENTRY(object_of_lambda, "interpreter.function-object", Word next, Word zero, Word procedure)
{
    // A closure gets a new function on each call, holding the captured values as they are now. A
    // non-closure answers the stored one.
    return procedure_closure_p(procedure) ? make_interpreted_function(procedure) : slot(procedure, at::target_name);
}
VLK_ENTRY(object_of_definition, "interpreter.function-object", Word next, Word zero, Word definition)
{
    return ll_symbol_function(slot(definition, at::definition_name));
}
VLK_ENTRY(object_of_local, "interpreter.function-object", Word next, Word zero, Word procedure)
{
    if (!procedure_closure_p(procedure)) return slot(procedure, at::target_name);
    // A closing local procedure's function lives in the car of the box that eval_flet binds to its
    // local variable.
    return ll_car(slot(slot(procedure, at::local_variable), at::binding_owner));
}

VLK_DEFUN(add_definition_for_anonymous, "interpreter.add-definition-for-anonymous", Word procedure, Word module)
{
    Word a[] = {call(SYM("telos.find-class"), SYM("walk.<function-definition>")),
                KEY("context"), slot(procedure, vlk::walk::pos::context),
                KEY("node-environment"), slot(procedure, vlk::walk::pos::environment),
                KEY("name"), slot(procedure, at::procedure_name),
                KEY("type"), SYM("function"),
                KEY("define-body"), procedure};
    // The array holds the class followed by five keyword–value pairs, so eleven words in all.
    Word definition = call_array(SYM("make-instance"), long(sizeof a / sizeof *a), a);
    // The new definition is appended to the end of the module's definitions. In the lambda list,
    // it replaces the procedure and goes at the front.
    set_slot(module, at::module_definitions,
             call(SYM("nappend"), slot(module, at::module_definitions), ll_make_cons(definition, 0)));
    Word lambdas = call(SYM("nremove"), procedure, slot(module, at::module_lambdas));
    set_slot(module, at::module_lambdas, ll_make_cons(definition, lambdas));
    return definition;
}

// A binding is a one-cons box whose car holds the value.
VLK_DEFUN(make_binding, "interpreter.make-binding", Word value) { return ll_make_cons(value, 0); }
VLK_DEFUN(ll_binding_value, "interpreter.ll-binding-value", Word binding) { return slot(binding, at::binding_owner); }

VLK_DEFUN(static_variable_address, "interpreter.static-variable-address", Word symbol)
{
    // The table is made on the first call. Later calls for the same symbol answer the cell cached
    // at the first call, since htref gives () only when nothing is stored.
    if (!st.static_addresses) st.static_addresses = call(SYM("make-hash-table"));
    if (Word cell = call(SYM("htref"), st.static_addresses, symbol)) return cell;
    Word cell = ll_static_addr(symbol);
    call(SYM("internal.htref-set"), st.static_addresses, symbol, cell);
    return cell;
}

// flet and labels: every closure's box is bound before any function is
// made, so that local functions capturing one another see each other.
VLK_ENTRY(eval_flet, "interpreter.eval", Word node)
{
    Word mark = ll_current_stack_pointer();
    Word functions = slot(node, at::flet_functions);
    // First pass: each closing function's variable is bound to an empty box.
    for (Word l = functions; pair_p(l); l = ll_cdr(l))
        if (procedure_closure_p(ll_car(l)))
            ll_push_lexical_binding(slot(ll_car(l), at::local_variable), ll_make_cons(0, 0));
    // Second pass: functions are made and stored in the boxes. A function made earlier in the list
    // has already captured the box of a later one and sees its function once it is filled in.
    for (Word l = functions; pair_p(l); l = ll_cdr(l))
        if (procedure_closure_p(ll_car(l)))
            ll_rplaca(slot(slot(ll_car(l), at::local_variable), at::binding_owner),
                      make_interpreted_function(ll_car(l)));
    Word value = eval_node(slot(node, at::flet_body));
    // Resetting to the mark drops the box bindings after the body.
    ll_set_stack_pointer(mark);
    return value;
}

// Builds the two-class specialiser lists for the two-argument generic.
Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }

void top_level()
{
    // set-procedure-function dispatches on the procedure's class and then <object>, for the new
    // function.
    Word gf = define_generic(SYM("interpreter.set-procedure-function"), 2 * 257);
    define_method(gf, 2 * 257, list2(SYM("walk.<defun-procedure>"), SYM("<object>")), &entry<set_defun_function>);
    define_method(gf, 2 * 257, list2(SYM("walk.<local-procedure>"), SYM("<object>")), &entry<set_procedure_function>);
    define_method(gf, 2 * 257, list2(SYM("walk.<lambda-procedure>"), SYM("<object>")), &entry<set_procedure_function>);
    // function-object dispatches on its single argument: a symbol, one of three procedure classes,
    // or a function definition.
    gf = define_generic(SYM("interpreter.function-object"), 257);
    define_method(gf, 257, ll_make_cons(SYM("<symbol>"), 0), &entry<object_of_symbol>);
    define_method(gf, 257, ll_make_cons(SYM("walk.<defun-procedure>"), 0), &entry<object_of_defun>);
    define_method(gf, 257, ll_make_cons(SYM("walk.<lambda-procedure>"), 0), &entry<object_of_lambda>);
    define_method(gf, 257, ll_make_cons(SYM("walk.<function-definition>"), 0), &entry<object_of_definition>);
    define_method(gf, 257, ll_make_cons(SYM("walk.<local-procedure>"), 0), &entry<object_of_local>);
    // flet nodes are evaluated by eval_flet through a virtual method on the eval function.
    call(SYM("telos.make-virtual-method"), st.eval_vf, ll_int2obj(257), SYM("walk.<flet-node>"),
         lli_make_function(&entry<eval_flet>, 0, 0));
}

}  // namespace

VLK_MODULE_PART(interpreter_functions, top_level)
