// Module vlkwlks: the contexts and the environment record; the classes of the
// control-structure, call and definition-reference nodes, each keyword passed
// to walk.add-syntax once its class is made; the module definition record and
// the definition classes of functions, variables and primitives; the class of
// interpreted functions.
#include "control_nodes.h"
#include "definition_classes.h"
#include "node_classes.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("subclassp"), sym("class-of"), sym("find-class"), sym("walk.<object-definition>"),
             sym("walk.definition"), elab(sym("walk.add-syntax")), elab(sym("telos.make-class")),
             elab(sym("<function-class>")), elab(sym("<interpreted-function>")), elab(sym("<function>")),
             elab(sym("finalize-inheritance")))

constexpr SlotPosition kIfPositions[] = {
    {"walk.condition", pos::if_condition},
    {"walk.consequent", pos::if_consequent},
    {"walk.alternative", pos::if_alternative},
};

constexpr SlotPosition kModulePositions[] = {{"walk.name", pos::name}, {"walk.type", pos::type}};

// The name of a module definition, or of any definition; anything else is
// refused rather than read.
VLK_DEFUN(module_name, "walk.module-name", Word definition)
{
    Word root = call(SYM("find-class"), SYM("walk.<object-definition>"));
    if (!ll_rowp(definition) || !call(SYM("subclassp"), call(SYM("class-of"), definition), root))
        return not_a(SELF, SYM("walk.<object-definition>"), SYM("walk.definition"), definition);
    return ll_row_ref(definition, pos::name);
}

void top_level()
{
    for (const NodeClass &c : kStructures) make_node_class("<structure-class>", c);
    for (const NodeClass &c : kControlNodes) {
        make_node_class("walk.<node-class>", c);
        if (*c.keyword) call(SYM("walk.add-syntax"), vlk_string2symbol(c.keyword));
    }
    check_node_positions("walk.<if-node>", kIfPositions, 3);
    define_class_test("walk.primitive-call-p", "walk.<primitive-call-node>");
    define_class_predicate("walk.tag-node-p", "walk.<tag-node>");
    for (const DefinitionClass &d : kWalkerDefinitions) make_definition_class(d.node, d.type);
    check_node_positions("walk.<module-definition>", kModulePositions, 2);
    // The class of the functions the interpreter makes from procedures.
    call(SYM("finalize-inheritance"), call(SYM("telos.make-class"), SYM("<function-class>"), SYM("<interpreted-function>"),
                                           ll_make_cons(SYM("<function>"), 0), Word(0), Word(0)));
    define_class_predicate("interpreted-function-p", "<interpreted-function>");
}

}  // namespace

VLK_MODULE(vlkwlks, "standard", top_level)
