// Starting the kernel in a benchmark program, once, on a static heap in the
// program's own data as an executable has it.
#pragma once

#include <cstddef>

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
