// Module vlkparcele: parcels. object-parcel flattens the graph of objects
// reachable from a root into an internal.<parcel>, giving every object one
// index so that sharing and cycles survive; parcel-object rebuilds an
// equivalent graph. A categorizer decides, once per clan and call, how the
// objects of a clan travel: as literals, as rows followed word by word, as
// objects replaced by an exploded value, or not at all.
//
// Indices: -k is literal k - 1 (-1 is always the pruned tag), 0 to n - 1 the
// parameters, n + j row j.
#include <algorithm>
#include <initializer_list>

#include "keyword_args.h"
#include "vlk/module_kit.h"
#include "vlk/tables.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.*pruned*"), sym("*unloaded*"), sym("**error**"), sym("internal.*parcel-deferred*"),
             sym("literal"), sym("row"), sym("object"), sym("illegal"), sym("object-parcel"), sym("parcel-object"),
             sym("object-clan"), sym("category"), sym("errnoa"), sym("errfun"), sym("internal.errnob"),
             sym("internal.unreg"), sym("internal.erripv"), sym("internal.parcel-inconsistent-param"),
             sym("internal.parcel-illegal-objects"), sym("unknown-category-for"), sym("obscure-error"),
             sym("errncl"), sym("assertion-failed"), sym("eq"), sym("vref"), sym("literals"),
             sym("internal.pruned-tag"), sym("clan-type"), sym("type-clan"), sym("find-class"), sym("classp"),
             sym("class-finalized-p"), sym("finalize-inheritance"), sym("internal.make-parcel"),
             sym("internal.parcel-version"), sym("internal.parcel-types"), sym("internal.parcel-type-imploders"),
             sym("internal.parcel-type-daemons"), sym("internal.parcel-type-retrievers"),
             sym("internal.parcel-literals"), sym("internal.parcel-row-types"), sym("internal.parcel-row-lengths"),
             sym("internal.parcel-row-slots"), sym("internal.parcel-parameter-nb"), sym("velk-parcel-category"),
             sym("conservative-velk-parcel-category"), sym("make-hash-set"), sym("hsset"),
             sym("internal.copy-row-into"), sym("internal.make-hash-iterator"), sym("internal.pop-hash-iterator"),
             sym("internal.hash-iterator-empty-p"), sym("internal.pointer-pointer-ref"), sym("<vector>"),
             sym("parameters"), kw("category"), kw("daemon"), kw("exploder"), kw("imploder"), kw("namer"),
             kw("retriever"), kw("pruner"), kw("categorizer"), kw("parameters"), kw("unloaded-value"),
             kw("version"), kw("types"), kw("type-daemons"), kw("type-imploders"), kw("type-retrievers"),
             kw("literals"), kw("parameter-nb"), kw("row-types"), kw("row-lengths"), kw("row-slots"),
             str("no exploded value"), elab(sym("internal.add-message")), elab(sym("telos.make-generic-function")),
             elab(sym("telos.make-defined-method")), elab(sym("<generic-function>")), elab(sym("<method>")),
             elab(sym("<object>")), elab(sym("<string>")), elab(sym("<id>")), elab(sym("<number>")),
             elab(sym("<char>")), elab(sym("<null>")), elab(sym("<cons>")), elab(sym("<hash-set>")),
             elab(sym("<hash-table>")), elab(sym("<address>")), elab(sym("<function>")),
             elab(sym("<pattern-table>")), elab(sym("<int>")), elab(sym("<float>")), elab(sym("<big-int>")),
             elab(sym("<ratio>")), elab(sym("parcel-explode-hash-set")),
             elab(sym("parcel-implode-hash-set")))

constexpr long kVersion = 3;
// How deep indexings nest before values wait on the deferred stack.
constexpr long kDepthLimit = 2;

// The hook roles recorded per clan, in the order of their keywords.
enum Role { kCategory, kDaemon, kExploder, kImploder, kNamer, kRetriever, kPruner, kRoles };

// The working state: emptied at the start and at the end of every call.
struct State {
    // One eq table per role. category_of fills all of them from the categorizer's answer, and
    // role() reads them, giving () for a role the answer did not name.
    Word by_clan[kRoles];      // eq tables, clan -> the categorizer's answer for that role
    // exploded maps a row object to its exploder's result, or to internal.*pruned* when the pruner
    // refused it. names maps a named object to its two-word vector (first word, name).
    Word exploded, names;      // eq tables, object -> exploded value / name vector
    Word pruned;               // eq table, object -> the pruner's answer
    // Values here are a fixnum index, the **error** marker for refused objects, or
    // internal.*parcel-deferred* while a value waits. Parameters are entered first with indices 0
    // to n - 1.
    Word index;                // eq table, object -> index
    // Type numbers are given in the order in which rows first show each type, counting from 0.
    Word type_index;           // eq table, type symbol -> type number
    Word deferred;             // list of values waiting to be indexed
    Word illegal, unknown;     // lists of objects refused
    Word categorizer;          // the current categorizer, or ()
    // index_value refuses to work while this is (). object-parcel sets it to t only for the length
    // of its walk and then restores the earlier value.
    Word registering;          // t while object-parcel indexes
    // The symbols that top_level passed to internal.add-message, the last one first.
    Word messages;             // the message names registered at elaboration
};
State st;
// top_level registers the whole struct as a root of kStateWords words starting at by_clan[0].
// Every member must therefore be a Word, laid out contiguously.
constexpr long kStateWords = sizeof(State) / VLK_WORD_BYTES;

// literal_counter counts down from 0, so the first literal gets -1. row_counter starts at
// parameter_count - 1, so the first row gets index parameter_count. depth counts the index_value
// calls now active.
long literal_counter, row_counter, depth, depth_limit = kDepthLimit, parameter_count;

Word fix(long n) { return ll_int2obj(n); }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }
bool has_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
bool is_vector(Word x) { return has_clan(x, LL_CW_VECTOR); }
Word vector_of(long n) { return llv_make_vector(n * VLK_WORD_BYTES, 0); }
// The number of words that cover the row's byte length, which is the number of slots a row takes
// in the parcel.
long words_of(Word row) { return long(ll_words_for_bytes(ll_row_length(row))); }

// A sentinel for absent keys, so that () can be stored and read back as a real value. One case is
// a pruner that answered ().
Word missing() { return STR("no exploded value"); }
Word get(Word table, Word key) { return ll_gethash(key, table, missing()); }
bool has(Word table, Word key) { return get(table, key) != missing(); }
void put(Word table, Word key, Word value) { ll_puthash(key, table, value); }
// Lookups here default to (), not to the sentinel, because an absent role and a () role mean the
// same thing.
Word role(Role r, Word clan) { return ll_gethash(clan, st.by_clan[r], 0); }

// The counters and registering are left alone: parcel_graph resets the counters, and object-parcel
// restores registering.
void empty_tables()
{
    for (Word t : st.by_clan) ll_clrhash(t);
    for (Word t : {st.exploded, st.names, st.pruned, st.index, st.type_index}) ll_clrhash(t);
    st.deferred = st.illegal = st.unknown = 0;
    st.categorizer = 0;
}

// ---------------------------------------------------------------------------
// Parcelling: indexing the graph.

Word index_value(Word v);

// Any entry counts as indexed, even **error** or the deferred marker. So every object is walked
// once, which preserves sharing and stops cycles.
void ensure_indexed(Word v)
{
    if (!has(st.index, v)) index_value(v);
}

// The clan of a value: 2 for a character, 3 for a fixnum, 0 for (), the
// header's for a live row.
bool clan_of(Word v, Word *clan)
{
    // For a live row the header's clan word is 4k + 3, and shifting right by two gives k. Any
    // other immediate returns false, and index_by_category raises errnoa for it.
    if (ll_charp(v)) *clan = fix(2);
    else if (ll_fixnump(v)) *clan = fix(3);
    else if (v == 0) *clan = fix(0);
    else if (ll_rowp(v)) *clan = fix(ll_row_clan_word(v) >> 2);
    else return false;
    return true;
}

// The category of a clan, asking the categorizer for its first object; ()
// answered counts as (category: illegal).
Word category_of(Word clan, Word v)
{
    // The categorizer is asked only about the first object of each clan in a call. Later objects
    // of that clan share the cached answer.
    Word c = role(kCategory, clan);
    if (c) return c;
    Word answer = funcall(st.categorizer, v);
    // A () answer is treated as illegal, so the category is always recorded and the categorizer is
    // never asked again for this clan.
    if (!answer) answer = cons(KEY("category"), cons(SYM("illegal"), 0));
    const Word keys[kRoles] = {KEY("category"), KEY("daemon"),    KEY("exploder"), KEY("imploder"),
                               KEY("namer"),    KEY("retriever"), KEY("pruner")};
    // The answer is walked as keyword/value pairs: unknown keywords are skipped and a trailing odd
    // element is ignored. For example, (category: object exploder: f imploder: g) sets three roles
    // for the clan.
    for (Word l = answer; ll_consp(l) && ll_consp(ll_cdr(l)); l = ll_cdr(ll_cdr(l)))
        for (int r = 0; r < kRoles; r++)
            if (ll_car(l) == keys[r]) put(st.by_clan[r], clan, ll_car(ll_cdr(l)));
    c = role(kCategory, clan);
    // An answer that names roles but no category: leaves the category unset, and raise_symbol
    // reports it as obscure-error.
    return c ? c : raise_symbol(SYM("category"), SYM("obscure-error"), v);
}

// The pruner's answer for an object, asked once per call.
bool pruned_p(Word clan, Word v)
{
    // Without a pruner the object is never pruned. With one, the answer is cached per object so
    // the pruner runs once for it.
    Word pruner = role(kPruner, clan);
    if (!pruner) return false;
    Word answer = get(st.pruned, v);
    if (answer == missing()) {
        answer = call(pruner, v);
        put(st.pruned, v, answer);
    }
    return answer != 0;
}

// The name vector (first, name) of an object of a named clan, indexed.
void index_name(Word clan, Word v, Word first)
{
    // The vector holds the value that word 0 of the row would carry, plus the namer's result.
    // fill_slots later puts this vector's index into slot 0, and retrieve splits it apart again.
    Word namer = role(kNamer, clan);
    if (!namer) return;
    Word name = call(namer, v);
    Word nv = vector_of(2);
    ll_row_set(nv, 0, first);
    ll_row_set(nv, 1, name);
    put(st.names, v, nv);
    ensure_indexed(nv);
}

// An object that becomes a row: its index, then its contents (its words, or
// its exploded value), then its name vector.
Word index_row(Word clan, Word v, bool exploded)
{
    // The index is stored before the contents are walked. A cycle leading back to v then finds it
    // in st.index and does not recurse. With 2 parameters, the first row gets index 2.
    Word index = fix(++row_counter);
    put(st.index, v, index);
    bool pruned = pruned_p(clan, v);
    Word first;
    if (pruned) {
        // A pruned object's words are not walked; every slot it has will point at the pruned tag.
        put(st.exploded, v, SYM("internal.*pruned*"));
        first = SYM("internal.*pruned*");
    } else if (exploded) {
        // The exploded value is indexed like any other value. The object itself still becomes a
        // row with its own word count.
        Word e = call(role(kExploder, clan), v);
        put(st.exploded, v, e);
        ensure_indexed(e);
        first = e;
    } else {
        for (long k = 0; k < words_of(v); k++) ensure_indexed(ll_row_ref(v, size_t(k)));
        // An empty row has no first word, so its name vector carries ().
        first = words_of(v) > 0 ? ll_row_ref(v, 0) : 0;
    }
    index_name(clan, v, first);
    return index;
}

// Runs only in the outermost index_value, so it never re-enters itself. Values that its own
// indexing defers are pushed onto the same stack and handled by this loop.
Word drain_deferred()
{
    while (ll_consp(st.deferred)) {
        Word v = ll_car(st.deferred);
        st.deferred = ll_cdr(st.deferred);
        if (get(st.index, v) == SYM("internal.*parcel-deferred*")) {
            // The deferred marker is dropped before indexing, so the value then gets its real
            // index.
            ll_remhash(v, st.index);
            index_value(v);
        }
    }
    return 0;
}

Word index_by_category(Word v)
{
    Word clan;
    if (!clan_of(v, &clan)) return raise(SYM("object-clan"), SYM("errnoa"), v);
    Word c = category_of(clan, v);
    if (c == SYM("literal")) {
        // The counter is decremented before use. The first literal, normally the pruned tag, gets
        // -1, the next one -2, and so on.
        Word index = fix(--literal_counter);
        put(st.index, v, index);
        return index;
    }
    if (c == SYM("row") || c == SYM("object")) return index_row(clan, v, c == SYM("object"));
    if (c == SYM("illegal"))
        st.illegal = cons(v, st.illegal);
    else
        st.unknown = cons(v, st.unknown);
    // Refused objects are marked so that they are not categorized again. They are collected and
    // reported together after the walk.
    put(st.index, v, SYM("**error**"));
    return SYM("**error**");
}

// At most kDepthLimit indexings nest: deeper values wait on the deferred
// stack, which the outermost indexing empties, so long chains never nest
// deeply.
Word index_value(Word v)
{
    // Both checks are reported under parcel-object, whichever function is running.
    if (!ll_pred_objectp(v)) return raise(SYM("parcel-object"), SYM("internal.errnob"), v);
    if (!st.registering) return raise(SYM("parcel-object"), SYM("internal.unreg"), v);
    // The check comes before depth++, so the outermost call always indexes. Past the limit the
    // value is marked and pushed, and the caller continues without its index.
    if (depth > depth_limit) {
        st.deferred = cons(v, st.deferred);
        put(st.index, v, SYM("internal.*parcel-deferred*"));
        return SYM("internal.*parcel-deferred*");
    }
    depth++;
    Word index = index_by_category(v);
    // depth is 1 only in the outermost call, so only that call drains the deferred stack, after
    // its own value is done.
    if (depth == 1) drain_deferred();
    depth--;
    return index;
}

// ---------------------------------------------------------------------------
// Parcelling: building the parcel from the index.

// The values of the index by place: literals and rows.
struct Places {
    Word literals, rows;
};

// A callback for ll_maphash. Markers are not fixnums, and parameters (0 to n - 1) have no place,
// so both are skipped. With n = 2, index -1 goes to literal 0 and index 3 goes to row 1.
void place(void *data, Word key, Word value)
{
    Places *p = static_cast<Places *>(data);
    if (!ll_fixnump(value)) return;
    long i = long(ll_obj2int(value));
    if (i < 0)
        ll_row_set(p->literals, size_t(-i - 1), key);
    else if (i >= parameter_count)
        ll_row_set(p->rows, size_t(i - parameter_count), key);
}

Word index_in_parcel(Word v) { return get(st.index, v); }

// The type number of a row's clan, a new type taking the next number.
Word type_number(Word clan, Word *types)
{
    // Types are keyed by type symbol, while each new clan is pushed onto *types. For rows of clans
    // A, B, A the numbers are A = 0 and B = 1, and the list is (B A).
    Word type = call(SYM("clan-type"), clan);
    Word n = ll_gethash(type, st.type_index, missing());
    if (n != missing()) return n;
    // The table's count before insertion is the next free number.
    n = fix(long(ll_hash_table_count(st.type_index)));
    put(st.type_index, type, n);
    *types = cons(clan, *types);
    return n;
}

// The slots of row j: word indices, or the exploded value and the object's
// own index, or the pruned tag everywhere; a name vector in slot 0.
long fill_slots(Word v, Word slots, long at)
{
    Word clan;
    clan_of(v, &clan);
    long n = words_of(v);
    // This holds the exploded value, the pruned tag, or the sentinel for a row that is followed
    // word by word.
    Word e = get(st.exploded, v);
    // For an exploded 4-word object at index 5 whose exploded value has index 7, the slots are 7 5
    // 5 5. Every word except word 0 refers back to the object itself.
    for (long k = 0; k < n; k++) {
        Word index;
        if (e == SYM("internal.*pruned*"))
            index = fix(-1);
        else if (e != missing())
            index = k == 0 ? index_in_parcel(e) : index_in_parcel(v);
        else
            index = index_in_parcel(ll_row_ref(v, size_t(k)));
        ll_row_set(slots, size_t(at + k), index);
    }
    Word nv = get(st.names, v);
    // When the object has a name vector, its index replaces slot 0. The vector's own first element
    // keeps the value that slot 0 would have held.
    if (n > 0 && nv != missing()) ll_row_set(slots, size_t(at), index_in_parcel(nv));
    // The slots of each row follow one another in row order. The returned offset is where the next
    // row starts.
    return at + n;
}

Word build_parcel()
{
    // For example, literal_counter -3 gives 3 literals, and 2 parameters with row_counter 4 give
    // rows 2, 3 and 4, so 3 rows.
    long literal_count = -literal_counter, row_count = row_counter - (parameter_count - 1);
    Places p = {vector_of(literal_count), vector_of(row_count)};
    // A lambda without captures, so it converts to the plain function pointer that ll_maphash
    // takes.
    ll_maphash(st.index, [](void *data, Word k, Word v) { place(data, k, v); }, &p);
    Word row_types = vector_of(row_count), row_lengths = vector_of(row_count), type_clans = 0;
    long total = 0;
    for (long j = 0; j < row_count; j++) {
        Word v = ll_row_ref(p.rows, size_t(j)), clan;
        clan_of(v, &clan);
        ll_row_set(row_types, size_t(j), type_number(clan, &type_clans));
        ll_row_set(row_lengths, size_t(j), fix(words_of(v)));
        total += words_of(v);
    }
    Word slots = vector_of(total);
    // This pass must come after every row is placed, because slots refer to other rows by index.
    for (long j = 0, at = 0; j < row_count; j++) at = fill_slots(ll_row_ref(p.rows, size_t(j)), slots, at);
    long type_count = long(ll_hash_table_count(st.type_index));
    Word types = vector_of(type_count), daemons = vector_of(type_count), imploders = vector_of(type_count),
         retrievers = vector_of(type_count);
    // type_clans holds the clans of the types, the last type first.
    for (long t = type_count - 1; t >= 0; t--, type_clans = ll_cdr(type_clans)) {
        Word clan = ll_car(type_clans);
        ll_row_set(types, size_t(t), call(SYM("clan-type"), clan));
        // An absent role stores (), which the rebuilding side reads as no hook for that type.
        ll_row_set(daemons, size_t(t), role(kDaemon, clan));
        ll_row_set(imploders, size_t(t), role(kImploder, clan));
        ll_row_set(retrievers, size_t(t), role(kRetriever, clan));
    }
    Word a[] = {KEY("version"),     fix(kVersion), KEY("types"),           types,       KEY("type-daemons"),
                daemons,            KEY("type-imploders"), imploders,      KEY("type-retrievers"), retrievers,
                KEY("literals"),    p.literals,    KEY("parameter-nb"),    fix(parameter_count), KEY("row-types"),
                row_types,          KEY("row-lengths"), row_lengths,       KEY("row-slots"), slots};
    return call_array(SYM("internal.make-parcel"), long(sizeof a / sizeof *a), a);
}

// Parameters are preset in st.index, so the walk stops at them and refers to them by index. A
// repeated parameter keeps its last position.
Word parcel_graph(Word object, Word parameters, Word categorizer)
{
    empty_tables();
    st.categorizer = categorizer;
    depth = 0;
    parameter_count = long(ll_vector_length(parameters));
    for (long i = 0; i < parameter_count; i++) put(st.index, ll_row_ref(parameters, size_t(i)), fix(i));
    literal_counter = 0;
    row_counter = parameter_count - 1;
    // The tag is indexed before the root. When it is categorized as a literal it takes index -1
    // (literal 0), which parcel-object checks.
    ensure_indexed(SYM("internal.*pruned*"));
    ensure_indexed(object);
    // Illegal objects are reported before objects of unknown category. Either report stops the
    // call before anything is built.
    if (st.illegal) return raise(SYM("object-parcel"), SYM("internal.parcel-illegal-objects"), st.illegal);
    if (st.unknown) return raise_symbol(SYM("object-parcel"), SYM("unknown-category-for"), st.unknown);
    // A root among the parameters leaves nothing to stand for it.
    if (row_counter < parameter_count && literal_counter > -2)
        return raise(SYM("object-parcel"), SYM("internal.parcel-inconsistent-param"), fix(parameter_count - 1),
                     parameters);
    return build_parcel();
}

VLK_DEFUN(object_parcel, "object-parcel", Word object, Rest options)
{
    const Word known[] = {KEY("categorizer"), KEY("parameters")};
    Word v[2], report;
    bool given[2];
    if (!vlk::keywords::parse(SELF, options, 0, known, 2, v, given, &report)) return report;
    // The default categorizer answers illegal for objects that velk-parcel-category leaves
    // uncategorized.
    Word categorizer = given[0] ? v[0] : ll_symbol_function(SYM("conservative-velk-parcel-category"));
    Word parameters = given[1] ? v[1] : vector_of(0);
    if (!ll_functionp(categorizer)) return raise(SELF, SYM("errfun"), categorizer);
    if (!is_vector(parameters)) return not_a(SELF, SYM("<vector>"), SYM("parameters"), parameters);
    Word registering = st.registering;
    long limit = depth_limit;
    // The cleanup runs even on a non-local exit. It restores registering and the depth limit and
    // empties the tables, so the graph is not kept after the call.
    return protect(
        [object, parameters, categorizer] {
            st.registering = ll_t();
            depth_limit = kDepthLimit;
            return parcel_graph(object, parameters, categorizer);
        },
        [registering, limit] {
            st.registering = registering;
            depth_limit = limit;
            empty_tables();
        });
}

// ---------------------------------------------------------------------------
// Rebuilding.

struct Parcel {
    // rows first holds the new rows and then, after retrieve, what the retrievers returned. The
    // per-type vectors (daemons, imploders, retrievers, row_clans) are indexed by type number
    // through type_of_row.
    Word literals, parameters, rows, slots, lengths, types, row_types, daemons, imploders, retrievers;
    Word row_clans;  // clan word of each type (fixnum)
    Word pruned;     // per row: the pruned flag
};

Word field(Word accessor, Word parcel) { return call(accessor, parcel); }

// Decodes an index from the parcel. With 2 parameters, -1 is literal 0, 1 is parameter 1 and 3 is
// row 1. An index out of range gives ().
Word value_at(const Parcel &p, Word index)
{
    long i = long(ll_obj2int(index)), n = long(ll_vector_length(p.parameters));
    if (i < 0) return -i - 1 < long(ll_vector_length(p.literals)) ? ll_row_ref(p.literals, size_t(-i - 1)) : 0;
    if (i < n) return ll_row_ref(p.parameters, size_t(i));
    return i - n < long(ll_vector_length(p.rows)) ? ll_row_ref(p.rows, size_t(i - n)) : 0;
}

Word type_of_row(const Parcel &p, Word vector, long j)
{
    return ll_row_ref(vector, size_t(ll_obj2int(ll_row_ref(p.row_types, size_t(j)))));
}

// Each type's clan word, its class finalized.
Word resolve_types(Parcel &p)
{
    long n = long(ll_vector_length(p.types));
    p.row_clans = vector_of(n);
    for (long t = 0; t < n; t++) {
        Word type = ll_row_ref(p.types, size_t(t));
        Word clan = call(SYM("type-clan"), type);
        if (!ll_fixnump(clan)) return raise_symbol(SYM("parcel-object"), SYM("errncl"), type);
        ll_row_set(p.row_clans, size_t(t), clan);
        Word klass = fbound(SYM("find-class")) ? call(SYM("find-class"), type) : 0;
        if (klass && !has_clan(klass, LL_CW_SYMBOL) && fbound(SYM("class-finalized-p")) &&
            !call(SYM("class-finalized-p"), klass))
            call(SYM("finalize-inheritance"), klass);
    }
    return 0;
}

// Every row is made and zeroed before any slot is filled, so a slot can refer to a later row or to
// a cycle.
void make_rows(Parcel &p)
{
    long n = long(ll_vector_length(p.row_types));
    p.rows = vector_of(n);
    p.pruned = vector_of(n);
    for (long j = 0; j < n; j++) {
        long words = long(ll_obj2int(ll_row_ref(p.lengths, size_t(j))));
        Word clan = type_of_row(p, p.row_clans, j);
        // The header's clan word is rebuilt as 4k + 3 from the clan number that resolve_types
        // found.
        Word row = lli_make_array(words * VLK_WORD_BYTES, Word(4 * ll_obj2int(clan) + 3));
        for (long k = 0; k < words; k++) ll_row_set(row, size_t(k), 0);
        ll_row_set(p.rows, size_t(j), row);
    }
}

// A row's slots are at [start, start + its length) of the slot vector; a
// retrieved object of another length is written only where both have words.
void fill(const Parcel &p, bool second, Word unloaded)
{
    long at = 0;
    for (size_t j = 0; j < ll_vector_length(p.rows); j++) {
        Word row = ll_row_ref(p.rows, j);
        long recorded = long(ll_obj2int(ll_row_ref(p.lengths, j)));
        // A retrieved object that is not a row gets no words written. at still advances by the
        // recorded length, so later rows stay aligned.
        long words = ll_rowp(row) ? std::min(recorded, words_of(row)) : 0;
        bool retrieved = second && type_of_row(p, p.retrievers, long(j));
        for (long k = 0; k < words; k++) {
            Word v = value_at(p, ll_row_ref(p.slots, size_t(at + k)));
            // For a retrieved row, slot 0 decodes to its name vector, and the value kept is the
            // vector's first element.
            if (retrieved && k == 0) v = is_vector(v) && ll_vector_length(v) > 0 ? ll_row_ref(v, 0) : v;
            if (!second || v != unloaded) ll_row_set(row, size_t(k), v);
        }
        at += recorded;
    }
}

void retrieve(Parcel &p, Word unloaded)
{
    for (size_t j = 0; j < ll_vector_length(p.rows); j++) {
        Word retriever = type_of_row(p, p.retrievers, long(j));
        if (!retriever) continue;
        // After the first fill, word 0 of a named row holds its name vector. The first element
        // goes back into word 0, and the name is passed to the retriever.
        Word row = ll_row_ref(p.rows, j), nv = ll_row_ref(row, 0);
        Word first = is_vector(nv) && ll_vector_length(nv) > 0 ? ll_row_ref(nv, 0) : 0;
        Word name = is_vector(nv) && ll_vector_length(nv) > 1 ? ll_row_ref(nv, 1) : 0;
        ll_row_set(row, 0, first);
        // literal 0 was set to the unloaded value, so a pruned row's first word decodes to it.
        // That is how pruning is detected here.
        Word pruned = first == unloaded ? ll_t() : 0;
        ll_row_set(p.pruned, j, pruned);
        ll_row_set(p.rows, j, call(retriever, row, name, pruned));
    }
}

void implode_and_finish(const Parcel &p)
{
    for (size_t j = 0; j < ll_vector_length(p.rows); j++) {
        Word imploder = type_of_row(p, p.imploders, long(j));
        Word row = ll_row_ref(p.rows, j);
        // Pruned rows, empty rows and non-rows are not imploded.
        if (!imploder || ll_row_ref(p.pruned, j) || !ll_rowp(row) || words_of(row) == 0) continue;
        Word exploded = ll_row_ref(row, 0);
        // Word 0 held the exploded value. It now refers to the row itself, like the other words of
        // an exploded object.
        ll_row_set(row, 0, row);
        call(imploder, row, exploded);
    }
    // Daemons run only after every imploder has run. Each gets the row, the parameters and the
    // row's pruned flag.
    for (size_t j = 0; j < ll_vector_length(p.rows); j++) {
        Word daemon = type_of_row(p, p.daemons, long(j));
        if (daemon) call(daemon, ll_row_ref(p.rows, j), p.parameters, ll_row_ref(p.pruned, j));
    }
}

Word rebuild(Parcel &p, Word unloaded)
{
    Word report = resolve_types(p);
    if (report) return report;
    make_rows(p);
    fill(p, false, unloaded);
    retrieve(p, unloaded);
    fill(p, true, unloaded);
    implode_and_finish(p);
    // The root was indexed right after the pruned tag. It is therefore row 0, or literal 1 when it
    // was itself a literal.
    if (ll_vector_length(p.rows) > 0) return ll_row_ref(p.rows, 0);
    return ll_vector_length(p.literals) > 1 ? ll_row_ref(p.literals, 1) : 0;
}

Word check_parcel(const Parcel &p, Word parcel)
{
    Word version = field(SYM("internal.parcel-version"), parcel);
    // Only a parcel of version 3 is accepted.
    if (version != fix(kVersion)) return raise(SYM("parcel-object"), SYM("internal.erripv"), fix(kVersion), version);
    Word n = field(SYM("internal.parcel-parameter-nb"), parcel);
    if (!ll_fixnump(n) || long(ll_vector_length(p.parameters)) != ll_obj2int(n))
        return raise(SYM("parcel-object"), SYM("internal.parcel-inconsistent-param"), fix(ll_obj2int(n) - 1),
                     p.parameters);
    // This runs before parcel-object replaces literal 0 with the unloaded value.
    if (!is_vector(p.literals) || ll_vector_length(p.literals) == 0 ||
        ll_row_ref(p.literals, 0) != SYM("internal.*pruned*")) {
        // The report carries the failed condition as a form: (eq (vref literals 0)
        // internal.pruned-tag).
        Word form = cons(SYM("eq"), cons(cons(SYM("vref"), cons(SYM("literals"), cons(fix(0), 0))),
                                         cons(SYM("internal.pruned-tag"), 0)));
        return raise(SYM("parcel-object"), SYM("assertion-failed"), form);
    }
    return 0;
}

VLK_DEFUN(parcel_object, "parcel-object", Word parcel, Rest options)
{
    const Word known[] = {KEY("parameters"), KEY("unloaded-value")};
    Word v[2], report;
    bool given[2];
    if (!vlk::keywords::parse(SELF, options, 0, known, 2, v, given, &report)) return report;
    Word parameters = given[0] ? v[0] : vector_of(0), unloaded = given[1] ? v[1] : SYM("*unloaded*");
    if (!is_vector(parameters)) return not_a(SELF, SYM("<vector>"), SYM("parameters"), parameters);
    Parcel p = {};
    p.parameters = parameters;
    p.literals = field(SYM("internal.parcel-literals"), parcel);
    report = check_parcel(p, parcel);
    if (report) return report;
    p.types = field(SYM("internal.parcel-types"), parcel);
    p.row_types = field(SYM("internal.parcel-row-types"), parcel);
    p.lengths = field(SYM("internal.parcel-row-lengths"), parcel);
    p.slots = field(SYM("internal.parcel-row-slots"), parcel);
    p.daemons = field(SYM("internal.parcel-type-daemons"), parcel);
    p.imploders = field(SYM("internal.parcel-type-imploders"), parcel);
    p.retrievers = field(SYM("internal.parcel-type-retrievers"), parcel);
    Word literals = p.literals;
    // The rebuild lambda captures a pointer because rebuild changes the Parcel, and p lives until
    // protect returns.
    Parcel *pp = &p;
    // Every pruned slot refers to literal 0, so during the rebuild each of them decodes to the
    // unloaded value. The cleanup puts the tag back, which keeps the parcel usable again.
    ll_row_set(literals, 0, unloaded);
    return protect([pp, unloaded] { return rebuild(*pp, unloaded); },
                   [literals] { ll_row_set(literals, 0, VLK_NAMED("internal.*pruned*")); });
}

// ---------------------------------------------------------------------------
// Categorizers and hash sets.

VLK_DEFUN(intrusive_category, "intrusive-velk-parcel-category", Word object)
{
    // This differs from the conservative categorizer only in what it does with a () answer: it
    // makes the object a row followed word by word.
    Word answer = call(SYM("velk-parcel-category"), object);
    return answer ? answer : cons(KEY("category"), cons(SYM("row"), 0));
}

VLK_DEFUN(conservative_category, "conservative-velk-parcel-category", Word object)
{
    Word answer = call(SYM("velk-parcel-category"), object);
    return answer ? answer : cons(KEY("category"), cons(SYM("illegal"), 0));
}

// The members, from the last entry of the table to the first.
VLK_DEFUN(explode_hash_set, "parcel-explode-hash-set", Word set)
{
    // Members are pushed as the iterator yields them and then reversed, so the list follows the
    // iterator's order.
    Word members = 0;
    for (Word e = call(SYM("internal.make-hash-iterator"), set); !call(SYM("internal.hash-iterator-empty-p"), set, e);
         e = call(SYM("internal.pop-hash-iterator"), set, e))
        members = cons(call(SYM("internal.pointer-pointer-ref"), e, fix(0)), members);
    Word reversed = 0;
    for (; ll_consp(members); members = ll_cdr(members)) reversed = cons(ll_car(members), reversed);
    return reversed;
}

// A new set of the members, copied into the row, which keeps its identity.
VLK_DEFUN(implode_hash_set, "parcel-implode-hash-set", Word row, Word members)
{
    // The set is built from scratch and then copied over the row. Every reference to the row then
    // sees a set holding the members.
    Word set = call(SYM("make-hash-set"));
    for (Word l = members; ll_consp(l); l = ll_cdr(l)) call(SYM("hsset"), set, ll_car(l));
    call(SYM("internal.copy-row-into"), set, row);
    return 0;
}

// A method of velk-parcel-category answering a constant.
VLK_ENTRY(constant_category, "velk-parcel-category", Self self, Word next, Word zero, Word object)
{
    // Returns the answer that define_category captured in the closure. The dispatch arguments are
    // not used.
    return self.system_field(0);
}

Word plist(std::initializer_list<Word> words)
{
    Word l = 0;
    // Conses from the last word back, so the list keeps the given order.
    for (auto w = words.end(); w != words.begin();) l = cons(*--w, l);
    return l;
}

bool class_exists(Word name)
{
    return call(SYM("find-class"), name) != 0;
}

void define_category(Word gf, Word klass, Word answer)
{
    // Each method specializes on the one class klass and answers its constant for any object of
    // it.
    call(SYM("telos.make-defined-method"), gf, 0, fix(257), cons(klass, 0), closure(&entry<constant_category>, answer),
         SYM("<method>"));
}

void define_categories()
{
    // Without the generic-function machinery or find-class, no methods are defined here.
    if (!fbound(SYM("telos.make-generic-function")) || !fbound(SYM("find-class"))) return;
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), SYM("velk-parcel-category"),
                   fix(257), SYM("<method>"), 0);
    ll_set_symbol_function(SYM("velk-parcel-category"), gf);
    Word literal = plist({KEY("category"), SYM("literal")}), row = plist({KEY("category"), SYM("row")}),
         illegal = plist({KEY("category"), SYM("illegal")}),
         hash_set = plist({KEY("category"), SYM("object"), KEY("exploder"), SYM("parcel-explode-hash-set"),
                           KEY("imploder"), SYM("parcel-implode-hash-set")});
    struct Method {
        Word klass, answer;
    } methods[] = {{SYM("<object>"), 0},          {SYM("<string>"), literal},       {SYM("<id>"), literal},
                   {SYM("<number>"), literal},    {SYM("<char>"), literal},         {SYM("<null>"), literal},
                   {SYM("<cons>"), row},          {SYM("<vector>"), row},           {SYM("<hash-set>"), hash_set},
                   {SYM("<hash-table>"), illegal}, {SYM("<address>"), illegal},     {SYM("<function>"), illegal},
                   {SYM("<pattern-table>"), illegal}};
    for (const Method &m : methods) {
        if (class_exists(m.klass)) {
            define_category(gf, m.klass, m.answer);
        } else if (m.klass == SYM("<number>")) {
            // Until the numbers have their common class, each number class
            // that exists answers for it.
            for (Word k : {SYM("<int>"), SYM("<float>"), SYM("<big-int>"), SYM("<ratio>")})
                if (class_exists(k)) define_category(gf, k, m.answer);
        }
    }
}

struct Message {
    const char *name, *english, *french;
};
constexpr Message kMessages[] = {
    {"internal.parcel-inconsistent-param", "Unconsitent parameters", "Paramètres incohérents"},
    {"internal.unreg", "Unregistered object during parcelling", "Objet inconnu durant l'emballage"},
    {"internal.errnob", "Not an object", "N'est pas un objet"},
    {"internal.erripv", "Incompatible parcel version (only %d is supported)",
     "Version de paquet incompatible (version courante: %d)"},
    {"internal.parcel-illegal-objects", "Encountered objects of category `illegal'", "Objets de catégorie `illegal'"},
};

void top_level()
{
    // The root is registered before the state is zeroed and the tables are made, so every table is
    // reachable from the moment it exists.
    ll_check_in_roots(&st.by_clan[0], kStateWords, VLK_SEG_PRIVATE_BSS);
    st = State{};
    for (Word &t : st.by_clan) t = ll_make_hash_table_eq(16);
    for (Word *t : {&st.exploded, &st.names, &st.pruned, &st.index, &st.type_index}) *t = ll_make_hash_table_eq(64);
    define_categories();
    // The messages are added only when internal.add-message is already bound. Their names are kept
    // on st.messages.
    if (!fbound(SYM("internal.add-message"))) return;
    for (const Message &m : kMessages) {
        Word name = vlk_string2symbol(m.name);
        st.messages = cons(name, st.messages);
        call(SYM("internal.add-message"), name, ll_make_string_copying_c(m.english),
             ll_make_string_copying_c(m.french), 0);
    }
}

}  // namespace

VLK_MODULE(vlkparcele, "standard", top_level)
