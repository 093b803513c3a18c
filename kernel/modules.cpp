// Module and library elaboration: elaborate_one_module and its library
// counterpart with their timing and trace, the nesting stack of libraries,
// library probing and locating, and the table of registered modules.
#include <cstring>
#include <ctime>

#include "flags.h"
#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "vlk/gc.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/load.h"
#include "vlk/modules.h"
#include "vlk/roots.h"
#include "vlk/signals.h"
#include "vlk/state.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

namespace {

// The module table (an eq hash table, name symbol -> record) and the state
// symbol of every record the kernel makes, both in roots. The current unit
// time is current_binary_mtime (load.h).
LL_object module_table;
LL_object compiled_symbol;

// One level per library whose elaboration has started and not yet ended; depth counts them,
// levels[depth - 1] is the innermost, and VLK_LIBRARY_NESTING bounds the stack.
VlkElaborationLevel levels[VLK_LIBRARY_NESTING];
int depth;
// probing is true only during the probe call of vlk_probe_library; while it is set, a failure
// report sets probe_answered instead of stopping the process.
bool probing, probe_answered;

// Trace state: the header is written once per process; a module's line stays
// open while it elaborates, and nested elaborations may end it.
bool trace_header_written;
// True while an "Elaborating" line awaits its timing columns; a nested start breaks that line, and
// the nested end clears this flag, so the outer end writes an "Elaborated" prefix with its name
// again.
bool line_open;

bool tracing(unsigned bit) { return ll_get_current_debug() & bit; }

void trace_start(const char *name)
{
    if (!trace_header_written) {
        trace_header_written = true;
        vlktraceprintf(";;;                                   CPU    heap                 last\n"
                       ";;;                                  time  growth          compilation\n"
                       ";;;                                  (ms) (bytes)                 date\n"
                       ";;;                                  ----  ------  -------------------\n");
        // The first row gives the CPU time and total heap length already reached before the first
        // traced unit.
        vlktraceprintf(";;; Previous elaborations          %6d %7d\n", int(vlk_runtime()),
                       int(lli_total_heap_length()));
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

// Stale words below the current frame keep nothing alive; then the optional
// collection of the gc-between-modules flag.
void between_modules()
{
    vlk_zero_stack();
    if (vlk::config.gc_between_modules) ll_gc();
}

// Elaborates a module (module set) or a library (library set) under its build
// time, with timing and trace; neither set: the unit is missing.
LL_object elaborate_unit(const char *name, LL_elaboration_function module, LL_library_locator library,
                         unsigned long build_time)
{
    // current_binary_mtime is saved and restored around the call, so a nested unit's build time
    // does not stay in place once the outer unit resumes.
    long saved = current_binary_mtime;
    time_t stamp = time_t(build_time);
    char date[32];
    struct tm local;
    strftime(date, sizeof date, "%Y/%m/%d %H:%M:%S", localtime_r(&stamp, &local));
    current_binary_mtime = long(stamp);
    bool trace = tracing(VLK_TRACE_ELABORATION);
    if (trace) trace_start(name);
    if (module || library) {
        // Baselines are read only when tracing; the deltas passed to trace_end cover this unit and
        // every unit elaborated inside it.
        long ms = trace ? vlk_runtime() : 0, heap = trace ? lli_total_heap_length() : 0;
        // A library entry is called with null begin, end and build-time pointers, unlike the probe
        // and check calls of vlk_locate_library.
        if (module)
            module(0, 0);
        else
            library(0, 0, nullptr, nullptr, nullptr);
        between_modules();
        if (trace) trace_end(name, vlk_runtime() - ms, lli_total_heap_length() - heap, date);
    } else {
        // The missing-unit message starts on a fresh line even when a traced line was left open.
        if (line_open) vlktraceprintf("\n");
        line_open = false;
        vlk_errprintf("** Module elaboration function for `%s' not present.\n", name);
    }
    current_binary_mtime = saved;
    // Answers 0 in every case, a missing unit included.
    return 0;
}

[[noreturn]] void nesting_fatal(const char *what)
{
    vlk_errprintf("** internal fatal error: %s.\n", what);
    ll_out(1);
    __builtin_unreachable();
}

}  // namespace

extern "C" {

void ll_init_module_registration(void)
{
    // Both cells are registered as roots before anything is stored in them.
    ll_check_in_roots(&module_table, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&compiled_symbol, 1, VLK_SEG_PRIVATE_BSS);
    module_table = ll_make_hash_table_eq(VLK_MODULE_TABLE_SIZE);
    compiled_symbol = ll_symbol_from_strings(nullptr, "compiled");
}

LL_object ll_register_module_level(LL_object name, long code_size, LL_object level)
{
    // A string name is interned first, since the table compares keys by identity and equal strings
    // must meet on one symbol.
    if (ll_stringp(name)) name = vlk_symbol(0, name);
    // The record carries the kernel's state symbol and the build time of the unit now elaborating,
    // as set by elaborate_unit.
    return ll_register_module(ll_make_module(name, level, code_size, compiled_symbol, 0, current_binary_mtime));
}

LL_object ll_register_module(LL_object record)
{
    // Word 0 of a record is its name; registering the same name again replaces the earlier record.
    ll_puthash(ll_row_ref(record, 0), module_table, record);
    return record;
}

LL_object ll_unregister_module(LL_object record)
{
    ll_remhash(ll_row_ref(record, 0), module_table);
    return record;
}

// Answers the record, or 0 when none is registered under this exact object.
LL_object ll_module_loaded_p(LL_object name) { return ll_gethash(name, module_table, 0); }

LL_object ll_map_modules(LL_object function) { return ll_maphash_lisp(module_table, function); }

LL_object elaborate_one_module(const char *name, LL_elaboration_function function, unsigned long build_time)
{
    return elaborate_unit(name, function, nullptr, build_time);
}

LL_object vlk_elaborate_one_library(const char *name, LL_library_locator entry, unsigned long build_time)
{
    return elaborate_unit(name, nullptr, entry, build_time);
}

void vlk_library_elaboration_starting(const char *name)
{
    // Checked before the push, so levels is never indexed past its end.
    if (depth == VLK_LIBRARY_NESTING) nesting_fatal("too many nested library elaborations");
    bool trace = tracing(VLK_TRACE_RELOCATION);
    if (trace && depth > 0) vlktraceprintf("suspening elaboration of %s\n", levels[depth - 1].name);
    VlkElaborationLevel &level = levels[depth++];
    level.name = name;
    // -1 marks every segment record as not found; they are looked up only when the image-startup
    // word of vlkcrtbss is set.
    for (long &r : level.segment_records) r = -1;
    if (vlkcrtbss[VLK_BSS_IMAGE_STARTUP]) {
        if (trace) vlktraceprintf("starting elaboration of %s\n", name);
        vlk_find_library_segment_records(name, level.segment_records);
    }
}

void vlk_library_elaboration_ending(const char *name)
{
    // The bottom level is never popped: an ending with one or no level open is fatal.
    if (depth <= 1) nesting_fatal("library elaboration stack underflow");
    const char *popped = levels[depth - 1].name;
    // A null name skips the match check and pops whatever level is innermost.
    if (name && strcmp(name, popped) != 0) {
        vlk_errprintf("** ending elaboration of %s while elaborating %s\n", name, popped);
        vlk_fatal("library elaboration stack mismatch");
    }
    if (tracing(VLK_TRACE_RELOCATION)) {
        vlktraceprintf("ending elaboration of %s\n", popped);
        // levels[depth - 2] is the level that becomes innermost after the pop.
        vlktraceprintf("resuming elaboration of %s\n", levels[depth - 2].name);
    }
    depth--;
}

int vlk_elaboration_depth(void) { return depth; }

// Negative indices and those at or past depth answer null.
const VlkElaborationLevel *vlk_elaboration_level(int i) { return i >= 0 && i < depth ? &levels[i] : nullptr; }

void vlk_library_elaboration_failed(const char *name)
{
    // During a probe a failure report only records that the library answered and returns to the
    // caller.
    if (probing) {
        probe_answered = true;
        return;
    }
    vlk_errprintf("** Velk library %s expects Velk 3.3 calling protocol.\n", name);
    // The executable path is stored as characters inside the vlkcrtbss words starting at that
    // slot.
    vlk_errprintf("   Please rebuild the executable %s\n", reinterpret_cast<const char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH]));
    vlk_fatal("can't restore image");
}

int vlk_probe_library(LL_library_locator entry)
{
    probing = true;
    probe_answered = false;
    // probe_answered becomes true only if vlk_library_elaboration_failed runs during this call;
    // otherwise the probe answers 0.
    entry(0, VLK_LIBELAB_PROBE, nullptr, nullptr, nullptr);
    probing = false;
    return probe_answered;
}

int vlk_locate_library(LL_library_locator entry, VlkLibraryRecord *record)
{
    // Zeroing first leaves begin, end and build_time at zero for a library that does not answer.
    memset(record, 0, sizeof *record);
    record->entry = entry;
    record->answered = vlk_probe_library(entry);
    // Only an answering library is asked to fill in its bounds and build time.
    if (record->answered) entry(0, VLK_LIBELAB_CHECK, record->begin, record->end, &record->build_time);
    return record->answered;
}

}  // extern "C"
