// Module vlkregexs: the records of regular-expression matches. A match and a
// submatch hold the string searched and the start and end (exclusive) of the
// matched text; a match also holds its submatches.
#include "system/record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::records::define_record_type;

VLK_LITERALS(nil())

// The symbols of the record types, their accessors and constructors.
Word kept_symbols;

constexpr const char *match_fields[] = {"string", "start", "end"};
constexpr const char *submatches_field[] = {"submatches"};

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    define_record_type({"internal.<regexp-match>", "regexp-match-", nullptr, match_fields, 3}, &kept_symbols);
    define_record_type({"<regexp-match>", "regexp-match-", "internal.make-regexp-match", submatches_field, 1,
                        "internal.<regexp-match>"},
                       &kept_symbols);
    define_record_type({"<regexp-submatch>", "regexp-submatch-", "internal.make-regexp-submatch", nullptr, 0,
                        "internal.<regexp-match>"},
                       &kept_symbols);
}

}  // namespace

VLK_MODULE(vlkregexs, "standard", top_level)
