// The kernel's own initialization, in its fixed order: each subsystem is set up
// once, after those it builds on.
#include <clocale>

#include "vlk/gc.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/startup.h"

extern "C" void vlk_init_kernel(const long *initial_chunk_counts)
{
    setlocale(LC_NUMERIC, "C");
    ll_gc_enable(0);
    ll_init_mm(initial_chunk_counts);
    vlk_init_gc();
    vlk_default_streams();
    ll_init_undef();
    ll_gc_enable(1);
}
