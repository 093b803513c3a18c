// Module vlkgarithe: the generic arithmetic. The generic functions of two
// numbers (binary+ - * / = <, the private remainder), promote-number, abs,
// integer and float with their methods, and the functions Velk programs call
// (+ - * / % = < > <= >= <> min max gcd lcm 1+ 1- int floor ceiling round),
// which fold or chain those generic functions through their symbols.
//
// A method computes directly for its pair of representations with one kernel
// operation, or, for a mixed pair of numbers (the <number> <number> method),
// converts both to the wider of the two representations (int < big-int <
// ratio < float) with promote-number and calls its generic function again.
// Every method function is one entry per generic function; the closure's
// system field 0 holds the pair of classes it was added for.
#include <cmath>

#include "number_methods.h"

namespace {
using namespace vlk::kit;
using namespace vlk::numbers;

VLK_LITERALS(sym("binary+"), sym("binary-"), sym("binary*"), sym("binary/"), sym("binary="), sym("binary<"),
             sym("internal.binary%"), sym("promote-number"), sym("integer"), sym("+"), sym("-"), sym("*"), sym("/"),
             sym("="), sym("%"), sym("1+"), sym("1-"), sym("err0dv"), sym("errnia"), sym("errnna"),
             sym("internal.not-intable"), sym("internal.r+"), sym("internal.r-"), sym("internal.r*"),
             sym("internal.r/"), sym("internal.r="), sym("internal.r<"), sym("internal.r0="), sym("internal.r<0"),
             sym("internal.r2f"), sym("internal.r2igen"), sym("internal.b2f"), sym("numberp"), sym("fabs"),
             sym("ptr-address"), sym("internal.sprintf-int"), sym("internal.make-string-from-float"), str("%d"),
             elab(sym("abs")), elab(sym("float")), elab(sym("string")), elab(sym("<number>")),
             elab(sym("<integer>")), elab(sym("<int>")), elab(sym("<big-int>")), elab(sym("<ratio>")),
             elab(sym("<float>")), elab(sym("<char>")), elab(sym("<address>")), elab(sym("<generic-function>")),
             elab(sym("<method>")), elab(sym("telos.make-generic-function")), elab(sym("internal.big-int-one")),
             elab(sym("internal.add-message")), elab(str("`%A' cannot be converted to an int")),
             elab(str("`%A' ne peut pas être converti en int")))

// The module's values made at elaboration, in a root: the private remainder
// generic function, the ratio 1/2 of round, and the static cell whose value
// is the shared big-int 1 (stored there by the ratio module).
enum { BINARY_MOD, HALF, BIG_ONE_CELL, STATE_WORDS };
Word state[STATE_WORDS];

const Word kZero = ll_int2obj(0);
const Word kOne = ll_int2obj(1);

// ---- classes and pairs of classes of the methods

enum Cls { NUMBER, INTEGER, INT, BIG, RAT, FLT, CHR, ADR };
constexpr int P(Cls a, Cls b) { return 8 * a + b; }

Word class_symbol(Cls c)
{
    switch (c) {
    case NUMBER: return SYM("<number>");
    case INTEGER: return SYM("<integer>");
    case INT: return SYM("<int>");
    case BIG: return SYM("<big-int>");
    case RAT: return SYM("<ratio>");
    case FLT: return SYM("<float>");
    case CHR: return SYM("<char>");
    case ADR: break;
    }
    return SYM("<address>");
}

int pair_of(Self self) { return int(ll_obj2int(self.system_field(0))); }

// ---- helpers of the methods

double value(Word f) { return ll_float_value(f); }
Word address_word(Word a) { return ll_row_ref(a, 0); }
Word make_address(Word w) { return call(SYM("ptr-address"), w); }

Word zero_divide(Word caller, Word x, Word y) { return raise(caller, SYM("err0dv"), x, y); }

// The mixed pair converted both ways, then the generic function again.
Word redispatch(Word gf, Word x, Word y)
{
    Word px = call(SYM("promote-number"), x, y);
    Word py = call(SYM("promote-number"), y, x);
    return funcall(gf, px, py);
}

// An operation on two big-ints with a fixnum operand made a temporary big-int,
// given back at once after the operation.
using Binary = Word (*)(Word, Word);
Word on_big_ints(Binary op, Word x, Word y)
{
    Word bx = ll_fixnump(x) ? BzFromInteger(ll_obj2int(x)) : x;
    Word by = ll_fixnump(y) ? BzFromInteger(ll_obj2int(y)) : y;
    Word r = op(bx, by);
    if (bx != x) ll_free_row(bx);
    if (by != y) ll_free_row(by);
    return r;
}

// The same for floats, a fixnum operand made a temporary float.
Word float_of_fixnum(Word n)
{
    Word f = ll_make_float();
    ll_floatc(int(ll_obj2int(n)), reinterpret_cast<double *>(f));
    return f;
}
Word on_floats(Binary op, Word x, Word y)
{
    Word fx = ll_fixnump(x) ? float_of_fixnum(x) : x;
    Word fy = ll_fixnump(y) ? float_of_fixnum(y) : y;
    Word r = op(fx, fy);
    if (fx != x) ll_free_row(fx);
    if (fy != y) ll_free_row(fy);
    return r;
}

Word truth(bool b) { return b ? ll_t() : 0; }
Word big_eq(Word x, Word y) { return truth(BzCompare(x, y) == 0); }
Word big_lt(Word x, Word y) { return truth(BzCompare(x, y) < 0); }
Word float_eq(Word x, Word y) { return truth(value(x) == value(y)); }
Word float_lt(Word x, Word y) { return truth(value(x) < value(y)); }

// ---- the arithmetic and comparison generics

enum Op { ADD, SUB, MUL, DIV, EQ, LT };

Word op_symbol(Op op)
{
    switch (op) {
    case ADD: return SYM("binary+");
    case SUB: return SYM("binary-");
    case MUL: return SYM("binary*");
    case DIV: return SYM("binary/");
    case EQ: return SYM("binary=");
    case LT: break;
    }
    return SYM("binary<");
}

Word ratio_symbol(Op op)
{
    switch (op) {
    case ADD: return SYM("internal.r+");
    case SUB: return SYM("internal.r-");
    case MUL: return SYM("internal.r*");
    case DIV: return SYM("internal.r/");
    case EQ: return SYM("internal.r=");
    case LT: break;
    }
    return SYM("internal.r<");
}

Word fixnums(Op op, Word x, Word y)
{
    switch (op) {
    case ADD: return vlk_iadd_gen(x, y);
    case SUB: return vlk_isub_gen(x, y);
    case MUL: return vlk_imul_gen(x, y);
    case DIV: return vlk_idiv_gen(x, y);
    case EQ: return x == y ? x : 0;
    case LT: break;
    }
    return ll_obj2int(x) < ll_obj2int(y) ? x : 0;
}

Binary big_op(Op op)
{
    const Binary ops[] = {vlk_badd_gen, vlk_bsub_gen, vlk_bmul_gen, vlk_bdiv_gen, big_eq, big_lt};
    return ops[op];
}

Binary float_op(Op op)
{
    const Binary ops[] = {llo_make_fadd, llo_make_fsub, llo_make_fmul, llo_make_fdiv, float_eq, float_lt};
    return ops[op];
}

// Whether y is the zero of its representation, for the pairs of integers
// and of floats with fixnums.
bool integer_zero(Word y) { return ll_fixnump(y) ? y == kZero : vlk_bzerop(y) != 0; }
bool float_zero(Word y) { return ll_fixnump(y) ? y == kZero : value(y) == 0.0; }

Word addresses(Op op, int pair, Word x, Word y)
{
    Word wx = address_word(x);
    if (pair == P(ADR, INT)) return make_address(op == ADD ? wx + Word(ll_obj2int(y)) : wx - Word(ll_obj2int(y)));
    Word wy = address_word(y);
    if (op == SUB) return make_address(wx - wy);
    if (op == EQ) return wx == wy ? x : 0;
    return wx < wy ? x : 0;
}

Word arithmetic(Op op, int pair, Word x, Word y)
{
    Word caller = SYM("binary/");
    switch (pair) {
    case P(NUMBER, NUMBER):
        if (op == DIV && call(SYM("="), y, kZero)) return zero_divide(caller, x, y);
        return redispatch(ll_symbol_function(op_symbol(op)), x, y);
    case P(INT, INT):
        if (op == DIV && y == kZero) return zero_divide(caller, x, y);
        return fixnums(op, x, y);
    case P(BIG, BIG):
    case P(INT, BIG):
    case P(BIG, INT):
        if (op == DIV && integer_zero(y)) return zero_divide(caller, x, y);
        return on_big_ints(big_op(op), x, y);
    case P(RAT, RAT):
        if (op == DIV && call(SYM("internal.r0="), y)) return zero_divide(caller, x, y);
        return call(ratio_symbol(op), x, y);
    case P(FLT, FLT):
    case P(FLT, INT):
    case P(INT, FLT): {
        if (op == DIV && float_zero(y)) return zero_divide(caller, x, y);
        Word r = on_floats(float_op(op), x, y);
        // A comparison answers x itself, never the temporary float.
        return op == EQ || op == LT ? (r ? x : 0) : r;
    }
    default: return addresses(op, pair, x, y);
    }
}

VLK_ENTRY(add_method, "binary+", Self self, Word, Word, Word x, Word y) { return arithmetic(ADD, pair_of(self), x, y); }
VLK_ENTRY(sub_method, "binary-", Self self, Word, Word, Word x, Word y) { return arithmetic(SUB, pair_of(self), x, y); }
VLK_ENTRY(mul_method, "binary*", Self self, Word, Word, Word x, Word y) { return arithmetic(MUL, pair_of(self), x, y); }
VLK_ENTRY(div_method, "binary/", Self self, Word, Word, Word x, Word y) { return arithmetic(DIV, pair_of(self), x, y); }
VLK_ENTRY(eq_method, "binary=", Self self, Word, Word, Word x, Word y) { return arithmetic(EQ, pair_of(self), x, y); }
VLK_ENTRY(lt_method, "binary<", Self self, Word, Word, Word x, Word y) { return arithmetic(LT, pair_of(self), x, y); }

// The remainder of the division truncated toward zero: the sign of x.
VLK_ENTRY(mod_method, "internal.binary%", Self self, Word, Word, Word x, Word y)
{
    int pair = pair_of(self);
    if (pair == P(INTEGER, INTEGER)) {
        if (call(SYM("="), y, kZero)) return zero_divide(SYM("%"), x, y);
        return redispatch(state[BINARY_MOD], x, y);
    }
    if (integer_zero(y)) return zero_divide(SYM("internal.binary%"), x, y);
    if (pair == P(INT, INT)) return ll_int2obj(ll_obj2int(x) % ll_obj2int(y));
    return on_big_ints(vlk_brem_gen, x, y);
}

// x converted to y's representation when that is wider, else x itself.
VLK_ENTRY(promote_method, "promote-number", Self self, Word, Word, Word x, Word)
{
    Word one = static_value(state[BIG_ONE_CELL]);
    switch (pair_of(self)) {
    case P(INT, RAT): return vlk_make_rational(BzFromInteger(ll_obj2int(x)), one);
    case P(INT, FLT): return float_of_fixnum(x);
    case P(BIG, FLT): return call(SYM("internal.b2f"), x);
    case P(BIG, RAT): return vlk_make_rational(x, one);
    case P(RAT, FLT): return call(SYM("internal.r2f"), x);
    default: return x;
    }
}

// ---- one-argument generics

VLK_ENTRY(abs_method, "abs", Self self, Word, Word, Word x)
{
    switch (pair_of(self)) {
    case INT: return ll_obj2int(x) >= 0 ? x : vlk_isub_gen(kZero, x);
    case FLT: return call(SYM("fabs"), x);
    case BIG: return BzAbs(x);
    default: return call(SYM("binary<"), x, kZero) ? call(SYM("binary-"), kZero, x) : x;
    }
}

// Floats and ratios are truncated toward zero; a float NaN or infinity is the
// kernel's error under the name integer.
VLK_ENTRY(integer_method, "integer", Self self, Word, Word, Word x)
{
    switch (pair_of(self)) {
    case FLT: return vlk_ftoi_gen(reinterpret_cast<const double *>(x));
    case RAT: return call(SYM("internal.r2igen"), x);
    case CHR: return ll_int2obj(ll_obj2char(x));
    case ADR: return vlk_longtoi_gen(long(address_word(x)));
    default: return x;
    }
}

VLK_ENTRY(float_method, "float", Self self, Word, Word, Word x)
{
    switch (pair_of(self)) {
    case INT: return float_of_fixnum(x);
    case BIG: return call(SYM("internal.b2f"), x);
    case RAT: return call(SYM("internal.r2f"), x);
    default: return x;
    }
}

VLK_ENTRY(string_method, "string", Self self, Word, Word, Word x)
{
    if (pair_of(self) == INT) return call(SYM("internal.sprintf-int"), STR("%d"), x, 0);
    return call(SYM("internal.make-string-from-float"), x);
}

// ---- the functions of Velk programs

Word left_fold(Word gf_symbol, Word identity, Rest args)
{
    if (args.n == 0) return identity;
    Word acc = args[0];
    for (long i = 1; i < args.n; i++) acc = call(gf_symbol, acc, args[i]);
    return acc;
}

VLK_DEFUN(plus, "+", Rest args) { return left_fold(SYM("binary+"), kZero, args); }
VLK_DEFUN(times, "*", Rest args) { return left_fold(SYM("binary*"), kOne, args); }
VLK_DEFUN(minus, "-", Word x, Opt y)
{
    return y.given ? call(SYM("binary-"), x, y.value) : call(SYM("binary-"), kZero, x);
}
VLK_DEFUN(divide, "/", Word x, Word y) { return call(SYM("binary/"), x, y); }
VLK_DEFUN(remainder, "%", Word x, Word y) { return funcall(state[BINARY_MOD], x, y); }
// The 1 comes first: (1+ address) finds no method, (1- address) does.
VLK_DEFUN(one_plus, "1+", Word x) { return call(SYM("+"), kOne, x); }
VLK_DEFUN(one_minus, "1-", Word x) { return call(SYM("-"), x, kOne); }

// Pair tests of the comparisons.
bool equal_pair(Word a, Word b) { return call(SYM("binary="), a, b) != 0; }
bool less_pair(Word a, Word b) { return call(SYM("binary<"), a, b) != 0; }
bool greater_pair(Word a, Word b) { return less_pair(b, a); }
bool is_nan(Word x) { return kind_of(x) == kFloat && std::isnan(value(x)); }
// Not greater, and false with a NaN on either side.
bool not_greater_pair(Word a, Word b) { return !is_nan(a) && !is_nan(b) && !less_pair(b, a); }
bool not_less_pair(Word a, Word b) { return not_greater_pair(b, a); }

// The first argument when the test holds for each neighbouring pair; () at
// the first pair where it fails, the rest untested.
Word chain(bool (*test)(Word, Word), Word a, Word b, Rest more)
{
    if (!test(a, b)) return 0;
    Word previous = b;
    for (Word x : more) {
        if (!test(previous, x)) return 0;
        previous = x;
    }
    return a;
}

VLK_DEFUN(num_eq, "=", Word a, Word b, Rest more) { return chain(equal_pair, a, b, more); }
VLK_DEFUN(num_lt, "<", Word a, Word b, Rest more) { return chain(less_pair, a, b, more); }
VLK_DEFUN(num_gt, ">", Word a, Word b, Rest more) { return chain(greater_pair, a, b, more); }
VLK_DEFUN(num_le, "<=", Word a, Word b, Rest more) { return chain(not_greater_pair, a, b, more); }
VLK_DEFUN(num_ge, ">=", Word a, Word b, Rest more) { return chain(not_less_pair, a, b, more); }
VLK_DEFUN(num_ne, "<>", Word x, Word y) { return equal_pair(x, y) ? 0 : x; }

// With two arguments a tie gives the second; with more, the first of the
// extreme ones.
Word select(bool (*better)(Word, Word), Word a, Rest more)
{
    if (more.n == 1) return better(a, more[0]) ? a : more[0];
    Word candidate = a;
    for (Word x : more)
        if (better(x, candidate)) candidate = x;
    return candidate;
}
VLK_DEFUN(min_, "min", Word a, Rest more) { return select(less_pair, a, more); }
VLK_DEFUN(max_, "max", Word a, Rest more) { return select(greater_pair, a, more); }

// Fixnums and big-ints only: the kernel's gcd reads big-int digits.
bool is_integer(Word x) { return kind_of(x) == kFixnum || kind_of(x) == kBigInt; }

Word gcd2(Word caller, Word a, Word b)
{
    if (!is_integer(a)) return raise(caller, SYM("errnia"), a);
    if (!is_integer(b)) return raise(caller, SYM("errnia"), b);
    return on_big_ints(vlk_bgcd_gen, a, b);
}

// A zero argument is passed over.
Word lcm2(Word caller, Word a, Word b)
{
    if (!is_integer(a)) return raise(caller, SYM("errnia"), a);
    if (!is_integer(b)) return raise(caller, SYM("errnia"), b);
    if (call(SYM("="), a, kZero)) return b;
    if (call(SYM("="), b, kZero)) return a;
    return call(SYM("/"), call(SYM("*"), a, b), gcd2(caller, a, b));
}

VLK_DEFUN(gcd, "gcd", Word a, Rest more)
{
    for (Word x : more) a = gcd2(SELF, a, x);
    return a;
}
VLK_DEFUN(lcm, "lcm", Word a, Rest more)
{
    for (Word x : more) a = lcm2(SELF, a, x);
    return a;
}

VLK_DEFUN(int_, "int", Word x)
{
    Word r = call(SYM("integer"), x);
    return ll_fixnump(r) ? r : raise(SELF, SYM("internal.not-intable"), x);
}

bool is_number(Word x) { return kind_of(x) != kNotNumber || call(SYM("numberp"), x); }
Word not_number(Word caller, Word x) { return raise_symbol(caller, SYM("errnna"), x); }

VLK_DEFUN(floor_, "floor", Word x)
{
    if (!is_number(x)) return not_number(SELF, x);
    Word i = call(SYM("integer"), x);
    return less_pair(x, i) ? call(SYM("1-"), i) : i;
}

VLK_DEFUN(ceiling_, "ceiling", Word x)
{
    if (!is_number(x)) return not_number(SELF, x);
    Word i = call(SYM("integer"), x);
    return less_pair(i, x) ? call(SYM("1+"), i) : i;
}

// Halves away from zero: x ± 1/2 (or 0.5) truncated. The float sum is a
// double, rounded before the truncation, so 0.49999999999999994 gives 1.
// Only the kernel's numbers have a representation to round.
VLK_DEFUN(round_, "round", Word x)
{
    if (!is_number(x)) return not_number(SELF, x);
    switch (kind_of(x)) {
    case kFixnum:
    case kBigInt: return x;
    case kRatio: {
        Word sum = call(call(SYM("internal.r<0"), x) ? SYM("internal.r-") : SYM("internal.r+"), x, state[HALF]);
        return call(SYM("integer"), sum);
    }
    case kFloat: {
        double v = value(x);
        double sum = v < 0.0 ? v - 0.5 : v + 0.5;
        return vlk_ftoi_gen(&sum);
    }
    default: return not_number(SELF, x);
    }
}

// ---- elaboration

Word list_of_classes(Cls a, int b)
{
    Word rest = b < 0 ? 0 : ll_make_cons(class_symbol(Cls(b)), 0);
    return ll_make_cons(class_symbol(a), rest);
}

// A generic function of one or two arguments, bound to its name unless it is
// private.
Word generic(Word name, long required, bool bound = true)
{
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), name, ll_int2obj(257 * required),
                   SYM("<method>"), 0);
    if (bound) ll_set_symbol_function(name, gf);
    return gf;
}

// The methods of one entry for each pair of classes given.
void methods2(Word gf, LL_code code, std::initializer_list<int> pairs)
{
    for (int p : pairs)
        vlk::numbers::add_method(gf, 514, list_of_classes(Cls(p / 8), p % 8), closure(code, ll_int2obj(p)));
}
void methods1(Word gf, LL_code code, std::initializer_list<Cls> classes)
{
    for (Cls c : classes) vlk::numbers::add_method(gf, 257, list_of_classes(c, -1), closure(code, ll_int2obj(c)));
}

// The nine methods of each arithmetic and comparison generic.
void arithmetic_methods(Word gf, LL_code code)
{
    methods2(gf, code,
             {P(NUMBER, NUMBER), P(INT, INT), P(BIG, BIG), P(INT, BIG), P(BIG, INT), P(RAT, RAT), P(FLT, FLT),
              P(FLT, INT), P(INT, FLT)});
}

void top_level()
{
    ll_check_in_roots(state, STATE_WORDS, VLK_SEG_PRIVATE_BSS);
    state[BIG_ONE_CELL] = ll_static_addr(SYM("internal.big-int-one"));

    methods2(generic(SYM("promote-number"), 2), &entry<promote_method>,
             {P(NUMBER, NUMBER), P(INT, RAT), P(INT, FLT), P(BIG, FLT), P(BIG, RAT), P(RAT, FLT)});
    Word add = generic(SYM("binary+"), 2), sub = generic(SYM("binary-"), 2);
    arithmetic_methods(add, &entry<add_method>);
    arithmetic_methods(sub, &entry<sub_method>);
    arithmetic_methods(generic(SYM("binary*"), 2), &entry<mul_method>);
    arithmetic_methods(generic(SYM("binary/"), 2), &entry<div_method>);
    state[BINARY_MOD] = generic(SYM("internal.binary%"), 2, false);
    methods2(state[BINARY_MOD], &entry<mod_method>,
             {P(INTEGER, INTEGER), P(INT, INT), P(BIG, BIG), P(INT, BIG), P(BIG, INT)});
    Word eq = generic(SYM("binary="), 2), lt = generic(SYM("binary<"), 2);
    arithmetic_methods(eq, &entry<eq_method>);
    arithmetic_methods(lt, &entry<lt_method>);
    methods1(generic(SYM("abs"), 1), &entry<abs_method>, {NUMBER, INT, FLT, BIG});
    Word integer = generic(SYM("integer"), 1);
    methods1(integer, &entry<integer_method>, {INT, FLT, BIG, RAT, CHR});
    methods1(generic(SYM("float"), 1), &entry<float_method>, {FLT, INT, BIG, RAT});

    Word one = BzFromInteger(1);
    state[HALF] = vlk_make_rational(one, BzFromInteger(2));

    methods1(ll_symbol_function(SYM("string")), &entry<string_method>, {INT, FLT});
    methods1(integer, &entry<integer_method>, {ADR});
    methods2(eq, &entry<eq_method>, {P(ADR, ADR)});
    methods2(lt, &entry<lt_method>, {P(ADR, ADR)});
    methods2(add, &entry<add_method>, {P(ADR, INT)});
    methods2(sub, &entry<sub_method>, {P(ADR, INT), P(ADR, ADR)});

    call(SYM("internal.add-message"), SYM("internal.not-intable"), STR("`%A' cannot be converted to an int"),
         STR("`%A' ne peut pas être converti en int"), 0);
}

}  // namespace

VLK_MODULE(vlkgarithe, "standard", top_level)
