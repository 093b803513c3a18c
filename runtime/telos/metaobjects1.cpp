// Module vlktls1s: the metaclass structures <function-class> and
// <structure-class>, <generic-function> (whose unchecked accessors are walker
// macros only), <direct-slot>, <effective-slot>, <accessor-method> and
// <null>.
#include "telos/metaobject_structures.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// Builds the kernel's metaclass and metaobject structures when the module loads. Each
// StructureSpec names the structure, its superclass, its own slots with their count, its
// metaclass, a body generator (set only for <generic-function>) and a low-level maker. Each
// OwnSlot gives a slot name, an initial-value name or an empty string, and a low-level accessor
// name. top_level passes the three tables to define_structure in a fixed order, so each structure
// exists before a later one names it.
VLK_LITERALS(elab(sym("<object>")))

constexpr OwnSlot kFunctionClass[] = {
    {"telos.function-prototyper", "telos.initial-function-prototyper", "telos.low.function-class-function-prototyper"},
    {"telos.smallp", "", "telos.low.function-class-smallp"},
};
constexpr OwnSlot kGenericFunction[] = {
    {"telos.discriminating-function", "telos.initial-discriminating-function",
     "telos.low.generic-function-discriminating-function"},
    {"telos.method-cache", "telos.initial-method-cache", "telos.low.generic-function-method-cache"},
    {"telos.methods", "", "telos.low.generic-function-methods"},
    {"telos.arg-spec", "", "telos.low.generic-function-arg-spec"},
    {"telos.name", "", "telos.low.generic-function-name"},
    {"telos.method-class", "telos.initial-method-class", "telos.low.generic-function-method-class"},
};
constexpr OwnSlot kDirectSlot[] = {
    {"telos.slot-class", "", "telos.low.direct-slot-slot-class"},
    {"telos.slot-initargs", "", "telos.low.direct-slot-slot-initargs"},
};
constexpr OwnSlot kEffectiveSlot[] = {
    {"telos.position", "", "telos.low.slot-position"},
    {"telos.reader", "", "telos.low.slot-reader"},
    {"telos.writer", "", "telos.low.slot-writer"},
};
constexpr OwnSlot kAccessorMethod[] = {{"telos.slot", "", "telos.low.accessor-method-slot"}};

constexpr const char *kStructureClass = "<structure-class>";

// These run first because kGeneric names <function-class> as its metaclass. Each count is its
// OwnSlot array's length (2 and 0), so it must change whenever that array does.
constexpr StructureSpec kBefore[] = {
    {"<function-class>", "<class>", kFunctionClass, 2, kStructureClass, "", "telos.low.make-function-class"},
    {"<structure-class>", "<class>", nullptr, 0, kStructureClass, "", "telos.low.make-structure-class"},
};
// The count 6 is the length of kGenericFunction. This is the only spec passed to define_structure
// with the extra true argument.
constexpr StructureSpec kGeneric = {"<generic-function>", "<function>", kGenericFunction, 6, "<function-class>",
                                    "telos.generate-generic-function-body", "telos.low.make-generic-function"};
// <direct-slot> and <effective-slot> both extend <slot>. The next module extends <effective-slot>
// and <accessor-method>, so those must already exist when it loads.
constexpr StructureSpec kAfter[] = {
    {"<direct-slot>", "<slot>", kDirectSlot, 2, kStructureClass, "", "telos.low.make-direct-slot"},
    {"<effective-slot>", "<slot>", kEffectiveSlot, 3, kStructureClass, "", ""},
    {"<accessor-method>", "<method>", kAccessorMethod, 1, kStructureClass, "", "telos.low.make-accessor-method"},
    {"<null>", "<list>", nullptr, 0, kStructureClass, "", ""},
};

void top_level()
{
    for (const StructureSpec &s : kBefore) define_structure(s);
    define_structure(kGeneric, true);
    for (const StructureSpec &s : kAfter) define_structure(s);
}

}  // namespace

VLK_MODULE(vlktls1s, "standard", top_level)
