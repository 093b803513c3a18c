// When collections happen: the switch, the allocation speed, the collection
// tests of the size classes and the loners, the gc hook, the stress setting
// and the counters of collections by cause.
#include <cstdlib>

#include "gc.h"
#include "heap.h"
#include "stack.h"
#include "vlk/calls.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/stack.h"

namespace {

constexpr long kDefaultSpeed = 500;
// The switch: whether an allocation may start a collection. Off until the
// kernel's basic objects exist. A plain word in a registered root, so that a
// saved image carries it into every restored process.
LL_object enabled = 0;
long speed = kDefaultSpeed;

long user_count = 0, user_us = 0;
// Collection time of each class not yet counted in its record's milliseconds.
long class_us[vlk::kClasses + 1];
long stress_countdown = 0;

// The collection tests weigh what was allocated against a heap of at least
// this many bytes. A collection costs some work whatever the heap holds (the
// roots, the bitmap pages, the native stack, the rows the libraries keep):
// weighed against a heap of a few hundred kilobytes it would be paid every
// few kilobytes allocated. With the default speed, at least 200 KB are
// allocated between two collections.
constexpr long double kMinWeighedHeap = 4 << 20;

long double weighed_heap(long double bytes) { return bytes > kMinWeighedHeap ? bytes : kMinWeighedHeap; }

bool tracing() { return ll_get_current_debug() & VLK_TRACE_MM; }

// Calls the function of the symbol gc, when it is defined, inside a call
// frame of the dynamic stack. Before the stack is activated (a collection
// while the start-up registers its roots) no Velk code runs.
void call_gc_hook()
{
    LL_object sym = vlkcrtbss[VLK_BSS_GC];
    if (!sym || !vlk::stack.end) return;
    LL_object fn = ll_row_ref(sym, 1);
    if (ll_object_clan(fn) == LL_CW_UNDEFINED_FUNCTION) return;
    ll_debug_push_frame(fn, 0);
    vlk::call_velk(fn);
    ll_debug_pop_frame(0);
}

void collect_through_hook()
{
    vlk::gc_owed = true;
    call_gc_hook();
    if (vlk::gc_owed) ll_rockbottom_gc();
}

}  // namespace

namespace vlk {

bool gc_owed = false;
long gc_stress_every = 0;

bool collections_enabled() { return enabled != 0 && !collecting; }

// The bytes handed out by class i since it last caused a collection, against
// the rest of the heap: about 5 % at the default speed.
bool class_collection_due(int i)
{
    LL_object *rec = vlk_class_record(i);
    long double handed = (long double)(long(rec[VLK_CLASS_SWEPT]) - long(rec[VLK_CLASS_AT_GC])) * cell_body_bytes(i);
    return handed * 10000 >= (long double)speed * weighed_heap((long double)mm.total_heap_length - handed);
}

bool loner_collection_due()
{
    return (long double)mm.loner_bytes_since_gc * 10000 >= (long double)speed * weighed_heap(mm.total_heap_length);
}

// A collection caused by an allocation in class i (0 for a loner).
void collect_for_allocation(int i)
{
    if (tracing()) vlktraceprintf(" GC");
    collect_through_hook();
    LL_object *rec = vlk_class_record(i);
    rec[VLK_CLASS_GC_COUNT]++;
    // The record keeps the whole milliseconds (it is saved with an image);
    // the rest waits here for the next collection.
    class_us[i] += gc_last_us();
    rec[VLK_CLASS_GC_TIME] += LL_object(class_us[i] / 1000);
    class_us[i] %= 1000;
    if (!tracing()) return;
    if (i)
        vlktraceprintf("%u ", cell_body_bytes(i));
    else
        vlktraceprintf("L ");
}

// A collection every N allocations: a test setting of the process's
// environment, read when the kernel starts or is restored.
void read_gc_stress_setting()
{
    const char *s = getenv("VLK_GC_STRESS");
    if (!s) return;
    char *end;
    long n = strtol(s, &end, 10);
    if (*s && !*end && n > 0) gc_stress_every = stress_countdown = n;
}

void gc_stress_tick(int i)
{
    if (!collections_enabled() || --stress_countdown > 0) return;
    stress_countdown = gc_stress_every;
    collect_for_allocation(i);
}

}  // namespace vlk

using namespace vlk;

extern "C" {

void ll_gc_enable(int flag) { enabled = flag != 0; }
int ll_gc_enable_p(void) { return enabled != 0; }
long lli_get_minimum_byte_allocation_speed(void) { return speed; }
void lli_set_minimum_byte_allocation_speed(long s) { speed = s; }
long lli_default_minimum_byte_allocation_speed(void) { return kDefaultSpeed; }

LL_object ll_gc(void)
{
    if (tracing()) vlktraceprintf(" GC");
    user_count++;
    collect_through_hook();
    user_us += gc_last_us();
    if (tracing()) vlktraceprintf("U ");
    return ll_t();
}

void sweep_all_arrays(void)
{
    begin_critical_step();
    for (int i = 1; i <= kClasses; i++) {
        if (swept_whole[i]) continue;
        LL_object *rec = vlk_class_record(i);
        do {
            LL_object chunk = rec[VLK_CLASS_POSITION];
            sweep_chunk(chunk);
            rec[VLK_CLASS_POSITION] = reinterpret_cast<LL_object *>(chunk)[kChunkNext];
        } while (rec[VLK_CLASS_POSITION] != rec[VLK_CLASS_LIMIT]);
        swept_whole[i] = true;
    }
    end_critical_step();
}

long lli_user_gc_time(void) { return user_us / 1000; }
long lli_number_of_user_gc(void) { return user_count; }
long lli_number_of_alloc_gc(long i) { return i >= 0 && i <= kClasses ? long(vlk_class_record(int(i))[VLK_CLASS_GC_COUNT]) : 0; }
long lli_alloc_gc_time(long i) { return i >= 0 && i <= kClasses ? long(vlk_class_record(int(i))[VLK_CLASS_GC_TIME]) : 0; }

long lli_total_of_alloc_gc(void)
{
    long n = 0;
    for (int i = 0; i <= kClasses; i++) n += long(vlk_class_record(i)[VLK_CLASS_GC_COUNT]);
    return n;
}

void vlk_init_gc(void)
{
    ll_check_in_roots_untouched(&mark_stack_desired, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots_untouched(&enabled, 1, VLK_SEG_PRIVATE_BSS);
    vlk_remember_stack_orientation();
    read_gc_stress_setting();
}

}  // extern "C"
