// Module vlkbsmcond: the macro cond, a block left by the first clause whose
// test succeeds.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("cond"), sym("block"), sym("let"), sym("if"), sym("return-from"), sym("errnla"),
             sym("internal.make-body"))

// The item of one clause: () for (), the test's own value for (TEST), the
// body's value for (TEST . BODY).
Word clause_item(Word clause, Word block)
{
    if (!proper_list_p(clause)) return raise(SYM("cond"), SYM("errnla"), clause);
    if (!clause) return 0;
    Word test = ll_car(clause), body = ll_cdr(clause);
    if (!body) {
        Word tmp = fresh("_cond_tmp_");
        Word leave = list(SYM("if"), tmp, list(SYM("return-from"), block, tmp), Word(0));
        return list(SYM("let"), list(list(tmp, test)), leave);
    }
    Word value = call(SYM("internal.make-body"), body);
    return list(SYM("if"), test, list(SYM("return-from"), block, value), Word(0));
}

VLK_ENTRY(cond_expander, "cond", Rest clauses)
{
    if (clauses.n == 0) return 0;
    Word block = fresh("_cond_block_");
    Tail items;
    items.add(SYM("block"));
    items.add(block);
    for (Word clause : clauses) items.add(clause_item(clause, block));
    items.add(0);
    return items.head;
}

void top_level() { define_macro("cond", &entry<cond_expander>); }

}  // namespace

VLK_MODULE(vlkbsmcond, "standard", top_level)
