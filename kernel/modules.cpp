// Module and library elaboration: elaborate_one_module with its timing and
// trace, the nesting stack of libraries, and the table of registered modules.
#include <cstring>
#include <ctime>

#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/modules.h"
#include "vlk/roots.h"
#include "vlk/state.h"
#include "vlk/symbols.h"

namespace {

// Registered modules: a list of module records, newest first, in a root.
// (Replaced by the eq hash table of 300 entries once it exists; the interface
// does not change.)
LL_object module_list;
LL_object compiled_symbol;
time_t current_unit_time;

// The nesting stack: the executable's entry is the bottom, never popped.
const char *nesting[VLK_LIBRARY_NESTING];
int nesting_depth;
bool probing, probe_answered;

// Trace state: the header is written once; the line may be left open.
bool trace_header_written;
bool line_open;

bool tracing() { return ll_get_current_debug() & VLK_TRACE_ELABORATION; }
bool tracing_relocation() { return ll_get_current_debug() & VLK_TRACE_RELOCATION; }
long cpu_ms() { return long(clock() / (CLOCKS_PER_SEC / 1000)); }

LL_object record_name(LL_object record) { return ll_row_ref(record, 0); }

void trace_start(const char *name)
{
    if (!trace_header_written) {
        trace_header_written = true;
        vlktraceprintf(";;;                                   CPU    heap                 last\n"
                       ";;;                                  time  growth          compilation\n"
                       ";;;                                  (ms) (bytes)                 date\n"
                       ";;;                                  ----  ------  -------------------\n");
        vlktraceprintf(";;; Previous elaborations          %6d %7d\n", int(cpu_ms()), int(lli_total_heap_length()));
    }
    if (line_open) vlktraceprintf("\n");
    vlktraceprintf(";;; Elaborating %-19s", name);
    line_open = true;
}

void trace_end(const char *name, long ms, long growth, const char *date)
{
    if (!line_open) vlktraceprintf(";;; Elaborated  %-19s", name);
    vlktraceprintf("%6d %7d  %s\n", int(ms), int(growth), date);
    line_open = false;
}

}  // namespace

extern "C" {

long ll_check_in_module_root(LL_object *cell) { return ll_check_in_roots(cell, 1, VLK_SEG_PRIVATE_BSS); }

void ll_init_module_registration(void)
{
    ll_check_in_roots(&module_list, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&compiled_symbol, 1, VLK_SEG_PRIVATE_BSS);
    compiled_symbol = vlk_symbol(0, ll_make_string_copying_c("compiled"));
    nesting[0] = "libvlkcrt";
    nesting_depth = 1;
}

time_t vlk_current_unit_time(void) { return current_unit_time; }
void vlk_set_current_unit_time(time_t t) { current_unit_time = t; }

LL_object ll_register_module_level(LL_object name, long code_size, LL_object level)
{
    if (ll_object_clan(name) == LL_CW_STRING) name = vlk_symbol(0, name);
    LL_object record = ll_make_module(name, level, code_size, compiled_symbol, 0, current_unit_time);
    return ll_register_module(record);
}

LL_object ll_register_module(LL_object record)
{
    ll_unregister_module(record);
    module_list = ll_make_cons(record, module_list);
    return record;
}

LL_object ll_unregister_module(LL_object record)
{
    LL_object name = record_name(record);
    for (LL_object *link = &module_list; *link; link = &ll_row_words(*link)[1]) {
        if (record_name(ll_car(*link)) == name) {
            *link = ll_cdr(*link);
            break;
        }
    }
    return record;
}

LL_object ll_module_loaded_p(LL_object name)
{
    for (LL_object l = module_list; l; l = ll_cdr(l))
        if (record_name(ll_car(l)) == name) return ll_car(l);
    return 0;
}

LL_object ll_map_modules(LL_object function)
{
    for (LL_object l = module_list; l; l = ll_cdr(l)) LL_FUNCALL(function, 2, record_name(ll_car(l)), ll_car(l));
    return 0;
}

void elaborate_one_module(const char *name, LL_module_elaborator function, unsigned long build_time)
{
    time_t saved = current_unit_time;
    time_t stamp = time_t(build_time);
    char date[32];
    struct tm local;
    strftime(date, sizeof date, "%Y/%m/%d %H:%M:%S", localtime_r(&stamp, &local));
    current_unit_time = stamp;
    bool trace = tracing();
    if (trace) trace_start(name);
    if (function) {
        long ms = trace ? cpu_ms() : 0, heap = trace ? lli_total_heap_length() : 0;
        function(0, 0);
        if (trace) trace_end(name, cpu_ms() - ms, lli_total_heap_length() - heap, date);
    } else {
        vlk_errprintf("** Module elaboration function for `%s' not present.\n", name);
        line_open = false;
    }
    current_unit_time = saved;
}

void vlk_library_elaboration_starting(const char *name)
{
    if (nesting_depth == VLK_LIBRARY_NESTING) {
        vlk_errprintf("** internal fatal error: too many nested library elaborations.\n");
        ll_out(1);
    }
    if (tracing_relocation() && nesting_depth > 0)
        vlktraceprintf("suspening elaboration of %s\n", nesting[nesting_depth - 1]);
    nesting[nesting_depth++] = name;
    if (vlkcrtbss[VLK_BSS_IMAGE_STARTUP] && tracing_relocation()) vlktraceprintf("starting elaboration of %s\n", name);
}

void vlk_library_elaboration_ending(void)
{
    if (nesting_depth <= 1) {
        vlk_errprintf("** internal fatal error: library elaboration stack underflow.\n");
        ll_out(1);
    }
    if (tracing_relocation()) {
        vlktraceprintf("ending elaboration of %s\n", nesting[nesting_depth - 1]);
        vlktraceprintf("resuming elaboration of %s\n", nesting[nesting_depth - 2]);
    }
    nesting_depth--;
}

const char *vlk_elaborating_library(void) { return nesting_depth ? nesting[nesting_depth - 1] : nullptr; }

void vlk_library_elaboration_failed(const char *name)
{
    if (probing) {
        probe_answered = true;
        return;
    }
    vlk_errprintf("** Velk library %s expects Velk 3.3 calling protocol.\n", name);
    vlk_errprintf("   Please rebuild the executable %s\n", reinterpret_cast<const char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH]));
    vlk_fatal("can't restore image");
}

int vlk_probe_library(LL_library_locator entry)
{
    probing = true;
    probe_answered = false;
    entry(0, VLK_LIBELAB_PROBE, nullptr, nullptr, nullptr);
    probing = false;
    return probe_answered;
}

}  // extern "C"
