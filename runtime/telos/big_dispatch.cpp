// Module vlktlsmc2e: the general discriminating functions, for generic
// functions with optional or rest arguments, with three discriminated
// arguments, or of any other shape (big-n), with their hashed method caches;
// and the first eight entries of the constructor registry. These kinds
// allocate a key or hash on every call: they are the slow path.
#include <utility>

#include "telos/dispatch.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

VLK_LITERALS(sym("telos.make-dfun-constructor-key"), sym("telos.add-dfun-constructor"), sym("make-pattern-table"),
             sym("pattern-table-p"), sym("hash-table-arity"),
             sym("type-of"), sym("telos.<big-method-cache>"), sym("telos.make-big-method-cache"),
             sym("telos.n-discriminated-args"), sym("telos.hash-clans"), sym("telos.eq-clans"),
             kw("n-discriminated-args"), kw("hash-table"), elab(sym("type-clan")), elab(sym("<generic-function>")),
             elab(kw("properp")), elab(kw("n-dargs")), elab(kw("n-args")))

constexpr const char *kConstructorName = "module-vlktlsmc2e-lambda";

struct State {
    Word gf_clan;  // the clan of <generic-function>: its direct instances are plain
    Word hash_3;   // the three-clan hash and comparison of the three-clan tables
    Word eq_3;
} st;

// System fields of these discriminating functions.
enum DfunField { DF_GF, DF_CACHE };

Word fix(long n) { return ll_int2obj(n); }

// ---------------------------------------------------------------------------
// Hash and compare functions of the three-clan tables: rows of three clans.

Word three_sum(Word row) { return fix(ll_wrap30(ll_obj2int(ll_row_ref(row, 0)) + ll_obj2int(ll_row_ref(row, 1)) +
                                                ll_obj2int(ll_row_ref(row, 2)))); }

bool three_row_p(Word x) { return ll_rowp(x) && ll_row_length(x) >= 3 * VLK_WORD_BYTES; }

VLK_ENTRY(hash_3_clans, "telos.hash-3-clans", Word row)
{
    if (!three_row_p(row)) return raise(SELF, VLK_NAMED("errnoa"), row);
    return three_sum(row);
}

VLK_ENTRY(eq_3_clans, "telos.eq-3-clans", Word a, Word b)
{
    if (!three_row_p(a)) return raise(SELF, VLK_NAMED("errnoa"), a);
    if (!three_row_p(b)) return raise(SELF, VLK_NAMED("errnoa"), b);
    for (size_t i = 0; i < 3; i++)
        if (ll_row_ref(a, i) != ll_row_ref(b, i)) return 0;
    return ll_t();
}

// ---------------------------------------------------------------------------
// The caches and their constructors, called with the generic function and
// its previous cache.

enum CacheKind { ONE_KEY, TWO_KEY, THREE_CLAN, BIG };

bool table_of_arity(Word x, long arity)
{
    return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_HASH_TABLE && call(SYM("hash-table-arity"), x) == fix(arity);
}

bool three_clan_table_p(Word x)
{
    return x && call(SYM("pattern-table-p"), x) && ll_hash_table_hash_fn(x) == st.hash_3;
}

Word new_cache(CacheKind kind, Word gf)
{
    switch (kind) {
    case ONE_KEY: return vlk_make_row_hash(fix(1), 0, 1, 33, 3);
    case TWO_KEY: return vlk_make_row_hash(fix(2), 0, 1, 33, 3);
    case THREE_CLAN: return call(SYM("make-pattern-table"), st.hash_3, st.eq_3);
    case BIG:
        break;
    }
    Word table = call(SYM("make-pattern-table"), ll_symbol_function(SYM("telos.hash-clans")),
                      ll_symbol_function(SYM("telos.eq-clans")));
    return call(SYM("telos.make-big-method-cache"), KEY("n-discriminated-args"),
                call(SYM("telos.n-discriminated-args"), gf), KEY("hash-table"), table);
}

// Whether a cache is of the kind, so that a discriminating function can read
// it without a test.
bool cache_of_kind(CacheKind kind, Word cache)
{
    switch (kind) {
    case ONE_KEY: return table_of_arity(cache, 1);
    case TWO_KEY: return table_of_arity(cache, 2);
    case THREE_CLAN: return three_clan_table_p(cache);
    case BIG: break;
    }
    return cache && call(SYM("type-of"), cache) == SYM("telos.<big-method-cache>");
}

template <CacheKind K> struct CacheConstructor {
    static constexpr const char *name = kConstructorName;
    static Word body(Word gf, Word old)
    {
        if constexpr (K == ONE_KEY || K == TWO_KEY) {
            if (cache_of_kind(K, old)) ll_free_row(old);
        } else if constexpr (K == THREE_CLAN) {
            if (three_clan_table_p(old)) {
                ll_clrhash(old);
                return old;
            }
        }
        return new_cache(K, gf);
    }
};

// ---------------------------------------------------------------------------
// The discriminating functions. Each holds its generic function and its
// cache; a miss computes the methods for the classes of the discriminated
// arguments.

// The list of the methods of a miss for the first n arguments.
Word miss(Word gf, long n, const Word *args) { return method_functions_for_classes(gf, st.gf_clan, n, args); }

// big-1: a one-key table by the clan of argument 1.
Word big_1(Word self, long n, const Word *args)
{
    Word gf = ll_row_ref(self, 2 + DF_GF), table = ll_row_ref(self, 2 + DF_CACHE);
    bool ok;
    Word clan = argument_clan(args[0], &ok);
    if (!ok) return clan;
    Word functions = vlk_get_hash_table_eq_1_fn(table, clan);
    if (!functions) {
        functions = miss(gf, 1, args);
        vlk_put_hash_table_eq_1_fn(table, clan, functions);
    }
    return run_methods(gf, functions, n, args);
}

// big-2: a two-key table by the clans of arguments 1 and 2.
Word big_2(Word self, long n, const Word *args)
{
    Word gf = ll_row_ref(self, 2 + DF_GF), table = ll_row_ref(self, 2 + DF_CACHE);
    bool ok;
    Word c1 = argument_clan(args[0], &ok);
    if (!ok) return c1;
    Word c2 = argument_clan(args[1], &ok);
    if (!ok) return c2;
    Word functions = vlk_get_hash_table_eq_2_fn(table, c1, c2);
    if (!functions) {
        functions = miss(gf, 2, args);
        vlk_put_hash_table_eq_2_fn(table, c1, c2, functions);
    }
    return run_methods(gf, functions, n, args);
}

// The big-3 kinds: a three-clan table keyed by a fresh row of the clans of
// arguments 1 to 3, kept by the table on a miss that finds methods. The
// fixed-arity kinds take the methods of a generic function that is not plain
// from compute-applicable-methods of the three arguments.
Word big_3(Word self, long n, const Word *args, bool by_arguments)
{
    Word gf = ll_row_ref(self, 2 + DF_GF), table = ll_row_ref(self, 2 + DF_CACHE);
    Word key = llv_make_vector(3 * VLK_WORD_BYTES, 0);
    for (size_t i = 0; i < 3; i++) {
        bool ok;
        Word clan = argument_clan(args[i], &ok);
        if (!ok) return clan;
        ll_row_set(key, i, clan);
    }
    Word functions = ll_gethash(key, table, 0);
    if (functions) {
        ll_free_row(key);
    } else {
        functions = by_arguments && !plain_gf_p(gf, st.gf_clan)
                        ? method_functions_for_arguments(gf, st.gf_clan, 3, args)
                        : miss(gf, 3, args);
        if (functions) ll_puthash(key, table, functions);
    }
    return run_methods(gf, functions, n, args);
}

// big-n: the big method cache keyed by the list of the clans of its first n
// arguments; a miss uses the classes of all the arguments.
Word big_n(Word self, long n, const Word *args)
{
    Word gf = ll_row_ref(self, 2 + DF_GF), cache = ll_row_ref(self, 2 + DF_CACHE);
    long k = ll_obj2int(ll_row_ref(cache, 0));
    if (k > n) k = n;
    Word key = 0;
    for (long i = k; i-- > 0;) {
        bool ok;
        Word clan = argument_clan(args[i], &ok);
        if (!ok) return clan;
        key = ll_make_cons(clan, key);
    }
    Word table = ll_row_ref(cache, 1);
    Word functions = ll_gethash(key, table, 0);
    if (functions) {
        ll_free_list(key);
    } else {
        functions = miss(gf, n, args);
        if (functions) ll_puthash(key, table, functions);
    }
    return run_methods(gf, functions, n, args);
}

// Entries: the kinds with a minimum take the rest of the arguments; the
// fixed big-3 kinds take exactly their count.
template <long Min, Word (*Dispatch)(Word, long, const Word *), const char *Name> struct AtLeast {
    static constexpr const char *name = Name;
    static Word body(Self self, Rest args)
    {
        if (args.n < Min) return arity_fault(Name, Min, -1, args.n);
        return Dispatch(self.f, args.n, args.v);
    }
};
constexpr char kBig1[] = "big-dfun-1-lambda", kBig2[] = "big-dfun-2-lambda", kBig3[] = "big-dfun-3-lambda",
               kBigN[] = "big-n";
Word big_3_rest(Word self, long n, const Word *args) { return big_3(self, n, args, false); }
using Big1 = AtLeast<1, big_1, kBig1>;
using Big2 = AtLeast<2, big_2, kBig2>;
using Big3 = AtLeast<3, big_3_rest, kBig3>;
using BigN = AtLeast<0, big_n, kBigN>;

template <size_t> using WordAt = Word;
constexpr const char *kBig3FixedNames[] = {"big-dfun-3-3-lambda", "big-dfun-3-4-lambda", "big-dfun-3-5-lambda"};
template <class Seq> struct Big3Fixed;
template <size_t... I> struct Big3Fixed<std::index_sequence<I...>> {
    static constexpr const char *name = kBig3FixedNames[sizeof...(I) - 3];
    static Word body(Self self, WordAt<I>... a)
    {
        const Word args[] = {a...};
        return big_3(self.f, long(sizeof...(I)), args, true);
    }
};
template <size_t N> using Big3Of = Big3Fixed<std::make_index_sequence<N>>;

// The dfun constructor of a kind: the closure over the generic function and
// the cache in its user field 1, or a cache of its own when that one is not
// of the kind (a generic function initialized before its first reset).
template <class Kind, CacheKind K> struct DfunConstructor {
    static constexpr const char *name = kConstructorName;
    static Word body(Word gf, Word ignored)
    {
        Word report;
        if (!check_generic_function(SELF, gf, &report)) return report;
        Word cache = gf_fields(gf)[GF_METHOD_CACHE];
        if (!cache_of_kind(K, cache)) cache = new_cache(K, gf);
        return closure(&entry<Kind>, gf, cache);
    }
};

// ---------------------------------------------------------------------------

// One registry entry: the pattern's keyword arguments (properp, n-dargs,
// n-args; -1 leaves a slot at *) and the two constructors.
struct Row {
    int properp;  // 1 t, 0 (), -1 *
    int n_dargs, n_args;
    LL_code dfun, cache;
};
constexpr Row kRows[] = {
    {0, 1, -1, &entry<DfunConstructor<Big1, ONE_KEY>>, &entry<CacheConstructor<ONE_KEY>>},
    {0, 2, -1, &entry<DfunConstructor<Big2, TWO_KEY>>, &entry<CacheConstructor<TWO_KEY>>},
    {0, 3, -1, &entry<DfunConstructor<Big3, THREE_CLAN>>, &entry<CacheConstructor<THREE_CLAN>>},
    {0, -1, -1, &entry<DfunConstructor<BigN, BIG>>, &entry<CacheConstructor<BIG>>},
    {1, 3, 3, &entry<DfunConstructor<Big3Of<3>, THREE_CLAN>>, &entry<CacheConstructor<THREE_CLAN>>},
    {1, 3, 4, &entry<DfunConstructor<Big3Of<4>, THREE_CLAN>>, &entry<CacheConstructor<THREE_CLAN>>},
    {1, 3, 5, &entry<DfunConstructor<Big3Of<5>, THREE_CLAN>>, &entry<CacheConstructor<THREE_CLAN>>},
    {-1, -1, -1, &entry<DfunConstructor<BigN, BIG>>, &entry<CacheConstructor<BIG>>},
};

void register_row(const Row &r)
{
    Word a[6];
    long n = 0;
    if (r.properp >= 0) {
        a[n++] = KEY("properp");
        a[n++] = r.properp ? ll_t() : 0;
    }
    if (r.n_dargs >= 0) {
        a[n++] = KEY("n-dargs");
        a[n++] = fix(r.n_dargs);
    }
    if (r.n_args >= 0) {
        a[n++] = KEY("n-args");
        a[n++] = fix(r.n_args);
    }
    Word pattern = call_array(SYM("telos.make-dfun-constructor-key"), n, a);
    call(SYM("telos.add-dfun-constructor"), pattern,
         ll_make_cons(lli_make_function(r.dfun, 0, 0), lli_make_function(r.cache, 0, 0)));
}

void top_level()
{
    ll_check_in_roots(&st.gf_clan, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.gf_clan = call(SYM("type-clan"), SYM("<generic-function>"));
    st.hash_3 = closure(&entry<hash_3_clans>);
    st.eq_3 = closure(&entry<eq_3_clans>);
    for (const Row &r : kRows) register_row(r);
}

}  // namespace

VLK_MODULE(vlktlsmc2e, "standard", top_level)
