// Module vlkwlkconds: the condition classes through which the walker, the
// analysis pass, the interpreter and the development library report what they
// find, their slot readers and the predicate walk.conditionp. Two of them,
// walk.<heap-too-small> and walk.<cannot-write-file>, are errors outside the
// family.
#include "vlk/module_kit.h"
#include "io/class_specs.h"

namespace {
using namespace vlk::kit;
using vlk::io::Accessor;
using vlk::io::ClassSpec;
using vlk::io::SlotSpec;
using enum vlk::io::Default;

// The only literal the module declares, the symbol telos.make-class, wrapped in elab as it stands.
VLK_LITERALS(elab(sym("telos.make-class")))

constexpr SlotSpec k0Slots[] = {
    {"walk.message", "message", NO_DEFAULT, 0},
    {"walk.message-arguments", "message-arguments", NIL, 0},
    {"walk.module", "module", NIL, 0},
    {"walk.definition", "definition", NIL, 0},
    {"walk.location", "location", NIL, 0},
};
// Each kN array holds the slots added by the class at index N of kClasses; for example, k6Slots
// goes with entry 6, walk.<walking-module>. A subclass lists only its own slots, and the slot
// count in its kClasses entry must match the array length, 1 here.
constexpr SlotSpec k6Slots[] = {
    {"walk.name", "name", NO_DEFAULT, 0},
};
// The slot walk.database, with no default, which walk.changed-database reads.
constexpr SlotSpec k8Slots[] = {
    {"walk.database", "database", NO_DEFAULT, 0},
};
// walk.<heap-too-small> derives from <error>, not walk.<condition>, so this one slot is all it
// holds from this module. It does not get the five walk.<condition> slots.
constexpr SlotSpec k12Slots[] = {
    {"walk.new-size", "size", NO_DEFAULT, 0},
};
// The file slot for walk.<cannot-write-file>, another <error> subclass outside the
// walk.<condition> family.
constexpr SlotSpec k13Slots[] = {
    {"walk.file", "file", NO_DEFAULT, 0},
};
// k14Slots and k15Slots each declare a slot named walk.condition for two sibling classes. Each
// class gets its own slot, which is why two separate readers are bound to it.
constexpr SlotSpec k14Slots[] = {
    {"walk.condition", "condition", NO_DEFAULT, 0},
};
constexpr SlotSpec k15Slots[] = {
    {"walk.condition", "condition", NO_DEFAULT, 0},
};
// walk.<unknown-lexical> reuses the slot name walk.name from k6Slots. The classes are unrelated,
// so the two slots are independent.
constexpr SlotSpec k18Slots[] = {
    {"walk.name", "name", NO_DEFAULT, 0},
};
// k21Slots and the first entry of k27Slots both name walk.definition-type, but they belong to
// unrelated classes.
constexpr SlotSpec k21Slots[] = {
    {"walk.definition-type", "definition-type", NO_DEFAULT, 0},
};
// The same slot name as k12Slots, but for walk.<heap-too-large>, a walk.<warning>.
// walk.smaller-heap-size reads it here, while walk.bigger-heap-size reads the other.
constexpr SlotSpec k24Slots[] = {
    {"walk.new-size", "size", NO_DEFAULT, 0},
};
// The only class-specific spec with two slots, so its kClasses entry gives a count of 2. Its two
// subclasses, at 28 and 29, inherit both slots.
constexpr SlotSpec k27Slots[] = {
    {"walk.definition-type", "definition-type", NO_DEFAULT, 0},
    {"walk.definition-name", "definition-name", NO_DEFAULT, 0},
};
// Also inherited by the execution and compilation subclasses at 31 and 32, which add no slots.
constexpr SlotSpec k30Slots[] = {
    {"walk.external-definitions", "external-definitions", NO_DEFAULT, 0},
};
constexpr SlotSpec k33Slots[] = {
    {"walk.multiple-exporters", "multiple-exporters", NO_DEFAULT, 0},
};
// The second name, exporters-found, differs from the slot name walk.exporters. The reader
// walk.exporters-found names the slot walk.exporters.
constexpr SlotSpec k34Slots[] = {
    {"walk.exporters", "exporters-found", NO_DEFAULT, 0},
};
constexpr SlotSpec k37Slots[] = {
    {"walk.unused-definitions", "unused-definitions", NO_DEFAULT, 0},
};
constexpr SlotSpec k38Slots[] = {
    {"walk.unexported-definitions", "unexported-definitions", NO_DEFAULT, 0},
};
constexpr SlotSpec k39Slots[] = {
    {"walk.undefined-exported-definitions", "undefined-exported-definitions", NO_DEFAULT, 0},
};
// The slot name and the second name match in full here, as in most entries.
constexpr SlotSpec k40Slots[] = {
    {"walk.repeated-export", "repeated-export", NO_DEFAULT, 0},
};
// The last spec, for entry 44, walk.<module-definitions>, the final class in kClasses.
constexpr SlotSpec k44Slots[] = {
    {"walk.definitions", "definitions", NO_DEFAULT, 0},
};

// In order of creation: each superclass is made before its subclasses.
const ClassSpec kClasses[] = {
    {"walk.<condition>", "<condition>", k0Slots, 5, "walk.conditionp", "", nullptr, 0},
    {"walk.<pulse>", "walk.<condition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<exporter-found-pulse>", "walk.<pulse>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<analysis-end>", "walk.<condition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<message>", "walk.<condition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<important-message>", "walk.<message>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<walking-module>", "walk.<important-message>", k6Slots, 1, "", "", nullptr, 0},
    {"walk.<description-file-has-changed>", "walk.<message>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<database-has-changed>", "walk.<message>", k8Slots, 1, "", "", nullptr, 0},
    {"walk.<error>", "walk.<condition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<fatal-error>", "walk.<error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<syntax-error>", "walk.<error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<heap-too-small>", "<error>", k12Slots, 1, "", "", nullptr, 0},
    {"walk.<cannot-write-file>", "<error>", k13Slots, 1, "", "", nullptr, 0},
    {"walk.<macroexpansion-error>", "walk.<syntax-error>", k14Slots, 1, "", "", nullptr, 0},
    {"walk.<read-error>", "walk.<syntax-error>", k15Slots, 1, "", "", nullptr, 0},
    {"walk.<module-consistency-error>", "walk.<error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<scope-error>", "walk.<error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<unknown-lexical>", "walk.<scope-error>", k18Slots, 1, "", "", nullptr, 0},
    {"walk.<semantic-error>", "walk.<error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<module-error>", "walk.<error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<no-definition-class>", "walk.<module-error>", k21Slots, 1, "", "", nullptr, 0},
    {"walk.<no-function-class>", "walk.<module-error>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<warning>", "walk.<condition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<heap-too-large>", "walk.<warning>", k24Slots, 1, "", "", nullptr, 0},
    {"walk.<scope-warning>", "walk.<warning>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<module-semantic-warning>", "walk.<warning>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<missing-definition>", "walk.<warning>", k27Slots, 2, "", "", nullptr, 0},
    {"walk.<missing-execution-definition>", "walk.<missing-definition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<missing-compilation-definition>", "walk.<missing-definition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<external-definitions>", "walk.<condition>", k30Slots, 1, "", "", nullptr, 0},
    {"walk.<external-execution-definitions>", "walk.<external-definitions>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<external-compilation-definitions>", "walk.<external-definitions>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<multiple-exporters-found>", "walk.<warning>", k33Slots, 1, "", "", nullptr, 0},
    {"walk.<found-exporters>", "walk.<message>", k34Slots, 1, "", "", nullptr, 0},
    {"walk.<found-execution-exporters>", "walk.<found-exporters>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<found-compilation-exporters>", "walk.<found-exporters>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<unused-definitions>", "walk.<warning>", k37Slots, 1, "", "", nullptr, 0},
    {"walk.<unexported-definitions>", "walk.<warning>", k38Slots, 1, "", "", nullptr, 0},
    {"walk.<undefined-exported-definitions>", "walk.<warning>", k39Slots, 1, "", "", nullptr, 0},
    {"walk.<repeated-export>", "walk.<warning>", k40Slots, 1, "", "", nullptr, 0},
    {"walk.<module-consistency-warning>", "walk.<warning>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<redefinition-warning>", "walk.<warning>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<informational>", "walk.<condition>", nullptr, 0, "", "", nullptr, 0},
    {"walk.<module-definitions>", "walk.<condition>", k44Slots, 1, "", "", nullptr, 0},
};

// Each reader binds a function name to a slot of a class. The slot must be one the class declares
// or inherits, so the five walk.condition-* readers apply to every walk.<condition> subclass but
// not to the two <error> subclasses. Slot names that recur, such as walk.condition, walk.name and
// walk.new-size, get one reader per class.
constexpr Accessor kReaders[] = {
    {"walk.condition-message", "walk.<condition>", "walk.message"},
    {"walk.condition-message-arguments", "walk.<condition>", "walk.message-arguments"},
    {"walk.condition-module", "walk.<condition>", "walk.module"},
    {"walk.condition-definition", "walk.<condition>", "walk.definition"},
    {"walk.condition-location", "walk.<condition>", "walk.location"},
    {"walk.walking-module-name", "walk.<walking-module>", "walk.name"},
    {"walk.changed-database", "walk.<database-has-changed>", "walk.database"},
    {"walk.bigger-heap-size", "walk.<heap-too-small>", "walk.new-size"},
    {"walk.not-writeable-file", "walk.<cannot-write-file>", "walk.file"},
    {"walk.macroexpansion-error-condition", "walk.<macroexpansion-error>", "walk.condition"},
    {"walk.read-error-condition", "walk.<read-error>", "walk.condition"},
    {"walk.unknown-lexical-name", "walk.<unknown-lexical>", "walk.name"},
    {"walk.condition-definition-type", "walk.<no-definition-class>", "walk.definition-type"},
    {"walk.smaller-heap-size", "walk.<heap-too-large>", "walk.new-size"},
    {"walk.missing-definition-type", "walk.<missing-definition>", "walk.definition-type"},
    {"walk.missing-definition-name", "walk.<missing-definition>", "walk.definition-name"},
    {"walk.external-definitions", "walk.<external-definitions>", "walk.external-definitions"},
    {"walk.multiple-exporters", "walk.<multiple-exporters-found>", "walk.multiple-exporters"},
    {"walk.exporters-found", "walk.<found-exporters>", "walk.exporters"},
    {"walk.condition-unused-definitions", "walk.<unused-definitions>", "walk.unused-definitions"},
    {"walk.condition-unexported-definitions", "walk.<unexported-definitions>", "walk.unexported-definitions"},
    {"walk.condition-undefined-exported-definitions", "walk.<undefined-exported-definitions>",
     "walk.undefined-exported-definitions"},
    {"walk.condition-repeated-export", "walk.<repeated-export>", "walk.repeated-export"},
    {"walk.condition-module-definitions", "walk.<module-definitions>", "walk.definitions"},
};

// Runs when the module is initialised. It makes every class and then binds every reader.
void top_level()
{
    // This follows the table order, so each superclass exists before any of its subclasses is
    // made. For example, walk.<message> is made before walk.<important-message>, which is made
    // before walk.<walking-module>. Reordering the table so that a subclass comes first would
    // break this.
    for (const ClassSpec &c : kClasses) vlk::io::make_spec_class(c);
    // Runs only after all classes exist, because each reader names its class and slot.
    for (const Accessor &a : kReaders) vlk::io::bind_reader(a);
}

}  // namespace

// Declares module vlkwlkconds with top_level as its initialisation body.
VLK_MODULE(vlkwlkconds, "standard", top_level)
