// Module vlkwlk2s: the classes of procedures, bindings and the other
// expression nodes, each keyword passed to walk.add-syntax once its class is
// made, the tests of procedures, the chunk length of compiled modules'
// literal text and the compiler's literal-set record.
#include <cstring>

#include "expression_nodes.h"
#include "node_classes.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(elab(sym("walk.add-syntax")), sym("rizadez.encoding-length"))

// Read by position at run time: the interpreter keeps a lexical variable's
// value in its binding's owner word and a procedure's function in its target
// name.
constexpr SlotPosition kBindingPositions[] = {{"walk.binding-name", 5}, {"walk.binding-owner", 6}};
constexpr SlotPosition kProcedurePositions[] = {
    {"walk.procedure-target-name", 5},
    {"walk.procedure-functionclass", 14},
};

void top_level()
{
    for (const NodeClass &c : kExpressionNodes) {
        make_node_class("walk.<node-class>", c);
        if (*c.keyword) call(SYM("walk.add-syntax"), vlk_string2symbol(c.keyword));
        if (strcmp(c.name, "walk.<procedure>") == 0) define_class_test("walk.procedure-p", "walk.<procedure>");
        if (strcmp(c.name, "walk.<local-procedure>") == 0)
            define_class_test("walk.local-procedure-p", "walk.<local-procedure>");
    }
    check_node_positions("walk.<let-binding>", kBindingPositions, 2);
    check_node_positions("walk.<defun-procedure>", kProcedurePositions, 2);
    ll_global_set(ll_static_addr(SYM("rizadez.encoding-length")), ll_int2obj(512));
    make_node_class("<structure-class>", kLiteralSet);
}

}  // namespace

VLK_MODULE(vlkwlk2s, "standard", top_level)
