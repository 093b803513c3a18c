// The classes of the control-structure, call and definition-reference nodes,
// in their order of creation.
#pragma once

#include "node_layout.h"

namespace vlk::walk {

// Each entry pairs a slot name with its initial value. The count given beside each array in
// kControlNodes must equal the array's length; here the expansion node is listed with 2.
inline constexpr NodeSlot kExpansionNodeSlots[] = {
    {"walk.preform", UNBOUND},
    {"walk.expansion-body", UNBOUND},
};
// Inherited by the call-next-method, primitive, external and funcall node classes, which are all
// listed after walk.<call-node> in kControlNodes.
inline constexpr NodeSlot kCallNodeSlots[] = {
    {"walk.operator", UNBOUND},
    {"walk.arguments", UNBOUND},
};
// The one slot an external call adds to the two call-node slots. It starts as NIL rather than
// UNBOUND.
inline constexpr NodeSlot kExternalCallNodeSlots[] = {
    {"walk.address-cache", NIL},
};
// The order of these three slots has to agree with pos::if_condition, pos::if_consequent and
// pos::if_alternative. The class module checks it through kIfPositions, and the debugger reads if
// nodes by those positions.
inline constexpr NodeSlot kIfNodeSlots[] = {
    {"walk.condition", UNBOUND},
    {"walk.consequent", UNBOUND},
    {"walk.alternative", UNBOUND},
};
inline constexpr NodeSlot kPrognNodeSlots[] = {
    {"walk.progn-forms", UNBOUND},
};
inline constexpr NodeSlot kTagbodyNodeSlots[] = {
    {"walk.tags", UNBOUND},
    {"walk.tagbody-body", UNBOUND},
};
inline constexpr NodeSlot kGoNodeSlots[] = {
    {"walk.target-tag", UNBOUND},
};
// Tag nodes are listed with an empty keyword, so they get no syntax of their own and appear only
// inside walked tagbody forms.
inline constexpr NodeSlot kTagNodeSlots[] = {
    {"walk.tag", UNBOUND},
    {"walk.closed-tag", UNBOUND},
    {"walk.tag-code", UNBOUND},
    {"walk.tag-target-name", UNBOUND},
};
inline constexpr NodeSlot kCatchNodeSlots[] = {
    {"walk.catch-tag", UNBOUND},
    {"walk.catch-body", UNBOUND},
    {"walk.jump-buffer", UNBOUND},
};
inline constexpr NodeSlot kThrowNodeSlots[] = {
    {"walk.throw-target", UNBOUND},
    {"walk.throw-value", UNBOUND},
    {"walk.throw-tag-var", UNBOUND},
    {"walk.throw-catch-frame-var", UNBOUND},
};
inline constexpr NodeSlot kUnwindProtectNodeSlots[] = {
    {"walk.unwind-protect-body", UNBOUND},
    {"walk.unwind-protect-cleanup", UNBOUND},
};
// Only the tag and the body start UNBOUND. The four bookkeeping slots start as NIL.
inline constexpr NodeSlot kBlockNodeSlots[] = {
    {"walk.block-tag", UNBOUND},
    {"walk.block-body", UNBOUND},
    {"walk.block-closed-p", NIL},
    {"walk.block-used-p", NIL},
    {"walk.block-cvars", NIL},
    {"walk.block-catch-tag", NIL},
};
inline constexpr NodeSlot kReturnFromNodeSlots[] = {
    {"walk.return-from-target", UNBOUND},
    {"walk.return-from-value", UNBOUND},
};
// The bindings start as NIL while the body stays UNBOUND. The dynamic-let and progv tables below
// follow the same pattern.
inline constexpr NodeSlot kLetNodeSlots[] = {
    {"walk.let-bindings", NIL},
    {"walk.let-body", UNBOUND},
};
inline constexpr NodeSlot kDynamicLetNodeSlots[] = {
    {"walk.dynamic-let-bindings", NIL},
    {"walk.dynamic-let-body", UNBOUND},
};
inline constexpr NodeSlot kProgvNodeSlots[] = {
    {"walk.progv-symbols", NIL},
    {"walk.progv-values", NIL},
    {"walk.progv-body", UNBOUND},
};
// When the debugger rebuilds source, it drops walk.before-p if it is NIL or still unbound.
inline constexpr NodeSlot kUseDefinitionNodeSlots[] = {
    {"walk.definition-name", UNBOUND},
    {"walk.definition-type", UNBOUND},
    {"walk.before-p", UNBOUND},
};
inline constexpr NodeSlot kExportDefinitionNodeSlots[] = {
    {"walk.exported-definition-name", UNBOUND},
    {"walk.exported-definition-type", UNBOUND},
};
inline constexpr NodeSlot kCsymPtrNodeSlots[] = {
    {"walk.csym-name", UNBOUND},
    {"walk.csym-ptr-cache", NIL},
    {"walk.csym-result-type", NIL},
};
inline constexpr NodeSlot kFunctionNodeSlots[] = {
    {"walk.function-operator", UNBOUND},
};

// Contexts and the environment are structures, not nodes.
inline constexpr NodeSlot kContextSlots[] = {{"walk.context-site", NIL}};
// Only these slots carry a third field, an accessor name.
inline constexpr NodeSlot kEnvironmentSlots[] = {
    {"walk.parent", UNBOUND, "walk.environment-parent"},
    {"walk.module", UNBOUND, "walk.environment-module"},
    {"walk.binding-form", UNBOUND, "walk.environment-binding-form"},
};
// Made as <structure-class> before any node class. Each parent comes before its children, so
// walk.<context> precedes its four subclasses. A null keyword means no syntax is added.
inline constexpr NodeClass kStructures[] = {
    {"walk.<context>", "<object>", nullptr, kContextSlots, 1},
    {"walk.<effect-context>", "walk.<context>", nullptr, nullptr, 0},
    {"walk.<value-context>", "walk.<context>", nullptr, nullptr, 0},
    {"walk.<return-context>", "walk.<value-context>", nullptr, nullptr, 0},
    {"walk.<predicate-context>", "walk.<value-context>", nullptr, nullptr, 0},
    {"walk.<environment>", "<object>", nullptr, kEnvironmentSlots, 3},
};

// Classes are made in this order, so every parent must come earlier in the table. Entries with a
// non-empty keyword are passed to walk.add-syntax right after their class is made; the five with
// "" are not. The last number is the slot count of the preceding array.
inline constexpr NodeClass kControlNodes[] = {
    {"walk.<control-structure>", "walk.<node>", "", nullptr, 0},
    {"walk.<expression>", "walk.<node>", "", nullptr, 0},
    {"walk.<expansion-node>", "walk.<node>", "", kExpansionNodeSlots, 2},
    {"walk.<call-node>", "walk.<expression>", "", kCallNodeSlots, 2},
    {"walk.<call-next-method-node>", "walk.<call-node>", "walk.call-next-method", nullptr, 0},
    {"walk.<primitive-call-node>", "walk.<call-node>", "", nullptr, 0},
    {"walk.<external-call-node>", "walk.<call-node>", "extern-funcall", kExternalCallNodeSlots, 1},
    {"walk.<funcall-node>", "walk.<call-node>", "funcall", nullptr, 0},
    {"walk.<if-node>", "walk.<control-structure>", "if", kIfNodeSlots, 3},
    {"walk.<progn-node>", "walk.<control-structure>", "progn", kPrognNodeSlots, 1},
    {"walk.<tagbody-node>", "walk.<control-structure>", "tagbody", kTagbodyNodeSlots, 2},
    {"walk.<go-node>", "walk.<control-structure>", "go", kGoNodeSlots, 1},
    {"walk.<tag-node>", "walk.<control-structure>", "", kTagNodeSlots, 4},
    {"walk.<catch-node>", "walk.<control-structure>", "catch", kCatchNodeSlots, 3},
    {"walk.<throw-node>", "walk.<control-structure>", "throw", kThrowNodeSlots, 4},
    {"walk.<unwind-protect-node>", "walk.<control-structure>", "unwind-protect", kUnwindProtectNodeSlots, 2},
    {"walk.<block-node>", "walk.<control-structure>", "block", kBlockNodeSlots, 6},
    {"walk.<return-from-node>", "walk.<control-structure>", "return-from", kReturnFromNodeSlots, 2},
    {"walk.<let-node>", "walk.<control-structure>", "let", kLetNodeSlots, 2},
    {"walk.<dynamic-let-node>", "walk.<control-structure>", "dynamic-let", kDynamicLetNodeSlots, 2},
    {"walk.<progv-node>", "walk.<control-structure>", "progv", kProgvNodeSlots, 3},
    {"walk.<use-definition-node>", "walk.<node>", "internal.use-definition", kUseDefinitionNodeSlots,
     3},
    {"walk.<export-definition-node>", "walk.<node>", "internal.export-definition",
     kExportDefinitionNodeSlots, 2},
    {"walk.<csym-ptr-node>", "walk.<expression>", "walk.csym-ptr", kCsymPtrNodeSlots, 3},
    {"walk.<function-node>", "walk.<expression>", "function", kFunctionNodeSlots, 1},
};

}  // namespace vlk::walk
