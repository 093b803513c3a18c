// The expansion-time cost of one clause of `for`: the iterator made with
// make-instance from the clause's parts, then asked the protocol's eight
// questions, as the loop's expander does for every clause it parses.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/eval.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }
// Makes the keywords that name the iterator's initargs.
LL_object key(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }
// Reads one form from its text through the kernel's sread, so clause parts are forms as the
// expander sees them.
LL_object read_form(const char *text) { return LL_SFUNCALL(sym("sread"), 1, ll_make_string_copying_c(text)); }

// A clause: its iterator class, variables, value form and prepositions.
struct Clause {
    // Source texts, read into objects once in start.
    const char *klass, *vars, *value, *prepositions;
};
// The benchmark's argument, 0 to 3, picks one of these four clauses.
const Clause clauses[] = {
    {"internal.<for-iterator-in>", "x", "l", "()"},
    {"internal.<for-iterator-from>", "i", "0", "(to: n by: 2)"},
    {"internal.<for-iterator-in-vector>", "(i x)", "(f)", "(from: 1 below: n)"},
    {"internal.<for-iterator-in-hash-table>", "(k v)", "h", "()"},
};
// ROOTED counts the columns: one row of rooted holds a clause's class and three read forms.
enum { CLASS, VARS, VALUE, PREPOSITIONS, ROOTED };
// Registered as roots in start, so the collector keeps these objects across iterations.
LL_object rooted[sizeof clauses / sizeof *clauses][ROOTED];
// The symbols of the eight questions, each called through its function cell.
LL_object questions[8];
// make-instance and the initargs of an iterator.
enum { MAKE_INSTANCE, VARS_KEY, VALUE_KEY, PREPOSITIONS_KEY, NAMES };
LL_object names[NAMES];

void start()
{
    // Only the first benchmark to run does the setup; later calls return at once.
    static bool started = false;
    vlk_bench_start_library<256L << 20>();
    if (started) return;
    started = true;
    // The evaluator library is elaborated before any of the lookups below.
    llo_libvlkeval_elaborate_libvlkeval(0, 0, nullptr, nullptr, nullptr);
    // The arrays become roots before they are filled, so objects made during setup stay reachable
    // if a later allocation collects.
    ll_check_in_roots(&rooted[0][0], sizeof rooted / sizeof(LL_object), VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(questions, 8, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(names, NAMES, VLK_SEG_PRIVATE_BSS);
    names[MAKE_INSTANCE] = sym("make-instance");
    names[VARS_KEY] = key("vars");
    names[VALUE_KEY] = key("value");
    names[PREPOSITIONS_KEY] = key("prepositions");
    const char *gf_names[8] = {"internal.compute-for-iterator-temp-bindings", "internal.compute-for-iterator-bindings",
                            "internal.compute-for-iterator-ivar-bindings", "internal.compute-for-tests",
                            "internal.compute-for-iterator-verifs",        "internal.compute-for-iteration-setters",
                            "internal.compute-for-index-setters",          "internal.for-iterator-legal-preps"};
    for (int q = 0; q < 8; q++) questions[q] = sym(gf_names[q]);
    for (size_t i = 0; i < sizeof clauses / sizeof *clauses; i++) {
        rooted[i][CLASS] = LL_SFUNCALL(sym("find-class"), 1, sym(clauses[i].klass));
        rooted[i][VARS] = read_form(clauses[i].vars);
        rooted[i][VALUE] = read_form(clauses[i].value);
        rooted[i][PREPOSITIONS] = read_form(clauses[i].prepositions);
    }
}

void BM_ClauseAnswers(benchmark::State &state)
{
    start();
    // The row of the chosen clause, e.g. 2 gives the in-vector clause with (i x), (f) and (from: 1
    // below: n).
    const LL_object *c = rooted[state.range(0)];
    state.SetLabel(clauses[state.range(0)].klass);
    for (auto _ : state) {
        // Seven arguments: the class and three keyword/value pairs; a fresh iterator per iteration
        // counts its creation in the time.
        LL_object it = LL_SFUNCALL(names[MAKE_INSTANCE], 7, c[CLASS], names[VARS_KEY], c[VARS], names[VALUE_KEY],
                                   c[VALUE], names[PREPOSITIONS_KEY], c[PREPOSITIONS]);
        // Each question gets the new iterator as its only argument.
        for (LL_object q : questions) benchmark::DoNotOptimize(LL_SFUNCALL(q, 1, it));
    }
}
BENCHMARK(BM_ClauseAnswers)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
