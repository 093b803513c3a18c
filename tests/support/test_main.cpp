// Main of the kernel test programs: starts the kernel on a static heap kept in
// the executable's own data, as a real executable does, then runs the tests.
#include <gtest/gtest.h>

#include "test_calls.h"
#include "test_support.h"
#include "vlkcrt.h"

namespace {
constexpr long kAreaBytes = 32L << 20;
alignas(16) char heap_area[kAreaBytes];
}  // namespace

// A test program may define this to run on a smaller static heap.
__attribute__((weak)) extern const long vlk_test_static_heap_bytes;
const long vlk_test_static_heap_bytes_default = 16L << 20;

void *vlk_test_heap_area() { return heap_area; }
long vlk_test_heap_length()
{
    long n = &vlk_test_static_heap_bytes ? vlk_test_static_heap_bytes : vlk_test_static_heap_bytes_default;
    return n < kAreaBytes ? n : kAreaBytes;
}

int main(int argc, char **argv, char **envp)
{
    // The collector scans the native stack from its frames down to here.
    volatile char stack_bottom = 0;
    vlkcrtbss[VLK_BSS_STACK_BOTTOM] = reinterpret_cast<LL_object>(&stack_bottom);
    vlk_find_stack_bottom(envp);
    testing::InitGoogleTest(&argc, argv);
    ll_heap_location(heap_area, vlk_test_heap_length());
    vlk_init_kernel(nullptr);
    vlk_test_root_call(&vlk_test_last_call);
    return RUN_ALL_TESTS();
}
