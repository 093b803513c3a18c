// Module vlkfinalize: finalizers. A finalizer is called with a copy of its row
// once a collection has freed the row. Two collection hooks do all the work:
// before a collection each watched row is copied and its address hidden from
// the collector; after it, a row that no longer holds what its copy holds has
// been freed, and its finalizer runs.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.finalizable-original"), sym("internal.finalizable-copy"),
             sym("internal.finalizable-finalizer"), sym("internal.make-finalizable"), sym("internal.copy-row"),
             sym("internal.copy-row-into"), sym("equal"), kw("original"), kw("copy"), kw("finalizer"), str(""),
             elab(sym("gc-hook")), elab(sym("set-finalizer")), elab(sym("list")), elab(kw("add-before")),
             elab(kw("add-after")), elab(sym("internal.finalize-gc-before-alarm")),
             elab(sym("internal.finalize-gc-after-alarm")))

// The list of the records of all watched rows. Its first record, from the
// elaboration on, watches the sentinel: the module's own empty string, never
// freed, which not-yet-finalized leaves out.
Word records;

Word original(Word r) { return call(SYM("internal.finalizable-original"), r); }
Word copy_of(Word r) { return call(SYM("internal.finalizable-copy"), r); }
void set_original(Word r, Word row) { call(SYM("internal.finalizable-original"), r, row); }

// A row address (a multiple of 16) plus 2 has the tag bits of a character,
// which the collector does not follow. A collection abandoned by an error in
// a hook between the two alarms leaves the rows hidden until the next one:
// both forms are taken as they come.
bool is_hidden(Word word) { return ll_charp(word); }
Word hidden(Word row) { return is_hidden(row) ? row : ((row + 1) | 2) - 1; }
Word visible(Word word) { return is_hidden(word) ? ((word + 1) & ~Word(2)) - 1 : word; }

// The row is still the one copied: live, of the copy's length and with the
// same words.
bool survived(Word row, Word copy)
{
    if (!ll_rowp(row) || ll_row_length(row) != ll_row_length(copy)) return false;
    size_t words = ll_words_for_bytes(ll_row_length(row));
    for (size_t i = 0; i < words; i++)
        if (ll_row_ref(row, i) != ll_row_ref(copy, i)) return false;
    return true;
}

VLK_DEFUN(set_finalizer, "set-finalizer", Word object, Word finalizer)
{
    if (!ll_rowp(object)) return object;
    Word copy = call(SYM("internal.copy-row"), object);
    Word record = call(SYM("internal.make-finalizable"), KEY("original"), object, KEY("copy"), copy,
                       KEY("finalizer"), finalizer);
    // The new cell is linked to the list as it is after the allocation, which
    // may have collected and replaced it.
    Word cell = ll_make_cons(record, 0);
    ll_rplacd(cell, records);
    records = cell;
    return object;
}

VLK_DEFUN(not_yet_finalized, "not-yet-finalized")
{
    Word result = 0, *tail = &result;
    for (Word l = records; ll_consp(l); l = ll_cdr(l)) {
        Word row = visible(original(ll_car(l)));
        if (call(SYM("equal"), row, STR(""))) continue;
        *tail = ll_make_cons(row, 0);
        tail = reinterpret_cast<Word *>(*tail) + 1;
    }
    return result;
}

VLK_DEFUN(before_alarm, "internal.finalize-gc-before-alarm")
{
    for (Word l = records; ll_consp(l); l = ll_cdr(l))
        call(SYM("internal.copy-row-into"), visible(original(ll_car(l))), copy_of(ll_car(l)));
    for (Word l = records; ll_consp(l); l = ll_cdr(l)) set_original(ll_car(l), hidden(original(ll_car(l))));
    return 0;
}

// Sorting the records out allocates: collections are held off until the
// list is replaced, so that a collection started there does not sort the same
// records again. The list becomes the survivors before any finalizer runs, so
// an error in a finalizer drops the dead records whose finalizers had not run
// yet.
Word sort_out_records()
{
    for (Word l = records; ll_consp(l); l = ll_cdr(l)) set_original(ll_car(l), visible(original(ll_car(l))));
    Word survivors = 0, dead = 0;
    for (Word l = records; ll_consp(l); l = ll_cdr(l)) {
        Word r = ll_car(l);
        if (survived(original(r), copy_of(r)))
            survivors = ll_make_cons(r, survivors);
        else
            dead = ll_make_cons(r, dead);
    }
    // The old list's cells are left to the collector, not given back at once:
    // code that was walking it when the collection started still holds it.
    records = survivors;
    return dead;
}

VLK_DEFUN(after_alarm, "internal.finalize-gc-after-alarm")
{
    int enabled = ll_gc_enable_p();
    Word dead = protect(
        [] {
            ll_gc_enable(0);
            return sort_out_records();
        },
        [enabled] { ll_gc_enable(enabled); });
    for (Word l = dead; ll_consp(l); l = ll_cdr(l))
        funcall(call(SYM("internal.finalizable-finalizer"), ll_car(l)), copy_of(ll_car(l)));
    ll_free_list(dead);
    return 0;
}

void top_level()
{
    ll_check_in_roots(&records, 1, VLK_SEG_PRIVATE_BSS);
    records = 0;
    call(SYM("gc-hook"), KEY("add-before"), SYM("internal.finalize-gc-before-alarm"), KEY("add-after"),
         SYM("internal.finalize-gc-after-alarm"));
    call(SYM("set-finalizer"), STR(""), ll_symbol_function(SYM("list")));
}

}  // namespace

VLK_MODULE(vlkfinalize, "standard", top_level)
