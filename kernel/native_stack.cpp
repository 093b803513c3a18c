// The native stack's depth guard: recursive kernel and library code checks
// its depth against a limit computed at start-up, so running out of native
// stack is the Velk error "Runtime stack overflow" and not a crash.
#include <pthread.h>

#include "stack.h"
#include "vlk/errors.h"

namespace {

// Room kept below the limit for reporting the error (Velk handlers run on the
// same stack): an eighth of the stack, at least 256 KB, at most half of it.
constexpr uintptr_t kMinMargin = 256 * 1024;

uintptr_t normal_limit;
uintptr_t reporting_limit;

}  // namespace

extern "C" {

uintptr_t vlk_native_stack_limit;

void vlk_init_native_stack_limit(void)
{
    pthread_attr_t attr;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    uintptr_t margin = size / 8;
    if (margin < kMinMargin) margin = kMinMargin;
    if (margin > size / 2) margin = size / 2;
    normal_limit = reinterpret_cast<uintptr_t>(low) + margin;
    reporting_limit = reinterpret_cast<uintptr_t>(low) + margin / 4;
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

}  // extern "C"

void vlk::vlk_native_stack_unwound() { vlk_native_stack_limit = normal_limit; }
