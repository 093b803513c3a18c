// Reader throughput: a large generated text of forms read through a stream
// refilled 4 KB at a time; reports bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "reader_stream.h"
#include "bench_kernel.h"

namespace {


// Each of the n entries is three lines that differ only in i, spliced into the function name and
// the comparison, so the text grows linearly with n.
std::string generated_forms(int n)
{
    std::string text;
    for (int i = 0; i < n; i++) {
        text += "(defun f" + std::to_string(i) + " (x y: (z 3)) ; comment\n";
        text += "  \"doc string with \\n escape\" (pkg.call x 12 -7 3.25 123456789012 #\\a 'q)\n";
        text += "  #(1 2 3) `(a ,b ,@c) (if (< x " + std::to_string(i) + ") :key |piped name|))\n";
    }
    return text;
}

void BM_ReadForms(benchmark::State &state)
{
    std::string text = generated_forms(int(state.range(0)));
    LL_object eof = vlk_string2symbol("test.eof");
    for (auto _ : state) {
        // A fresh stream each iteration, since the previous one was read to its end. vlk_read
        // returns the eof symbol passed to it once the text runs out.
        LL_object stream = vlk_test_text_stream(text.data(), long(text.size()), 4096);
        long forms = 0;
        while (vlk_read(stream, eof, 0, 0) != eof) forms++;
        benchmark::DoNotOptimize(forms);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadForms)->Arg(2000);

}  // namespace

int main(int argc, char **argv)
{
    // The kernel is started and the reader functions bound before benchmark::Initialize, so both
    // are in place for every benchmark.
    vlk_bench_start_kernel<256L << 20>();
    vlk_test_bind_reader_functions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
