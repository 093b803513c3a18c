// The test-file runner: elaborates the libraries of ivelk (run time,
// evaluator, development) in its order, then reads each test file given on
// the command line with the kernel reader and checks every test in it. A test file is a sequence of expressions, each
// followed by its expected value, or by (error) or (error <class>) when it
// must signal an error, grouped in series by label forms such as
// (test-series: name). The process exits with status 1 when a test fails. In
// an expected value, the symbol test.any matches any value (a raw machine word
// in an error report).
//
//   vt_runner file... [-boot-module] [-boot-errors] [-library-errors]
//                     [-stand-in-eval] [-vlk-<configuration flag> value...]
//                     [-lli-<image flag> value...] [-<run flag> value...]
//
// The command line is read as an executable's is: the test files are the
// words before the first flag (the top arguments), the configuration flags
// apply, image flags are seen by the libraries' elaboration, run flags by the
// tests, and argv answers the whole line. Each expression is evaluated with
// `eval`, which walks and interprets it. By default `error` is the support
// module's recorder.
//   -boot-module     the boot module vlkboote is elaborated once more after the
//                    library, so that its boot printing and report functions,
//                    which the error module replaced, are in force again.
//   -boot-errors     the same, and `error` and internal.find-message-error
//                    are the boot definitions too, so that an error ends the
//                    process with the boot report.
//   -library-errors  `error` is the library's own; each test is evaluated under
//                    a catch of internal.*error-tag*, where its errors unwind.
//   -stand-in-eval   `eval` is the support module's small evaluator
//                    (test.stand-in-eval), for the files that test what the
//                    walker and the interpreter themselves stand on.
#include <cmath>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "vlk/dev.h"
#include "vlk/eval.h"
#include "vlk/module_kit.h"
#include "vlk/select.h"
#include "vlk/runtime.h"
#include "vt_support.h"

VLK_MODULE_DECLARE(vlkboote)

namespace {

constexpr long kHeapBytes = 64L << 20;
alignas(16) char heap_area[kHeapBytes];

// Relative tolerance of float comparisons.
constexpr double kFloatTolerance = 1e-10;

// Words of a test stream: the reader's five.
constexpr long kStreamWords = 5;

// Symbols the runner uses, interned once into roots.
struct Symbols {
    LL_object test_series_kw, test_series, time_series_kw, time_series, test_serie, error, error_kw, equal,
        eval_result_p, any;
};
Symbols sy;

// One file's state, from a root while the file runs.
struct FileRoots {
    LL_object stream, expression, expected, actual;
};
FileRoots fr;

LL_object symbol(const char *dotted) { return vlk_string2symbol(dotted); }
LL_object keyword(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }

void init_symbols()
{
    ll_check_in_roots(&sy.test_series_kw, sizeof sy / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&fr.stream, sizeof fr / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    sy = {keyword("test-series"), symbol("test-series"), keyword("time-series"), symbol("time-series"),
          symbol("test-serie"),   symbol("error"),       keyword("error"),       symbol("equal"),
          keyword("eval-result-p"), symbol("test.any")};
}

bool is_clan(LL_object x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
bool is_float(LL_object x) { return is_clan(x, LL_CW_FLOAT); }
bool is_number(LL_object x)
{
    return ll_fixnump(x) || is_float(x) || is_clan(x, LL_CW_BIG_INT) || is_clan(x, LL_CW_RATIO);
}
bool equal_defined() { return ll_row_clan_word(ll_symbol_function(sy.equal)) != LL_CW_UNDEFINED_FUNCTION; }
// equal through its symbol; identity while no module defines it.
LL_object call_equal(LL_object a, LL_object b) { return equal_defined() ? vlk::kit::call(sy.equal, a, b) : a == b; }

// The comparison of an actual value a with an expected value b.
bool equalp(LL_object a, LL_object b, bool top)
{
    if (b == sy.any) return true;
    if (!a) return !b;
    if (!b) return false;
    if (ll_fixnump(a) || ll_fixnump(b)) return a == b;
    if (a == b) return true;
    if (is_float(a) && is_float(b)) {
        double x = ll_float_value(a), y = ll_float_value(b);
        if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
        if (x == y) return true;
        return y == 0 ? std::fabs(x) <= kFloatTolerance : std::fabs((x - y) / y) <= kFloatTolerance;
    }
    if (is_number(a) && is_number(b)) return ll_object_clan(a) == ll_object_clan(b) && call_equal(a, b);
    if (is_clan(a, LL_CW_STRING)) return is_clan(b, LL_CW_STRING) && lli_eqstring(a, b);
    if (is_clan(b, LL_CW_STRING)) return false;
    if (is_clan(b, LL_CW_CONS)) {
        if (!is_clan(a, LL_CW_CONS)) return false;
        if (top && ll_car(a) == sy.error && ll_car(b) == sy.error) return true;
        return equalp(ll_car(a), ll_car(b), false) && equalp(ll_cdr(a), ll_cdr(b), false);
    }
    if (is_clan(a, LL_CW_CONS)) return false;
    // Until equal is defined, vectors compare element by element here.
    if (is_clan(b, LL_CW_VECTOR) && !equal_defined()) {
        if (!is_clan(a, LL_CW_VECTOR) || ll_vector_length(a) != ll_vector_length(b)) return false;
        for (size_t i = 0; i < ll_vector_length(a); i++)
            if (!equalp(ll_row_ref(a, i), ll_row_ref(b, i), false)) return false;
        return true;
    }
    return call_equal(a, b) != 0;
}

bool error_expectation(LL_object x)
{
    return is_clan(x, LL_CW_CONS) && (ll_car(x) == sy.error || ll_car(x) == sy.error_kw);
}

bool label_p(LL_object x)
{
    if (!is_clan(x, LL_CW_CONS)) return false;
    LL_object h = ll_car(x);
    return h == sy.test_series_kw || h == sy.test_series || h == sy.time_series_kw || h == sy.time_series ||
           h == sy.test_serie;
}

// A property of a label's plist, or ().
LL_object label_property(LL_object label, LL_object key)
{
    for (LL_object l = ll_cdr(ll_cdr(label)); is_clan(l, LL_CW_CONS) && is_clan(ll_cdr(l), LL_CW_CONS);
         l = ll_cdr(ll_cdr(l)))
        if (ll_car(l) == key) return ll_car(ll_cdr(l));
    return 0;
}

struct Counts {
    long passed, failed;
};

void report(const char *file, long line, const char *what)
{
    fprintf(stderr, "%s:%ld: %s\n  expression: ", file, line, what);
    ll_print_object(stderr, fr.expression);
    fprintf(stderr, "  expected:   ");
    ll_print_object(stderr, fr.expected);
    fprintf(stderr, "  actual:     ");
    ll_print_object(stderr, fr.actual);
}

LL_object read_datum(long *line)
{
    long column;
    LL_object x = vt_read_test_datum(fr.stream);
    vlk_store_current_position(fr.stream, line, &column);
    return x;
}

// Runs one test whose expression is in fr.expression; false at the end.
bool run_test(const char *file, long line, bool eval_result, Counts &counts)
{
    long end_line;
    fr.expected = read_datum(&end_line);
    if (fr.expected == fr.stream) {
        fr.actual = 0;
        report(file, line, "expression without an expected value");
        counts.failed++;
        return false;
    }
    bool thrown = false, expected_failed = false;
    // An expected value is evaluated under the trap too: its error fails the
    // test, the expression is still evaluated for what later tests need.
    if (eval_result && !error_expectation(fr.expected)) fr.expected = vt_trap(fr.expected, &expected_failed);
    fr.actual = vt_read_error_p(fr.expression) ? fr.expression : vt_trap(fr.expression, &thrown);
    bool expects_error = !expected_failed && error_expectation(fr.expected);
    const char *failure = nullptr;
    if (expected_failed) failure = "error in the expected value";
    else if (vt_read_error_p(fr.expression)) failure = "read error";
    else if (thrown && !expects_error) failure = "error where a value was expected";
    else if (!thrown && expects_error) failure = "value where an error was expected";
    else if (!thrown && !equalp(fr.actual, fr.expected, true)) failure = "different value";
    if (failure) {
        report(file, line, failure);
        counts.failed++;
    } else {
        counts.passed++;
    }
    return true;
}

Counts run_file(const char *file)
{
    Counts counts = {0, 0};
    FILE *in = fopen(file, "rb");
    if (!in) {
        fprintf(stderr, "%s: cannot open\n", file);
        return {0, 1};
    }
    fseek(in, 0, SEEK_END);
    long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    LL_object text = lli_make_raw_string(size);
    long got = long(fread(ll_string_chars(text), 1, size_t(size), in));
    fclose(in);
    fr.stream = llv_make_vector(kStreamWords * VLK_WORD_BYTES, 0);
    LL_object *w = ll_row_words(fr.stream);
    w[VLK_STREAM_BUFFER] = text;
    w[VLK_STREAM_COUNT] = ll_int2obj(got);
    w[VLK_STREAM_POSITION] = ll_int2obj(0);
    bool time_mode = false, eval_result = false;
    for (;;) {
        long line;
        fr.expression = read_datum(&line);
        if (fr.expression == fr.stream) break;
        if (label_p(fr.expression)) {
            time_mode = ll_car(fr.expression) == sy.time_series_kw || ll_car(fr.expression) == sy.time_series;
            eval_result = label_property(fr.expression, sy.eval_result_p) != 0;
            if (ll_car(fr.expression) == sy.test_serie) {
                fr.expected = fr.actual = 0;
                report(file, line, "illegal test series label");
                counts.failed++;
            }
            continue;
        }
        if (time_mode) continue;
        if (!run_test(file, line, eval_result, counts)) break;
    }
    return counts;
}

// The rows module's boot internal.find-message-error, which the message
// modules replace while the library elaborates. The runner elaborates the rows
// module once alone before the library (its elaboration only binds its
// functions) to keep it, from a root; it is then test.boot-find-message-error.
LL_object boot_find_message_error;

void keep_boot_find_message_error()
{
    ll_check_in_roots(&boot_find_message_error, 1, VLK_SEG_PRIVATE_BSS);
    elaborate_one_module("vlkmrowe", llo_vlkmrowe_elaborate_vlkmrowe, 0);
    boot_find_message_error = ll_symbol_function(symbol("internal.find-message-error"));
}

bool flag_given(int from, int argc, char **argv, const char *flag)
{
    for (int i = from; i < argc; i++)
        if (strcmp(argv[i], flag) == 0) return true;
    return false;
}

// Elaborates the boot module again; the boot error and the boot
// internal.find-message-error (test.boot-find-message-error) stay only with
// boot_errors.
void restore_boot_module(bool boot_errors)
{
    LL_object recorder = ll_symbol_function(sy.error);
    elaborate_one_module("vlkboote", llo_vlkboote_elaborate_vlkboote, 0);
    if (!boot_errors) {
        ll_set_symbol_function(sy.error, recorder);
        return;
    }
    ll_set_symbol_function(symbol("internal.find-message-error"),
                           ll_symbol_function(symbol("test.boot-find-message-error")));
}

}  // namespace

int main(int argc, char **argv, char **envp)
{
    volatile char stack_bottom = 0;
    vlkcrtbss[VLK_BSS_STACK_BOTTOM] = reinterpret_cast<LL_object>(&stack_bottom);
    vlk_find_stack_bottom(envp);
    ll_heap_location(heap_area, kHeapBytes);
    vlk_init_kernel(nullptr);
    // Servers the test files make listen on the loopback address only.
    vlk_set_server_bind_address(htonl(INADDR_LOOPBACK));
    ll_parse_args(argc, argv);
    int files = 1;
    while (files < argc && argv[files][0] != '-') files++;
    bool boot_errors = flag_given(files, argc, argv, "-boot-errors");
    bool boot_module = boot_errors || flag_given(files, argc, argv, "-boot-module");
    bool library_errors = flag_given(files, argc, argv, "-library-errors");
    // As an executable that builds its heap: the image flags are stored before
    // the libraries are elaborated, the run flags after, and loading (with the
    // look-up of C globals) is allowed from then on.
    ll_parse_iflags();
    keep_boot_find_message_error();
    llo_libvlkrt_elaborate_libvlkrt(0, 0, nullptr, nullptr, nullptr);
    llo_libvlkeval_elaborate_libvlkeval(0, 0, nullptr, nullptr, nullptr);
    llo_libvlkdev_elaborate_libvlkdev(0, 0, nullptr, nullptr, nullptr);
    ll_parse_rflags();
    ll_allow_load();
    init_symbols();
    LL_object library_error = ll_symbol_function(sy.error);
    elaborate_one_module("vtsupport", llo_vtsupport_elaborate_vtsupport, 0);
    ll_set_symbol_function(symbol("test.boot-find-message-error"), boot_find_message_error);
    elaborate_one_module("vtstandins", llo_vtstandins_elaborate_vtstandins, 0);
    if (boot_module) restore_boot_module(boot_errors);
    if (flag_given(files, argc, argv, "-stand-in-eval"))
        ll_set_symbol_function(symbol("eval"), ll_symbol_function(symbol("test.stand-in-eval")));
    if (library_errors) {
        ll_set_symbol_function(sy.error, library_error);
        vt_catch_error_tag = true;
    }
    long failed = 0, passed = 0;
    for (int i = 1; i < files; i++) {
        Counts c = run_file(argv[i]);
        failed += c.failed;
        passed += c.passed;
    }
    fprintf(stderr, "%ld passed, %ld failed\n", passed, failed);
    return failed ? 1 : 0;
}
