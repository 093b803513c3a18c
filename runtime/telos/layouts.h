// The word layouts of the metaobjects: every slot that C++ code reads by
// position, written once here. The structure modules make the metaobject
// structures from the same tables, and vlktls2s checks the positions that the
// structure facility computed against them once the three have elaborated.
#pragma once

#include "vlk/kit_calls.h"

namespace vlk::telos {

// Word i of an instance of <class> and its subclasses.
enum ClassSlot : long {
    CLASS_NUMBER, CLASS_NAME, CLASS_SLOTS, CLASS_DIRECT_SLOTS, CLASS_DIRECT_SUPERCLASSES,
    CLASS_DIRECT_SUBCLASSES, CLASS_PRECEDENCE_LIST, CLASS_FINALIZEDP, CLASS_DIRECT_METHODS,
    CLASS_INSTANCE_SIZE,
    FUNCTION_CLASS_PROTOTYPER = 10, FUNCTION_CLASS_SMALLP = 11
};
// Word i of a slot description.
enum SlotSlot : long {
    SLOT_NAME, SLOT_INITFUNCTION, SLOT_KEYWORDS,
    DIRECT_SLOT_SLOT_CLASS = 3, DIRECT_SLOT_SLOT_INITARGS = 4,
    EFFECTIVE_SLOT_POSITION = 3, EFFECTIVE_SLOT_READER = 4, EFFECTIVE_SLOT_WRITER = 5
};
// Word i of a method.
enum MethodSlot : long { METHOD_GENERIC_FUNCTION, METHOD_SIGNATURE, METHOD_ARG_SPEC, METHOD_FUNCTION, ACCESSOR_METHOD_SLOT };
// User field i of a generic function.
enum GenericFunctionField : long {
    GF_DISCRIMINATING_FUNCTION, GF_METHOD_CACHE, GF_METHODS, GF_ARG_SPEC, GF_NAME, GF_METHOD_CLASS,
    kGenericFunctionFields
};

// The positioned slots of each class whose code reads them.
inline constexpr kit::SlotPosition kClassPositions[] = {
    {"telos.class-number", CLASS_NUMBER},
    {"telos.name", CLASS_NAME},
    {"telos.slots", CLASS_SLOTS},
    {"telos.direct-slots", CLASS_DIRECT_SLOTS},
    {"telos.direct-superclasses", CLASS_DIRECT_SUPERCLASSES},
    {"telos.direct-subclasses", CLASS_DIRECT_SUBCLASSES},
    {"telos.precedence-list", CLASS_PRECEDENCE_LIST},
    {"telos.finalizedp", CLASS_FINALIZEDP},
    {"telos.direct-methods", CLASS_DIRECT_METHODS},
    {"telos.instance-size", CLASS_INSTANCE_SIZE},
};
inline constexpr kit::SlotPosition kFunctionClassPositions[] = {
    {"telos.function-prototyper", FUNCTION_CLASS_PROTOTYPER},
    {"telos.smallp", FUNCTION_CLASS_SMALLP},
};
inline constexpr kit::SlotPosition kSlotPositions[] = {
    {"telos.name", SLOT_NAME}, {"telos.initfunction", SLOT_INITFUNCTION}, {"telos.keywords", SLOT_KEYWORDS}};
inline constexpr kit::SlotPosition kDirectSlotPositions[] = {
    {"telos.slot-class", DIRECT_SLOT_SLOT_CLASS}, {"telos.slot-initargs", DIRECT_SLOT_SLOT_INITARGS}};
inline constexpr kit::SlotPosition kEffectiveSlotPositions[] = {
    {"telos.position", EFFECTIVE_SLOT_POSITION},
    {"telos.reader", EFFECTIVE_SLOT_READER},
    {"telos.writer", EFFECTIVE_SLOT_WRITER}};
inline constexpr kit::SlotPosition kMethodPositions[] = {
    {"telos.generic-function", METHOD_GENERIC_FUNCTION},
    {"telos.signature", METHOD_SIGNATURE},
    {"telos.arg-spec", METHOD_ARG_SPEC},
    {"telos.function", METHOD_FUNCTION}};
inline constexpr kit::SlotPosition kAccessorMethodPositions[] = {{"telos.slot", ACCESSOR_METHOD_SLOT}};
inline constexpr kit::SlotPosition kGenericFunctionPositions[] = {
    {"telos.discriminating-function", GF_DISCRIMINATING_FUNCTION},
    {"telos.method-cache", GF_METHOD_CACHE},
    {"telos.methods", GF_METHODS},
    {"telos.arg-spec", GF_ARG_SPEC},
    {"telos.name", GF_NAME},
    {"telos.method-class", GF_METHOD_CLASS}};

// One structure's own slots, for the structure modules: the slot names in
// order (their keywords are the names without the package), the names of the
// initial-value functions (() when "") and the unchecked accessor names.
struct OwnSlot {
    const char *slot;
    const char *initfunction;  // dotted name of a function of no argument, or ""
    const char *accessor;      // dotted name of the unchecked accessor, or "" for none
};

}  // namespace vlk::telos
