// Module vlkhm: access to hash tables, hash sets and pattern tables, checked
// calls of the run-time functions in interactive and debug code, the kernel's
// table operations as primitives at the levels standard and delivery.
#include "definers.h"
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("case-level"), sym("interactive"), sym("debug"), sym("t"), sym("funcall"), sym("function"),
             sym("htref"), sym("internal.htref"), sym("internal.htref-set"), sym("htrem"), sym("hsset"), sym("hsref"),
             sym("if"), sym("let"), sym("let*"), sym("h"), sym("k0"), sym("result"), sym("internal.make-ptr"),
             sym("internal.ht1-ref-into"), sym("internal.ht-stat"), sym("internal.ht-stat-into"),
             sym("make-vector"), sym("internal.ptr-row-ref"), sym("internal.ptr-low"), sym("internal.ptr>>"),
             sym("prog1"), sym("case"), sym("llen"), sym("popf"), sym("setf"), sym("free-list"),
             sym("internal.errorwna"), sym("internal.errnpl"), sym("min"), sym("max"),
             elab(sym("walk.make-primitive")), elab(sym("walk.add-constant")),
             elab(sym("internal.put-setf-inverse")), elab(sym("internal.add-verifier")),
             elab(sym("internal.hash-table-default-fn")), elab(sym("internal.hash-table-default-fn-set")),
             elab(sym("ptref")), elab(sym("internal.ptref-set")), elab(sym("<pattern-table>")),
             elab(sym("internal.hash-table-max-arity")), elab(sym("internal.max-significant-element")))

// Key counts: a table takes 1 to 21 keys; the primitive families are named
// by their total argument count.
constexpr long kMaxArity = 21;

// (case-level ((interactive debug) (funcall (function NAME) . ARGS)) (t FAST))
Word leveled(Word name, Word args, Word fast)
{
    Word checked = cons(SYM("funcall"), cons(list(SYM("function"), name), args));
    return list(SYM("case-level"), list(list(SYM("interactive"), SYM("debug")), checked), list(SYM("t"), fast));
}

// The primitive of a counted family (prefix followed by the argument count)
// applied to args, or the argument-count error of the macro name.
Word counted(Word name, const char *prefix, long minimum, long maximum, Rest args)
{
    if (args.n < minimum || args.n > maximum)
        return call(SYM("internal.errorwna"), name, ll_int2obj(minimum), ll_int2obj(maximum), ll_int2obj(args.n));
    char primitive[32];
    snprintf(primitive, sizeof primitive, "%s%ld", prefix, args.n);
    return leveled(name, list_of(args), cons(vlk_string2symbol(primitive), list_of(args)));
}

VLK_ENTRY(htref_macro, "htref", Word table, Rest keys)
{
    Word fast;
    if (keys.n == 1) {
        Word bindings = list(list(SYM("h"), table), list(SYM("k0"), keys[0]),
                             list(SYM("result"), list(SYM("internal.make-ptr"), ll_int2obj(0), ll_int2obj(57005))));
        fast = list(SYM("let"), bindings, list(SYM("internal.ht1-ref-into"), SYM("h"), SYM("k0"), SYM("result")),
                    SYM("result"));
    } else {
        fast = cons(SYM("internal.htref"), cons(table, list_of(keys)));
    }
    return leveled(SYM("htref"), cons(table, list_of(keys)), fast);
}

VLK_ENTRY(internal_htref, "internal.htref", Rest args)
{
    return counted(SYM("internal.htref"), "htref", 3, kMaxArity + 1, args);
}
VLK_ENTRY(internal_htref_set, "internal.htref-set", Rest args)
{
    return counted(SYM("internal.htref-set"), "htref-set", 3, kMaxArity + 2, args);
}
VLK_ENTRY(htrem_macro, "htrem", Rest args) { return counted(SYM("htrem"), "htrem", 2, kMaxArity + 1, args); }

// Reached only at the levels interactive and debug: elsewhere the walker
// takes hsset as the primitive first.
VLK_ENTRY(hsset_macro, "hsset", Word set, Rest args)
{
    return cons(SYM("funcall"), cons(list(SYM("function"), SYM("hsset")), cons(set, list_of(args))));
}

VLK_ENTRY(hsref_val, "internal.hsref-val", Rest args)
{
    return list(SYM("if"), cons(SYM("hsref"), list_of(args)), SYM("t"), Word(0));
}

VLK_ENTRY(ht_stat, "internal.ht-stat", Word table)
{
    Word checked = list(SYM("funcall"), list(SYM("function"), SYM("internal.ht-stat")), table);
    Word fast = list(SYM("internal.ht-stat-into"), table, list(SYM("make-vector"), ll_int2obj(10), Word(0)));
    return list(SYM("case-level"), list(list(SYM("debug"), SYM("interactive")), checked), list(SYM("t"), fast));
}

// Words 7 (the values) and 3 (the hash function) of a table row.
VLK_ENTRY(ht_values, "internal.ht-values", Word table)
{
    return list(SYM("internal.ptr-row-ref"), table, ll_int2obj(7));
}
VLK_ENTRY(ht_fn, "internal.ht-fn", Word table) { return list(SYM("internal.ptr-row-ref"), table, ll_int2obj(3)); }

VLK_ENTRY(locint, "internal.locint", Word x)
{
    return list(SYM("internal.ptr-low"), list(SYM("internal.ptr>>"), x, ll_int2obj(7)));
}

// ---- Calls spreading a list of arguments ----

// The case over the list's length: one clause per count from minimum to
// maximum, each made by clause_for, then the argument-count error of op.
template <class ClauseFor>
Word spread(Word op, Word rst, Word tofree, Word rest, Word minimum, Word maximum, ClauseFor clause_for)
{
    Tail clauses;
    for (long n = ll_obj2int(minimum); n <= ll_obj2int(maximum); n++) clauses.add(clause_for(n));
    clauses.add(list(SYM("t"), list(SYM("internal.errorwna"), quoted(op), minimum, maximum, list(SYM("llen"), rst))));
    Word dispatch = cons(SYM("case"), cons(list(SYM("llen"), rst), clauses.head));
    return list(SYM("let*"), list(list(rst, rest), list(tofree, rst)),
                list(SYM("prog1"), dispatch, list(SYM("free-list"), tofree)));
}

// The fixed part of a call, followed by count pops of rst.
Word with_pops(Word fixed, Word rst, long count)
{
    Tail form;
    for (Word l = fixed; ll_consp(l); l = ll_cdr(l)) form.add(ll_car(l));
    for (long i = 0; i < count; i++) form.add(list(SYM("popf"), rst));
    return form.head;
}

// Whether the written operands are at fault, reported before any code is
// made; *report is then the value of the report.
bool bounds_fault(Word caller, Word form, Word minimum, Word maximum, Word *report)
{
    if (!ll_consp(form) || !proper_list_p(form)) *report = raise(caller, SYM("internal.errnpl"), form);
    else if (!ll_fixnump(minimum)) *report = not_int(caller, SYM("min"), minimum);
    else if (!ll_fixnump(maximum)) *report = not_int(caller, SYM("max"), maximum);
    else return false;
    return true;
}

VLK_ENTRY(open_rest_apply, "internal.open-rest-apply", Word form, Word minimum, Word maximum, Word rest)
{
    Word report;
    if (bounds_fault(SELF, form, minimum, maximum, &report)) return report;
    Word rst = fresh("_rst_"), tofree = fresh("_tofree_");
    return spread(ll_car(form), rst, tofree, rest, minimum, maximum,
                  [&](long n) { return list(ll_int2obj(n), with_pops(form, rst, n)); });
}

VLK_ENTRY(open_rest_setf, "internal.open-rest-setf", Word place, Word value, Word minimum, Word maximum, Word rest)
{
    Word report;
    if (bounds_fault(SELF, place, minimum, maximum, &report)) return report;
    Word stf = fresh("_stf_"), tofree = fresh("_tofree_");
    return spread(ll_car(place), stf, tofree, rest, minimum, maximum, [&](long n) {
        return list(ll_int2obj(n), list(SYM("setf"), with_pops(place, stf, n), value));
    });
}

// ---- Primitives ----

// A counted family (last not 0) is declared once per argument count from
// arity to last, its names the name followed by the count.
struct Primitive {
    const char *name;
    long arity;
    const char *target, *predicate_target;
    long last = 0;
};
const Primitive kPrimitives[] = {
    {"internal.empty-ht-entry", 0, "vlk_empty_ht_entry", nullptr},
    {"internal.ht1-ref-into", 3, "vlk_get_hash_table_eq_1", nullptr},
    {"internal.ht-stat-into", 2, "vlk_hash_table_statistics", nullptr},
    {"internal.hash-table-default-fn", 1, "vlk_hash_not_found", nullptr},
    {"internal.hash-table-default-fn-set", 2, "vlk_hash_not_found_set", nullptr},
    {"hash-table-arity", 1, "vlk_hash_arity", nullptr},
    {"hash-set-arity", 1, "vlk_hash_arity", nullptr},
    {"internal.ht-clan", 0, "vlk_ht1_clan", nullptr},
    {"internal.hs-clan", 0, "vlk_hs1_clan", nullptr},
    {"internal.ht-key-class-int", 1, "vlk_hash_table_key_type", nullptr},
    {"htref-set", 3, "vlk_put_hash_table_eq", nullptr, kMaxArity + 2},
    {"hsref", 2, "vlk_get_hash_table_eq", nullptr},
    {"hsrem", 2, "vlk_rem_hash_table_eq", nullptr},
    {"hsset", 2, "vlk_put_hash_table_eq", nullptr},
    {"htrem", 2, "vlk_rem_hash_table_eq", nullptr, kMaxArity + 1},
    {"htclear", 1, "vlk_clear_hash_table", nullptr},
    {"hsclear", 1, "vlk_clear_hash_set", nullptr},
    {"internal.make-hash-table", 2, "vlk_make_row_hash_table", nullptr},
    {"internal.make-hash-set", 1, "vlk_make_row_hash_set", nullptr},
    {"htref", 3, "vlk_get_hash_table_eq", nullptr, kMaxArity + 1},
    {"internal.make-hash-iterator-into", 2, "VLK_MAKE_HASH_ITERATOR_INTO", nullptr},
    {"internal.pop-hash-iterator-into", 2, "VLK_POP_HASH_ITERATOR_INTO", nullptr},
    {"internal.hash-iterator-empty-p", 2, nullptr, "VLK_PRED_HASH_ITERATOR_EMPTY"},
    {"internal.make-pattern-table", 3, "ll_make_hash_table_gen", nullptr},
    {"internal.ptref-rev", 3, "LLO_GETHASH", nullptr},
    {"internal.ptref-set-rev", 3, "LLO_PUTHASH", nullptr},
    {"ptclear", 1, "LLO_CLRHASH", nullptr},
    {"internal.pt-vref", 2, "PT_VREF", nullptr},
    {"internal.pt-size", 1, "PT_NENTRIES", nullptr},
    {"internal.pt-null", 0, "LLO_PT_NULL", nullptr},
};

Word c_string(const char *s) { return s ? ll_make_string_copying_c(s) : Word(0); }

void declare(const char *name, long arity, const Primitive &p)
{
    call(SYM("walk.make-primitive"), vlk_string2symbol(name), ll_int2obj(arity), c_string(p.target),
         c_string(p.predicate_target));
}

void declare_primitives()
{
    for (const Primitive &p : kPrimitives) {
        if (!p.last) {
            declare(p.name, p.arity, p);
            continue;
        }
        for (long n = p.arity; n <= p.last; n++) {
            char name[32];
            snprintf(name, sizeof name, "%s%ld", p.name, n);
            declare(name, n, p);
        }
    }
}

// The test form of the verifier <pattern-table>.
VLK_ENTRY(pattern_table_verifier, "<pattern-table>", Word x) { return list(VLK_NAMED("pattern-table-p"), x); }

void top_level()
{
    call(SYM("walk.add-constant"), SYM("internal.hash-table-max-arity"), ll_int2obj(kMaxArity));
    call(SYM("walk.add-constant"), SYM("internal.max-significant-element"), ll_int2obj(10));
    declare_primitives();
    call(SYM("internal.put-setf-inverse"), SYM("htref"), SYM("internal.htref-set"));
    call(SYM("internal.put-setf-inverse"), SYM("internal.hash-table-default-fn"),
         SYM("internal.hash-table-default-fn-set"));
    call(SYM("internal.put-setf-inverse"), SYM("ptref"), SYM("internal.ptref-set"));
    define_macro("htref", &entry<htref_macro>);
    define_macro("internal.htref", &entry<internal_htref>);
    define_macro("internal.htref-set", &entry<internal_htref_set>);
    define_macro("htrem", &entry<htrem_macro>);
    define_macro("hsset", &entry<hsset_macro>);
    define_macro("internal.hsref-val", &entry<hsref_val>);
    define_macro("internal.ht-stat", &entry<ht_stat>);
    define_macro("internal.ht-values", &entry<ht_values>);
    define_macro("internal.ht-fn", &entry<ht_fn>);
    define_macro("internal.locint", &entry<locint>);
    define_macro("internal.open-rest-apply", &entry<open_rest_apply>);
    define_macro("internal.open-rest-setf", &entry<open_rest_setf>);
    // The verifier table belongs to the verifier module, elaborated earlier.
    if (fbound(SYM("internal.add-verifier")))
        call(SYM("internal.add-verifier"), SYM("<pattern-table>"), lli_make_function(&entry<pattern_table_verifier>, 0, 0));
}

}  // namespace

VLK_MODULE(vlkhm, "standard", top_level)
