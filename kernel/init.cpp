// The kernel's own initialization, in its fixed order: each subsystem is set up
// once, after those it builds on.
#include <clocale>

#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/numbers.h"
#include "vlk/reader.h"
#include "vlk/select.h"
#include "vlk/signals.h"
#include "vlk/streams.h"
#include "vlk/startup.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

extern "C" void vlk_init_kernel(const long *initial_chunk_counts)
{
    setlocale(LC_NUMERIC, "C");
    ll_gc_enable(0);
    ll_init_mm(initial_chunk_counts);
    vlk_default_streams();
    vlk_init_streams();
    ll_init_fix();
    ll_init_undef();
    vlk_init_canon();
    ll_gc_enable(1);
    ll_init_symbol();
    ll_init_t();
    vlk_init_system_error();
    vlk_init_read();
    vlk_init_select();
}
