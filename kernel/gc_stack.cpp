// The native stack as the collector sees it: where it ends, which way it
// grows, and clearing its idle part so that stale words there keep nothing
// alive.
#include "gc_stack.h"

#include <alloca.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "vlk/kernel_io.h"
#include "vlk/state.h"

namespace {

constexpr unsigned kTraceStackBottom = 0x41000;
constexpr size_t kBlockClearing = 64 * 1024;
// vlk_zero_stack never clears more than this in one call: a recorded point
// deeper than that is stale (it came from a frame of a deeper call chain
// that was cleared since).
constexpr size_t kMaxClearing = 1024 * 1024;

bool grows_up = false;
// The lowest address the main stack may grow to.
uintptr_t stack_limit_low = 0;
// The deepest point of the idle stack that may still hold stale words.
uintptr_t deepest = 0;

__attribute__((noinline)) uintptr_t frame_mark()
{
    volatile char here = 0;
    return reinterpret_cast<uintptr_t>(&here);
}

__attribute__((noinline)) bool callee_frame_is_higher(uintptr_t caller)
{
    return frame_mark() > caller;
}

// The highest address of the stack mapping of this thread.
uintptr_t stack_mapping_end()
{
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    stack_limit_low = reinterpret_cast<uintptr_t>(addr);
    return reinterpret_cast<uintptr_t>(addr) + size;
}

// The lowest address from which the main stack is mapped up to `end`, found
// without touching it (a fault there cannot be caught inside a fault
// handler): the pages are probed with mincore, by halving.
uintptr_t mapped_stack_low(uintptr_t end)
{
    constexpr uintptr_t kMaxSearch = uintptr_t(64) << 20;
    static unsigned char residency[kMaxSearch / 4096];
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t hi = (end + page - 1) & ~(page - 1);
    uintptr_t lowest = stack_limit_low && hi - stack_limit_low < kMaxSearch ? stack_limit_low : hi - kMaxSearch;
    auto mapped_from = [&](uintptr_t p) {
        return mincore(reinterpret_cast<void *>(p), hi - p, residency) == 0;
    };
    // Invariant: mapped_from(good); !mapped_from(bad) or bad below the limit.
    uintptr_t good = hi - page, bad = lowest & ~(page - 1);
    if (mapped_from(bad)) return bad;
    while (good - bad > page) {
        uintptr_t mid = (bad + (good - bad) / 2) & ~(page - 1);
        if (mapped_from(mid))
            good = mid;
        else
            bad = mid;
    }
    return good;
}

// Clear n bytes just beyond this frame: the buffer is this frame's own, so
// the stack pointer covers it while it is written.
__attribute__((noinline)) void clear_beyond(size_t n)
{
    void *buffer = alloca(n);
    explicit_bzero(buffer, n);
    asm volatile("" : : "r"(buffer) : "memory");
}

}  // namespace

namespace vlk {

uintptr_t native_stack_bottom()
{
    if (!vlkcrtbss[VLK_BSS_STACK_BOTTOM]) vlkcrtbss[VLK_BSS_STACK_BOTTOM] = stack_mapping_end();
    return vlkcrtbss[VLK_BSS_STACK_BOTTOM];
}

StackRanges stack_ranges(uintptr_t here)
{
    uintptr_t bottom = native_stack_bottom();
    stack_t ss;
    if (sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK)) {
        uintptr_t alt_end = reinterpret_cast<uintptr_t>(ss.ss_sp) + ss.ss_size;
        if (here < alt_end) return {{here, mapped_stack_low(bottom)}, {alt_end, bottom}, 2};
    }
    return {{here, 0}, {bottom, 0}, 1};
}

void clear_idle_stack(size_t bytes)
{
    uintptr_t here = frame_mark();
    clear_beyond(bytes);
    uintptr_t reached = here - bytes;
    if (!deepest || reached < deepest) deepest = reached;
}

void clear_idle_stack_block() { clear_idle_stack(kBlockClearing); }

}  // namespace vlk

extern "C" {

// The start-up has stored the address of one of its locals in word 16. The
// definite bottom is the end of this thread's stack mapping, which the
// system reports; nothing is probed by faulting.
void vlk_find_stack_bottom(char **envp)
{
    uintptr_t approximate = vlkcrtbss[VLK_BSS_STACK_BOTTOM];
    uintptr_t end = stack_mapping_end();
    if (end && end > approximate) vlkcrtbss[VLK_BSS_STACK_BOTTOM] = end;
    if ((ll_get_current_debug() & kTraceStackBottom) == kTraceStackBottom) {
        vlktraceprintf("approximate stack bottom: 0x%p\n", reinterpret_cast<void *>(approximate));
        vlktraceprintf("                    envp: 0x%p\n", static_cast<void *>(envp));
        vlktraceprintf("   definite stack bottom: 0x%p\n", reinterpret_cast<void *>(vlkcrtbss[VLK_BSS_STACK_BOTTOM]));
    }
}

void vlk_remember_stack_orientation(void) { grows_up = callee_frame_is_higher(frame_mark()); }

int vlk_stack_grows_up(void) { return grows_up; }

// Clear from the current frame down to the deepest point recorded, then
// record the point halfway between the two.
void vlk_zero_stack(void)
{
    uintptr_t here = frame_mark();
    if (!deepest || deepest >= here || here - deepest > kMaxClearing) {
        deepest = here;
        return;
    }
    size_t n = here - deepest;
    clear_beyond(n);
    deepest = here - n / 2;
}

}  // extern "C"
