// Spreading a counted array of words onto a call: the one place that turns an
// argument array into the calling convention, and the ll_multiple_apply family.
#include "vlk/calls.h"

#include "vlk/errors.h"
#include "vlk/stack.h"

namespace {

// VLK_ARGS_n(a) expands to a[0], ..., a[n-1].
#define VLK_ARGS_1(a) a[0]
#define VLK_ARGS_2(a) VLK_ARGS_1(a), a[1]
#define VLK_ARGS_3(a) VLK_ARGS_2(a), a[2]
#define VLK_ARGS_4(a) VLK_ARGS_3(a), a[3]
#define VLK_ARGS_5(a) VLK_ARGS_4(a), a[4]
#define VLK_ARGS_6(a) VLK_ARGS_5(a), a[5]
#define VLK_ARGS_7(a) VLK_ARGS_6(a), a[6]
#define VLK_ARGS_8(a) VLK_ARGS_7(a), a[7]
#define VLK_ARGS_9(a) VLK_ARGS_8(a), a[8]
#define VLK_ARGS_10(a) VLK_ARGS_9(a), a[9]
#define VLK_ARGS_11(a) VLK_ARGS_10(a), a[10]
#define VLK_ARGS_12(a) VLK_ARGS_11(a), a[11]
#define VLK_ARGS_13(a) VLK_ARGS_12(a), a[12]
#define VLK_ARGS_14(a) VLK_ARGS_13(a), a[13]
#define VLK_ARGS_15(a) VLK_ARGS_14(a), a[14]
#define VLK_ARGS_16(a) VLK_ARGS_15(a), a[15]
#define VLK_ARGS_17(a) VLK_ARGS_16(a), a[16]
#define VLK_ARGS_18(a) VLK_ARGS_17(a), a[17]
#define VLK_ARGS_19(a) VLK_ARGS_18(a), a[18]
#define VLK_ARGS_20(a) VLK_ARGS_19(a), a[19]
#define VLK_ARGS_21(a) VLK_ARGS_20(a), a[20]
#define VLK_ARGS_22(a) VLK_ARGS_21(a), a[21]
#define VLK_ARGS_23(a) VLK_ARGS_22(a), a[22]
#define VLK_ARGS_24(a) VLK_ARGS_23(a), a[23]
#define VLK_ARGS_25(a) VLK_ARGS_24(a), a[24]
#define VLK_ARGS_26(a) VLK_ARGS_25(a), a[25]
#define VLK_ARGS_27(a) VLK_ARGS_26(a), a[26]
#define VLK_ARGS_28(a) VLK_ARGS_27(a), a[27]
#define VLK_ARGS_29(a) VLK_ARGS_28(a), a[28]
#define VLK_ARGS_30(a) VLK_ARGS_29(a), a[29]
#define VLK_ARGS_31(a) VLK_ARGS_30(a), a[30]
#define VLK_ARGS_32(a) VLK_ARGS_31(a), a[31]
#define VLK_ARGS_33(a) VLK_ARGS_32(a), a[32]
#define VLK_ARGS_34(a) VLK_ARGS_33(a), a[33]
#define VLK_ARGS_35(a) VLK_ARGS_34(a), a[34]
#define VLK_ARGS_36(a) VLK_ARGS_35(a), a[35]
#define VLK_ARGS_37(a) VLK_ARGS_36(a), a[36]
#define VLK_ARGS_38(a) VLK_ARGS_37(a), a[37]
#define VLK_ARGS_39(a) VLK_ARGS_38(a), a[38]
#define VLK_ARGS_40(a) VLK_ARGS_39(a), a[39]
#define VLK_ARGS_41(a) VLK_ARGS_40(a), a[40]
#define VLK_ARGS_42(a) VLK_ARGS_41(a), a[41]
#define VLK_ARGS_43(a) VLK_ARGS_42(a), a[42]
#define VLK_ARGS_44(a) VLK_ARGS_43(a), a[43]
#define VLK_ARGS_45(a) VLK_ARGS_44(a), a[44]
#define VLK_ARGS_46(a) VLK_ARGS_45(a), a[45]
#define VLK_ARGS_47(a) VLK_ARGS_46(a), a[46]
#define VLK_ARGS_48(a) VLK_ARGS_47(a), a[47]
#define VLK_ARGS_49(a) VLK_ARGS_48(a), a[48]
#define VLK_ARGS_50(a) VLK_ARGS_49(a), a[49]
#define VLK_ARGS_51(a) VLK_ARGS_50(a), a[50]
#define VLK_ARGS_52(a) VLK_ARGS_51(a), a[51]
#define VLK_ARGS_53(a) VLK_ARGS_52(a), a[52]
#define VLK_ARGS_54(a) VLK_ARGS_53(a), a[53]
#define VLK_ARGS_55(a) VLK_ARGS_54(a), a[54]
#define VLK_ARGS_56(a) VLK_ARGS_55(a), a[55]
#define VLK_ARGS_57(a) VLK_ARGS_56(a), a[56]
#define VLK_ARGS_58(a) VLK_ARGS_57(a), a[57]
#define VLK_ARGS_59(a) VLK_ARGS_58(a), a[58]
#define VLK_ARGS_60(a) VLK_ARGS_59(a), a[59]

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

LL_object multiple_apply(LL_object f, long k, const LL_object *leading, LL_object frame)
{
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

LL_object ll_array_apply(LL_object f, long n, const LL_object *a)
{
    if (n < 0 || n > LL_MAX_SPREAD_ARGS)
        return ll_lisp_error(nullptr, "array_apply", "internal", "apply-too-many-args", ll_int2obj(ll_wrap30(n)),
                             ll_int2obj(LL_MAX_SPREAD_ARGS), LL_object(0));
    return spread_call(ll_function_code(f), f, n, a);
}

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
