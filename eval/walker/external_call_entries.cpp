// Module vlkexte: internal.callextern-ptr0 to internal.callextern-ptr19, calls
// of the C function at a raw address with 0 to 19 raw words. Nothing is
// converted or checked but the argument count: the address and the words are
// the caller's to get right, and the C function's word is the value.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

// The module names no symbols or keywords.
VLK_LITERALS()

template <class... W> Word c_call(Word address, W... words)
{
    // The trailing 0 keeps the array non-empty for the zero-word call, and the count passed is
    // sizeof...(W), so it is never counted. Example: c_call(f, w1, w2) builds {w1, w2, 0} and
    // passes the count 2.
    const Word a[] = {Word(words)..., 0};
    // The address is used as the function pointer unchanged, and each word is passed exactly as it
    // came in.
    return vlk_call_c_words(reinterpret_cast<void *>(address), long(sizeof...(W)), a);
}

// Defines internal.callextern-ptrN taking the address f followed by the listed words; __VA_OPT__
// drops the comma when no words follow. Example: CALLEXTERN(2, W(1), W(2)) becomes
// VLK_DEFUN(callextern_2, "internal.callextern-ptr2", Word f, Word w1, Word w2).
#define CALLEXTERN(n, ...) VLK_DEFUN(callextern_##n, "internal.callextern-ptr" #n, Word f __VA_OPT__(, ) __VA_ARGS__)
// W(i) names the i-th raw word parameter wi, so each body can forward w1 through wN in order.
#define W(i) Word w##i

// The zero-word form passes only the 0 filler, with count 0.
CALLEXTERN(0) { return c_call(f); }
CALLEXTERN(1, W(1)) { return c_call(f, w1); }
CALLEXTERN(2, W(1), W(2)) { return c_call(f, w1, w2); }
CALLEXTERN(3, W(1), W(2), W(3)) { return c_call(f, w1, w2, w3); }
CALLEXTERN(4, W(1), W(2), W(3), W(4)) { return c_call(f, w1, w2, w3, w4); }
CALLEXTERN(5, W(1), W(2), W(3), W(4), W(5)) { return c_call(f, w1, w2, w3, w4, w5); }
CALLEXTERN(6, W(1), W(2), W(3), W(4), W(5), W(6)) { return c_call(f, w1, w2, w3, w4, w5, w6); }
CALLEXTERN(7, W(1), W(2), W(3), W(4), W(5), W(6), W(7)) { return c_call(f, w1, w2, w3, w4, w5, w6, w7); }
CALLEXTERN(8, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8)) { return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8); }
CALLEXTERN(9, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9);
}
CALLEXTERN(10, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10);
}
CALLEXTERN(11, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11);
}
CALLEXTERN(12, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12);
}
CALLEXTERN(13, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13);
}
CALLEXTERN(14, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14);
}
CALLEXTERN(15, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14), W(15))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15);
}
CALLEXTERN(16, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14), W(15), W(16))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16);
}
CALLEXTERN(17, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14), W(15), W(16),
           W(17))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16, w17);
}
CALLEXTERN(18, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14), W(15), W(16),
           W(17), W(18))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16, w17, w18);
}
// Nineteen words is the most any entry takes; a call needing more words has no entry here.
CALLEXTERN(19, W(1), W(2), W(3), W(4), W(5), W(6), W(7), W(8), W(9), W(10), W(11), W(12), W(13), W(14), W(15), W(16),
           W(17), W(18), W(19))
{
    return c_call(f, w1, w2, w3, w4, w5, w6, w7, w8, w9, w10, w11, w12, w13, w14, w15, w16, w17, w18, w19);
}

#undef W
#undef CALLEXTERN

// The module runs nothing at load time; its content is the definitions above.
[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkexte, "standard", top_level)
