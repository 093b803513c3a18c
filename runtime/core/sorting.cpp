// Module vlksorte: sorting lists in place with a merge sort, by a given order,
// by the machine words of the elements or by their printed names, and sorting
// with equivalent neighbours dropped.
//
// An order is a function of two arguments whose truth means that the first
// may come before the second. The merge below is not stable, and how it
// places equal elements is part of the interface: callers that need a defined
// order of equal elements make their order total.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.ptr<="), sym("internal.sort-ptr<="), sym("listp"), sym("functionp"), sym("llen"),
             sym("nthcdr"), sym("nlsort"), sym("sort"), sym("errnla"), sym("errfun"), sym("string"),
             sym("string<="))

inline bool is_cons(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_CONS; }
inline void set_cdr(Word cell, Word x) { ll_row_words(cell)[1] = x; }
inline bool holds(Word order, Word a, Word b) { return funcall(order, a, b) != 0; }

// The name order, a function object bound to no symbol, from a root.
Word name_order;

// The name order's code: both arguments made strings by string, then
// string<=. Its argument faults name internal.string<=.
VLK_ENTRY(by_name, "internal.string<=", Word a, Word b)
{
    Word sa = call(SYM("string"), a);
    Word sb = call(SYM("string"), b);
    return call(SYM("string<="), sa, sb);
}

VLK_DEFUN(sort_ptr_le, "internal.sort-ptr<=", Word a, Word b) { return call(SYM("internal.ptr<="), a, b); }

// Merges the sorted lists a and b in place: the current list is the one the
// result continues with, and the head of the other list is placed after the
// current cons when the order lets it come before the current cons's
// successor. Conses are tested before they are read, so a list changed by the
// order under the merge cannot make it read a non-cons.
Word merge(Word a, Word b, Word order)
{
    if (!is_cons(a)) return b;
    if (!is_cons(b)) return a;
    Word result, current, other;
    if (holds(order, ll_car(a), ll_car(b))) {
        result = current = a;
        other = b;
    } else {
        result = current = b;
        other = a;
    }
    while (is_cons(ll_cdr(current)) && is_cons(other)) {
        Word next = ll_cdr(current);
        if (holds(order, ll_car(other), ll_car(next))) {
            set_cdr(current, other);
            other = next;
        }
        current = ll_cdr(current);
    }
    if (is_cons(other)) set_cdr(current, other);
    return result;
}

// Both errors name sort and pass the message name itself. The order () stands
// for the default, the function of internal.sort-ptr<= when called.
VLK_DEFUN(nlsort, "nlsort", Word list, Opt order_arg)
{
    if (!call(SYM("listp"), list)) return raise_symbol(SYM("sort"), SYM("errnla"), list);
    Word order = order_arg.value;
    if (order && !call(SYM("functionp"), order)) return raise_symbol(SYM("sort"), SYM("errfun"), order);
    if (!order) order = ll_symbol_function(SYM("internal.sort-ptr<="));
    Word n = call(SYM("llen"), list);
    if (!ll_fixnump(n) || ll_obj2int(n) < 2) return list;
    long h = ll_obj2int(n) / 2;
    Word cut = call(SYM("nthcdr"), ll_int2obj(h - 1), list);
    if (!is_cons(cut)) return list;
    Word second = ll_cdr(cut);
    set_cdr(cut, 0);
    Word a = call(SYM("nlsort"), list, order);
    Word b = call(SYM("nlsort"), second, order);
    return merge(a, b, order);
}

// Sorts, then unlinks each element equivalent to the last one kept (the
// order true both ways); the first of each run of equivalent elements stays.
// nlsort checks the arguments; when its report returns, the order is not
// called.
VLK_DEFUN(sort_unique, "sort-unique", Word order, Word list)
{
    Word sorted = call(SYM("nlsort"), list, order);
    if (!order) order = ll_symbol_function(SYM("internal.sort-ptr<="));
    if (!is_cons(sorted) || !call(SYM("functionp"), order)) return sorted;
    Word kept = sorted;
    for (Word c = ll_cdr(kept); is_cons(c); c = ll_cdr(c)) {
        Word p = ll_car(kept), v = ll_car(c);
        if (holds(order, p, v) && holds(order, v, p)) set_cdr(kept, ll_cdr(c));
        else kept = c;
    }
    return sorted;
}

VLK_DEFUN(sortl, "sortl", Word list) { return call(SYM("nlsort"), list, name_order); }

void top_level()
{
    ll_check_in_roots(&name_order, 1, VLK_SEG_PRIVATE_BSS);
    name_order = vlk_elab_make_initialized_function(&entry<by_name>, 0, 0);
}

}  // namespace

VLK_MODULE(vlksorte, "standard", top_level)
