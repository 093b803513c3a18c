// The memory-fault guard: a fault inside a guarded call resumes at the guard,
// which answers that the call was abandoned.
#include "fault_guard.h"

#include <csetjmp>
#include <csignal>

#include "vlk/kernel_io.h"

namespace {

sigjmp_buf *resume_point = nullptr;

void on_fault(int sig)
{
    if (ll_get_current_debug() & ~unsigned(VLK_TRACE_MM)) vlktraceprintf("<sig%d>", sig);
    siglongjmp(*resume_point, 1);
}

struct Handlers {
    struct sigaction segv, bus;
};

void install(Handlers &previous)
{
    struct sigaction sa = {};
    sa.sa_handler = on_fault;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_NODEFER;
    sigaction(SIGSEGV, &sa, &previous.segv);
    sigaction(SIGBUS, &sa, &previous.bus);
}

void restore(const Handlers &previous)
{
    sigaction(SIGSEGV, &previous.segv, nullptr);
    sigaction(SIGBUS, &previous.bus, nullptr);
}

}  // namespace

namespace vlk {

bool run_guarded(void (*fn)(void *), void *arg)
{
    Handlers previous;
    sigjmp_buf here;
    sigjmp_buf *volatile outer = resume_point;
    install(previous);
    volatile bool completed = false;
    if (sigsetjmp(here, 1) == 0) {
        resume_point = &here;
        fn(arg);
        completed = true;
    }
    resume_point = outer;
    restore(previous);
    return completed;
}

}  // namespace vlk
