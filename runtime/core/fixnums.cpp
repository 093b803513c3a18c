// Module vlkfixe: fixnum-only arithmetic wrapping in 30 bits, and characters as codes.
//
// These functions never make a big-int or a float: every arithmetic, shift and
// bitwise result keeps the low 30 bits of the exact one, read as a signed
// 30-bit value (ll_wrap30). The low 30 bits of a sum, product or left shift
// are the same in 32-bit and in 64-bit arithmetic, so only the rotations,
// defined on a value's 32-bit pattern, compute in 32 bits. Every argument is
// tested, first to last, before anything is computed.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<int>"), sym("<char>"), sym("arg"), sym("arg1"), sym("arg2"), sym("i"), sym("lower"),
             sym("upper"), sym("seed"), sym("erroob"), sym("random"))

// rand refuses a wider range.
constexpr long kMaxRandomRange = 1000000;
// Shift counts are taken modulo 32, as on the 32-bit words the i-functions
// were defined on; the rotations turn a 30-bit pattern.
constexpr unsigned kCountMask = 31;
constexpr int kFixnumBits = 30;
constexpr uint32_t kFixnumMask = (uint32_t(1) << kFixnumBits) - 1;

Word fix(int64_t n) { return ll_int2obj(ll_wrap30(n)); }
int64_t value(Word x) { return ll_obj2int(x); }
int64_t code(Word c) { return ll_obj2char(c); }

bool is_int(Word x) { return ll_fixnump(x); }
bool is_char(Word x) { return ll_charp(x); }

// Tests every one of args with test, first to last; on the first that fails,
// *report is the type error and the answer false.
bool all_of(Word caller, Rest args, bool (*test)(Word), Word type, Word *report)
{
    for (Word a : args)
        if (!test(a)) {
            *report = not_a(caller, type, SYM("arg"), a);
            return false;
        }
    return true;
}

// ---- comparisons

// A relation between two values.
using Relation = bool (*)(int64_t, int64_t);
bool eq(int64_t a, int64_t b) { return a == b; }
bool ne(int64_t a, int64_t b) { return a != b; }
bool le(int64_t a, int64_t b) { return a <= b; }
bool lt(int64_t a, int64_t b) { return a < b; }
bool ge(int64_t a, int64_t b) { return a >= b; }
bool gt(int64_t a, int64_t b) { return a > b; }

Word compare2(Word caller, Word a, Word b, Relation r)
{
    if (!is_int(a)) return not_int(caller, SYM("arg1"), a);
    if (!is_int(b)) return not_int(caller, SYM("arg2"), b);
    return r(value(a), value(b)) ? a : 0;
}

// The n-ary comparisons take at least two arguments; they hold when r holds
// between every two neighbours, and answer the first argument.
Word chain(Word caller, const char *name, Rest args, bool (*test)(Word), Word type, int64_t (*of)(Word), Relation r)
{
    if (args.n < 2) return arity_fault(name, 2, -1, args.n);
    Word report;
    if (!all_of(caller, args, test, type, &report)) return report;
    for (long i = 1; i < args.n; i++)
        if (!r(of(args[i - 1]), of(args[i]))) return 0;
    return args[0];
}

Word int_chain(Word caller, const char *name, Rest args, Relation r)
{
    return chain(caller, name, args, is_int, SYM("<int>"), value, r);
}
Word char_chain(Word caller, const char *name, Rest args, Relation r)
{
    return chain(caller, name, args, is_char, SYM("<char>"), code, r);
}

// ---- folds

// a op b for two fixnums, wrapped.
using Operation = int64_t (*)(int64_t, int64_t);
int64_t add(int64_t a, int64_t b) { return a + b; }
int64_t mul(int64_t a, int64_t b) { return a * b; }
int64_t bit_or(int64_t a, int64_t b) { return a | b; }
int64_t bit_and(int64_t a, int64_t b) { return a & b; }
int64_t bit_xor(int64_t a, int64_t b) { return a ^ b; }
int64_t smaller(int64_t a, int64_t b) { return b < a ? b : a; }
int64_t larger(int64_t a, int64_t b) { return b > a ? b : a; }

Word binary(Word caller, Word a, Word b, Operation op)
{
    if (!is_int(a)) return not_int(caller, SYM("arg1"), a);
    if (!is_int(b)) return not_int(caller, SYM("arg2"), b);
    return fix(op(value(a), value(b)));
}

// op folded from the left over the arguments; identity for none, a single
// argument itself.
Word fold(Word caller, Rest args, int64_t identity, Operation op)
{
    Word report;
    if (!all_of(caller, args, is_int, SYM("<int>"), &report)) return report;
    int64_t acc = args.n ? value(args[0]) : identity;
    for (long i = 1; i < args.n; i++) acc = ll_wrap30(op(acc, value(args[i])));
    return ll_int2obj(acc);
}

Word unary(Word caller, Word a, int64_t (*op)(int64_t))
{
    if (!is_int(a)) return not_int(caller, SYM("arg1"), a);
    return fix(op(value(a)));
}

// ---- shifts and rotations

// The low 30 bits of (v >> right) | (v << left) on v's 32-bit pattern (logical
// shifts), sign-extended from bit 29. A negative value's copies of its sign
// above bit 29 come in through the right shift.
int64_t rotation(int64_t a, unsigned right, unsigned left)
{
    uint32_t v = uint32_t(a);
    return ll_wrap30(int64_t(((v >> right) | (v << left)) & kFixnumMask));
}

// By k = n modulo 32 places; for a non-negative a and k up to 30, a rotation
// of a's 30-bit pattern.
int64_t rotate_right(int64_t a, int64_t n)
{
    unsigned k = unsigned(n) & kCountMask;
    return rotation(a, k, (kFixnumBits - k) & kCountMask);
}

int64_t rotate_left(int64_t a, int64_t n)
{
    unsigned k = unsigned(n) & kCountMask;
    return rotation(a, (kFixnumBits - k) & kCountMask, k);
}

int64_t shift_right(int64_t a, int64_t n) { return int32_t(a) >> (unsigned(n) & kCountMask); }
int64_t shift_left(int64_t a, int64_t n) { return int64_t(uint64_t(a) << (unsigned(n) & kCountMask)); }

// ---- predicates and limits

VLK_DEFUN(intp, "intp", Word object) { return is_int(object) ? object : 0; }
VLK_DEFUN(charp, "charp", Word object) { return is_char(object) ? object : 0; }
VLK_DEFUN(biggest_int, "biggest-int") { return ll_int2obj(LL_FIXNUM_MAX); }
VLK_DEFUN(smallest_int, "smallest-int") { return ll_int2obj(LL_FIXNUM_MIN); }

// ---- comparisons

VLK_DEFUN(i_eq2, "internal.i=", Word a, Word b) { return compare2(SELF, a, b, eq); }
VLK_DEFUN(i_ne2, "internal.i<>", Word a, Word b) { return compare2(SELF, a, b, ne); }
VLK_DEFUN(i_le2, "internal.i<=", Word a, Word b) { return compare2(SELF, a, b, le); }
VLK_DEFUN(i_lt2, "internal.i<", Word a, Word b) { return compare2(SELF, a, b, lt); }
VLK_DEFUN(i_ge2, "internal.i>=", Word a, Word b) { return compare2(SELF, a, b, ge); }
VLK_DEFUN(i_gt2, "internal.i>", Word a, Word b) { return compare2(SELF, a, b, gt); }

VLK_DEFUN(i_eq, "i=", Rest args) { return int_chain(SELF, name, args, eq); }
VLK_DEFUN(i_ne, "i<>", Rest args) { return int_chain(SELF, name, args, ne); }
VLK_DEFUN(i_le, "i<=", Rest args) { return int_chain(SELF, name, args, le); }
VLK_DEFUN(i_lt, "i<", Rest args) { return int_chain(SELF, name, args, lt); }
VLK_DEFUN(i_ge, "i>=", Rest args) { return int_chain(SELF, name, args, ge); }
VLK_DEFUN(i_gt, "i>", Rest args) { return int_chain(SELF, name, args, gt); }

// The extreme of at least one argument.
Word extreme(Word caller, const char *name, Rest args, Operation pick)
{
    if (args.n < 1) return arity_fault(name, 1, -1, args.n);
    return fold(caller, args, 0, pick);
}

VLK_DEFUN(imin, "imin", Rest args) { return extreme(SELF, name, args, smaller); }
VLK_DEFUN(imax, "imax", Rest args) { return extreme(SELF, name, args, larger); }

// ---- arithmetic

VLK_DEFUN(i_add2, "internal.i+", Word a, Word b) { return binary(SELF, a, b, add); }
VLK_DEFUN(i_mul2, "internal.i*", Word a, Word b) { return binary(SELF, a, b, mul); }
VLK_DEFUN(i_add, "i+", Rest args) { return fold(SELF, args, 0, add); }
VLK_DEFUN(i_mul, "i*", Rest args) { return fold(SELF, args, 1, mul); }

VLK_DEFUN(i_sub, "i-", Word a, Opt b)
{
    if (!is_int(a)) return not_int(SELF, SYM("arg1"), a);
    if (!b.given) return fix(-value(a));
    if (!is_int(b.value)) return not_int(SELF, SYM("arg2"), b.value);
    return fix(value(a) - value(b.value));
}

// Both truncate toward zero; the remainder has the sign of the dividend.
Word divide(Word caller, Word a, Word b, Operation op)
{
    if (!is_int(a)) return not_int(caller, SYM("arg1"), a);
    if (!is_int(b)) return not_int(caller, SYM("arg2"), b);
    if (value(b) == 0) return raise(caller, SYM("erroob"), ll_int2obj(0));
    return fix(op(value(a), value(b)));
}

int64_t quotient(int64_t a, int64_t b) { return a / b; }
int64_t truncated_remainder(int64_t a, int64_t b) { return a % b; }

VLK_DEFUN(i_div, "i/", Word a, Word b) { return divide(SELF, a, b, quotient); }
VLK_DEFUN(i_rem, "i%", Word a, Word b) { return divide(SELF, a, b, truncated_remainder); }

int64_t plus1(int64_t a) { return a + 1; }
int64_t minus1(int64_t a) { return a - 1; }
int64_t magnitude(int64_t a) { return a < 0 ? -a : a; }
int64_t complement(int64_t a) { return ~a; }

VLK_DEFUN(i_1plus, "i1+", Word a) { return unary(SELF, a, plus1); }
VLK_DEFUN(i_1minus, "i1-", Word a) { return unary(SELF, a, minus1); }
VLK_DEFUN(iabs, "iabs", Word a) { return unary(SELF, a, magnitude); }

// ---- bitwise operations

VLK_DEFUN(ior2, "internal.ior", Word a, Word b) { return binary(SELF, a, b, bit_or); }
VLK_DEFUN(iand2, "internal.iand", Word a, Word b) { return binary(SELF, a, b, bit_and); }
VLK_DEFUN(ixor2, "internal.ixor", Word a, Word b) { return binary(SELF, a, b, bit_xor); }
VLK_DEFUN(ior, "ior", Rest args) { return fold(SELF, args, 0, bit_or); }
VLK_DEFUN(iand, "iand", Rest args) { return fold(SELF, args, -1, bit_and); }
VLK_DEFUN(ixor, "ixor", Rest args) { return fold(SELF, args, 0, bit_xor); }
VLK_DEFUN(inot, "inot", Word a) { return unary(SELF, a, complement); }

// ---- shifts and rotations

VLK_DEFUN(i_shift_right, "i>>", Word a, Word n) { return binary(SELF, a, n, shift_right); }
VLK_DEFUN(i_shift_left, "i<<", Word a, Word n) { return binary(SELF, a, n, shift_left); }
VLK_DEFUN(i_rotate_right, "internal.i>><", Word a, Word n) { return binary(SELF, a, n, rotate_right); }
VLK_DEFUN(i_rotate_left, "internal.i<<>", Word a, Word n) { return binary(SELF, a, n, rotate_left); }

// ---- random numbers

// lower + r, r drawn by the kernel from [0, upper - lower); a range of 0
// gives lower, a negative one is not refused and gives a value in
// (upper, lower].
VLK_DEFUN(random_fixnum, "rand", Word lower, Word upper)
{
    if (!is_int(lower)) return not_int(SELF, SYM("lower"), lower);
    if (!is_int(upper)) return not_int(SELF, SYM("upper"), upper);
    int64_t range = ll_wrap30(value(upper) - value(lower));
    if (range > kMaxRandomRange) return raise(SYM("random"), SYM("erroob"), ll_int2obj(range));
    return fix(value(lower) + ll_random(long(range)));
}

// Without a seed, one from the clock, the process's CPU time and its id.
VLK_DEFUN(seed_random, "srand", Opt seed)
{
    Word s = seed.given ? seed.value : fix(ll_random_source());
    if (!is_int(s)) return not_int(SELF, SYM("seed"), s);
    int64_t n = value(s);
    ll_srandom(long(n < 0 ? -n - 1 : n));
    return 0;
}

// ---- characters

VLK_DEFUN(int_char, "internal.int-char", Word i)
{
    if (!is_int(i)) return not_int(SELF, SYM("i"), i);
    return ll_char2obj(unsigned(value(i)));
}

VLK_DEFUN(char_int, "internal.char-int", Word c)
{
    if (!is_char(c)) return not_a(SELF, SYM("<char>"), SYM("i"), c);
    return ll_int2obj(code(c));
}

VLK_DEFUN(char_eq, "char=", Rest args) { return char_chain(SELF, name, args, eq); }
VLK_DEFUN(char_ne, "char<>", Rest args) { return char_chain(SELF, name, args, ne); }
VLK_DEFUN(char_le, "char<=", Rest args) { return char_chain(SELF, name, args, le); }
VLK_DEFUN(char_lt, "char<", Rest args) { return char_chain(SELF, name, args, lt); }
VLK_DEFUN(char_ge, "char>=", Rest args) { return char_chain(SELF, name, args, ge); }
VLK_DEFUN(char_gt, "char>", Rest args) { return char_chain(SELF, name, args, gt); }

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkfixe, "standard", top_level)
