// Module vlktls2s: the last metaobject structures, <reader-generic-function>,
// <writer-generic-function>, <local-slot>, <reader-method> and
// <writer-method>; then the check that every metaobject slot that code reads
// by position is where the structures put it.
#include "telos/metaobject_structures.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// Adds five structures, each a subclass of one built by module vlktls1s, and then checks slot
// positions against SlotPosition tables. Each check call hands a structure name and a table to
// check_positions, together with the table's length. Subclasses are checked against their parents'
// tables as well. This confirms that inherited slots keep the positions code reads them at.
VLK_LITERALS(elab(sym("<object>")))

constexpr OwnSlot kReaderGf[] = {{"telos.method-class", "telos.initial-reader-method-class",
                                  "telos.low.reader-generic-function-method-class"}};
constexpr OwnSlot kWriterGf[] = {{"telos.method-class", "telos.initial-writer-method-class",
                                  "telos.low.writer-generic-function-method-class"}};

constexpr const char *kStructureClass = "<structure-class>";

// Each count equals its OwnSlot array's length. The two generic-function kinds each add a
// telos.method-class slot with their own initial value. The other three add no slots.
constexpr StructureSpec kStructures[] = {
    {"<reader-generic-function>", "<generic-function>", kReaderGf, 1, "<function-class>",
     "telos.generate-generic-function-body", "telos.low.make-reader-generic-function"},
    {"<writer-generic-function>", "<generic-function>", kWriterGf, 1, "<function-class>",
     "telos.generate-generic-function-body", "telos.low.make-writer-generic-function"},
    {"<local-slot>", "<effective-slot>", nullptr, 0, kStructureClass, "", "telos.low.make-local-slot"},
    {"<reader-method>", "<accessor-method>", nullptr, 0, kStructureClass, "", "telos.low.make-reader-method"},
    {"<writer-method>", "<accessor-method>", nullptr, 0, kStructureClass, "", "telos.low.make-writer-method"},
};

// N is deduced from the array's type, so the length handed to check_positions always matches the
// table.
template <size_t N> void check(const char *structure, const SlotPosition (&table)[N])
{
    check_positions(structure, table, long(N));
}

void top_level()
{
    // The structures are defined before any check, since <local-slot>, <reader-method> and both
    // generic-function kinds are checked by name.
    for (const StructureSpec &s : kStructures) define_structure(s);
    check("<class>", kClassPositions);
    check("<function-class>", kClassPositions);
    check("<function-class>", kFunctionClassPositions);
    check("<slot>", kSlotPositions);
    check("<direct-slot>", kSlotPositions);
    check("<direct-slot>", kDirectSlotPositions);
    check("<local-slot>", kEffectiveSlotPositions);
    check("<method>", kMethodPositions);
    check("<reader-method>", kMethodPositions);
    check("<reader-method>", kAccessorMethodPositions);
    check("<generic-function>", kGenericFunctionPositions);
    check("<reader-generic-function>", kGenericFunctionPositions);
    check("<writer-generic-function>", kGenericFunctionPositions);
}

}  // namespace

VLK_MODULE(vlktls2s, "standard", top_level)
