// Module vlktlsdfuns: the record telos.<dfun-constructor-key>, which describes
// the shape of a generic function (its discriminating-function key) and, as a
// pattern, the keys a discriminating-function constructor accepts. Every slot
// holds the wildcard * until given.
#include "telos/dispatch.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// The accessor names are literals so that the symbols, with the functions
// bound to them, stay alive.
VLK_LITERALS(sym("*"), sym("telos.<dfun-constructor-key>"), sym("telos.make-dfun-constructor-key"),
             sym("telos.dfun-constructor-key-type"), sym("telos.dfun-constructor-key-n-pems"),
             sym("telos.dfun-constructor-key-n-dargs"), sym("telos.dfun-constructor-key-n-args"),
             sym("telos.dfun-constructor-key-properp"), sym("telos.dfun-constructor-key-rowp"),
             sym("telos.*dfun-constructor-key-fields*"), elab(sym("field-list")), elab(sym("keyword")), elab(sym("id-name")))

constexpr DispatchSlot kKeySlots[] = {
    {"telos.type", "telos.dfun-constructor-key-type"},
    {"telos.n-pems", "telos.dfun-constructor-key-n-pems"},
    {"telos.n-dargs", "telos.dfun-constructor-key-n-dargs"},
    {"telos.n-args", "telos.dfun-constructor-key-n-args"},
    {"telos.properp", "telos.dfun-constructor-key-properp"},
    {"telos.rowp", "telos.dfun-constructor-key-rowp"},
};

// The default value of every slot: the wildcard.
VLK_ENTRY(wildcard, "<dfun-constructor-key>-lambda") { return SYM("*"); }

void top_level()
{
    define_dispatch_structure(SYM("telos.<dfun-constructor-key>"), kKeySlots, long(std::size(kKeySlots)),
                              closure(&entry<wildcard>), SYM("telos.make-dfun-constructor-key"));
    Word keywords = 0;
    for (Word l = call(SYM("field-list"), SYM("telos.<dfun-constructor-key>")); ll_consp(l); l = ll_cdr(l))
        keywords = ll_make_cons(call(SYM("keyword"), 0, call(SYM("id-name"), ll_car(l))), keywords);
    Word fields = 0;
    for (; keywords; keywords = ll_cdr(keywords)) fields = ll_make_cons(ll_car(keywords), fields);
    set_static_value(ll_static_addr(SYM("telos.*dfun-constructor-key-fields*")), fields);
}

}  // namespace

VLK_MODULE(vlktlsdfuns, "standard", top_level)
