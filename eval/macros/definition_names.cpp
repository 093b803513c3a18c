// Module vlkbdmchk: the check every defining macro applies to the name it
// defines: no special form may be redefined.
#include "definers.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("special-form-p"), sym("internal.cant-redefine-special-form"))

constexpr MessageText kMessages[] = {
    {"internal.cant-redefine-special-form", "can't redefine the special form `%A'",
     "interdit de redéfinir la forme spéciale `%A'"},
};

VLK_DEFUN(verify_legal_definition_name, "internal.verify-legal-definition-name", Word name, Word caller)
{
    if (call(SYM("special-form-p"), name)) return raise(caller, SYM("internal.cant-redefine-special-form"), name);
    return 0;
}

void top_level() { add_messages(kMessages); }

}  // namespace

VLK_MODULE(vlkbdmchk, "standard", top_level)
