// Module vlkpaths: search paths. A search path knows how to get and replace
// its list of directories through two functions and names itself by a
// string; internal.<prunit-path> is the program-unit path, and other
// libraries add their own kinds below internal.<file-search-path>.
#include "io/io_support.h"
#include "system/record_types.h"

namespace {
using namespace vlk::kit;
using vlk::records::define_record_type;

VLK_LITERALS(sym("internal.<file-search-path>"), elab(sym("internal.file-search-path-p")), elab(sym("false")))

// The symbols of the records, their accessors and constructor.
Word kept_symbols;

constexpr const char *fields[] = {"internal.getter-fn", "internal.getter-string", "internal.setter-fn"};

VLK_DEFUN(file_search_path_p, "internal.file-search-path-p", Word x)
{
    return vlk::io::instance_of(x, SYM("internal.<file-search-path>")) ? x : 0;
}

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    Word nil = vlk::records::constant_initfunction(SYM("false"), 0);
    Word defaults[] = {nil, nil, nil};
    define_record_type({"internal.<file-search-path>", "internal.file-search-path-", nullptr, fields, 3}, defaults,
                       &kept_symbols);
    define_record_type({"internal.<prunit-path>", "internal.prunit-path-", "internal.make-prunit-path", nullptr, 0,
                        "internal.<file-search-path>"},
                       defaults, &kept_symbols);
    vlk::io::install_predicate_generic_function(SYM("internal.file-search-path-p"),
                                                SYM("internal.<file-search-path>"));
}

}  // namespace

VLK_MODULE(vlkpaths, "standard", top_level)
