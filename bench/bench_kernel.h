// Starting the kernel in a benchmark program, once, on a static heap in the
// program's own data as an executable has it.
#pragma once

#include <cstddef>

#include "vlk/eval.h"
#include "vlk/runtime.h"
#include "vlkcrt.h"

template <size_t Bytes> void vlk_bench_start_kernel()
{
    alignas(16) static char area[Bytes];
    static bool started = false;
    if (started) return;
    started = true;
    ll_heap_location(area, long(Bytes));
    vlk_init_kernel(nullptr);
}

// The kernel, then the run-time library elaborated once.
template <size_t Bytes> void vlk_bench_start_library()
{
    static bool started = false;
    vlk_bench_start_kernel<Bytes>();
    if (started) return;
    started = true;
    llo_libvlkrt_elaborate_libvlkrt(0, 0, nullptr, nullptr, nullptr);
}

// The kernel and the run-time library, then the evaluator library elaborated
// once.
template <size_t Bytes> void vlk_bench_start_evaluator()
{
    static bool started = false;
    vlk_bench_start_library<Bytes>();
    if (started) return;
    started = true;
    llo_libvlkeval_elaborate_libvlkeval(0, 0, nullptr, nullptr, nullptr);
}
