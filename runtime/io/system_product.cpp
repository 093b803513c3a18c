// Module vlkprodae: the system's own product record, korvel-velk, from which
// the version line reads the version.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("internal.make-product")), elab(sym("korvel-velk")), elab(kw("id")), elab(str("Velk")),
             elab(kw("version")), elab(flt(3.32)), elab(kw("version-string")), elab(str("3.32")))

void top_level()
{
    call(SYM("internal.make-product"), SYM("korvel-velk"), KEY("id"), STR("Velk"), KEY("version"), FLT(3.32),
         KEY("version-string"), STR("3.32"));
}

}  // namespace

VLK_MODULE(vlkprodae, "standard", top_level)
