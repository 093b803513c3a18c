// Module vlktlsdfune: the registry of discriminating-function constructors.
// A generic function's key (telos.<dfun-constructor-key>) describes its
// shape; the registry maps patterns of keys to pairs (dfun-constructor .
// cache-constructor), and the most specific pattern that accepts a key gives
// the pair. Also the table of internal generic functions, whose keys are
// fixed when they are registered instead of computed.
#include "telos/dispatch.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// Keeps a registry of (pattern . (dfun-constructor . cache-constructor)) entries and an eq hash
// table that gives internal generic functions a fixed key. add-dfun-constructor either overwrites
// the entry whose pattern is equal slot by slot or pushes a new entry at the front.
// find-dfun-constructor scans every entry whose pattern accepts a key and keeps the most specific
// one. compute-dfun-key uses the internal table first, and otherwise builds a key from the generic
// function's argument spec and methods. top_level must run before any of these functions, because
// it registers st's words as roots and creates the hash table.
VLK_LITERALS(sym("*"), sym("telos.<dfun-constructor-key>"), sym("telos.make-dfun-constructor-key"),
             sym("type-of"), sym("functionp"), sym("equal"), sym("warn"), sym("generic-function-p"),
             sym("telos.arg-spec-min-args"), sym("telos.arg-spec-max-args"), sym("telos.low.method-signature"),
             sym("constructor"), sym("dfun-constructor"), sym("cache-constructor"), sym("errnla"), sym("errfun"),
             sym("telos.not-a-dfun-constructor-key"), sym("telos.redefining-dfun-constructor"),
             sym("telos.not-a-generic-function"), kw("type"), kw("n-pems"), kw("n-dargs"), kw("n-args"),
             kw("properp"), elab(sym("internal.add-message")),
             elab(str("`%A' is not a discriminating function constructor key.")),
             elab(str("`%A' n'est pas une clef d'une fonction de discrimination.")),
             elab(str("dfun constructor `%A' redefined.")), elab(str("la dfun constructeur `%A' a été redéfinie.")))

// The key's slots, in order: row word i holds slot i.
enum KeySlot { KEY_TYPE, KEY_N_PEMS, KEY_N_DARGS, KEY_N_ARGS, KEY_PROPERP, KEY_ROWP, kKeySlots };

struct State {
    Word registry;      // the entries (pattern . (dfun-constructor . cache-constructor)), newest first
    Word internal_gfs;  // generic function -> its registered key
} st;

Word fix(long n) { return ll_int2obj(n); }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }
Word slot(Word key, long i) { return ll_row_ref(key, size_t(i)); }
bool is_key(Word x) { return call(SYM("type-of"), x) == SYM("telos.<dfun-constructor-key>"); }
bool functionp(Word x) { return call(SYM("functionp"), x) != 0; }

// Counts the slots of the pattern that hold *. For example, a pattern that gives only type and
// n-args has 4 wildcards.
long wildcards(Word pattern)
{
    long n = 0;
    for (long i = 0; i < kKeySlots; i++) n += slot(pattern, i) == SYM("*");
    return n;
}

// A * slot accepts any value. Any other slot must be the same object as the key's slot, compared
// with ==, unlike add_dfun_constructor, which compares with equal.
bool matches(Word key, Word pattern)
{
    for (long i = 0; i < kKeySlots; i++)
        if (slot(pattern, i) != SYM("*") && slot(pattern, i) != slot(key, i)) return false;
    return true;
}

// Whether a later pattern is more specific than the best so far: fewer
// wildcards, or as many and concrete at the first slot where only one of the
// two is a wildcard.
bool more_specific(Word later, Word best)
{
    long a = wildcards(later), b = wildcards(best);
    // Example: if later has 2 wildcards and best has 3, later wins here without the slot scan.
    if (a != b) return a < b;
    for (long i = 0; i < kKeySlots; i++) {
        bool later_wild = slot(later, i) == SYM("*"), best_wild = slot(best, i) == SYM("*");
        // With equal counts, a later pattern that is concrete in type while best has * there, and
        // best is concrete in n-pems where later has *, wins at slot 0. A full tie returns false,
        // so the entry met first, which is the newer one, is kept.
        if (later_wild != best_wild) return !later_wild;
    }
    return false;
}

VLK_DEFUN(dfun_constructors, "telos.dfun-constructors") { return st.registry; }

VLK_DEFUN(match_key_p, "telos.match-dfun-constructor-key-p", Word key, Word pattern)
{
    if (!is_key(key)) return raise(SELF, SYM("telos.not-a-dfun-constructor-key"), key);
    if (!is_key(pattern)) return raise(SELF, SYM("telos.not-a-dfun-constructor-key"), pattern);
    return matches(key, pattern) ? ll_t() : 0;
}

VLK_DEFUN(add_dfun_constructor, "telos.add-dfun-constructor", Word pattern, Word pair)
{
    if (!ll_consp(pair)) return raise(SELF, SYM("errnla"), SYM("constructor"), pair);
    if (!functionp(ll_car(pair))) return raise(SELF, SYM("errfun"), SYM("dfun-constructor"), ll_car(pair));
    if (!functionp(ll_cdr(pair))) return raise(SELF, SYM("errfun"), SYM("cache-constructor"), ll_cdr(pair));
    if (!is_key(pattern)) return raise(SELF, SYM("telos.not-a-dfun-constructor-key"), pattern);
    // Only an entry whose every slot is equal to the new pattern's slot is replaced. The overwrite
    // happens in place, so the entry keeps its position, and the function returns that entry
    // rather than the whole registry.
    for (Word l = st.registry; ll_consp(l); l = ll_cdr(l)) {
        Word entry = ll_car(l), old = ll_car(entry);
        long i = 0;
        while (i < kKeySlots && call(SYM("equal"), slot(old, i), slot(pattern, i))) i++;
        if (i < kKeySlots) continue;
        if (fbound(SYM("warn")))
            call(SYM("warn"), SELF, SYM("telos.redefining-dfun-constructor"), pattern);
        ll_rplaca(entry, pattern);
        ll_rplacd(entry, pair);
        return entry;
    }
    st.registry = cons(cons(pattern, pair), st.registry);
    return st.registry;
}

VLK_DEFUN(find_dfun_constructor, "telos.find-dfun-constructor", Word key)
{
    if (!is_key(key)) return raise(SELF, SYM("telos.not-a-dfun-constructor-key"), key);
    Word best = 0;
    for (Word l = st.registry; ll_consp(l); l = ll_cdr(l)) {
        Word entry = ll_car(l);
        if (!matches(key, ll_car(entry))) continue;
        if (!best || more_specific(ll_car(entry), ll_car(best))) best = entry;
    }
    // Returns 0 when no pattern accepts the key. Otherwise it returns the (dfun-constructor .
    // cache-constructor) pair.
    return best ? ll_cdr(best) : 0;
}

// Number of possible effective methods: 0, 1 for a single method whose
// discriminated specializers have no subclass, 2 otherwise.
long possible_effective_methods(Word methods, long n_dargs)
{
    // No methods gives 0, and two or more methods give 2 without looking at specializers. For a
    // single method with signature (A B) and n_dargs 1, only A is checked.
    if (!methods) return 0;
    if (ll_cdr(methods)) return 2;
    long i = 0;
    for (Word s = call(SYM("telos.low.method-signature"), ll_car(methods)); ll_consp(s) && i < n_dargs;
         s = ll_cdr(s), i++)
        if (specializer_has_subclasses(ll_car(s))) return 2;
    return 1;
}

VLK_DEFUN(compute_dfun_key, "telos.compute-dfun-key", Word gf)
{
    // A registered internal generic function gets its stored key here, before gf is validated at
    // all.
    if (Word key = vlk_get_hash_table_eq_1_fn(st.internal_gfs, gf)) return key;
    Word report;
    if (!check_generic_function(SELF, gf, &report)) return report;
    Word *fields = gf_fields(gf);
    Word spec = fields[GF_ARG_SPEC];
    Word n_dargs = call(VLK_NAMED("telos.n-discriminated-args"), gf);
    Word min = call(SYM("telos.arg-spec-min-args"), spec), max = call(SYM("telos.arg-spec-max-args"), spec);
    // n_dargs is passed to possible_effective_methods unwrapped but stored in the key still
    // wrapped. type is always 0, n-args holds the minimum argument count, and properp is t only
    // when the min and max objects are identical.
    Word n_pems = fix(possible_effective_methods(fields[GF_METHODS], ll_obj2int(n_dargs)));
    return call(SYM("telos.make-dfun-constructor-key"), KEY("type"), 0, KEY("n-pems"), n_pems, KEY("n-dargs"), n_dargs,
                KEY("n-args"), min, KEY("properp"), min == max ? ll_t() : 0);
}

VLK_DEFUN(add_internal_gf, "telos.add-internal-gf", Word gf, Rest keywords)
{
    // A value that is not a generic function is only warned about, and only if warn is bound. It
    // is registered anyway.
    if (!call(SYM("generic-function-p"), gf) && fbound(SYM("warn")))
        call(SYM("warn"), SELF, SYM("telos.not-a-generic-function"), gf, list_of(keywords));
    // The keywords go unchanged to the key constructor. Registering the same gf again replaces its
    // key.
    Word key = call_array(SYM("telos.make-dfun-constructor-key"), keywords.n, keywords.v);
    vlk_put_hash_table_eq_1_fn(st.internal_gfs, gf, key);
    return key;
}

VLK_DEFUN(internal_gfs, "telos.internal-gfs") { return st.internal_gfs; }

void top_level()
{
    ll_check_in_roots(&st.registry, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // Starts with an empty registry. The internal table is created just below.
    st.registry = 0;
    st.internal_gfs = vlk_make_row_hash(fix(1), 0, 1, 33, 3);
    // The messages are added only when internal.add-message is bound. The state above is set up
    // before this early return, so it is ready either way.
    if (!fbound(SYM("internal.add-message"))) return;
    call(SYM("internal.add-message"), SYM("telos.not-a-dfun-constructor-key"),
         STR("`%A' is not a discriminating function constructor key."),
         STR("`%A' n'est pas une clef d'une fonction de discrimination."), 0);
    call(SYM("internal.add-message"), SYM("telos.redefining-dfun-constructor"), STR("dfun constructor `%A' redefined."),
         STR("la dfun constructeur `%A' a été redéfinie."), 0);
}

}  // namespace

VLK_MODULE(vlktlsdfune, "standard", top_level)
