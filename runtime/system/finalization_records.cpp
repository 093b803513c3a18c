// Module vlkfinalizs: the record of a row watched for finalization,
// internal.<finalizable>: the watched row, a copy of its contents as of the
// last collection, and the function called with the copy once the row is
// freed.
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
    const char *fields[] = {"original", "copy", "finalizer"};
    vlk::records::RecordType type = {"internal.<finalizable>", "internal.finalizable-", "internal.make-finalizable",
                                     fields, 3};
    vlk::records::define_record_type(type, &kept_symbols);
}

}  // namespace

VLK_MODULE(vlkfinalizs, "standard", top_level)
