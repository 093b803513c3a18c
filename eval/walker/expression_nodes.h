// The classes of procedures, bindings and the other expression nodes, in
// their order of creation.
#pragma once

#include "node_layout.h"

namespace vlk::walk {

// Each entry is a slot name and its default, and the count 11 given for walk.<procedure> in
// kExpressionNodes must equal this array's length. The module that makes these classes checks
// walk.procedure-target-name at position 5 and walk.procedure-functionclass at position 14 for
// walk.<defun-procedure>, four more than their indexes here, so inserting or reordering slots
// before walk.procedure-functionclass breaks that check.
inline constexpr NodeSlot kProcedureSlots[] = {
    {"walk.procedure-name", NIL},
    {"walk.procedure-target-name", NIL},
    {"walk.procedure-arguments", NIL},
    {"walk.procedure-locals", NIL},
    {"walk.procedure-used-p", NIL},
    {"walk.procedure-body", NIL},
    {"walk.procedure-nary-p", NIL},
    {"walk.procedure-multiple-p", NIL},
    {"walk.procedure-object-index", NIL},
    {"walk.procedure-cvars", NIL},
    {"walk.procedure-functionclass", FUNCTION_CLASS},
};
// The one slot walk.<defun-procedure> adds; walk.current-function-definition returns it for an
// environment whose innermost procedure is a defun procedure.
inline constexpr NodeSlot kDefunProcedureSlots[] = {
    {"walk.procedure-definition", UNBOUND},
};
// walk.current-function-definition returns walk.local-procedure-parent for a local procedure. The
// flet and labels procedure classes add no slots, so they have exactly these three on top of the
// procedure slots.
inline constexpr NodeSlot kLocalProcedureSlots[] = {
    {"walk.local-procedure-parent", UNBOUND},
    {"walk.local-procedure-calls", NIL},
    {"walk.local-procedure-variable", NIL},
};
// walk.<labels-node> adds no slots and so has exactly these three.
inline constexpr NodeSlot kFletNodeSlots[] = {
    {"walk.local-functions", NIL},
    {"walk.flet-body", UNBOUND},
    {"walk.flet-return-variable", UNBOUND},
};
// Shared by the static-setq and compiler.setq node classes, which add none of their own.
inline constexpr NodeSlot kSetqNodeSlots[] = {
    {"walk.setq-variable", UNBOUND},
    {"walk.setq-value", UNBOUND},
    {"walk.setq-chain", NIL},
};
// walk.literal-object is filled by literal_node in form dispatch after the node is made.
inline constexpr NodeSlot kLiteralNodeSlots[] = {
    {"walk.literal-object", UNBOUND},
};
inline constexpr NodeSlot kWrapperNodeSlots[] = {
    {"walk.wrapper-object", UNBOUND},
};
// walk.binding-name and walk.binding-owner are checked at positions 5 and 6 for
// walk.<let-binding>, four more than their indexes here, so their order is fixed.
inline constexpr NodeSlot kBindingSlots[] = {
    {"walk.binding-used-p", NIL},
    {"walk.binding-name", UNBOUND},
    {"walk.binding-owner", NIL},
};
// Here the third element gives the accessor name, while the slot itself has no walk. prefix;
// non_closable_bindings reads binding-closed-p by that bare slot name.
inline constexpr NodeSlot kLexicalBindingSlots[] = {
    {"binding-closed-p", NIL, "walk.binding-closed-p"},
    {"binding-catched-p", NIL, "walk.binding-catched-p"},
};
inline constexpr NodeSlot kLetBindingSlots[] = {
    {"binding-initform", UNBOUND, "walk.binding-initform"},
};
inline constexpr NodeSlot kMultipleNthNodeSlots[] = {
    {"walk.multiple-nth-var", UNBOUND},
    {"walk.multiple-nth-index", UNBOUND},
};
inline constexpr NodeSlot kMultipleLengthNodeSlots[] = {
    {"walk.multiple-length-var", UNBOUND},
};
inline constexpr NodeSlot kMultiplePtrNodeSlots[] = {
    {"walk.multiple-ptr-var", UNBOUND},
};
inline constexpr NodeSlot kOptionalBindingSlots[] = {
    {"walk.optional-initform", NIL},
    {"walk.optional-supplied-p", NIL},
    {"walk.optional-formal", NIL},
};
inline constexpr NodeSlot kDynamicBindingSlots[] = {
    {"walk.dynamic-binding-initform", NIL},
};
inline constexpr NodeSlot kFunctionSelfNodeSlots[] = {
    {"walk.function-self-function", UNBOUND},
};
inline constexpr NodeSlot kInternalBindingSlots[] = {
    {"walk.internal-binding-type", UNBOUND},
};
// walk_symbol fills walk.static-reference-variable with the symbol for a free variable reference.
inline constexpr NodeSlot kStaticReferenceSlots[] = {
    {"walk.static-reference-variable", UNBOUND},
};

// The compiler's record of one module's literal vector; not a node.
inline constexpr NodeSlot kLiteralSetSlots[] = {
    {"walk.index", MINUS_ONE, "rizadez.literal-set-index"},
    {"walk.contents", NIL, "rizadez.literal-set-contents"},
    {"walk.encoding", ENCODING, "rizadez.literal-set-encoding"},
    {"walk.all-encodings", NIL, "rizadez.literal-set-all-encodings"},
    {"walk.byte-index", MINUS_ONE, "rizadez.literal-set-byte-index"},
    {"walk.name", UNBOUND, "rizadez.literal-set-name"},
};
// The literal-set class descends from <object>, has no keyword and takes six slots; it is made
// with the metaclass <structure-class>, after all the expression nodes.
inline constexpr NodeClass kLiteralSet = {"rizadez.<literal-set>", "<object>", nullptr, kLiteralSetSlots, 6};

// Each entry is class name, superclass, keyword, slot array and slot count, and classes are made
// in this order, so each superclass that is listed in this table precedes its subclasses
// (procedure before defun-procedure, flet-node before labels-node, binding before lexical-binding
// before let-binding). A non-empty keyword is passed to walk.add-syntax; an empty one adds no
// syntax. The count must match the slot array, with nullptr and 0 for a class that adds no slots.
inline constexpr NodeClass kExpressionNodes[] = {
    {"walk.<procedure>", "walk.<expression>", "", kProcedureSlots, 11},
    {"walk.<defun-procedure>", "walk.<procedure>", "", kDefunProcedureSlots, 1},
    {"walk.<lambda-procedure>", "walk.<procedure>", "", nullptr, 0},
    {"walk.<local-procedure>", "walk.<procedure>", "", kLocalProcedureSlots, 3},
    {"walk.<flet-procedure>", "walk.<local-procedure>", "", nullptr, 0},
    {"walk.<labels-procedure>", "walk.<local-procedure>", "", nullptr, 0},
    {"walk.<flet-node>", "walk.<control-structure>", "flet", kFletNodeSlots, 3},
    {"walk.<labels-node>", "walk.<flet-node>", "labels", nullptr, 0},
    {"walk.<setq-node>", "walk.<expression>", "setq", kSetqNodeSlots, 3},
    {"walk.<static-setq-node>", "walk.<setq-node>", "static-setq", nullptr, 0},
    {"walk.<compiler-setq-node>", "walk.<setq-node>", "compiler.setq", nullptr, 0},
    {"walk.<ignore-node>", "walk.<node>", "ignore", nullptr, 0},
    {"walk.<literal-node>", "walk.<expression>", "quote", kLiteralNodeSlots, 1},
    {"walk.<wrapper-node>", "walk.<expression>", "", kWrapperNodeSlots, 1},
    {"walk.<binding>", "walk.<node>", "", kBindingSlots, 3},
    {"walk.<lexical-binding>", "walk.<binding>", "", kLexicalBindingSlots, 2},
    {"walk.<let-binding>", "walk.<lexical-binding>", "", kLetBindingSlots, 1},
    {"walk.<rest-binding>", "walk.<lexical-binding>", "", nullptr, 0},
    {"walk.<multiple-binding>", "walk.<lexical-binding>", "", nullptr, 0},
    {"walk.<multiple-nth-node>", "walk.<expression>", "mref", kMultipleNthNodeSlots, 2},
    {"walk.<multiple-length-node>", "walk.<expression>", "mlen", kMultipleLengthNodeSlots, 1},
    {"walk.<multiple-ptr-node>", "walk.<expression>", "internal.mptr", kMultiplePtrNodeSlots, 1},
    {"walk.<optional-binding>", "walk.<lexical-binding>", "", kOptionalBindingSlots, 3},
    {"walk.<supplied-p-binding>", "walk.<lexical-binding>", "", nullptr, 0},
    {"walk.<global-binding>", "walk.<binding>", "", nullptr, 0},
    {"walk.<dynamic-binding>", "walk.<binding>", "dynamic", kDynamicBindingSlots, 1},
    {"walk.<function-self-node>", "walk.<expression>", "internal.function-self", kFunctionSelfNodeSlots, 1},
    {"walk.<internal-binding>", "walk.<binding>", "compiler.internal", kInternalBindingSlots, 1},
    {"walk.<static-reference>", "walk.<expression>", "global", kStaticReferenceSlots, 1},
    {"walk.<case-level-node>", "walk.<progn-node>", "case-level", nullptr, 0},
};

}  // namespace vlk::walk
