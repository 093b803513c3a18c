// Module vlkparcels: the record of a parcel, internal.<parcel>: a graph of
// objects flattened into vectors of fixnums, type symbols and literals.
#include "record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(nil())

// The symbols of the record type, its accessors and its constructor.
Word kept_symbols;

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    const char *fields[] = {"version",  "types",      "type-imploders", "type-daemons", "type-retrievers",
                            "literals", "row-types", "row-lengths",    "row-slots",    "parameter-nb"};
    vlk::records::RecordType type = {"internal.<parcel>", "internal.parcel-", "internal.make-parcel", fields, 10};
    vlk::records::define_record_type(type, &kept_symbols);
}

}  // namespace

VLK_MODULE(vlkparcels, "standard", top_level)
