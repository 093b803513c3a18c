// Handlers that leave through Velk errors: native stack overflow caught by the
// fault handler on the alternate signal stack, Velk code run on that stack,
// and signals not left blocked by the throw out of their handler. Each test
// runs in a forked child, since it installs the kernel's handlers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "test_calls.h"
#include "vlkcrt.h"

namespace {

// How deep the recursions below go (they answer it); kUnbounded: until the
// stack runs out.
constexpr long kUnbounded = 1L << 40;
volatile long depth_bound = kUnbounded;

// Recursion on the native stack that never checks its depth.
__attribute__((noinline)) long unchecked_depth(long n)
{
    volatile char pad[256];
    pad[0] = char(n);
    long reached = n < depth_bound ? unchecked_depth(n + 1) : n;
    pad[1] = pad[0];  // the frame lives past the call: no tail call
    return reached;
}

// The same with the kernel's depth check.
__attribute__((noinline)) long checked_depth(long n)
{
    VLK_CHECK_NATIVE_STACK();
    volatile char pad[256];
    pad[0] = char(n);
    long reached = n < depth_bound ? checked_depth(n + 1) : n;
    pad[1] = pad[0];  // the frame lives past the call: no tail call
    return reached;
}

void start_handlers()
{
    vlk_test_call_count = 0;
    vlk_test_define("error", vlk_test_message_throwing_entry);
    ll_init_signal();
    ll_inton();
}

bool threw_overflow(bool caught)
{
    LL_object message = ll_last_throw_value();
    return caught && ll_stringp(message) && !strcmp(vlk_test_chars(message), "Runtime stack overflow");
}

// Two unchecked overflows in a row are each the Velk error, not a machine
// error, and the process goes on: a bounded recursion and an allocation work
// after each one.
void overflow_twice()
{
    start_handlers();
    vlk_test_define("system.ll_merro", vlk_test_throwing_entry);
    for (int round = 0; round < 2; round++) {
        depth_bound = kUnbounded;
        if (!threw_overflow(vlk_test_caught(vlk_test_error_tag(), [] { unchecked_depth(0); }))) exit(10 + round);
        depth_bound = 1000;
        if (unchecked_depth(0) != 1000 || !ll_stringp(ll_make_string_copying_c("after"))) exit(20 + round);
    }
    exit(0);
}

TEST(StackOverflow, UncheckedRecursionIsAVelkErrorTwiceInARow)
{
    EXPECT_EXIT(overflow_twice(), testing::ExitedWithCode(0), "");
}

// When error returns from the report, the faulting code cannot go on: the
// emergency exit leaves to the top level.
TEST(StackOverflow, AReportThatReturnsEndsInTheEmergencyExit)
{
    EXPECT_EXIT(
        {
            start_handlers();
            vlk_test_define("error", vlk_test_recording_entry);
            bool caught = vlk_test_caught(vlkcrtbss[VLK_BSS_TOPLEVEL_TAG], [] { unchecked_depth(0); });
            exit(caught && vlk_test_call_count == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The machine-error hook runs on the alternate stack: it recurses with the
// depth check to depth_bound, then throws how deep it went.
extern "C" LL_object recurse_then_throw(LL_object, long, ...)
{
    long reached = checked_depth(0);
    ll_throw(ll_lookup_catch_tag(vlk_test_error_tag()), ll_int2obj(reached));
}

int *volatile unmapped = reinterpret_cast<int *>(uintptr_t(8));

LL_object fault_under_catch()
{
    bool caught = vlk_test_caught(vlk_test_error_tag(), [] { *unmapped = 1; });
    return caught ? ll_last_throw_value() : 0;
}

// The depth check does not misfire on the alternate stack, and still stops a
// recursion there before that stack runs out.
void checked_code_on_the_signal_stack()
{
    start_handlers();
    vlk_test_define("system.ll_merro", recurse_then_throw);
    depth_bound = 200;
    if (fault_under_catch() != ll_int2obj(200)) exit(10);
    depth_bound = kUnbounded;
    if (!threw_overflow(fault_under_catch())) exit(11);
    depth_bound = 200;
    if (fault_under_catch() != ll_int2obj(200)) exit(12);
    exit(0);
}

TEST(StackOverflow, DepthCheckOnTheAlternateStack)
{
    EXPECT_EXIT(checked_code_on_the_signal_stack(), testing::ExitedWithCode(0), "");
}

// A broken pipe made a Velk error by its hook, twice: both reach the hook.
void broken_pipe_twice()
{
    start_handlers();
    vlk_test_define("system.ll_sigpipe", vlk_test_throwing_entry);
    int fds[2];
    if (pipe(fds) != 0) exit(2);
    close(fds[0]);
    for (int round = 0; round < 2; round++) {
        bool caught = vlk_test_caught(vlk_test_error_tag(), [&] { (void)!write(fds[1], "x", 1); });
        if (!caught || ll_last_throw_value() != ll_int2obj(SIGPIPE)) exit(10 + round);
    }
    exit(vlk_test_call_count == 2 ? 0 : 1);
}

TEST(BrokenPipe, TwoErrorsInARowBothReachTheHook)
{
    EXPECT_EXIT(broken_pipe_twice(), testing::ExitedWithCode(0), "");
}

}  // namespace
