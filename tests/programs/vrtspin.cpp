// Module vrtspin, elaborated after the run-time library in the interrupt
// test's copy of vrt: an evaluator put in front of the installed one, which
// answers (test.spin) by a busy loop without any poll point (so SIGINTs
// only pile up) and passes every other form on.
#include <ctime>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.eval-function"), sym("test.spin"), sym("test.spin-evaluator"), sym("funcall"),
             str("spinning\n"))

// The evaluator that was installed before this one.
struct State {
    Word next;
} st;

// Long enough for the test to send its interrupts; a bound, so that a lost
// interrupt fails the test instead of hanging it.
constexpr double kSpinSeconds = 20;

Word spin()
{
    fputs("spinning\n", vlkstdout);
    fflush(vlkstdout);
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    do clock_gettime(CLOCK_MONOTONIC, &now);
    while (double(now.tv_sec - start.tv_sec) < kSpinSeconds);
    return 0;
}

VLK_DEFUN(spin_evaluator, "test.spin-evaluator", Word form)
{
    if (ll_consp(form) && ll_car(form) == SYM("test.spin")) return spin();
    return funcall(st.next, form);
}

void top_level()
{
    ll_check_in_roots(&st.next, 1, VLK_SEG_PRIVATE_BSS);
    st.next = call(SYM("internal.eval-function"), ll_symbol_function(SYM("test.spin-evaluator")));
}

}  // namespace

VLK_MODULE(vrtspin, "standard", top_level)
