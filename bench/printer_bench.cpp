// The printer against a plain C++ serializer of the same 10 MB of mixed
// forms (lists of integers, symbols and strings with escapes), in one run;
// and reading the text back with read through a string stream against a
// plain C++ parser of the same text. Each runs for a few seconds, so that the
// collections of the steady state are counted, not the first heap growth.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_kernel.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }

constexpr long kTextBytes = 10L << 20;

// The form printed over and over, and the printed text, kept from roots.
struct Roots {
    LL_object form, text;
} roots;

LL_object list(std::initializer_list<LL_object> items)
{
    LL_object r = 0;
    for (auto it = std::rbegin(items); it != std::rend(items); ++it) r = ll_make_cons(*it, r);
    return r;
}
LL_object str(const char *s) { return ll_make_string_copying_c(s); }

void start()
{
    static bool started = false;
    vlk_bench_start_library<256L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(&roots.form, 2, VLK_SEG_PRIVATE_BSS);
    LL_SFUNCALL(sym("telos.convert-structure-classes"), 0);
    LL_SFUNCALL(sym("internal.initialize-std-streams"), 0);
    roots.form = list({sym("define"), sym("point-distance"), list({sym("a"), sym("b")}),
                       str("Distance between \"a\" and b."),
                       list({sym("sqrt"), list({sym("+"), ll_int2obj(12345), ll_int2obj(-678), ll_int2obj(90)})}),
                       list({str("tab\tinside"), sym("end-of-form"), ll_int2obj(536870911)})});
}

LL_object call(const char *name, LL_object a) { return LL_SFUNCALL(sym(name), 1, a); }

// A string stream without margin or limits.
LL_object plain_string_stream(LL_object text)
{
    LL_object s = text ? call("make-string-stream", text) : LL_SFUNCALL(sym("make-string-stream"), 0);
    LL_SFUNCALL(sym("internal.stream-right-margin-set"), 2, s, LL_object(0));
    LL_SFUNCALL(sym("internal.stream-max-characters-set"), 2, s, ll_int2obj(0));
    return s;
}

// ---- The plain C++ side.

void serialize(std::string &out, LL_object x)
{
    if (ll_fixnump(x)) {
        char text[32];
        out.append(text, size_t(snprintf(text, sizeof text, "%ld", long(ll_obj2int(x)))));
    } else if (ll_row_clan_word(x) == LL_CW_SYMBOL) {
        out.append(ll_symbol_name_chars(x), ll_symbol_name_length(x));
    } else if (ll_row_clan_word(x) == LL_CW_STRING) {
        out += '"';
        for (const char *p = ll_string_chars(x), *end = p + ll_string_length(x); p < end; p++) {
            if (*p == '"' || *p == '\\') out += '\\', out += *p;
            else if (*p == '\t') out += "\\t";
            else out += *p;
        }
        out += '"';
    } else {
        out += '(';
        for (LL_object l = x; l; l = ll_cdr(l)) {
            serialize(out, ll_car(l));
            if (ll_cdr(l)) out += ' ';
        }
        out += ')';
    }
}

// A parsed node: an integer, a name, a string or a list of nodes.
struct Node {
    enum { INT, NAME, STRING, LIST } kind;
    long value = 0;
    std::string text;
    std::vector<Node> items;
};

Node parse(const char *&p)
{
    while (*p == ' ' || *p == '\n') p++;
    Node n;
    if (*p == '(') {
        n.kind = Node::LIST;
        p++;
        while (*p == ' ' || *p == '\n') p++;
        while (*p != ')') {
            n.items.push_back(parse(p));
            while (*p == ' ' || *p == '\n') p++;
        }
        p++;
    } else if (*p == '"') {
        n.kind = Node::STRING;
        for (p++; *p != '"'; p++) {
            if (*p == '\\') p++, n.text += *p == 't' ? '\t' : *p;
            else n.text += *p;
        }
        p++;
    } else {
        const char *start = p;
        while (*p && !strchr(" \n()\"", *p)) p++;
        char *end;
        n.value = strtol(start, &end, 10);
        if (end == p && end != start) n.kind = Node::INT;
        else n.kind = Node::NAME, n.text.assign(start, size_t(p - start));
    }
    return n;
}

// ---- The benchmarks.

// The 10 MB text printed by the printer, one form a line. A string stream
// flushes its output in pieces of 200 characters unless its buffer is made
// larger: each piece is a new string above the size classes.
LL_object print_text(long piece = 0)
{
    long form_length = long(ll_string_length(call("sprin", roots.form))) + 1;
    LL_object s = plain_string_stream(0);
    if (piece) {
        LL_SFUNCALL(sym("internal.stream-output-buffer-set"), 2, s, lli_make_string(piece, ' '));
        LL_SFUNCALL(sym("internal.stream-output-buffer-size-set"), 2, s, ll_int2obj(piece));
    }
    for (long n = 0; n < kTextBytes; n += form_length) {
        LL_SFUNCALL(sym("prin"), 2, roots.form, s);
        LL_SFUNCALL(sym("newline"), 1, s);
    }
    return call("string-stream-contents", s);
}

void BM_VelkPrint(benchmark::State &state)
{
    start();
    for (auto _ : state) {
        roots.text = print_text();
        benchmark::DoNotOptimize(roots.text);
    }
    state.SetBytesProcessed(state.iterations() * long(ll_string_length(roots.text)));
}

void BM_VelkPrintLargePieces(benchmark::State &state)
{
    start();
    for (auto _ : state) {
        roots.text = print_text(8192);
        benchmark::DoNotOptimize(roots.text);
    }
    state.SetBytesProcessed(state.iterations() * long(ll_string_length(roots.text)));
}

void BM_CppPrint(benchmark::State &state)
{
    start();
    std::string out;
    for (auto _ : state) {
        out.clear();
        while (long(out.size()) < kTextBytes) {
            serialize(out, roots.form);
            out += '\n';
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * long(out.size()));
}

void BM_VelkRead(benchmark::State &state)
{
    start();
    if (!roots.text) roots.text = print_text();
    long forms = 0;
    for (auto _ : state) {
        LL_object s = plain_string_stream(roots.text);
        forms = 0;
        while (LL_SFUNCALL(sym("read"), 3, s, LL_object(0), s) != s) forms++;
    }
    state.counters["forms"] = double(forms);
    state.SetBytesProcessed(state.iterations() * long(ll_string_length(roots.text)));
}

void BM_CppParse(benchmark::State &state)
{
    start();
    std::string text;
    while (long(text.size()) < kTextBytes) {
        serialize(text, roots.form);
        text += '\n';
    }
    long forms = 0;
    for (auto _ : state) {
        const char *p = text.c_str();
        forms = 0;
        for (;;) {
            while (*p == ' ' || *p == '\n') p++;
            if (!*p) break;
            benchmark::DoNotOptimize(parse(p));
            forms++;
        }
    }
    state.counters["forms"] = double(forms);
    state.SetBytesProcessed(state.iterations() * long(text.size()));
}

}  // namespace

BENCHMARK(BM_VelkPrint)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_VelkPrintLargePieces)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_CppPrint)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_VelkRead)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_CppParse)->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
