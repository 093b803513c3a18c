// Module vlksetse: lists as sets: union, intersection and difference, with eq
// or a given test. Results are fresh lists built by pushing onto the front, so
// their elements come in the reverse order of their acceptance.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("listp"), sym("functionp"), sym("errnla"), sym("errfun"))

inline bool is_cons(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_CONS; }

// The checks of the three operations, first to last: the two lists, then a
// test that is given (() stands for none). 0 when they pass, else the report,
// with *failed set.
Word check(Word caller, Word list1, Word list2, Word test, bool *failed)
{
    *failed = true;
    if (!call(SYM("listp"), list1)) return raise(caller, SYM("errnla"), list1);
    if (!call(SYM("listp"), list2)) return raise(caller, SYM("errnla"), list2);
    if (test && !call(SYM("functionp"), test)) return raise(caller, SYM("errfun"), test);
    *failed = false;
    return 0;
}

// Whether candidate is in list: (test element candidate) for each element
// until one is true, or an eq scan without test.
bool in(Word list, Word candidate, Word test)
{
    for (; is_cons(list); list = ll_cdr(list)) {
        Word e = ll_car(list);
        if (test ? funcall(test, e, candidate) != 0 : e == candidate) return true;
    }
    return false;
}

// Pushes each element of list that is not yet in result.
Word push_new(Word result, Word list, Word test)
{
    for (; is_cons(list); list = ll_cdr(list))
        if (!in(result, ll_car(list), test)) result = ll_make_cons(ll_car(list), result);
    return result;
}

VLK_DEFUN(lunion, "lunion", Word list1, Word list2, Opt test)
{
    bool failed;
    Word report = check(SELF, list1, list2, test.value, &failed);
    if (failed) return report;
    return push_new(push_new(0, list1, test.value), list2, test.value);
}

VLK_DEFUN(lintersection, "lintersection", Word list1, Word list2, Opt test)
{
    bool failed;
    Word report = check(SELF, list1, list2, test.value, &failed);
    if (failed) return report;
    Word result = 0;
    for (Word l = list1; is_cons(l); l = ll_cdr(l)) {
        Word e = ll_car(l);
        if (in(list2, e, test.value) && !in(result, e, test.value)) result = ll_make_cons(e, result);
    }
    return result;
}

// Duplicates inside list1 remain.
VLK_DEFUN(ldifference, "ldifference", Word list1, Word list2, Opt test)
{
    bool failed;
    Word report = check(SELF, list1, list2, test.value, &failed);
    if (failed) return report;
    Word result = 0;
    for (Word l = list1; is_cons(l); l = ll_cdr(l))
        if (!in(list2, ll_car(l), test.value)) result = ll_make_cons(ll_car(l), result);
    return result;
}

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlksetse, "standard", top_level)
