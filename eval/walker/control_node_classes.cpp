// Module vlkwlks: the classes of the control-structure, call and
// definition-reference nodes, each keyword passed to walk.add-syntax once its
// class is made.
#include "control_nodes.h"
#include "node_classes.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(elab(sym("walk.add-syntax")))

constexpr SlotPosition kIfPositions[] = {
    {"walk.condition", pos::if_condition},
    {"walk.consequent", pos::if_consequent},
    {"walk.alternative", pos::if_alternative},
};

void top_level()
{
    for (const NodeClass &c : kControlNodes) {
        make_node_class("walk.<node-class>", c);
        if (*c.keyword) call(SYM("walk.add-syntax"), vlk_string2symbol(c.keyword));
    }
    check_node_positions("walk.<if-node>", kIfPositions, 3);
}

}  // namespace

VLK_MODULE(vlkwlks, "standard", top_level)
