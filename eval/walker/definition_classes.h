// The definition classes, with their definition types, in their order of
// registration: those of the walker's own records, then the others.
#pragma once

#include "node_layout.h"

namespace vlk::walk {

// Pairs a node class description with the definition type it is registered under; a registering
// loop passes each entry's node and type to make_definition_class.
struct DefinitionClass {
    // In every entry below, the first two fields name the class and the class it derives from. The
    // third field is always null. The last two give a slot table and its length, which must agree:
    // 24 for module, 4 for primitive, 1 for static-variable and proto-function.
    NodeClass node;
    const char *type;
};

// Every module slot starts as NIL except consistent-p, which starts TRUE, and level, which starts
// UNBOUND rather than as an empty value.
inline constexpr NodeSlot kModuleDefinitionSlots[] = {
    {"walk.module-definitions", NIL},
    {"walk.module-calls", NIL},
    {"walk.module-elaborations", NIL},
    {"walk.module-nodes", NIL},
    {"walk.module-consistent-p", TRUE},
    {"walk.module-level", UNBOUND},
    {"walk.module-internal-bindings", NIL},
    {"walk.module-exports", NIL},
    {"walk.module-lambdas", NIL},
    {"walk.module-unknown-calls", NIL},
    {"walk.module-elaboration-nodes", NIL},
    {"walk.module-elaboration-definition", NIL},
    {"walk.module-macro-calls", NIL},
    {"walk.module-imported-definitions", NIL},
    {"walk.module-compile-time-modules", NIL},
    {"walk.module-run-time-modules", NIL},
    {"walk.module-read-package", NIL},
    {"walk.module-external-functions", NIL},
    {"walk.module-unknown-execution-definitions", NIL},
    {"walk.module-unknown-compilation-definitions", NIL},
    {"walk.module-dynamic-definitions", NIL},
    {"walk.module-cpp-includes", NIL},
    {"walk.module-cpp-ids", NIL},
    {"walk.module-foreign-objects", NIL},
};
// A single slot that starts UNBOUND. Global-variable definitions get it as well, since their class
// derives from static-variable.
inline constexpr NodeSlot kStaticVariableDefinitionSlots[] = {{"walk.define-static-index", UNBOUND}};
// The signature starts UNBOUND and the three flags start NIL.
inline constexpr NodeSlot kPrimitiveDefinitionSlots[] = {
    {"walk.primitive-signature", UNBOUND},
    {"walk.primitive-predicate", NIL},
    {"walk.primitive-predicatep", NIL},
    {"walk.primitive-multilevel-p", NIL},
};
// Definitions of prototype functions start exported.
inline constexpr NodeSlot kProtoFunctionDefinitionSlots[] = {{"walk.exported-p", TRUE, kNoAccessor}};

// Registered before kOtherDefinitions. Each superclass named in either table is
// walk.<object-definition> or an entry listed earlier: static-variable precedes global-variable
// here, and function-definition here precedes generic-function, proto-function and
// dynamic-function in the next table.
inline constexpr DefinitionClass kWalkerDefinitions[] = {
    {{"walk.<module-definition>", "walk.<object-definition>", nullptr, kModuleDefinitionSlots, 24}, "module"},
    {{"walk.<function-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "function"},
    {{"walk.<dynamic-variable-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "dynamic-variable"},
    {{"walk.<static-variable-definition>", "walk.<object-definition>", nullptr, kStaticVariableDefinitionSlots, 1},
     "static-variable"},
    {{"walk.<global-variable-definition>", "walk.<static-variable-definition>", nullptr, nullptr, 0},
     "global-variable"},
    {{"walk.<primitive-definition>", "walk.<object-definition>", nullptr, kPrimitiveDefinitionSlots, 4}, "primitive"},
};

// Registered in array order. Proto-function is the only entry here that brings its own slot.
// Proto-function, dynamic-function and cpp-setf, with their subtypes, are the types that
// walk.incremental-definition-type-p accepts.
inline constexpr DefinitionClass kOtherDefinitions[] = {
    {{"walk.<message-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "message"},
    {{"walk.<macro-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "macro"},
    {{"walk.<literal-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "literal"},
    {{"walk.<setf-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "setf"},
    {{"walk.<class-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "class"},
    {{"walk.<generic-function-definition>", "walk.<function-definition>", nullptr, nullptr, 0}, "generic-function"},
    {{"walk.<virtual-function-definition>", "walk.<generic-function-definition>", nullptr, nullptr, 0},
     "virtual-function"},
    {{"walk.<product-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "product"},
    {{"walk.<external-interface-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "external-interface"},
    {{"walk.<cpp-type-id-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "cpp-type-id"},
    {{"walk.<cpp-type-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "cpp-type"},
    {{"walk.<cpp-callback-pool-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "cpp-callback-pool"},
    {{"walk.<feature-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "feature"},
    {{"walk.<language-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "language"},
    {{"walk.<verifier-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "verifier"},
    {{"walk.<method-definition>", "walk.<object-definition>", nullptr, nullptr, 0}, "method"},
    {{"walk.<proto-function-definition>", "walk.<function-definition>", nullptr, kProtoFunctionDefinitionSlots, 1},
     "proto-function"},
    {{"walk.<dynamic-function-definition>", "walk.<function-definition>", nullptr, nullptr, 0}, "dynamic-function"},
    {{"walk.<cpp-function-definition>", "walk.<dynamic-function-definition>", nullptr, nullptr, 0}, "cpp-function"},
    {{"walk.<cpp-setf-definition>", "walk.<setf-definition>", nullptr, nullptr, 0}, "cpp-setf"},
};

}  // namespace vlk::walk
