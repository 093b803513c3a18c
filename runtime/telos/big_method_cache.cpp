// Module vlktlsmcs: the record telos.<big-method-cache>, the method cache of
// the big-n discriminating functions: the number of arguments its keys cover
// and the pattern table from their clan lists to method-function lists.
#include "telos/dispatch.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// The accessor names are literals so that the symbols, with the functions
// bound to them, stay alive.
VLK_LITERALS(sym("telos.<big-method-cache>"), sym("telos.make-big-method-cache"),
             sym("telos.big-method-cache-n-discriminated-args"), sym("telos.big-method-cache-hash-table"))

constexpr DispatchSlot kCacheSlots[] = {
    {"telos.n-discriminated-args", "telos.big-method-cache-n-discriminated-args"},
    {"telos.hash-table", "telos.big-method-cache-hash-table"},
};

void top_level()
{
    define_dispatch_structure(SYM("telos.<big-method-cache>"), kCacheSlots, long(std::size(kCacheSlots)), 0,
                              SYM("telos.make-big-method-cache"));
}

}  // namespace

VLK_MODULE(vlktlsmcs, "standard", top_level)
