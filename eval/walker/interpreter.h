// What the parts of the interpreter module share: the node slot positions it
// reads, its state, and node evaluation, the one step every node goes
// through.
#pragma once

#include "node_layout.h"
#include "vlk/module_kit.h"

namespace vlk::interp {

using kit::Word;

// Slot positions read directly, checked against the classes when the module
// is elaborated (see the tables in interpreter.cpp).
namespace at {
constexpr long operator_ = 4, arguments = 5, address_cache = 6;  // call nodes
constexpr long progn_forms = 4;
constexpr long tagbody_body = 5, target_tag = 4, tag = 4, tag_code = 6;
constexpr long catch_tag = 4, catch_body = 5, throw_target = 4, throw_value = 5;
constexpr long protect_body = 4, protect_cleanup = 5;
constexpr long block_tag = 4, block_body = 5, return_target = 4, return_value = 5;
constexpr long let_bindings = 4, let_body = 5;
constexpr long progv_symbols = 4, progv_values = 5, progv_body = 6;
constexpr long flet_functions = 4, flet_body = 5;
constexpr long setq_variable = 4, setq_value = 5, setq_chain = 6;
constexpr long literal = 4, wrapper = 4, reference = 4, function_operator = 4;
constexpr long preform = 4, expansion_body = 5;
constexpr long multiple_var = 4, multiple_index = 5;
constexpr long csym_name = 4, csym_cache = 5, csym_result_type = 6;
constexpr long use_name = 4, use_type = 5, use_before = 6;
// Bindings.
constexpr long binding_name = 5, binding_owner = 6, closed_p = 7, initform = 9;
constexpr long optional_initform = 9, supplied_p = 10, dynamic_initform = 7;
// Procedures.
constexpr long procedure_name = 4, target_name = 5, procedure_arguments = 6, procedure_used_p = 8, procedure_body = 9,
               procedure_cvars = 13, functionclass = 14, procedure_definition = 15, local_variable = 17;
// Definitions.
constexpr long definition_name = 4, exported_p = 5, definition_type = 6, define_body = 7, static_index = 11;
// Modules and environments.
constexpr long module_definitions = 11, module_consistent_p = 15, module_level = 16, module_lambdas = 19;
constexpr long environment_parent = 0, environment_module = 1, binding_form = 2;
}  // namespace at

// The node classes the interpreter tells apart by clan on its fast paths.
enum NodeKind {
    K_DEFUN_PROCEDURE,
    K_LAMBDA_PROCEDURE,
    K_LOCAL_PROCEDURE,
    K_LEXICAL_BINDING,  // the lexical binding classes follow, in a row
    K_LET_BINDING,
    K_REST_BINDING,
    K_MULTIPLE_BINDING,
    K_OPTIONAL_BINDING,
    K_SUPPLIED_P_BINDING,
    K_KIND_COUNT
};

// The module's state, a registered root, so restored with a heap image.
struct State {
    Word eval_vf;        // the virtual function interpreter.eval
    Word break_next;     // the stepping flags of the debugger
    Word break_in_macros;
    Word eval_again;
    Word itcount;        // static cell of system.itcount
    Word anchored;       // static cell of interpreter.anchored-symbols
    Word interactive_lambdas;  // static cell of walk.interactive-lambdas
    Word walk_error;     // the global interpreter.*walk-error*
    Word loading_stream; // the global interpreter.*loading-stream*
    Word expansion_p;    // the global interpreter.*expansion-p*
    Word break_loop;     // the symbol interpreter.break-loop
    Word static_addresses;  // eq table symbol -> static cell, made on first use
    Word interactive;    // the symbol interactive
    Word function;       // the symbol function: a procedure's use mark as a function object
    Word operator_error; // the value an undefined operator's error answered
    // Clan words (4k + 3, fixnum-tagged) of the node kinds and of
    // <interpreted-function> (0 while that class does not exist).
    Word kind_clan[K_KIND_COUNT];
    Word interpreted_function_clan;
};
constexpr long kStateWords = sizeof(State) / sizeof(Word);
extern State st;

// The words of a walked tree are objects, so their tag and their header tell
// their class (an arbitrary word needs ll_rowp first).
inline bool tree_clan_p(Word x, int32_t clan_word) { return ll_row_candidate(x) && ll_row_clan_word(x) == clan_word; }
// Whether a list of the tree goes on.
inline bool pair_p(Word l) { return tree_clan_p(l, LL_CW_CONS); }
inline bool is_kind(Word x, NodeKind k) { return tree_clan_p(x, int32_t(st.kind_clan[k])); }
inline bool is_lexical_binding(Word x)
{
    if (!ll_row_candidate(x)) return false;
    int32_t c = ll_row_clan_word(x);
    for (int k = K_LEXICAL_BINDING; k < K_KIND_COUNT; k++)
        if (c == int32_t(st.kind_clan[k])) return true;
    return false;
}
inline bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
inline bool is_cons(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_CONS; }
inline bool undefined_function_p(Word f) { return ll_row_clan_word(f) == LL_CW_UNDEFINED_FUNCTION; }
inline Word slot(Word node, long i) { return ll_row_ref(node, size_t(i)); }
inline void set_slot(Word node, long i, Word v) { ll_row_set(node, size_t(i), v); }

// A lexical variable's value: word 6 of its binding, the car of its box when
// it is closed over.
inline Word binding_value(Word b)
{
    Word v = slot(b, at::binding_owner);
    return slot(b, at::closed_p) ? ll_car(v) : v;
}
// The run-time word for a value bound to b: a new box when b is closed.
inline Word bound_word(Word b, Word v) { return slot(b, at::closed_p) ? ll_make_cons(v, 0) : v; }

// Whether evaluation must give each node its node frame: only the debugger
// can reach a node frame (to return a value from it, to mark it for a break
// when it is left), so frames are made while the debugger is loaded or a
// stepping flag is set.
inline bool frames_wanted()
{
    return st.break_next || !undefined_function_p(ll_symbol_function(st.break_loop));
}
Word eval_node_framed(Word node);

// What interpreter.eval does: the method held in the node's eval slot.
inline Word eval_method(Word node)
{
    Word f = slot(node, walk::pos::eval);
    return ll_function_code(f)(f, 1, node);
}

// Node evaluation: the node's eval method, held in its eval slot.
inline Word eval_node(Word node)
{
    VLK_CHECK_NATIVE_STACK();
    if (frames_wanted()) return eval_node_framed(node);
    Word value = eval_method(node);
    if (st.eval_again) [[unlikely]] {
        st.eval_again = 0;
        return eval_node(node);
    }
    return value;
}

// Serves pending interrupts (call, go and external-call nodes).
void poll_interrupts();
// Whether a global's value is unbound: the undef marker, or the unbound-slot
// marker of a definition whose value word was never stored.
inline bool unbound_p(Word v)
{
    return v == ll_undef() || v == kit::static_value(ll_static_addr(VLK_NAMED("telos.unbound-slot-value")));
}
// The module of a node: that of its environment.
inline Word node_module(Word node) { return slot(slot(node, walk::pos::environment), at::environment_module); }
// Whether a procedure is used as a function object, so made afresh as a
// closure each time.
inline bool procedure_closure_p(Word p) { return slot(p, at::procedure_used_p) == st.function; }
inline bool interactive_module_p(Word module) { return slot(module, at::module_level) == st.interactive; }

// Parts (interpreted_functions.cpp).
Word make_interpreted_function(Word procedure);
// The procedure node of an interpreted function object of the general, one-
// or two-argument kind, else ().
Word interpreted_procedure(Word f);
bool interpreted_function_p(Word f);
// Calls function with the values of the argument nodes (a list).
Word call_with_nodes(Word function, Word argument_nodes);
// Sets the function of a name, with the redefinition warning.
void set_name_function(Word name, Word function);
void anchor(Word symbol);

}  // namespace vlk::interp
