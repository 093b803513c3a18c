// Module vlkmodules: module records as a Velk structure, <module>, over the
// kernel's records of the fixed clan 23: its accessors and make-module. The
// kernel makes a record for every module it registers; the development
// library makes its own for the modules it loads interpreted.
//
// Fields: name (symbol), level (development level symbol), code-size (bytes,
// a fixnum), state (compiled or interpreted), node (the walked module node of
// an interpreted module), load-date, binary-mtime-ptr (the module's code time
// as a raw machine word, seconds since 1970: not a Velk value).
#include "record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::records::constant_initfunction;
using vlk::records::define_record_type;
using vlk::records::RecordType;

VLK_LITERALS(sym("compiled"), elab(sym("zero")), elab(sym("false")))

// The default state; an argument count other than 0 is reported under this
// name.
struct compiled_state {
    static constexpr const char *name = "<module>-lambda";
    static Word body() { return SYM("compiled"); }
};

// The symbols of <module>, its accessors and make-module.
Word kept_symbols;

constexpr const char *fields[] = {"name", "level", "code-size", "state", "node", "load-date", "binary-mtime-ptr"};

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    Word nil = constant_initfunction(SYM("false"), 0);
    Word initfunctions[] = {nil, nil, constant_initfunction(SYM("zero"), ll_int2obj(0)),
                            vlk_elab_make_initialized_function(&entry<compiled_state>, 0, 0), nil, nil, nil};
    static_assert(sizeof initfunctions / sizeof *initfunctions == sizeof fields / sizeof *fields);
    RecordType type = {"<module>", "module-", "make-module", fields, long(sizeof fields / sizeof *fields)};
    define_record_type(type, initfunctions, &kept_symbols);
}

}  // namespace

VLK_MODULE(vlkmodules, "standard", top_level)
