// Module vlktlsmce: the discriminating functions of generic functions of one
// to five required arguments that discriminate on at most two (direct,
// no-method, one-method and cached kinds), their method caches, the
// trampoline that stands in for a discriminating function after a reset, the
// preparation that builds the discriminating function a generic function's
// key selects, the internal generic functions and the walkers over the class
// tree. Once this module has elaborated, every generic function builds its
// final discriminating function at its next call.
//
// The one- and two-argument caches are vectors of 64 entries indexed by the
// low bits of the clans, probed with an odd step and emptied whole when a
// probe has visited every entry: a hit allocates nothing.
#include <cstdio>
#include <cstring>
#include <utility>

#include "telos/dispatch.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("telos.compute-dfun-key"), sym("telos.find-dfun-constructor"), sym("telos.make-dfun-constructor-key"),
    sym("telos.add-dfun-constructor"), sym("telos.add-internal-gf"), sym("generic-function-p"), sym("functionp"),
    sym("class-direct-subclasses"), sym("method-generic-function"),
    sym("telos.low.method-signature"), sym("telos.low.method-function"), sym("telos.find-class"),
    sym("internal.find-class-or-error"), sym("telos.map-class-direct-methods"),
    // This module's own functions, called through their symbols.
    sym("telos.prepare-gf-cache"), sym("telos.compute-cache-using-constructor"),
    sym("telos.compute-dfun-using-constructor"), sym("telos.clear-generic-function-cache-cache"),
    sym("telos.compute-discriminating-function-cache"), sym("map-generic-functions"),
    // Names and messages.
    sym("<object>"), sym("telos.generic-function-clan"), sym("errfun"), sym("errnla"), sym("errnoa"),
    sym("telos.not-a-generic-function"),
    elab(sym("<generic-function>")), elab(sym("<method>")), elab(sym("telos.make-defined-method")),
    elab(sym("compute-discriminating-function")), elab(kw("properp")), elab(kw("n-dargs")), elab(kw("n-args")),
    elab(kw("n-pems")), elab(kw("rowp")))

constexpr const char *kLambda = "module-vlktlsmce-lambda";

struct State {
    Word root;            // <object>, the root of the class tree
    Word walked;          // generic functions visited by the current map-generic-functions
    Word gf_clan_cell;    // static cell of telos.generic-function-clan
} st;

Word fix(long n) { return ll_int2obj(n); }
bool functionp(Word x) { return call(SYM("functionp"), x) != 0; }
Word gf_clan() { return static_value(st.gf_clan_cell); }

// Calls a method function with the list of method functions, 0 and the
// arguments.
template <class... A> Word call_method(Word f, Word functions, A... args)
{
    return ll_function_code(f)(f, long(sizeof...(A)) + 2, functions, fix(0), args...);
}

// ---------------------------------------------------------------------------
// The one- and two-argument caches: entry j of the one-argument cache is
// elements 2j (the clan, () while empty) and 2j + 1 (the method-function
// list); of the two-argument cache elements 4j, 4j + 1 (the clans), 4j + 2
// (the list) and 4j + 3, always ().

constexpr long kEntries = 64;
constexpr long kWords1 = 2 * kEntries, kWords2 = 4 * kEntries;

bool vector_of_length(Word x, long n)
{
    return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_VECTOR && long(ll_vector_length(x)) == n;
}

void empty(Word v)
{
    Word *e = ll_row_words(v);
    for (size_t i = 0, n = ll_vector_length(v); i < n; i++) e[i] = 0;
}

// Fills entry j with the method functions for the first `width` arguments;
// the entry is chosen before the computation, which may call generic
// functions (this one too), and written after it.
Word fill(Word gf, Word v, long j, long width, const Word *clans, const Word *args)
{
    Word functions = method_functions_for_arguments(gf, gf_clan(), width, args);
    Word *e = ll_row_words(v) + j * 2 * width;
    for (long i = 0; i < width; i++) e[i] = clans[i];
    e[width] = functions;
    return functions;
}

// The probe of both caches from entry j0 on; width is 1 or 2.
Word probe(Word gf, Word v, long j0, long width, const Word *clans, const Word *args)
{
    const Word *e = ll_row_words(v);
    long stride = 2 * width;
    auto matches = [&](long j) { return e[j * stride] == clans[0] && (width == 1 || e[j * stride + 1] == clans[1]); };
    if (!e[j0 * stride]) return fill(gf, v, j0, width, clans, args);
    if (matches(j0)) return e[j0 * stride + width];
    long step = j0 | 1;
    for (long j = (j0 + step) % kEntries;; j = (j + step) % kEntries) {
        if (j == j0) {
            empty(v);
            return fill(gf, v, j0, width, clans, args);
        }
        if (!e[j * stride]) return fill(gf, v, j, width, clans, args);
        if (matches(j)) return e[j * stride + width];
    }
}

long first_entry_1(Word clan) { return ll_obj2int(clan) & (kEntries - 1); }
long first_entry_2(Word c1, Word c2) { return 8 * (ll_obj2int(c1) & 7) + (ll_obj2int(c2) & 7); }

Word lookup_1(Word gf, Word v, Word clan, const Word *args)
{
    long j0 = first_entry_1(clan);
    const Word *e = ll_row_words(v);
    if (e[2 * j0] == clan) return e[2 * j0 + 1];
    return probe(gf, v, j0, 1, &clan, args);
}

Word lookup_2(Word gf, Word v, const Word *clans, const Word *args)
{
    long j0 = first_entry_2(clans[0], clans[1]);
    const Word *e = ll_row_words(v);
    if (e[4 * j0] == clans[0] && e[4 * j0 + 1] == clans[1]) return e[4 * j0 + 2];
    return probe(gf, v, j0, 2, clans, args);
}

VLK_DEFUN(cache_lookup_1, "cache-lookup-1", Word x, Word cache, Word gf)
{
    if (!vector_of_length(cache, kWords1)) return not_a(SELF, VLK_NAMED("<vector>"), VLK_NAMED("cache"), cache);
    bool ok;
    Word clan = argument_clan(x, &ok);
    return ok ? lookup_1(gf, cache, clan, &x) : clan;
}

VLK_DEFUN(cache_lookup_2, "cache-lookup-2", Word x1, Word x2, Word cache, Word gf)
{
    if (!vector_of_length(cache, kWords2)) return not_a(SELF, VLK_NAMED("<vector>"), VLK_NAMED("cache"), cache);
    bool ok;
    Word clans[2], args[2] = {x1, x2};
    for (int i = 0; i < 2; i++) {
        clans[i] = argument_clan(args[i], &ok);
        if (!ok) return clans[i];
    }
    return lookup_2(gf, cache, clans, args);
}

// Hash and comparison of two-element rows of clans, for callers' tables.
bool two_row_p(Word x) { return ll_rowp(x) && ll_row_length(x) >= 2 * VLK_WORD_BYTES; }
VLK_DEFUN(hash_2_clans, "telos.hash-2-clans", Word row)
{
    if (!two_row_p(row)) return raise(SELF, SYM("errnoa"), row);
    return fix(ll_wrap30(ll_obj2int(ll_row_ref(row, 0)) + ll_obj2int(ll_row_ref(row, 1))));
}
VLK_DEFUN(eq_2_clans, "telos.eq-2-clans", Word a, Word b)
{
    if (!two_row_p(a)) return raise(SELF, SYM("errnoa"), a);
    if (!two_row_p(b)) return raise(SELF, SYM("errnoa"), b);
    return ll_row_ref(a, 0) == ll_row_ref(b, 0) && ll_row_ref(a, 1) == ll_row_ref(b, 1) ? ll_t() : 0;
}

// ---------------------------------------------------------------------------
// The discriminating functions of fixed arity N, 1 to 5. System fields:
// direct (method function); no-method (gf); one-method-1 (gf, method
// function, class number); one-method-2 (gf, method function, two class
// numbers); the cached kinds (gf, cache).

enum { SF_GF = 0, SF_CACHE = 1, SF_FUNCTION = 1, SF_CLAN_1 = 2, SF_CLAN_2 = 3, SF_DIRECT_FUNCTION = 0 };

Word sf(Self self, long i) { return self.system_field(i); }

// The clan of the argument, or false with the report of a non-object in
// *clan; the report is out of line, so that the hit path takes no address.
[[gnu::noinline]] Word report_clan(Word x)
{
    bool ok;
    return argument_clan(x, &ok);
}
inline bool clan_of(Word x, Word *clan)
{
    if (fast_clan(x, clan)) return true;
    *clan = report_clan(x);
    return false;
}
// The same, reading a row's header after the tag test alone.
inline bool row_clan_of(Word x, Word *clan)
{
    if (ll_row_candidate(x)) {
        *clan = Word(long(ll_row_clan_word(x)));
        return true;
    }
    return clan_of(x, clan);
}

template <size_t> using WordAt = Word;

enum Kind { DIRECT, NO_METHOD, ONE_METHOD_1, ONE_METHOD_1_ROWS, ONE_METHOD_2, CACHE_1, CACHE_1_ROWS, CACHE_2 };

template <Kind K, class Seq> struct Dfun;
template <Kind K, size_t... I> struct Dfun<K, std::index_sequence<I...>> {
    static constexpr const char *name = kLambda;
    static constexpr long N = long(sizeof...(I));
    // The two-argument kinds of arity 1 are never registered.
    static constexpr bool kRegistered = N >= 2 || (K != CACHE_2 && K != ONE_METHOD_2);
    static Word body(Self self, WordAt<I>... a)
    {
        if constexpr (kRegistered) return dispatch(self, a...);
        else return 0;
    }
    static Word dispatch(Self self, WordAt<I>... a)
        requires kRegistered
    {
        const Word x1 = first(a...);
        Word c1, c2;
        if constexpr (K == DIRECT) {
            return call_method(sf(self, SF_DIRECT_FUNCTION), Word(0), a...);
        } else if constexpr (K == ONE_METHOD_1 || K == ONE_METHOD_1_ROWS || K == ONE_METHOD_2) {
            if (!(K == ONE_METHOD_1_ROWS ? row_clan_of(x1, &c1) : clan_of(x1, &c1))) return c1;
            bool applies = c1 == sf(self, SF_CLAN_1);
            if constexpr (K == ONE_METHOD_2) {
                if (applies) {
                    if (!clan_of(second(a...), &c2)) return c2;
                    applies = c2 == sf(self, SF_CLAN_2);
                }
            }
            if (!applies) return none(self, a...);
            return call_method(sf(self, SF_FUNCTION), Word(0), a...);
        } else {
            const Word *e = ll_row_words(sf(self, SF_CACHE));
            Word functions;
            if constexpr (K == CACHE_2) {
                if (!clan_of(x1, &c1)) return c1;
                if (!clan_of(second(a...), &c2)) return c2;
                long j = first_entry_2(c1, c2);
                functions = e[4 * j] == c1 && e[4 * j + 1] == c2 ? e[4 * j + 2] : miss(self, c1, c2, a...);
            } else {
                if (!(K == CACHE_1_ROWS ? row_clan_of(x1, &c1) : clan_of(x1, &c1))) return c1;
                long j = first_entry_1(c1);
                functions = e[2 * j] == c1 ? e[2 * j + 1] : miss(self, c1, 0, a...);
            }
            if (!functions) return none(self, a...);
            return call_method(ll_car(functions), functions, a...);
        }
    }
    static Word first(Word x, ...) { return x; }
    static Word second(Word, Word y, ...) { return y; }
    // The probe beyond the first entry, and the call of no-applicable-method:
    // out of line, with the arguments gathered there.
    [[gnu::noinline]] static Word miss(Self self, Word c1, Word c2, WordAt<I>... a)
    {
        const Word args[] = {a...};
        Word gf = sf(self, SF_GF), cache = sf(self, SF_CACHE);
        if constexpr (K == CACHE_2) {
            const Word clans[] = {c1, c2};
            return lookup_2(gf, cache, clans, args);
        } else {
            return lookup_1(gf, cache, c1, args);
        }
    }
    [[gnu::noinline]] static Word none(Self self, WordAt<I>... a)
    {
        const Word args[] = {a...};
        return no_applicable_method(sf(self, SF_GF), N, args);
    }
};

// no-method takes any number of arguments.
VLK_ENTRY(no_method_dfun, "module-vlktlsmce-lambda", Self self, Rest args)
{
    return no_applicable_method(sf(self, SF_GF), args.n, args.v);
}

template <Kind K, long N> LL_code dfun_code() { return &entry<Dfun<K, std::make_index_sequence<size_t(N)>>>; }

// ---------------------------------------------------------------------------
// Constructors, called with the generic function and its previous cache.

enum CacheKind { NO_CACHE, VECTOR_1, VECTOR_2 };

long cache_words(CacheKind k) { return k == VECTOR_1 ? kWords1 : kWords2; }

template <CacheKind K> struct CacheConstructor {
    static constexpr const char *name = kLambda;
    static Word body(Word gf, Word old)
    {
        if constexpr (K == NO_CACHE) {
            return ll_t();
        } else {
            if (vector_of_length(old, cache_words(K))) {
                empty(old);
                return old;
            }
            return llv_make_vector(cache_words(K) * VLK_WORD_BYTES, 0);
        }
    }
};

// The cached kinds take the cache in the generic function's user field 1,
// or one of their own when it holds none of their kind (a generic function
// initialized before its first reset).
Word cached_dfun(LL_code code, CacheKind kind, Word gf)
{
    Word cache = gf_fields(gf)[GF_METHOD_CACHE];
    if (!vector_of_length(cache, cache_words(kind))) cache = llv_make_vector(cache_words(kind) * VLK_WORD_BYTES, 0);
    return closure(code, gf, cache);
}

template <long N> Word one_cache_dfun(Word gf) { return cached_dfun(dfun_code<CACHE_1, N>(), VECTOR_1, gf); }
template <long N> Word two_cache_dfun(Word gf) { return cached_dfun(dfun_code<CACHE_2, N>(), VECTOR_2, gf); }

// The one-method kinds hold the class numbers of the first specializers of
// the only method; a generic function without exactly one method of that
// many specializers gets the cached kind, which is right for any.
template <Kind K, long N> Word one_method_dfun(Word gf)
{
    constexpr long width = K == ONE_METHOD_2 ? 2 : 1;
    Word methods = gf_fields(gf)[GF_METHODS];
    Word signature = ll_consp(methods) && !ll_cdr(methods) ? call(SYM("telos.low.method-signature"), ll_car(methods)) : 0;
    Word clans[2] = {0, 0};
    Word s = signature;
    for (long i = 0; i < width; i++, s = ll_cdr(s)) {
        if (!ll_consp(s)) return width == 2 ? two_cache_dfun<N>(gf) : one_cache_dfun<N>(gf);
        clans[i] = specializer_clan(ll_car(s));
    }
    Word f = call(SYM("telos.low.method-function"), ll_car(methods));
    if constexpr (width == 2) return closure(dfun_code<K, N>(), gf, f, clans[0], clans[1]);
    else return closure(dfun_code<K, N>(), gf, f, clans[0]);
}

template <Kind K, long N> struct DfunConstructor {
    static constexpr const char *name = kLambda;
    static Word body(Word gf, Word ignored)
    {
        Word report;
        if (!check_generic_function(SELF, gf, &report)) return report;
        if constexpr (K == NO_METHOD) {
            return closure(&entry<no_method_dfun>, gf);
        } else if constexpr (K == DIRECT) {
            Word methods = gf_fields(gf)[GF_METHODS];
            if (!ll_consp(methods)) return closure(&entry<no_method_dfun>, gf);
            return closure(dfun_code<DIRECT, N>(), method_function(ll_car(methods)));
        } else if constexpr (K == CACHE_1 || K == CACHE_1_ROWS) {
            return cached_dfun(dfun_code<K, N>(), VECTOR_1, gf);
        } else if constexpr (K == CACHE_2) {
            return cached_dfun(dfun_code<K, N>(), VECTOR_2, gf);
        } else {
            return one_method_dfun<K, N>(gf);
        }
    }
};

// ---------------------------------------------------------------------------
// The trampoline, preparation and reset.

enum TrampolineField { TF_OLD_CACHE, TF_GF };


// Prepares the generic function, then runs the discriminating function it
// now has on the same arguments.
VLK_ENTRY(trampoline, "telos.trampoline", Self self, Rest args)
{
    Word gf = sf(self, TF_GF);
    call(SYM("telos.prepare-gf-cache"), gf, sf(self, TF_OLD_CACHE));
    return ll_array_apply(gf_fields(gf)[GF_DISCRIMINATING_FUNCTION], args.n, args.v);
}

VLK_DEFUN(make_trampoline_dfun, "telos.make-trampoline-dfun", Word gf, Word old)
{
    return closure(&entry<trampoline>, old, gf);
}

bool check_pair(Word caller, Word pair, Word *report)
{
    if (ll_consp(pair)) return true;
    *report = raise(caller, SYM("errnla"), pair);
    return false;
}

VLK_DEFUN(compute_dfun_using_constructor, "telos.compute-dfun-using-constructor", Word gf, Word pair, Word x)
{
    Word report;
    return check_pair(SELF, pair, &report) ? funcall(ll_car(pair), gf, x) : report;
}

VLK_DEFUN(compute_cache_using_constructor, "telos.compute-cache-using-constructor", Word gf, Word pair, Word x)
{
    Word report;
    return check_pair(SELF, pair, &report) ? funcall(ll_cdr(pair), gf, x) : report;
}

Word constructor_pair(Word gf)
{
    return call(SYM("telos.find-dfun-constructor"), call(SYM("telos.compute-dfun-key"), gf));
}

VLK_DEFUN(prepare_gf_cache, "telos.prepare-gf-cache", Word gf, Opt old)
{
    Word report;
    if (!check_generic_function(SELF, gf, &report)) return report;
    Word pair = constructor_pair(gf);
    gf_fields(gf)[GF_METHOD_CACHE] = call(SYM("telos.compute-cache-using-constructor"), gf, pair, old.or_else(0));
    Word dfun = call(SYM("telos.compute-dfun-using-constructor"), gf, pair, old.or_else(0));
    gf_fields(gf)[GF_DISCRIMINATING_FUNCTION] = dfun;
    return dfun;
}

VLK_DEFUN(compute_df_cache, "telos.compute-discriminating-function-cache", Word gf)
{
    Word report;
    if (!check_generic_function(SELF, gf, &report)) return report;
    Word pair = constructor_pair(gf);
    return call(SYM("telos.compute-dfun-using-constructor"), gf, pair, gf_fields(gf)[GF_METHOD_CACHE]);
}

Word reset(Word gf)
{
    Word *fields = gf_fields(gf);
    Word old = fields[GF_METHOD_CACHE];
    fields[GF_METHOD_CACHE] = 0;
    fields[GF_DISCRIMINATING_FUNCTION] = closure(&entry<trampoline>, old, gf);
    return gf;
}

VLK_DEFUN(clear_gf_cache_cache, "telos.clear-generic-function-cache-cache", Word gf)
{
    Word report;
    return check_generic_function(SELF, gf, &report) ? reset(gf) : report;
}

// The method of compute-discriminating-function on <generic-function>.
VLK_ENTRY(compute_df_method, "compute-discriminating-function", Word next, Word zero, Word gf)
{
    return call(SYM("telos.compute-discriminating-function-cache"), gf);
}

// ---------------------------------------------------------------------------
// Internal generic functions and the walkers.

VLK_DEFUN(n_discriminated_args, "telos.n-discriminated-args", Word gf)
{
    Word report;
    return check_generic_function(SELF, gf, &report) ? fix(discriminated_args(gf)) : report;
}

VLK_DEFUN(row_gf_p, "telos.row-gf-p", Word x) { return 0; }

// A class below which the walk goes on: a class object (a type known only by
// its name has no subclass list yet).
bool walkable(Word c) { return ll_rowp(c) && ll_row_clan_word(c) != LL_CW_SYMBOL; }

// <object>, as a class once there is one: until the structures become
// classes it is known by its name only.
Word root()
{
    if (!walkable(st.root))
        if (Word c = call(SYM("telos.find-class"), SYM("<object>"))) st.root = c;
    return st.root;
}

void visit_classes(Word c, Word function)
{
    VLK_CHECK_NATIVE_STACK();
    funcall(function, c);
    if (!walkable(c)) return;
    for (Word l = call(SYM("class-direct-subclasses"), c); ll_consp(l); l = ll_cdr(l)) visit_classes(ll_car(l), function);
}

VLK_DEFUN(map_classes, "map-classes", Word function, Opt root_arg)
{
    if (!functionp(function)) return raise(SELF, SYM("errfun"), function);
    visit_classes(root_arg.given ? root_arg.value : root(), function);
    return 0;
}

// Each generic function of a class's direct methods, once a walk.
VLK_ENTRY(visit_method, "map-generic-functions-lambda", Self self, Word method)
{
    Word gf = call(SYM("method-generic-function"), method);
    if (!gf || vlk_get_hash_table_eq_1_fn(st.walked, gf)) return 0;
    vlk_put_hash_table_eq_1_fn(st.walked, gf, ll_t());
    return funcall(self.system_field(0), gf);
}
VLK_ENTRY(visit_gfs, "map-generic-functions-lambda", Self self, Word klass)
{
    if (walkable(klass)) call(SYM("telos.map-class-direct-methods"), klass, self.system_field(0));
    return 0;
}

VLK_DEFUN(map_generic_functions, "map-generic-functions", Word function)
{
    if (!functionp(function)) return raise(SELF, SYM("errfun"), function);
    vlk_clr_hash_table_eq(st.walked);
    visit_classes(root(), closure(&entry<visit_gfs>, closure(&entry<visit_method>, function)));
    vlk_clr_hash_table_eq(st.walked);
    return ll_t();
}

// ---------------------------------------------------------------------------
// Elaboration.

// The internal generic functions and their keys (n-dargs, n-args, properp;
// an n-args of -1 stays *).
struct InternalGf {
    const char *name;
    int n_dargs, n_args;
    bool properp;
};
constexpr const char *kClassReaders[] = {
    "class-name", "class-number", "class-direct-superclasses", "class-direct-subclasses", "class-finalized-p",
    "class-direct-slots", "telos.class-slots", "telos.class-direct-methods", "telos.class-precedence-list",
    "function-class-function-prototyper", "telos.function-class-smallp"};
constexpr InternalGf kInternalGfs[] = {
    {"find-slot", 1, 2, true}, {"compute-applicable-methods", 1, 2, true},
    {"compute-applicable-methods-using-classes", 1, 2, true}, {"clear-generic-function-cache", 1, 1, true},
    {"compute-discriminating-function", 1, 1, true}, {"finalize-slot", 2, 3, true},
    {"compute-slot-position", 2, 3, true}, {"maximum-slot-position", 1, 3, true},
    {"compute-slot-reader", 2, 2, true}, {"compute-slot-writer", 2, 2, true},
    {"compute-slot-reader-method-function", 2, 2, true}, {"compute-slot-writer-method-function", 2, 2, true},
    {"specialize-slot-reader", 2, 3, true}, {"specialize-slot-writer", 2, 3, true}, {"add-method", 2, 2, true},
    {"add-direct-method", 2, 2, true}, {"find-method", 1, 3, true}, {"allocate-instance", 2, 2, true},
    {"initialize-instance", 2, 2, true}, {"make-instance", 1, -1, false}, {"make-class", 1, 3, true},
    {"generic-function-p", 1, 1, true}, {"compute-class-precedence-list", 1, 1, true},
    {"finalize-inheritance", 1, 1, true}, {"compatible-metaclass-p", 2, 2, true}, {"redefine-class", 2, 3, true},
    {"telos.class-changed-p", 2, 3, true}, {"undefine-class", 1, 1, true}, {"initialize-inheritance", 1, 1, true},
    {"compute-slots", 1, 1, true}, {"compute-inherited-slots", 1, 1, true}, {"find-inherited-slots", 2, 3, true},
    {"compute-effective-slot", 3, 4, true}, {"compute-slot-class", 3, 4, true}, {"local-slot-p", 1, 1, true},
    {"make-constructor", 1, -1, false}, {"telos.create-type", 1, 2, true}, {"compute-instance-size", 1, 2, true},
    {"compute-slot-size", 2, 3, true}, {"telos.direct-slot-changed-p", 1, 3, true},
};

// The writer of a reader: "_setf_for_" and the reader's name, in the package
// telos followed by the reader's own package path.
Word writer_of(const char *reader)
{
    char name[128];
    const char *dot = strrchr(reader, '.');
    if (dot) snprintf(name, sizeof name, "telos.%.*s._setf_for_%s", int(dot - reader), reader, dot + 1);
    else snprintf(name, sizeof name, "telos._setf_for_%s", reader);
    return vlk_string2symbol(name);
}

// Registers the function of the symbol when it is a generic function (early
// protocol functions are plain until the object system replaces them).
void register_internal(Word symbol, int n_dargs, int n_args, bool properp)
{
    Word gf = ll_symbol_function(symbol);
    if (!fbound(symbol) || !call(SYM("generic-function-p"), gf)) return;
    Word n = n_args < 0 ? VLK_NAMED("*") : fix(n_args);
    call(SYM("telos.add-internal-gf"), gf, KEY("n-dargs"), fix(n_dargs), KEY("n-args"), n, KEY("properp"),
         properp ? ll_t() : 0);
}

void register_internal_gfs()
{
    for (const char *reader : kClassReaders) {
        register_internal(vlk_string2symbol(reader), 1, 1, true);
        register_internal(writer_of(reader), 1, 2, true);
    }
    for (const InternalGf &g : kInternalGfs) register_internal(vlk_string2symbol(g.name), g.n_dargs, g.n_args, g.properp);
}

// The entries of the fixed-arity kinds, for each arity 1 to 5: their
// patterns (n-pems and rowp -1 when *) and constructors.
struct Row {
    int n_args, n_dargs, n_pems, rowp;
    LL_code dfun, cache;
};
template <Kind K, long N, CacheKind C> constexpr Row row(int n_dargs, int n_pems, int rowp)
{
    return {int(N), n_dargs, n_pems, rowp, &entry<DfunConstructor<K, N>>, &entry<CacheConstructor<C>>};
}
template <long N> constexpr Row kArityRows[] = {
    row<DIRECT, N, NO_CACHE>(0, -1, -1),      row<NO_METHOD, N, NO_CACHE>(0, 0, -1),
    row<CACHE_1, N, VECTOR_1>(1, -1, -1),     row<ONE_METHOD_1, N, NO_CACHE>(1, 1, -1),
    row<CACHE_2, N, VECTOR_2>(2, -1, -1),     row<ONE_METHOD_2, N, NO_CACHE>(2, 1, -1),
    row<CACHE_1_ROWS, N, VECTOR_1>(1, -1, 1), row<ONE_METHOD_1_ROWS, N, NO_CACHE>(1, 1, 1),
};

void register_row(const Row &r)
{
    Word a[10] = {KEY("n-args"), fix(r.n_args), KEY("n-dargs"), fix(r.n_dargs), KEY("properp"), ll_t()};
    long n = 6;
    if (r.n_pems >= 0) {
        a[n++] = KEY("n-pems");
        a[n++] = fix(r.n_pems);
    }
    if (r.rowp >= 0) {
        a[n++] = KEY("rowp");
        a[n++] = ll_t();
    }
    Word pattern = call_array(SYM("telos.make-dfun-constructor-key"), n, a);
    call(SYM("telos.add-dfun-constructor"), pattern,
         ll_make_cons(lli_make_function(r.dfun, 0, 0), lli_make_function(r.cache, 0, 0)));
}

// The rows of each arity in the registry's order: the rows kinds only for
// arities 1 and 2, the two-argument kinds from arity 2 on.
template <long N> void register_arity()
{
    for (const Row &r : kArityRows<N>) {
        if (r.rowp >= 0 && N > 2) continue;
        if (r.n_dargs == 2 && N < 2) continue;
        register_row(r);
    }
}

void register_rows()
{
    register_arity<1>();
    register_arity<2>();
    register_arity<3>();
    register_arity<4>();
    register_arity<5>();
}

// The method of compute-discriminating-function that builds the final
// discriminating functions, in place of the early one.
void define_compute_df_method()
{
    call(SYM("telos.make-defined-method"), SYM("compute-discriminating-function"), 0, fix(257),
         ll_make_cons(SYM("<generic-function>"), 0), closure(&entry<compute_df_method>), SYM("<method>"));
}

void top_level()
{
    ll_check_in_roots(&st.root, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.gf_clan_cell = ll_static_addr(SYM("telos.generic-function-clan"));
    st.walked = vlk_make_row_hash(fix(1), 0, 1, 33, 3);
    st.root = call(SYM("internal.find-class-or-error"), SYM("<object>"));
    register_internal_gfs();
    register_rows();
    define_compute_df_method();
    call(SYM("map-generic-functions"), ll_symbol_function(SYM("telos.clear-generic-function-cache-cache")));
}

}  // namespace

VLK_MODULE(vlktlsmce, "standard", top_level)
