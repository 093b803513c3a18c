// Module vlktls0s: the first metaobject structures, <object>, <class>, <slot>,
// <function>, <method>, <collection>, <sequence>, <list>, <id>, <symbol> and
// <keyword>, with their unchecked accessors and constructors. They become
// classes of the same layout when the structures are converted.
#include "telos/metaobject_structures.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

VLK_LITERALS(elab(sym("<object>")))

constexpr OwnSlot kClass[] = {
    {"telos.class-number", "", "telos.low.class-number"},
    {"telos.name", "telos.initial-class-name", "telos.low.class-name"},
    {"telos.slots", "", "telos.low.class-slots"},
    {"telos.direct-slots", "", "telos.low.class-direct-slots"},
    {"telos.direct-superclasses", "", "telos.low.class-direct-superclasses"},
    {"telos.direct-subclasses", "", "telos.low.class-direct-subclasses"},
    {"telos.precedence-list", "", "telos.low.class-precedence-list"},
    {"telos.finalizedp", "", "telos.low.class-finalized-p"},
    {"telos.direct-methods", "", "telos.low.class-direct-methods"},
    {"telos.instance-size", "", "telos.low.class-instance-size"},
};
// The order of these rows is the word order of a slot description, and it matches SLOT_NAME 0,
// SLOT_INITFUNCTION 1 and SLOT_KEYWORDS 2 in layouts.h. Reordering the rows breaks the position
// check in vlktls2s.
constexpr OwnSlot kSlot[] = {
    {"telos.name", "", "telos.low.slot-name"},
    {"telos.initfunction", "telos.initial-slot-initfunction", "telos.low.slot-initfunction"},
    {"telos.keywords", "", "telos.low.slot-keywords"},
};
// Words 0 to 3 match METHOD_GENERIC_FUNCTION through METHOD_FUNCTION. Only telos.function gets an
// initial-value function.
constexpr OwnSlot kMethod[] = {
    {"telos.generic-function", "", "telos.low.method-generic-function"},
    {"telos.signature", "", "telos.low.method-signature"},
    {"telos.arg-spec", "", "telos.low.method-arg-spec"},
    {"telos.function", "telos.initial-method-function", "telos.low.method-function"},
};
// No accessor names and no initial-value functions, so define_structure binds nothing for these
// slots and leaves their initfunction words at 0.
constexpr OwnSlot kSymbol[] = {
    {"telos.dynamic-value", "", ""}, {"telos.function-value", "", ""}, {"telos.package", "", ""}};
constexpr OwnSlot kKeyword[] = {{"telos.rfu", "", ""}, {"telos.symbol", "", ""}};

// The metaclass of every structure except <function>, which uses <function-class> and is the only
// one given a prototyper.
constexpr const char *kStructureClass = "<structure-class>";

// Each slot_count must equal its table's length (10, 3, 4, 3, 2), because define_structure reads
// that many rows. Every super appears before its substructure, and <object> names itself. Only
// <class> and <method> bind constructors.
constexpr StructureSpec kStructures[] = {
    {"<object>", "<object>", nullptr, 0, kStructureClass, "", ""},
    {"<class>", "<object>", kClass, 10, kStructureClass, "", "telos.low.make-class"},
    {"<slot>", "<object>", kSlot, 3, kStructureClass, "", ""},
    {"<function>", "<object>", nullptr, 0, "<function-class>", "telos.function-prototyper", ""},
    {"<method>", "<object>", kMethod, 4, kStructureClass, "", "telos.low.make-method"},
    {"<collection>", "<object>", nullptr, 0, kStructureClass, "", ""},
    {"<sequence>", "<collection>", nullptr, 0, kStructureClass, "", ""},
    {"<list>", "<sequence>", nullptr, 0, kStructureClass, "", ""},
    {"<id>", "<object>", nullptr, 0, kStructureClass, "", ""},
    {"<symbol>", "<id>", kSymbol, 3, kStructureClass, "", ""},
    {"<keyword>", "<id>", kKeyword, 2, kStructureClass, "", ""},
};

// Defines the structures in table order with accessor_macros false, so each accessor is bound as a
// function.
void top_level()
{
    for (const StructureSpec &s : kStructures) define_structure(s);
}

}  // namespace

VLK_MODULE(vlktls0s, "standard", top_level)
