// Part of module vlkwlke: closure analysis. While a name is looked up, the
// levels it crosses mark the tree: variables referred to from another
// procedure are closed over (and the procedure needs a closure), variables
// whose scope holds a crossed catch or a closed block are caught, and blocks
// left across a procedure or an unwind-protect are closed.
#include "binding_layout.h"
#include "node_layout.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("walk.closesp"), sym("walk.mark-closed"), sym("walk.mark-for-closure"),
             sym("walk.map-binding-form-lexical-bindings"), sym("walk.make-lexical-binding"),
             sym("walk.lexical-binding-p"), sym("walk.procedure-p"), sym("walk.*non-closable-bindings*"), sym("walk.<scope-error>"),
             sym("walk.non-closable-variable"), sym("function"), sym("write"), sym("id-name"), sym("catenate"),
             str("local-"), str(""))

// Puts x in the list held at position of node unless it is there already.
void adjoin(Word node, long position, Word x)
{
    Word list = slot(node, position);
    if (!memq(x, list)) set_slot(node, position, ll_make_cons(x, list));
}

bool non_closable(Word binding) { return memq(binding, special_value(SYM("walk.*non-closable-bindings*"))); }

VLK_ENTRY(closes, "walk.closesp", Word next, Word zero, Word prototype, Word form) { return ll_t(); }
VLK_ENTRY(never_closes, "walk.closesp", Word next, Word zero, Word prototype, Word form) { return 0; }

// A binding referred to from inside procedure: closed over by it.
VLK_ENTRY(close_over, "walk.mark-closed", Word next, Word zero, Word binding, Word procedure)
{
    if (non_closable(binding))
        ssignal(SYM("walk.<scope-error>"), SYM("walk.non-closable-variable"), slot(binding, at::name));
    // Only procedures list closed variables, and only lexical bindings have
    // the mark: other bindings and levels hold other slots there.
    if (call(SYM("walk.procedure-p"), procedure)) {
        adjoin(procedure, at::cvars, binding);
        call(SYM("walk.mark-for-closure"), procedure);
    }
    if (call(SYM("walk.lexical-binding-p"), binding)) set_slot(binding, at::closed_p, ll_t());
    return binding;
}

VLK_ENTRY(catch_crossed, "walk.mark-closed", Word next, Word zero, Word binding, Word node)
{
    set_slot(binding, at::catched_p, ll_t());
    return binding;
}

// A binding live across a block: caught as soon as the block is closed.
VLK_ENTRY(block_crossed, "walk.mark-closed", Word next, Word zero, Word binding, Word block)
{
    adjoin(block, at::block_cvars, binding);
    if (slot(block, at::block_closed_p)) set_slot(binding, at::catched_p, ll_t());
    return binding;
}

// A block left across level: closed, and every binding recorded as live
// across it caught.
VLK_ENTRY(close_block, "walk.mark-closed", Word next, Word zero, Word block, Word level)
{
    if (!slot(block, at::block_closed_p))
        for (Word l = slot(block, at::block_cvars); ll_consp(l); l = ll_cdr(l)) set_slot(ll_car(l), at::catched_p, ll_t());
    set_slot(block, at::block_closed_p, ll_t());
    return block;
}

VLK_ENTRY(global_crossed, "walk.mark-closed", Word next, Word zero, Word binding, Word level) { return binding; }

VLK_ENTRY(procedure_for_closure, "walk.mark-for-closure", Word next, Word zero, Word procedure)
{
    set_slot(procedure, at::procedure_used_p, SYM("function"));
    return procedure;
}

// A local function used as an object also gets the variable that holds its
// closure, local-NAME, assigned once.
VLK_ENTRY(local_for_closure, "walk.mark-for-closure", Word next, Word zero, Word procedure)
{
    if (slot(procedure, at::procedure_used_p) == SYM("function")) return procedure;
    set_slot(procedure, at::procedure_used_p, SYM("function"));
    Word name = slot(procedure, at::procedure_name);
    Word text = call(SYM("catenate"), STR("local-"), symbolp(name) ? call(SYM("id-name"), name) : STR(""));
    Word variable = call(SYM("walk.make-lexical-binding"), vlk_symbol(0, text), Word(0), procedure);
    set_slot(variable, at::used_p, SYM("write"));
    set_slot(procedure, at::local_variable, variable);
    return procedure;
}

VLK_ENTRY(definition_for_closure, "walk.mark-for-closure", Word next, Word zero, Word definition)
{
    return slot(definition, pos::name);
}

VLK_ENTRY(same_for_closure, "walk.mark-for-closure", Word next, Word zero, Word x) { return x; }

VLK_DEFUN(procedure_closure_p, "walk.procedure-closure-p", Word procedure)
{
    return slot(procedure, at::procedure_used_p) == SYM("function") ? ll_t() : 0;
}

// Marks one binding closed over by the procedure in field 0.
VLK_ENTRY(close_one, "walk.close-all-variables", Self self, Word binding)
{
    if (!non_closable(binding)) call(SYM("walk.mark-closed"), binding, self.system_field(0));
    return 0;
}

VLK_DEFUN(close_all_variables, "walk.close-all-variables", Word procedure, Word environment)
{
    Word marker = closure(&entry<close_one>, procedure);
    for (Word e = environment; e; e = slot(e, at::parent))
        call(SYM("walk.map-binding-form-lexical-bindings"), slot(e, at::binding_form), marker);
    return 0;
}

constexpr const char *kCloses = "walk.closesp", *kMark = "walk.mark-closed", *kForClosure = "walk.mark-for-closure";
constexpr MethodSpec kMethods[] = {
    {kCloses, 2, "walk.<lexical-binding>", "walk.<lambda-procedure>", &entry<closes>},
    {kCloses, 2, "walk.<lexical-binding>", "walk.<procedure>", &entry<closes>},
    {kCloses, 2, "walk.<lexical-binding>", "walk.<catch-node>", &entry<closes>},
    {kCloses, 2, "walk.<lexical-binding>", "walk.<block-node>", &entry<closes>},
    {kCloses, 2, "walk.<return-from-node>", "walk.<procedure>", &entry<closes>},
    {kCloses, 2, "walk.<return-from-node>", "walk.<unwind-protect-node>", &entry<closes>},
    {kCloses, 2, "walk.<go-node>", "walk.<lambda-procedure>", &entry<closes>},
    {kCloses, 2, "walk.<go-node>", "walk.<procedure>", &entry<closes>},
    {kCloses, 2, "<object>", "<object>", &entry<never_closes>},
    {kMark, 2, "walk.<binding>", "<object>", &entry<close_over>},
    {kMark, 2, "walk.<lexical-binding>", "walk.<catch-node>", &entry<catch_crossed>},
    {kMark, 2, "walk.<lexical-binding>", "walk.<block-node>", &entry<block_crossed>},
    {kMark, 2, "walk.<block-node>", "<object>", &entry<close_block>},
    {kMark, 2, "walk.<global-binding>", "<object>", &entry<global_crossed>},
    {kForClosure, 1, "walk.<procedure>", nullptr, &entry<procedure_for_closure>},
    {kForClosure, 1, "walk.<local-procedure>", nullptr, &entry<local_for_closure>},
    {kForClosure, 1, "walk.<function-definition>", nullptr, &entry<definition_for_closure>},
    {kForClosure, 1, "<symbol>", nullptr, &entry<same_for_closure>},
};

void top_level() { define_methods(kMethods); }

}  // namespace

VLK_MODULE_PART(walker_closures, top_level)
