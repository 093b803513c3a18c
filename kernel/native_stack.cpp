// The native stack's depth guard: recursive kernel and library code checks
// its depth against a limit computed at start-up, so running out of native
// stack is the Velk error "Runtime stack overflow" and not a crash. What
// slips through ends in a fault near the stack's guard region, which the
// fault handler, running on the alternate signal stack kept here, reports as
// the same error.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "stack.h"
#include "vlk/errors.h"

namespace {

// Room kept below the limit for reporting the error (Velk handlers run on the
// same stack): an eighth of the stack, at least 256 KB, at most half of it.
constexpr uintptr_t kMinMargin = 256 * 1024;
// The alternate signal stack, where the Velk code a handler calls runs until
// it leaves; its depth is checked with a margin of a quarter of it.
constexpr size_t kSignalStackBytes = 1024 * 1024;
constexpr uintptr_t kSignalStackMargin = kSignalStackBytes / 4;
// How far from the stack's guard region a fault still counts as an overflow.
constexpr uintptr_t kNearGuard = 64 * 1024;

uintptr_t normal_limit;
uintptr_t reporting_limit;
uintptr_t stack_low, guard_bytes;  // the stack's lowest address and the guard region below it
uintptr_t signal_stack_low, signal_stack_high;

}  // namespace

extern "C" {

uintptr_t vlk_native_stack_limit;

void vlk_init_native_stack_limit(void)
{
    pthread_attr_t attr;
    void *low = nullptr;
    size_t size = 0, guard = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    uintptr_t margin = size / 8;
    if (margin < kMinMargin) margin = kMinMargin;
    if (margin > size / 2) margin = size / 2;
    stack_low = reinterpret_cast<uintptr_t>(low);
    guard_bytes = guard;
    normal_limit = stack_low + margin;
    reporting_limit = stack_low + margin / 4;
    vlk_native_stack_limit = normal_limit;
}

// While the error is reported the limit is lowered into the margin; a second
// overflow during the report leaves through the emergency exit.
LL_object vlk_native_stack_overflow(void)
{
    if (vlk_native_stack_limit != normal_limit) ll_emergency_exit();
    vlk_native_stack_limit = reporting_limit;
    LL_object result = ll_runtime_error("Runtime stack overflow");
    vlk_native_stack_limit = normal_limit;
    return result;
}

// A frame below the limit of the main stack may be one on the alternate
// signal stack (mapped below the main stack), which is checked against its
// own margin, reduced the same way while an overflow is reported. This frame
// stands for its caller's, just above it.
void vlk_native_stack_past_limit(void)
{
    uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (frame >= signal_stack_low && frame < signal_stack_high) {
        uintptr_t margin = vlk_native_stack_limit == normal_limit ? kSignalStackMargin : kSignalStackMargin / 4;
        if (frame >= signal_stack_low + margin) return;
    }
    vlk_native_stack_overflow();
}

}  // extern "C"

void vlk::vlk_native_stack_unwound() { vlk_native_stack_limit = normal_limit; }

bool vlk::vlk_native_stack_fault_p(uintptr_t address)
{
    return stack_low != 0 && address + guard_bytes + kNearGuard >= stack_low && address < stack_low + kNearGuard;
}

// The alternate stack has a guard page below it; without it (the mapping
// failed) handlers run on the interrupted stack.
void vlk::vlk_init_signal_stack()
{
    if (signal_stack_low) return;
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t bytes = page + kSignalStackBytes;
    void *area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (area == MAP_FAILED) return;
    stack_t ss = {};
    ss.ss_sp = static_cast<char *>(area) + page;
    ss.ss_size = kSignalStackBytes;
    if (mprotect(area, page, PROT_NONE) != 0 || sigaltstack(&ss, nullptr) != 0) {
        munmap(area, bytes);
        return;
    }
    signal_stack_low = reinterpret_cast<uintptr_t>(ss.ss_sp);
    signal_stack_high = signal_stack_low + kSignalStackBytes;
}
