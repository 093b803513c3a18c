// The interpreter on (fib 25): the walked tree of
//   (defun fib (n) (if (i< n 2) n (i+ (fib (i- n 1)) (fib (i- n 2)))))
// built from nodes and evaluated with interpreter.eval-node, without node
// frames (as it runs normally) and with a node frame per node (as it runs
// while the debugger is loaded); the same defined and called through eval,
// once the walker is there; beside the same function in C++.
#include <benchmark/benchmark.h>

#include "bench_kernel.h"
#include "vlk/eval.h"
#include "vlk/runtime.h"

namespace {

LL_object sym(const char *name) { return vlk_string2symbol(name); }
LL_object key(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }
LL_object list1(LL_object a) { return ll_make_cons(a, 0); }
LL_object list2(LL_object a, LL_object b) { return ll_make_cons(a, list1(b)); }

// The objects in use, kept from a root.
enum { FIB_CALL, FIB_NAME, BREAK_LOOP, EVAL_NODE, UNBOUND, EVAL_CALL, OBJECTS };
LL_object objects[OBJECTS];

// A node of the class with the initargs (keyword, value pairs).
template <class... A> LL_object node(const char *klass, A... initargs)
{
    LL_object c = LL_SFUNCALL(sym("find-class"), 1, sym(klass));
    return LL_SFUNCALL(sym("make-instance"), long(1 + sizeof...(A)), c, LL_object(initargs)...);
}
LL_object literal(LL_object x) { return node("walk.<literal-node>", key("literal-object"), x); }
LL_object call(const char *op, LL_object arguments)
{
    return node("walk.<call-node>", key("operator"), sym(op), key("arguments"), arguments);
}

void start()
{
    static bool started = false;
    vlk_bench_start_evaluator<256L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(objects, OBJECTS, VLK_SEG_PRIVATE_BSS);
    objects[FIB_NAME] = sym("bench-fib");
    objects[BREAK_LOOP] = sym("interpreter.break-loop");
    objects[EVAL_NODE] = sym("interpreter.eval-node");
    LL_object n = node("walk.<lexical-binding>", key("binding-name"), sym("n"));
    LL_object body = node(
        "walk.<if-node>", key("condition"), call("i<", list2(n, literal(ll_int2obj(2)))), key("consequent"), n,
        key("alternative"),
        call("i+", list2(call("bench-fib", list1(call("i-", list2(n, literal(ll_int2obj(1)))))),
                         call("bench-fib", list1(call("i-", list2(n, literal(ll_int2obj(2)))))))));
    LL_object procedure = node("walk.<lambda-procedure>", key("procedure-name"), objects[FIB_NAME],
                               key("procedure-arguments"), list1(n), key("procedure-body"), body,
                               key("procedure-used-p"), sym("function"));
    LL_object function = LL_SFUNCALL(objects[EVAL_NODE], 1, node("walk.<function-node>", key("function-operator"), procedure));
    LL_SFUNCALL(sym("internal.symbol-function-set"), 2, objects[FIB_NAME], function);
    objects[FIB_CALL] = call("bench-fib", list1(literal(ll_int2obj(25))));
}

void BM_FibInterpreted(benchmark::State &state)
{
    start();
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(objects[EVAL_NODE], 1, objects[FIB_CALL]));
}
BENCHMARK(BM_FibInterpreted)->Unit(benchmark::kMillisecond);

// A break loop that is never entered: its presence gives every node a frame.
LL_object idle_break_loop(LL_object, long, ...) { return 0; }

void BM_FibInterpretedNodeFrames(benchmark::State &state)
{
    start();
    objects[UNBOUND] = ll_symbol_function(objects[BREAK_LOOP]);
    ll_set_symbol_function(objects[BREAK_LOOP], lli_make_function(&idle_break_loop, 0, 0));
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(objects[EVAL_NODE], 1, objects[FIB_CALL]));
    ll_set_symbol_function(objects[BREAK_LOOP], objects[UNBOUND]);
}
BENCHMARK(BM_FibInterpretedNodeFrames)->Unit(benchmark::kMillisecond);

LL_object read(const char *text) { return LL_SFUNCALL(sym("sread"), 1, ll_make_string_copying_c(text)); }

void BM_FibEval(benchmark::State &state)
{
    start();
    if (ll_row_clan_word(ll_symbol_function(sym("walk.walk-form"))) == LL_CW_UNDEFINED_FUNCTION) {
        state.SkipWithError("the walker is not in the evaluator library yet");
        return;
    }
    LL_SFUNCALL(sym("eval"), 1,
                read("(define bench-fib-eval function (lambda (n) (if (i< n 2) n "
                     "(i+ (bench-fib-eval (i- n 1)) (bench-fib-eval (i- n 2))))))"));
    objects[EVAL_CALL] = read("(bench-fib-eval 25)");
    for (auto _ : state) benchmark::DoNotOptimize(LL_SFUNCALL(sym("eval"), 1, objects[EVAL_CALL]));
}
BENCHMARK(BM_FibEval)->Unit(benchmark::kMillisecond);

long fib(long n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

void BM_FibNative(benchmark::State &state)
{
    long n = 25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(fib(n));
    }
}
BENCHMARK(BM_FibNative)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
