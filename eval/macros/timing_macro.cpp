// Module vlktimeq: the macro timeq, the process run time an expression takes
// when evaluated a number of times, less the cost of the empty loop.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("let*"), sym("repeat"), sym("setf"), sym("runtime"), sym("max"), sym("i-"))

// (let* ((T0 0) (T1 0) (T2 0) (REP COUNT))
//   (repeat REP) (setf T0 (runtime))           ; a first empty loop, not measured
//   (repeat REP) (setf T1 (runtime))           ; the empty loop, measured
//   (repeat REP EXPR) (setf T2 (runtime))      ; the loop of EXPR
//   (max 0 (i- (i- T2 T1) (i- T1 T0))))
VLK_ENTRY(timeq_expander, "timeq", Word expression, Opt count)
{
    Word t0 = fresh_unpackaged("_t0_"), t1 = fresh_unpackaged("_t0+void_");
    Word t2 = fresh_unpackaged("_t0+void+expr_"), rep = fresh_unpackaged("_rep_");
    Word zero = ll_int2obj(0);
    Word bindings = list(list(t0, zero), list(t1, zero), list(t2, zero), list(rep, count.or_else(ll_int2obj(1))));
    auto now = [&](Word t) { return list(SYM("setf"), t, list(SYM("runtime"))); };
    Word difference = list(SYM("i-"), list(SYM("i-"), t2, t1), list(SYM("i-"), t1, t0));
    return list(SYM("let*"), bindings, list(SYM("repeat"), rep), now(t0), list(SYM("repeat"), rep), now(t1),
                list(SYM("repeat"), rep, expression), now(t2), list(SYM("max"), zero, difference));
}

void top_level() { define_macro("timeq", &entry<timeq_expander>); }

}  // namespace

VLK_MODULE(vlktimeq, "standard", top_level)
