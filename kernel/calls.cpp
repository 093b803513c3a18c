// Spreading a counted array of words onto a call: the one place that turns an
// argument array into the calling convention, and the ll_multiple_apply family.
#include "vlk/calls.h"

#include "vlk/errors.h"
#include "vlk/stack.h"

#include "spread_args.h"

namespace {

// Calls code with f, then the count n, then the words that VLK_ARGS_n takes from a. There is one
// case per count from 1 to 60, and count 0 passes nothing after the count.
LL_object spread_call(LL_code code, LL_object f, long n, const LL_object *a)
{
    switch (n) {
    case 0: return code(f, 0);
#define VLK_SPREAD_CASE(n) \
    case n: return code(f, n, VLK_ARGS_##n(a));
    VLK_SPREAD_CASE(1) VLK_SPREAD_CASE(2) VLK_SPREAD_CASE(3) VLK_SPREAD_CASE(4) VLK_SPREAD_CASE(5) VLK_SPREAD_CASE(6)
    VLK_SPREAD_CASE(7) VLK_SPREAD_CASE(8) VLK_SPREAD_CASE(9) VLK_SPREAD_CASE(10) VLK_SPREAD_CASE(11) VLK_SPREAD_CASE(12)
    VLK_SPREAD_CASE(13) VLK_SPREAD_CASE(14) VLK_SPREAD_CASE(15) VLK_SPREAD_CASE(16) VLK_SPREAD_CASE(17) VLK_SPREAD_CASE(18)
    VLK_SPREAD_CASE(19) VLK_SPREAD_CASE(20) VLK_SPREAD_CASE(21) VLK_SPREAD_CASE(22) VLK_SPREAD_CASE(23) VLK_SPREAD_CASE(24)
    VLK_SPREAD_CASE(25) VLK_SPREAD_CASE(26) VLK_SPREAD_CASE(27) VLK_SPREAD_CASE(28) VLK_SPREAD_CASE(29) VLK_SPREAD_CASE(30)
    VLK_SPREAD_CASE(31) VLK_SPREAD_CASE(32) VLK_SPREAD_CASE(33) VLK_SPREAD_CASE(34) VLK_SPREAD_CASE(35) VLK_SPREAD_CASE(36)
    VLK_SPREAD_CASE(37) VLK_SPREAD_CASE(38) VLK_SPREAD_CASE(39) VLK_SPREAD_CASE(40) VLK_SPREAD_CASE(41) VLK_SPREAD_CASE(42)
    VLK_SPREAD_CASE(43) VLK_SPREAD_CASE(44) VLK_SPREAD_CASE(45) VLK_SPREAD_CASE(46) VLK_SPREAD_CASE(47) VLK_SPREAD_CASE(48)
    VLK_SPREAD_CASE(49) VLK_SPREAD_CASE(50) VLK_SPREAD_CASE(51) VLK_SPREAD_CASE(52) VLK_SPREAD_CASE(53) VLK_SPREAD_CASE(54)
    VLK_SPREAD_CASE(55) VLK_SPREAD_CASE(56) VLK_SPREAD_CASE(57) VLK_SPREAD_CASE(58) VLK_SPREAD_CASE(59) VLK_SPREAD_CASE(60)
#undef VLK_SPREAD_CASE
    }
    __builtin_unreachable();
}

// The kernel argument vector of the ll_multiple_apply family. Sharing it is
// safe: a callee receives its arguments already spread.
LL_object argument_vector[LL_MAX_SPREAD_ARGS];

// Lays out the k leading arguments, then the m values of the frame, in the shared argument_vector,
// and applies f to them all. The total is checked before anything is written, so writes stay
// within the vector's LL_MAX_SPREAD_ARGS words. When the total is too large, the error's result is
// returned and f is not called. Example: ll_multiple_apply2 with a frame of 3 values gives total 5
// and the vector a1, a2, v0, v1, v2.
LL_object multiple_apply(LL_object f, long k, const LL_object *leading, LL_object frame)
{
    // The frame's length comes back as a fixnum, and each value is fetched by a fixnum index, so
    // both go through the int and object conversions.
    long m = ll_obj2int(ll_multiple_length(frame));
    long total = k + m;
    if (total > LL_MAX_SPREAD_ARGS)
        return ll_lisp_error("internal", "multiple-apply", "internal", "apply-too-many-args", ll_int2obj(total),
                             ll_int2obj(LL_MAX_SPREAD_ARGS), LL_object(0));
    for (long i = 0; i < k; i++) argument_vector[i] = leading[i];
    for (long i = 0; i < m; i++) argument_vector[k + i] = ll_multiple_nth(frame, ll_int2obj(i));
    return ll_array_apply(f, total, argument_vector);
}

}  // namespace

extern "C" {

// Rejects a negative n or one above LL_MAX_SPREAD_ARGS, returning the error's result without
// calling f. Otherwise it takes f's code pointer and spreads a onto it.
LL_object ll_array_apply(LL_object f, long n, const LL_object *a)
{
    if (n < 0 || n > LL_MAX_SPREAD_ARGS)
        return ll_lisp_error(nullptr, "array_apply", "internal", "apply-too-many-args", ll_int2obj(ll_wrap30(n)),
                             ll_int2obj(LL_MAX_SPREAD_ARGS), LL_object(0));
    return spread_call(ll_function_code(f), f, n, a);
}

// Each numbered variant passes its named arguments, in order, ahead of the frame's values; this
// plain form passes only the frame's values.
LL_object ll_multiple_apply(LL_object f, LL_object frame) { return multiple_apply(f, 0, nullptr, frame); }

LL_object ll_multiple_apply1(LL_object f, LL_object a1, LL_object frame)
{
    LL_object a[] = {a1};
    return multiple_apply(f, 1, a, frame);
}

LL_object ll_multiple_apply2(LL_object f, LL_object a1, LL_object a2, LL_object frame)
{
    LL_object a[] = {a1, a2};
    return multiple_apply(f, 2, a, frame);
}

LL_object ll_multiple_apply3(LL_object f, LL_object a1, LL_object a2, LL_object a3, LL_object frame)
{
    LL_object a[] = {a1, a2, a3};
    return multiple_apply(f, 3, a, frame);
}

LL_object ll_multiple_apply4(LL_object f, LL_object a1, LL_object a2, LL_object a3, LL_object a4, LL_object frame)
{
    LL_object a[] = {a1, a2, a3, a4};
    return multiple_apply(f, 4, a, frame);
}

LL_object ll_multiple_apply5(LL_object f, LL_object a1, LL_object a2, LL_object a3, LL_object a4, LL_object a5,
                             LL_object frame)
{
    LL_object a[] = {a1, a2, a3, a4, a5};
    return multiple_apply(f, 5, a, frame);
}

}  // extern "C"
