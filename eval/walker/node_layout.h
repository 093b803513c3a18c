// The walked tree's classes described once: each class with its superclass,
// keyword and own slots in position order. The class modules make the classes
// from it, the constructor module its positional constructors, and the slot
// positions that compiled code and the interpreter read directly are checked
// against the classes TELOS computed.
#pragma once

namespace vlk::walk {

// What a slot holds in a new instance when nothing stores into it.
enum SlotDefault {
    UNBOUND,  // the unbound-slot marker
    NIL,      // ()
    TRUE,     // t
    FUNCTION_CLASS,  // the class <function>, looked up each time
    VIRTUAL_METHOD,  // a <virtual-method-slot>: the method its class resolves
    MINUS_ONE,       // -1
    ENCODING,        // a new chunk of literal text: rizadez.encoding-length "z"s
};

// The accessor of a slot that has none.
inline constexpr const char *kNoAccessor = "";

struct NodeSlot {
    const char *name;  // dotted name of the slot's symbol
    SlotDefault initial;
    // The accessor macro's name: nullptr for the slot's own name.
    const char *accessor = nullptr;
};

struct NodeClass {
    const char *name;
    const char *super;
    const char *keyword;  // the keyword: class option, "" for nil, nullptr for none
    const NodeSlot *slots;
    long slot_count;
};

// The slots of walk.<node>, at positions 0 to 3 of every node.
constexpr NodeSlot kNodeSlots[] = {
    {"walk.context", UNBOUND},
    {"walk.node-environment", UNBOUND},
    {"walk.eval-virtual-function-slot", VIRTUAL_METHOD, kNoAccessor},
    {"walk.node-source", NIL},
};
constexpr long kNodeSlotCount = 4;

// Positions read directly by the interpreter and the compiler.
namespace pos {
constexpr long context = 0, environment = 1, eval = 2, source = 3;
constexpr long if_condition = 4, if_consequent = 5, if_alternative = 6;
constexpr long name = 4, type = 6;
}  // namespace pos

}  // namespace vlk::walk
