// Module vlkptre: raw machine words: arithmetic, unsigned comparison, the split
// into two fixnums and back, memory access, and the encoding of object words.
//
// A raw word (a ptr) is any 64-bit word, not necessarily a Velk value.
// Arithmetic on ptrs is modulo 2^64, comparisons are unsigned and shift
// counts are taken modulo 64. Nothing about a ptr argument is tested; only
// the fixnum arguments (shift counts, the halves of a split word) are.
//
// Split form of a word w: low is w's low 30 bits sign-extended (a fixnum),
// high = (w + 2^29) >> 30 with an arithmetic shift, so that high x 2^30 + low
// equals w modulo 2^64. high is a fixnum whenever w's signed value lies within
// about 2^59 of 0 (every user-space address, every sign-extended 32-bit word);
// beyond, it is a big-int, and internal.make-ptr takes it back, so every word
// survives the split. The reader's #p syntax reads as that same call.
#include <cstring>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("high"), sym("low"), sym("n"))

constexpr int kSplitBits = 30;
constexpr uint64_t kSplitRound = uint64_t(1) << (kSplitBits - 1);
constexpr unsigned kWordBits = 64;

Word boolean(bool x) { return x ? ll_t() : 0; }

bool is_bigint(Word x) { return ll_pred_arrayp(x) && ll_row_clan_word(x) == LL_CW_BIG_INT; }

// An integer's value modulo 2^64: a fixnum's, or a big-int's low 64 bits in
// two's complement.
uint64_t low_word(Word x)
{
    if (ll_fixnump(x)) return uint64_t(ll_obj2int(x));
    const uint32_t *d = ll_bigint_digits(x);
    uint64_t magnitude = d[0];
    if (ll_bigint_digit_count(x) > 1) magnitude |= uint64_t(d[1]) << 32;
    return ll_bigint_sign(x) < 0 ? 0 - magnitude : magnitude;
}

VLK_DEFUN(objectp, "objectp", Word word) { return boolean(ll_pred_objectp(word)); }

VLK_DEFUN(ptr_low, "internal.ptr-low", Word p) { return ll_int2obj(ll_wrap30(int64_t(p))); }

VLK_DEFUN(ptr_high, "internal.ptr-high", Word p)
{
    return vlk_longtoi_gen(int64_t(uint64_t(p) + kSplitRound) >> kSplitBits);
}

// high is a fixnum or, for words far from 0, the big-int internal.ptr-high
// answers; low is a fixnum.
VLK_DEFUN(make_ptr, "internal.make-ptr", Word high, Word low)
{
    if (!ll_fixnump(high) && !is_bigint(high)) return not_int(SELF, SYM("high"), high);
    if (!ll_fixnump(low)) return not_int(SELF, SYM("low"), low);
    return Word((low_word(high) << kSplitBits) + uint64_t(ll_obj2int(low)));
}

VLK_DEFUN(ptr_add, "internal.ptr+", Word p, Word q) { return p + q; }
VLK_DEFUN(ptr_sub, "internal.ptr-", Word p, Word q) { return p - q; }
VLK_DEFUN(ptr_and, "internal.ptr-and", Word p, Word q) { return p & q; }
VLK_DEFUN(ptr_or, "internal.ptr-or", Word p, Word q) { return p | q; }
VLK_DEFUN(ptr_not, "internal.ptr-not", Word p) { return ~p; }

unsigned shift_count(Word n) { return unsigned(ll_obj2int(n)) & (kWordBits - 1); }

VLK_DEFUN(ptr_shift_right, "internal.ptr>>", Word p, Word n)
{
    if (!ll_fixnump(n)) return not_int(SELF, SYM("n"), n);
    return p >> shift_count(n);
}

VLK_DEFUN(ptr_shift_left, "internal.ptr<<", Word p, Word n)
{
    if (!ll_fixnump(n)) return not_int(SELF, SYM("n"), n);
    return p << shift_count(n);
}

VLK_DEFUN(ptr_le, "internal.ptr<=", Word p, Word q) { return boolean(p <= q); }
VLK_DEFUN(ptr_lt, "internal.ptr<", Word p, Word q) { return boolean(p < q); }
VLK_DEFUN(ptr_ge, "internal.ptr>=", Word p, Word q) { return boolean(p >= q); }
VLK_DEFUN(ptr_gt, "internal.ptr>", Word p, Word q) { return boolean(p > q); }

// The memory functions trust the caller that the address is readable (or
// writable) memory of the right kind; a fault is the kernel's machine error.
// They copy bytes, so an address need not be aligned.
VLK_DEFUN(ptr_in_memory, "internal.ptr-in-memory", Word p)
{
    Word w;
    memcpy(&w, reinterpret_cast<const void *>(p), sizeof w);
    return w;
}

VLK_DEFUN(set_ptr_in_memory, "internal.set-ptr-in-memory", Word p, Word value)
{
    memcpy(reinterpret_cast<void *>(p), &value, sizeof value);
    return value;
}

VLK_DEFUN(ptr_string, "ptr-string", Word p)
{
    return ll_make_string_copying_c(reinterpret_cast<const char *>(p));
}

VLK_DEFUN(ptr_float, "ptr-float", Word p)
{
    double x;
    memcpy(&x, reinterpret_cast<const void *>(p), sizeof x);
    return ll_make_float_copying_c(x);
}

// The encoding sets bit 1 of w + 1, the decoding clears it: a fixnum word
// 4n + 3 becomes 4n + 5, a row address a becomes a + 2 and () becomes 2, so
// that none of them reads as a value of its kind; a character word is its own
// encoding.
VLK_DEFUN(encoded_object, "internal.encoded-object", Word word) { return ((word + 1) | 2) - 1; }
VLK_DEFUN(decoded_object, "internal.decoded-object", Word word) { return ((word + 1) & ~Word(2)) - 1; }

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkptre, "standard", top_level)
