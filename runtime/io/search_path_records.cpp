// Module vlkpaths: search paths. A search path knows how to get and replace
// its list of directories through two functions and names itself by a
// string; internal.<prunit-path> is the program-unit path, and other
// libraries add their own kinds below internal.<file-search-path>.
#include "system/record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::records::define_record_type;

VLK_LITERALS(elab(sym("internal.<file-search-path>")), elab(sym("internal.file-search-path-p")),
             elab(sym("telos.make-predicate-generic-function")))

// The symbols of the records, their accessors and constructor.
Word kept_symbols;

constexpr const char *fields[] = {"internal.getter-fn", "internal.getter-string", "internal.setter-fn"};

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    define_record_type({"internal.<file-search-path>", "internal.file-search-path-", nullptr, fields, 3},
                       &kept_symbols);
    define_record_type({"internal.<prunit-path>", "internal.prunit-path-", "internal.make-prunit-path", nullptr, 0,
                        "internal.<file-search-path>"},
                       &kept_symbols);
    Word predicate = call(SYM("telos.make-predicate-generic-function"), SYM("internal.file-search-path-p"),
                          SYM("internal.<file-search-path>"));
    ll_set_symbol_function(SYM("internal.file-search-path-p"), predicate);
}

}  // namespace

VLK_MODULE(vlkpaths, "standard", top_level)
