// Module vlkbsm3: and, or, internal.orp (an or whose true forms yield t) and
// case, which compares a key with eq against unevaluated keys.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("if"), sym("let"), sym("t"), sym("progn"), sym("block"), sym("tagbody"), sym("return-from"),
             sym("go"), sym("eq"), sym("not"), sym("errstx"), sym("errnla"))

Word expand_and(Word forms)
{
    if (!forms) return ll_t();
    if (!ll_cdr(forms)) return ll_car(forms);
    return list(SYM("if"), ll_car(forms), expand_and(ll_cdr(forms)), Word(0));
}

// A first form that is a call is evaluated once, into a fresh variable.
Word expand_or(Word forms)
{
    if (!forms) return 0;
    Word f = ll_car(forms);
    if (!ll_cdr(forms)) return f;
    if (!ll_consp(f)) return list(SYM("if"), f, f, expand_or(ll_cdr(forms)));
    Word tmp = fresh("_or_tmp_");
    return list(SYM("let"), list(list(tmp, f)), list(SYM("if"), tmp, tmp, expand_or(ll_cdr(forms))));
}

Word expand_orp(Word forms)
{
    if (!forms) return 0;
    if (!ll_cdr(forms)) return ll_car(forms);
    return list(SYM("if"), ll_car(forms), ll_t(), expand_orp(ll_cdr(forms)));
}

VLK_ENTRY(and_macro, "and", Rest forms) { return expand_and(list_of(forms)); }
VLK_ENTRY(or_macro, "or", Rest forms) { return expand_or(list_of(forms)); }
VLK_ENTRY(orp_macro, "internal.orp", Rest forms) { return expand_orp(list_of(forms)); }

// ---- case

// (if (eq test (quote key)) then ())
Word key_test(Word test, Word key, Word then)
{
    return list(SYM("if"), list(SYM("eq"), test, quoted(key)), then, Word(0));
}

// The items of one clause: a jump to true for any key but the last, and for
// the last a jump to false past the clause's return when it differs.
void clause_items(Word test, Word keys, Word ret, Tail &items)
{
    if (keys == SYM("t")) {
        items.add(ret);
    } else if (!ll_consp(keys)) {
        items.add(key_test(test, keys, ret));
    } else {
        Word no = fresh("_false_"), yes = fresh("_true_");
        for (; ll_cdr(keys); keys = ll_cdr(keys)) items.add(key_test(test, ll_car(keys), list(SYM("go"), yes)));
        Word differs = list(SYM("not"), list(SYM("eq"), test, quoted(ll_car(keys))));
        items.add(list(SYM("if"), differs, list(SYM("go"), no), Word(0)));
        items.add(yes);
        items.add(ret);
        items.add(no);
    }
}

// A clause is a proper list, and so is its list of keys.
VLK_ENTRY(case_macro, "case", Word key, Rest clauses)
{
    if (!clauses.n) return key ? list(SYM("progn"), key, Word(0)) : Word(0);
    Word test = fresh("_case_test_"), done = fresh("_done_");
    Tail items;
    for (Word clause : clauses) {
        if (!proper_list_p(clause) || (ll_consp(first(clause)) && !proper_list_p(first(clause))))
            return raise(SELF, SYM("errstx"), message_record(SYM("errnla")), clause);
        Word ret = list(SYM("return-from"), done, cons(SYM("progn"), rest(clause)));
        clause_items(test, first(clause), ret, items);
    }
    return list(SYM("let"), list(list(test, key)), list(SYM("block"), done, cons(SYM("tagbody"), items.head)));
}

void top_level()
{
    define_macro("and", &entry<and_macro>);
    define_macro("or", &entry<or_macro>);
    define_macro("internal.orp", &entry<orp_macro>);
    define_macro("case", &entry<case_macro>);
}

}  // namespace

VLK_MODULE(vlkbsm3, "standard", top_level)
