// Module vtstandins: least stand-ins for library functions that the modules
// under test call through their symbols while the modules that define them are
// not written yet: eq, the list length and make-list of the list module, and
// the tail collector's cons and conc1. Each is installed only when no library
// defines its symbol, so the real definitions always win.
#include "vt_support.h"

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.errnpl"), elab(sym("eq")), elab(sym("test.standin-eq")), elab(sym("llen")),
             elab(sym("make-list")), elab(sym("internal.tail-cons")), elab(sym("internal.tail-conc1")),
             elab(sym("test.standin-llen")), elab(sym("test.standin-make-list")), elab(sym("test.standin-tail-cons")),
             elab(sym("test.standin-tail-conc1")))

VLK_DEFUN(eq, "test.standin-eq", Word a, Word b) { return a == b ? ll_t() : 0; }

VLK_DEFUN(llen, "test.standin-llen", Word list)
{
    long n = 0;
    Word l = list;
    for (; ll_consp(l); l = ll_cdr(l)) n++;
    return l ? raise(SELF, SYM("internal.errnpl"), list) : ll_int2obj(n);
}

VLK_DEFUN(make_list, "test.standin-make-list", Word n, Word init)
{
    Word list = 0;
    for (long i = ll_fixnump(n) ? ll_obj2int(n) : 0; i > 0; i--) list = ll_make_cons(init, list);
    return list;
}

// A collector is (H . L): H's cdr the collected list, L its last cell.
VLK_DEFUN(tail_cons, "test.standin-tail-cons", Word object)
{
    Word head = ll_make_cons(object, 0);
    return ll_make_cons(head, head);
}

VLK_DEFUN(tail_conc1, "test.standin-tail-conc1", Word collector, Word item)
{
    Word cell = ll_make_cons(item, 0);
    ll_rplacd(ll_cdr(collector), cell);
    ll_rplacd(collector, cell);
    return collector;
}

void stand_in(Word symbol, Word standin)
{
    if (ll_row_clan_word(ll_symbol_function(symbol)) == LL_CW_UNDEFINED_FUNCTION)
        ll_set_symbol_function(symbol, ll_symbol_function(standin));
}

void top_level()
{
    stand_in(SYM("eq"), SYM("test.standin-eq"));
    stand_in(SYM("llen"), SYM("test.standin-llen"));
    stand_in(SYM("make-list"), SYM("test.standin-make-list"));
    stand_in(SYM("internal.tail-cons"), SYM("test.standin-tail-cons"));
    stand_in(SYM("internal.tail-conc1"), SYM("test.standin-tail-conc1"));
}

}  // namespace

VLK_MODULE(vtstandins, "test", top_level)
