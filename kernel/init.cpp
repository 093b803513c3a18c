// The kernel's own initialization, in its fixed order: each subsystem is set up
// once, after those it builds on.
#include <clocale>
#include <cstdlib>

#include "image.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/flags.h"
#include "vlk/gc.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/literals.h"
#include "vlk/load.h"
#include "vlk/modules.h"
#include "vlk/numbers.h"
#include "vlk/reader.h"
#include "vlk/select.h"
#include "vlk/signals.h"
#include "vlk/stack.h"
#include "vlk/startup.h"
#include "vlk/streams.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

extern "C" void vlk_init_kernel(const long *initial_chunk_counts)
{
    setlocale(LC_NUMERIC, "C");
    // The start-up pushes the executable's entry; a program that starts the
    // kernel alone (tests, benchmarks) gets it here.
    if (vlk_elaboration_depth() == 0) vlk_library_elaboration_starting("executable");
    ll_gc_enable(0);
    ll_init_mm(initial_chunk_counts);
    vlk_init_gc();
    vlk::init_image_roots();
    vlk_default_streams();
    vlk_init_streams();
    ll_init_fix();
    ll_init_undef();
    vlk_init_canon();
    ll_gc_enable(1);
    ll_init_function();
    vlk_init_h();
    ll_init_symbol();
    ll_init_t();
    ll_init_static_symbols();
    ll_init_stack();
    ll_init_flag();
    ll_init_load();
    vlk_init_system_error();
    ll_init_module_registration();
    vlk_init_read();
    vlk_init_fasl_read();
    vlk_init_select();
    ll_activate_stack();
}
