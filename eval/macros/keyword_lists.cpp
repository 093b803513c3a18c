// Module vlkbdmmsg2: the check of a property list of keywords and values, and
// the symbol named like a keyword, for the defining macros.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("symbol"), sym("id-package"), sym("id-name"), sym("internal.errkey"),
             sym("internal.bad-keyword-list"))

constexpr MessageText kMessages[] = {
    {"internal.bad-keyword-list", "bad keyword list: %A", "liste de keywords incorrecte: %A"},
};

// Pairs of a keyword and its value, two elements at a time. A list that is
// not proper cannot be one (and a circular one would never end the walk).
VLK_DEFUN(verify_legal_keyword_list, "internal.verify-legal-keyword-list", Word caller, Word plist)
{
    if (!proper_list_p(plist)) return raise(caller, SYM("internal.bad-keyword-list"), plist);
    for (Word l = plist; l; l = ll_cdr(ll_cdr(l))) {
        if (!is_keyword(ll_car(l))) return raise(caller, SYM("internal.errkey"), ll_car(l));
        if (!ll_cdr(l)) return raise(caller, SYM("internal.bad-keyword-list"), plist);
    }
    return 0;
}

VLK_DEFUN(keyword_symbol, "internal.keyword-symbol", Word keyword)
{
    return call(SYM("symbol"), call(SYM("id-package"), keyword), call(SYM("id-name"), keyword));
}

void top_level() { add_messages(kMessages); }

}  // namespace

VLK_MODULE(vlkbdmmsg2, "standard", top_level)
