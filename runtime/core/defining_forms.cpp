// Module vlkdefune: the shape check that defining forms and macros apply to a
// form before taking it apart.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("proper-list-p"), sym("llen"), sym("errbpa"), sym("internal.errorwna"))

// count <= n, false when count is no fixnum.
inline bool at_least(Word count, long n) { return ll_fixnump(count) && ll_obj2int(count) <= n; }

// The form must be a proper list whose elements after the head number count
// (restp ()), or count to max (restp true, max a fixnum), or at least count
// (restp true, any other max). Answers () when it does; a report names the
// caller given. The arguments are not tested: a count or max that is no
// fixnum fails the comparisons and is reported as given.
VLK_DEFUN(verify_form, "internal.verify-form", Word caller, Word form, Word count, Word restp, Opt max_arg)
{
    if (!call(SYM("proper-list-p"), form)) return raise_symbol(caller, SYM("errbpa"), form);
    Word rest = ll_consp(form) ? ll_cdr(form) : 0;
    Word n = call(SYM("llen"), rest);
    if (!ll_fixnump(n)) return 0;
    long given = ll_obj2int(n);
    Word max = max_arg.or_else(ll_t());
    if (!restp) {
        if (count != n) return call(SYM("internal.errorwna"), caller, count, count, n);
    } else if (ll_fixnump(max)) {
        if (!(at_least(count, given) && given <= ll_obj2int(max)))
            return call(SYM("internal.errorwna"), caller, count, max, n);
    } else if (!at_least(count, given)) {
        return call(SYM("internal.errorwna"), caller, count, ll_t(), n);
    }
    return 0;
}

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkdefune, "standard", top_level)
