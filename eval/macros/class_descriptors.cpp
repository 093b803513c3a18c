// Module vlktlsms: the description records internal.defclass fills while it
// expands, telos.<classd> for the class and telos.<slotdd> for each slot:
// pre-TELOS structures with unchecked accessors that are their own setf
// inverses and accessor macros, and keyword constructors.
#include "system/record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<object>"), sym("<class>"), sym("<local-slot>"))

// The symbols of the two record types, their accessors and constructors.
Word kept_symbols;

// The initial superclass list, made fresh for each record.
VLK_ENTRY(object_superclasses, "telos.initial-superclasses")
{
    return ll_make_cons(SYM("<object>"), 0);
}
// The symbol held in the closure's field, as an initial value.
VLK_ENTRY(constant_symbol, "telos.initial-symbol", Self self) { return self.system_field(0); }

const char *const kClassFields[] = {"telos.name",
                                    "telos.superclasses",
                                    "telos.slotds",
                                    "telos.initargs",
                                    "telos.metaclass",
                                    "telos.metaclass-supplied-p",
                                    "telos.metaclass-initargs",
                                    "telos.metaclass-initargs-supplied-p",
                                    "telos.constructor",
                                    "telos.predicate",
                                    "telos.printer",
                                    "telos.printer-supplied-p"};
const char *const kSlotFields[] = {"telos.name",
                                   "telos.class-def",
                                   "telos.slot-class",
                                   "telos.slot-class-supplied-p",
                                   "telos.slot-initargs",
                                   "telos.slot-initargs-supplied-p",
                                   "telos.initform",
                                   "telos.initform-supplied-p",
                                   "telos.keywords",
                                   "telos.reader",
                                   "telos.writer",
                                   "telos.accessor",
                                   "telos.accessor-macro"};
constexpr long kClassFieldCount = long(sizeof kClassFields / sizeof *kClassFields);
constexpr long kSlotFieldCount = long(sizeof kSlotFields / sizeof *kSlotFields);
// Fields whose initial value is not ().
constexpr long kSuperclassesField = 1, kMetaclassField = 4, kSlotClassField = 2;

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    Word class_inits[kClassFieldCount] = {};
    class_inits[kSuperclassesField] = lli_make_function(&entry<object_superclasses>, 0, 0);
    class_inits[kMetaclassField] = closure(&entry<constant_symbol>, SYM("<class>"));
    vlk::records::RecordType classd = {"telos.<classd>", "telos.classd-", "telos.make-classd", kClassFields,
                                       kClassFieldCount};
    vlk::records::define_record_type(classd, class_inits, &kept_symbols);

    Word slot_inits[kSlotFieldCount] = {};
    slot_inits[kSlotClassField] = closure(&entry<constant_symbol>, SYM("<local-slot>"));
    vlk::records::RecordType slotdd = {"telos.<slotdd>", "telos.slotdd-", "telos.make-slotdd", kSlotFields,
                                       kSlotFieldCount};
    vlk::records::define_record_type(slotdd, slot_inits, &kept_symbols);
}

}  // namespace

VLK_MODULE(vlktlsms, "standard", top_level)
