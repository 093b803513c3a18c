// Module vlkfore: tail collectors, with which loops and list functions build a
// list front to back in one pass.
//
// A collector is a cons C = (H . L): H is its head cell, whose cdr starts the
// collected chain, and L the last cell of that chain (H itself while nothing
// is collected). H and C belong to the collector alone.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<cons>"), sym("collector"))

inline bool is_cons(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_CONS; }
inline Word *cdr_slot(Word cell) { return &ll_row_words(cell)[1]; }

// The one check the collector functions make: that they can write where a
// collector's cells are without writing into something else. It costs a few
// loads beside the call through the symbol that reaches them.
bool is_collector(Word c) { return is_cons(c) && is_cons(ll_car(c)) && is_cons(ll_cdr(c)); }
Word not_a_collector(Word caller, Word c) { return not_a(caller, SYM("<cons>"), SYM("collector"), c); }

VLK_DEFUN(tail_cons, "internal.tail-cons", Word object)
{
    Word head = ll_make_cons(object, 0);
    return ll_make_cons(head, head);
}

VLK_DEFUN(tail_conc1, "internal.tail-conc1", Word collector, Word item)
{
    if (!is_collector(collector)) return not_a_collector(SELF, collector);
    Word cell = ll_make_cons(item, 0);
    *cdr_slot(ll_cdr(collector)) = cell;
    *cdr_slot(collector) = cell;
    return collector;
}

// The list is shared, not copied; its last cons becomes the last cell. A list
// that is not a cons is only stored, as the chain's end.
VLK_DEFUN(tail_conc_last, "internal.tail-conc-last", Word collector, Word list)
{
    if (!is_collector(collector)) return not_a_collector(SELF, collector);
    if (!list) return collector;
    *cdr_slot(ll_cdr(collector)) = list;
    if (is_cons(list)) {
        Word last = list;
        for (Word next = ll_cdr(last); is_cons(next); next = ll_cdr(next)) last = next;
        *cdr_slot(collector) = last;
    }
    return collector;
}

// The collected list; the collector's two cells go back to the allocator (in
// free-row mode), so the collector is not used again.
VLK_DEFUN(tail_value_cdr, "internal.tail-value-cdr", Word collector)
{
    if (!is_collector(collector)) return not_a_collector(SELF, collector);
    Word head = ll_car(collector);
    Word value = ll_cdr(head);
    ll_free_row(collector);
    ll_free_row(head);
    return value;
}

void top_level() {}

}  // namespace

VLK_MODULE(vlkfore, "standard", top_level)
