// A hand-made library of three modules in the shape of generated code:
// kitone defines kit-double; kitbad's top-level form signals an error;
// kitthree defines kit-quadruple, which calls kit-double through its symbol.
#include "vlk/module_kit.h"

using namespace vlk::kit;

namespace kitone {
// The enum values index literals. The Module's fifth field is L_KEEP, here 1, which is below the
// literal count of 2; in kitbad and kitthree it equals the count.
enum { L_DOUBLE, L_KEEP, L_NOTE };
const Lit literals[] = {sym("kit-double"), str("only while elaborating")};
LL_object cell;
// Ignores its first two arguments and doubles the integer: 3 gives 6.
LL_object kit_double(LL_object, long, LL_object x) { return ll_int2obj(2 * ll_obj2int(x)); }
void body(LL_object v) { defun(v, L_DOUBLE, reinterpret_cast<LL_code>(kit_double)); }
const Module module = {"kitone", "standard", literals, 2, L_KEEP, &cell};
}  // namespace kitone
VLK_MODULE_ELABORATOR(kitone, kitone::module, kitone::body)

namespace kitbad {
enum { L_ERROR, L_CALLER, L_MESSAGE, L_KEEP };
const Lit literals[] = {sym("error"), sym("kitbad"), str("top-level form failed")};
LL_object cell;
void body(LL_object v) { call(lit(v, L_ERROR), lit(v, L_CALLER), lit(v, L_MESSAGE), LL_object(0)); }
const Module module = {"kitbad", "standard", literals, 3, L_KEEP, &cell};
}  // namespace kitbad
VLK_MODULE_ELABORATOR(kitbad, kitbad::module, kitbad::body)

namespace kitthree {
enum { L_QUADRUPLE, L_DOUBLE, L_KEEP };
const Lit literals[] = {sym("kit-quadruple"), sym("kit-double")};
LL_object cell;
LL_object kit_quadruple(LL_object, long, LL_object x)
{
    // Reads kit-double through the module's cell, not through v, at each call, so it uses whatever
    // function kit-double holds then: 5 gives 10, then 20.
    return call(lit(cell, L_DOUBLE), call(lit(cell, L_DOUBLE), x));
}
void body(LL_object v) { defun(v, L_QUADRUPLE, reinterpret_cast<LL_code>(kit_quadruple)); }
const Module module = {"kitthree", "standard", literals, 2, L_KEEP, &cell};
}  // namespace kitthree
VLK_MODULE_ELABORATOR(kitthree, kitthree::module, kitthree::body)

extern "C" LL_object llo_libkit_elaborate_libkit(LL_object, long argc, LL_library_location *, LL_library_location *,
                                                 unsigned long *stamp)
{
    // A positive count does no elaboration. VLK_LIBELAB_CHECK only stores the build stamp, any
    // other count goes to vlk_library_elaboration_failed, and neither fills the location records.
    if (argc > 0) {
        if (argc == VLK_LIBELAB_CHECK) *stamp = 1700000000UL;
        else vlk_library_elaboration_failed("libkit");
        return 0;
    }
    vlk_library_elaboration_starting("libkit");
    // Modules are elaborated in this order, each with its own stamp; kitthree comes after kitbad,
    // whose top-level form signals an error.
    elaborate_one_module("kitone", llo_kitone_elaborate_kitone, 1600000000UL);
    elaborate_one_module("kitbad", llo_kitbad_elaborate_kitbad, 1600000001UL);
    elaborate_one_module("kitthree", llo_kitthree_elaborate_kitthree, 1600000002UL);
    vlk_library_elaboration_ending();
    // The library's own entry is registered after its three modules.
    ll_register_module_level(ll_make_string_copying_c("libkit"), 0, 0);
    return 0;
}
