// Module vlkbasicdfm1: the macro message, a reference to a message
// definition that gives its record at run time.
#include "definition_references.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("message"), sym("internal.find-message-error"), elab(sym("walk.define-macro")))

VLK_ENTRY(message_expander, "message", Word defined)
{
    if (!is_symbol(defined)) return not_symbol(SELF, defined);
    return reference(defined, SYM("message"), 0, list2(SYM("internal.find-message-error"), quoted(defined)));
}

void top_level() { call(SYM("walk.define-macro"), SYM("message"), lli_make_function(&entry<message_expander>, 0, 0)); }

}  // namespace

VLK_MODULE(vlkbasicdfm1, "standard", top_level)
