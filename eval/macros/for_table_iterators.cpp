// The table kinds of `for` (a part of module vlkform): in-hash-table: (keys
// and value of each entry), in-hash-set: (the keys of each member),
// in-pattern-table: (key and value of each used pair) and
// in-historic-hash-table: (keys and value of each entry of the list the
// development library's historic tables give). X holds the list of the
// variables, the value variable first, except for pattern tables, whose key
// variable has a slot of its own.
#include "for_iterators.h"

namespace {
using namespace vlk::kit;
using namespace vlk::for_iterators;

VLK_LITERALS(sym("errstx"), sym("case-level"), sym("standard"), sym("t"), sym("let"), sym("hit"),
             sym("internal.make-hash-iterator-into"), sym("internal.make-hash-iterator"),
             sym("internal.hash-iterator-empty-p"), sym("internal.pop-hash-iterator-into"),
             sym("internal.pop-hash-iterator"), sym("internal.pointer-pointer-ref"), sym("hash-table-arity"),
             sym("internal.pt-size"), sym("internal.pt-first-index"), sym("internal.pt-next-index"),
             sym("internal.pt-vref"), sym("i*"), sym("i1+"), sym("null"), sym("car"), sym("cdr"),
             sym("internal.hht-to-list"), sym("proper-list-p"), sym("internal.errnpl"),
             sym("internal.for-iterator-hash-temp"), sym("internal.for-iterator-arity-var"),
             sym("internal.for-iterator-arity-val"), sym("telos.internal._setf_for_for-iterator-arity-val"),
             sym("internal.for-iterator-pt-temp"), sym("internal.for-iterator-max-temp"),
             sym("internal.for-iterator-key-var"), sym("telos.internal._setf_for_for-iterator-key-var"),
             elab(kw("in-hash-table")),
             elab(kw("in-hash-set")), elab(kw("in-pattern-table")), elab(kw("in-historic-hash-table")))

Word hash_temp(Word it) { return call(SYM("internal.for-iterator-hash-temp"), it); }
Word pt_temp(Word it) { return call(SYM("internal.for-iterator-pt-temp"), it); }
Word max_temp(Word it) { return call(SYM("internal.for-iterator-max-temp"), it); }
Word key_var(Word it) { return call(SYM("internal.for-iterator-key-var"), it); }
Word arity_var(Word it) { return call(SYM("internal.for-iterator-arity-var"), it); }

Word append(Word a, Word b)
{
    Tail r;
    for (; a; a = ll_cdr(a)) r.add(ll_car(a));
    return r.then(b);
}
// X of the table kinds: (VARS) for a symbol, else the last variable followed
// by the others in their order.
Word value_first(Word vars)
{
    if (!ll_consp(vars)) return list(vars);
    Tail keys;
    for (Word l = vars; ll_consp(ll_cdr(l)); l = ll_cdr(l)) keys.add(ll_car(l));
    return cons(last_of(vars), keys.head);
}
// V0 (internal.pointer-pointer-ref I 0) V1 (... I 1) ..., then tail.
Word entry_words(Word vars, Word i, Word tail)
{
    Tail r;
    long j = 0;
    for (Word l = vars; l; l = ll_cdr(l), j++) {
        r.add(ll_car(l));
        r.add(list(SYM("internal.pointer-pointer-ref"), i, ll_int2obj(j)));
    }
    return r.then(tail);
}

VLK_FOR_METHOD(nothing) { return 0; }
// (Y ()) for every variable of X.
VLK_FOR_METHOD(each_var_bindings)
{
    Word x = var_of(it);
    if (!ll_consp(x)) x = list(x);
    Tail r;
    for (; x; x = ll_cdr(x)) r.add(list(ll_car(x), Word(0)));
    return r.head;
}

// ---------------------------------------------------------------------------
// The hash family: I is a hash iterator over the table held in HT; compiled
// code of level standard keeps it in a local variable through primitives.

VLK_FOR_INITIALIZE(initialize_hash)
{
    call_next(next, it, initlist);
    set_ivar(it, fresh("_hit_"));
    return it;
}
VLK_FOR_METHOD(hash_temp_bindings) { return append(next_answer(next, it), list(list(hash_temp(it), value_of(it)))); }
Word by_level(Word standard, Word other) { return list(SYM("case-level"), standard, list(SYM("t"), other)); }
VLK_FOR_METHOD(hash_ivar_bindings)
{
    Word ht = hash_temp(it), hit = SYM("hit");
    Word standard = list(SYM("standard"), list(SYM("let"), list(list(hit, Word(0))),
                                               list(SYM("internal.make-hash-iterator-into"), ht, hit), hit));
    return list(list(ivar_of(it), by_level(standard, list(SYM("internal.make-hash-iterator"), ht))));
}
VLK_FOR_METHOD(hash_tests) { return list(list(SYM("internal.hash-iterator-empty-p"), hash_temp(it), ivar_of(it))); }
VLK_FOR_METHOD(hash_index_setters)
{
    Word ht = hash_temp(it), i = ivar_of(it);
    Word standard = list(SYM("standard"), list(SYM("internal.pop-hash-iterator-into"), ht, i), i);
    return list(i, by_level(standard, list(SYM("internal.pop-hash-iterator"), ht, i)));
}

// in-hash-table:: the number of keys is known from the variables, or read at
// run time when only the value variable is given.
VLK_FOR_INITIALIZE(initialize_hash_table)
{
    call_next(next, it, initlist);
    Word vars = vars_of(it), arity;
    if (ll_consp(vars) && ll_consp(ll_cdr(vars))) {
        long keys = 0;
        for (Word l = ll_cdr(vars); ll_consp(l); l = ll_cdr(l)) keys++;
        arity = ll_int2obj(keys);
    } else
        arity = list(SYM("hash-table-arity"), hash_temp(it));
    set_var(it, value_first(vars));
    call(SYM("telos.internal._setf_for_for-iterator-arity-val"), it, arity);
    return it;
}
VLK_FOR_METHOD(hash_table_temp_bindings)
{
    Word arity = list(arity_var(it), call(SYM("internal.for-iterator-arity-val"), it));
    return append(next_answer(next, it), list(arity));
}
VLK_FOR_METHOD(hash_table_iteration_setters)
{
    Word x = var_of(it), i = ivar_of(it);
    Word value = list(ll_car(x), list(SYM("internal.pointer-pointer-ref"), i, arity_var(it)));
    return entry_words(ll_cdr(x), i, value);
}

// in-hash-set:: one variable per key, so a list of them.
VLK_FOR_INITIALIZE(initialize_hash_set)
{
    call_next(next, it, initlist);
    Word vars = vars_of(it);
    if (!ll_consp(vars)) return expansion_error(SYM("errstx"), vars);
    set_var(it, vars);
    return it;
}
VLK_FOR_METHOD(hash_set_iteration_setters) { return entry_words(var_of(it), ivar_of(it), Word(0)); }

// ---------------------------------------------------------------------------
// in-pattern-table:: I is the index of a used pair, () after the last.

VLK_FOR_INITIALIZE(initialize_pattern_table)
{
    call_next(next, it, initlist);
    Word vars = vars_of(it);
    if (!ll_consp(vars) || !ll_consp(ll_cdr(vars)) || ll_cdr(ll_cdr(vars)) || !vlk::macros::is_symbol(ll_car(vars)) ||
        !vlk::macros::is_symbol(ll_car(ll_cdr(vars))))
        return expansion_error(SYM("errstx"), vars);
    call(SYM("telos.internal._setf_for_for-iterator-key-var"), it, ll_car(vars));
    set_var(it, ll_car(ll_cdr(vars)));
    set_ivar(it, fresh("_pti_"));
    return it;
}
VLK_FOR_METHOD(pattern_temp_bindings)
{
    Word pt = pt_temp(it);
    return list(list(pt, value_of(it)), list(max_temp(it), list(SYM("internal.pt-size"), pt)));
}
VLK_FOR_METHOD(pattern_bindings) { return list(list(var_of(it), Word(0)), list(key_var(it), Word(0))); }
VLK_FOR_METHOD(pattern_ivar_bindings)
{
    return list(list(ivar_of(it), list(SYM("internal.pt-first-index"), pt_temp(it))));
}
VLK_FOR_METHOD(null_ivar_tests) { return list(list(SYM("null"), ivar_of(it))); }
VLK_FOR_METHOD(pattern_iteration_setters)
{
    Word pt = pt_temp(it), pair = list(SYM("i*"), ll_int2obj(2), ivar_of(it));
    return list(key_var(it), list(SYM("internal.pt-vref"), pt, pair), var_of(it),
                list(SYM("internal.pt-vref"), pt, list(SYM("i1+"), pair)));
}
VLK_FOR_METHOD(pattern_index_setters)
{
    Word i = ivar_of(it);
    return list(i, list(SYM("internal.pt-next-index"), pt_temp(it), i, max_temp(it)));
}

// ---------------------------------------------------------------------------
// in-historic-hash-table:: I is the list of entries ((K1 K2 ...) . VALUE).

VLK_FOR_INITIALIZE(initialize_historic)
{
    call_next(next, it, initlist);
    set_ivar(it, fresh("_hhtl_"));
    set_var(it, value_first(vars_of(it)));
    return it;
}
VLK_FOR_METHOD(historic_ivar_bindings)
{
    return list(list(ivar_of(it), list(SYM("internal.hht-to-list"), value_of(it))));
}
VLK_FOR_METHOD(historic_verifs) { return list(debug_check(SYM("proper-list-p"), ivar_of(it), SYM("internal.errnpl"))); }
// VALUE (cdr (car I)), then each key: (car (car (car I))), (car (cdr (car
// (car I)))) ...
VLK_FOR_METHOD(historic_iteration_setters)
{
    Word x = var_of(it), entry = list(SYM("car"), ivar_of(it));
    Tail r;
    r.add(ll_car(x));
    r.add(list(SYM("cdr"), entry));
    Word keys = list(SYM("car"), entry);
    for (Word l = ll_cdr(x); l; l = ll_cdr(l)) {
        r.add(ll_car(l));
        r.add(list(SYM("car"), keys));
        keys = list(SYM("cdr"), keys);
    }
    return r.head;
}
VLK_FOR_METHOD(historic_index_setters) { return list(ivar_of(it), list(SYM("cdr"), ivar_of(it))); }

// ---------------------------------------------------------------------------
// The elaboration.


void top_level()
{
    const char *hash = "internal.<for-iterator-in-hash>";
    add_kind(internal_keyword("in-hash"), hash);
    add_initialize_method(hash, &entry<initialize_hash>);
    add_methods(hash, {{TEMPS, &entry<hash_temp_bindings>}, {BINDINGS, &entry<each_var_bindings>},
                {INDEX_BINDINGS, &entry<hash_ivar_bindings>}, {TESTS, &entry<hash_tests>},
                {STEPS, &entry<hash_index_setters>}});

    const char *table = "internal.<for-iterator-in-hash-table>";
    add_kind(KEY("in-hash-table"), table);
    add_initialize_method(table, &entry<initialize_hash_table>);
    add_methods(table, {{TEMPS, &entry<hash_table_temp_bindings>}, {SETTERS, &entry<hash_table_iteration_setters>}});

    const char *set = "internal.<for-iterator-in-hash-set>";
    add_kind(KEY("in-hash-set"), set);
    add_initialize_method(set, &entry<initialize_hash_set>);
    add_methods(set, {{SETTERS, &entry<hash_set_iteration_setters>}});

    const char *pattern = "internal.<for-iterator-in-pattern-table>";
    add_kind(KEY("in-pattern-table"), pattern);
    add_initialize_method(pattern, &entry<initialize_pattern_table>);
    add_methods(pattern, {{TEMPS, &entry<pattern_temp_bindings>}, {BINDINGS, &entry<pattern_bindings>},
                {INDEX_BINDINGS, &entry<pattern_ivar_bindings>}, {TESTS, &entry<null_ivar_tests>},
                {SETTERS, &entry<pattern_iteration_setters>}, {STEPS, &entry<pattern_index_setters>}});

    const char *historic = "internal.<for-iterator-in-historic-hash-table>";
    add_kind(KEY("in-historic-hash-table"), historic);
    add_initialize_method(historic, &entry<initialize_historic>);
    add_methods(historic, {{PREPOSITIONS, &entry<nothing>}, {BINDINGS, &entry<each_var_bindings>},
                {INDEX_BINDINGS, &entry<historic_ivar_bindings>}, {CHECKS, &entry<historic_verifs>},
                {TESTS, &entry<null_ivar_tests>}, {SETTERS, &entry<historic_iteration_setters>},
                {STEPS, &entry<historic_index_setters>}});
}
}  // namespace

VLK_MODULE_PART(for_iterators_tables, top_level)
