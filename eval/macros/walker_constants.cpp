// Module vlkbsvar: the symbols t and nil, constants to the walker whose
// values are t and ().
#include "forms.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("walk.add-constant")), elab(sym("t")), elab(sym("nil")))

void top_level()
{
    call(SYM("walk.add-constant"), SYM("t"), ll_t());
    call(SYM("walk.add-constant"), SYM("nil"), Word(0));
}

}  // namespace

VLK_MODULE(vlkbsvar, "standard", top_level)
