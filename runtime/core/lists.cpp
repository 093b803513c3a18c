// Module vlkliste: lists: construction, access, predicates, equal, search,
// association and property lists, copying, appending, reversal and removal.
#include <cmath>
#include <cstring>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<cons>"), sym("<int>"), sym("<list>"), sym("cons"), sym("index"), sym("list"), sym("n"),
             sym("setf"), sym("car"), sym("cdr"), sym("lref"), sym("alref"), sym("plref"), sym("append"),
             sym("copy"), sym("errnco"), sym("errnla"), sym("internal.errnpl"), sym("errfun"), sym("erroob"),
             sym("errnia"), sym("errnoa"), sym("internal.errninal"), sym("internal.errninpl"),
             sym("internal.erroddplist"), sym("null"), sym("equal"), sym("internal.plistp"), sym("functionp"),
             sym("numberp"), sym("="), sym("addressp"), sym("filenamep"), sym("internal.filename-string"),
             sym("substring"), sym("ptr-address"), sym("internal.tail-conc-last"), elab(sym("not")))

// ---- cons tests and cells

inline bool is_row_of(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
inline bool is_cons(Word x) { return is_row_of(x, LL_CW_CONS); }
inline bool is_list(Word x) { return x == 0 || is_cons(x); }
inline Word *cdr_slot(Word cell) { return &ll_row_words(cell)[1]; }
inline Word *car_slot(Word cell) { return &ll_row_words(cell)[0]; }
inline Word truth(bool b) { return b ? ll_t() : 0; }

// The word the kernel's tables use for an empty slot: copied as it is.
constexpr Word kEmptySlotMarker = 4;

// Appends fresh cells at the end of a list being built: the head is held in
// the builder (on the native stack, where the collector sees it) and *slot is
// the cdr the next cell goes into.
struct Builder {
    Word head = 0;
    Word *slot = &head;
    Builder() = default;
    Builder(const Builder &) = delete;
    void add(Word x)
    {
        Word cell = ll_make_cons(x, 0);
        *slot = cell;
        slot = cdr_slot(cell);
    }
    // Links an existing chain whose last cons is last.
    void link(Word chain, Word last)
    {
        *slot = chain;
        slot = cdr_slot(last);
    }
    Word end(Word tail)
    {
        *slot = tail;
        return head;
    }
};

// The last cons of a cons: cdrs are followed while they are conses.
Word last_cons(Word c)
{
    for (Word next = ll_cdr(c); is_cons(next); next = ll_cdr(next)) c = next;
    return c;
}

// Copies the conses of list in front of tail: the result shares no cons with
// list, and its end is tail.
Word copy_spine(Word list, Word tail)
{
    Builder b;
    for (; is_cons(list); list = ll_cdr(list)) b.add(ll_car(list));
    return b.end(tail);
}

// The caller of a setter's errors: the list (setf reader).
Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// Checks an optional test argument: answers false and sets *report when it is
// given and is no function. A test of () is the same as none.
bool bad_test(Word caller, Opt test, Word *report)
{
    if (!test.value || call(SYM("functionp"), test.value)) return false;
    *report = raise(caller, SYM("errfun"), test.value);
    return true;
}

inline bool test_holds(Word test, Word a, Word b) { return funcall(test, a, b) != 0; }

// ---- equal

bool equal_worker(Word x, Word y);

// Numbers of the kernel's kinds, recognised by their clan as numberp does.
enum NumberKind { kNotKernelNumber, kFixnum, kFloat, kBigInt, kRatio };

NumberKind kernel_number_kind(Word x)
{
    if (ll_fixnump(x)) return kFixnum;
    if (!ll_rowp(x)) return kNotKernelNumber;
    switch (ll_row_clan_word(x)) {
    case LL_CW_FLOAT: return kFloat;
    case LL_CW_BIG_INT: return kBigInt;
    case LL_CW_RATIO: return kRatio;
    default: return kNotKernelNumber;
    }
}

// numberp: the kernel's number kinds by their clan (the boot numberp only
// knows fixnums and floats); other objects are asked to numberp, which the
// object system makes true for its own number classes.
bool is_number(Word x)
{
    if (kernel_number_kind(x) != kNotKernelNumber) return true;
    return ll_pred_arrayp(x) && fbound(SYM("numberp")) && call(SYM("numberp"), x);
}

double number_double(Word x, NumberKind k)
{
    switch (k) {
    case kFixnum: return double(ll_obj2int(x));
    case kFloat: return ll_float_value(x);
    case kBigInt: return ll_float_value(vlk_btodouble(x));
    default:
        return ll_float_value(vlk_btodouble(ll_ratio_numerator(x))) /
               ll_float_value(vlk_btodouble(ll_ratio_denominator(x)));
    }
}

// An integer as a big-int row, with a flag telling whether it is temporary.
Word as_big_int(Word x, bool *temporary)
{
    *temporary = ll_fixnump(x);
    return *temporary ? BzFromInteger(long(ll_obj2int(x))) : x;
}

bool integers_equal(Word x, Word y)
{
    if (ll_fixnump(x) && ll_fixnump(y)) return x == y;
    bool tx, ty;
    Word bx = as_big_int(x, &tx);
    Word by = as_big_int(y, &ty);
    bool same = BzCompare(bx, by) == 0;
    if (tx) ll_free_row(bx);
    if (ty) ll_free_row(by);
    return same;
}

// An integer i and a ratio r are equal when r is i/1 (ratios are reduced).
bool integer_ratio_equal(Word i, Word r)
{
    return integers_equal(ll_ratio_denominator(r), ll_int2obj(1)) && integers_equal(i, ll_ratio_numerator(r));
}

// = on two numbers of the kernel's kinds, as the generic arithmetic answers
// it: floats against the other number made a double, integers and reduced
// ratios exactly. Used while = is not defined.
bool kernel_numbers_equal(Word x, Word y)
{
    NumberKind kx = kernel_number_kind(x), ky = kernel_number_kind(y);
    if (kx == kNotKernelNumber || ky == kNotKernelNumber) return false;
    if (kx == kFloat || ky == kFloat) return number_double(x, kx) == number_double(y, ky);
    if (kx == kRatio && ky == kRatio)
        return integers_equal(ll_ratio_numerator(x), ll_ratio_numerator(y)) &&
               integers_equal(ll_ratio_denominator(x), ll_ratio_denominator(y));
    if (kx == kRatio) return integer_ratio_equal(y, x);
    if (ky == kRatio) return integer_ratio_equal(x, y);
    return integers_equal(x, y);
}

bool numbers_equal(Word x, Word y)
{
    if (fbound(SYM("="))) return call(SYM("="), x, y) != 0;
    return kernel_numbers_equal(x, y);
}

// addressp through its symbol; until its module is elaborated, the clan test
// it makes.
bool is_address(Word x)
{
    if (fbound(SYM("addressp"))) return call(SYM("addressp"), x) != 0;
    return is_row_of(x, LL_CW_ADDRESS);
}

// File names belong to a later subsystem: the step is skipped until its
// functions are defined.
bool filenames_equal(Word x, Word y, bool *x_is_filename)
{
    *x_is_filename = false;
    if (!fbound(SYM("filenamep")) || !fbound(SYM("internal.filename-string"))) return false;
    if (!call(SYM("filenamep"), x)) return false;
    *x_is_filename = true;
    if (!call(SYM("filenamep"), y)) return false;
    Word sx = call(SYM("internal.filename-string"), x);
    Word sy = call(SYM("internal.filename-string"), y);
    return ll_stringp(sx) && ll_stringp(sy) && lli_eqstring(sx, sy);
}

bool vectors_equal(Word x, Word y)
{
    if (!is_row_of(y, LL_CW_VECTOR) || ll_row_length(x) != ll_row_length(y)) return false;
    size_t n = ll_vector_length(x);
    for (size_t i = 0; i < n; i++)
        if (!call(SYM("equal"), ll_row_ref(x, i), ll_row_ref(y, i))) return false;
    return true;
}

// A fixnum x against y (x and y are not the same word).
bool fixnum_equal(Word x, Word y)
{
    if (ll_fixnump(y)) return false;
    if (is_row_of(y, LL_CW_FLOAT)) return double(ll_obj2int(x)) == ll_float_value(y);
    return is_number(y) && numbers_equal(x, y);
}

// A float x against y: NaNs are equal to each other, 0.0 to -0.0.
bool float_equal(Word x, Word y)
{
    double dx = ll_float_value(x);
    if (ll_fixnump(y)) return dx == double(ll_obj2int(y));
    if (is_row_of(y, LL_CW_FLOAT)) {
        double dy = ll_float_value(y);
        return std::isnan(dx) ? std::isnan(dy) : dx == dy;
    }
    return is_number(y) && numbers_equal(x, y);
}

// equal of two different words, x not a cons: every kind but conses.
bool equal_atoms(Word x, Word y)
{
    if (!x || !y || !ll_pred_objectp(x) || !ll_pred_objectp(y)) return false;
    if (is_row_of(x, LL_CW_SYMBOL) || is_row_of(y, LL_CW_SYMBOL)) return false;
    if (ll_fixnump(x)) return fixnum_equal(x, y);
    if (ll_rowp(x)) {
        switch (ll_row_clan_word(x)) {
        case LL_CW_STRING: return is_row_of(y, LL_CW_STRING) && lli_eqstring(x, y);
        case LL_CW_VECTOR: return vectors_equal(x, y);
        case LL_CW_FLOAT: return float_equal(x, y);
        default: break;
        }
    }
    if (is_number(x)) return is_number(y) && numbers_equal(x, y);
    if (is_address(x)) return is_address(y) && ll_row_ref(x, 0) == ll_row_ref(y, 0);
    bool x_is_filename;
    return filenames_equal(x, y, &x_is_filename);
}

// Walks two lists side by side: a long cdr chain is a loop, and only cars
// that are conses recurse, with the depth of the native stack checked.
bool equal_worker(Word x, Word y)
{
    VLK_CHECK_NATIVE_STACK();
    for (;;) {
        if (x == y) return true;
        if (!is_cons(x)) return equal_atoms(x, y);
        if (!is_cons(y)) return false;
        Word a = ll_car(x), b = ll_car(y);
        if (a != b) {
            if (is_cons(a) ? !equal_worker(a, b) : !equal_atoms(a, b)) return false;
        }
        x = ll_cdr(x);
        y = ll_cdr(y);
    }
}

// ---- copy

Word copy_worker(Word x)
{
    VLK_CHECK_NATIVE_STACK();
    // Characters are immediate values like fixnums: copied as they are.
    if (!x || ll_fixnump(x) || ll_charp(x) || x == kEmptySlotMarker) return x;
    if (!ll_pred_arrayp(x)) return raise(SYM("copy"), SYM("errnoa"), call(SYM("ptr-address"), x));
    switch (ll_row_clan_word(x)) {
    case LL_CW_CONS: {
        Builder b;
        for (; is_cons(x); x = ll_cdr(x)) b.add(copy_worker(ll_car(x)));
        return b.end(copy_worker(x));
    }
    case LL_CW_STRING: return call(SYM("substring"), x, ll_int2obj(0), ll_int2obj(long(ll_string_length(x))));
    case LL_CW_VECTOR: {
        size_t n = ll_vector_length(x);
        Word v = llv_make_vector(long(n * VLK_WORD_BYTES), 0);
        for (size_t i = 0; i < n; i++) ll_row_set(v, i, copy_worker(ll_row_ref(x, i)));
        return v;
    }
    default: break;
    }
    if (is_address(x)) return call(SYM("ptr-address"), ll_row_ref(x, 0));
    return x;
}

Word copy_tree(Word x)
{
    VLK_CHECK_NATIVE_STACK();
    Builder b;
    for (; is_cons(x); x = ll_cdr(x)) {
        Word a = ll_car(x);
        b.add(is_cons(a) ? copy_tree(a) : a);
    }
    return b.end(x);
}

// ---- flat

Word flat(Word tree)
{
    VLK_CHECK_NATIVE_STACK();
    Builder b;
    for (; is_cons(tree); tree = ll_cdr(tree)) {
        Word a = ll_car(tree);
        if (is_cons(a)) {
            // flat of a cons is a fresh chain: linked as it is, its end
            // replaced by what follows.
            Word part = flat(a);
            b.link(part, last_cons(part));
        } else {
            b.add(a);
        }
    }
    return b.end(tree);
}

// ---- alist and plist lookups

// The pair of alist whose key matches key (eq, or the test called as
// (test pair-key key)); () when there is none, with *report set on an error.
Word alist_pair(Word caller, Word alist, Word key, Word test, Word *report)
{
    *report = 0;
    if (!is_list(alist)) {
        *report = raise(caller, SYM("errnla"), alist);
        return 0;
    }
    for (; is_cons(alist); alist = ll_cdr(alist)) {
        Word pair = ll_car(alist);
        if (!is_cons(pair)) {
            *report = raise(caller, SYM("errnla"), pair);
            return 0;
        }
        Word k = ll_car(pair);
        if (test ? test_holds(test, k, key) : k == key) return pair;
    }
    return 0;
}

// The cons holding the value of key in plist, or (); *report is set on an
// error.
Word plist_cell(Word caller, Word plist, Word key, Word *report)
{
    *report = 0;
    if (!is_list(plist)) {
        *report = raise(caller, SYM("errnla"), plist);
        return 0;
    }
    for (Word c = plist; is_cons(c); c = ll_cdr(ll_cdr(c))) {
        if (!is_cons(ll_cdr(c))) {
            *report = raise(caller, SYM("internal.erroddplist"), plist);
            return 0;
        }
        if (ll_car(c) == key) return ll_cdr(c);
    }
    return 0;
}

// A setter's report, or the stored value.
Word alist_set(Word alist, Word key, Word value, Word test)
{
    Word caller = setter_caller(SYM("alref"));
    Word report;
    Word pair = alist_pair(caller, alist, key, test, &report);
    if (report) return report;
    if (!pair) return raise(caller, SYM("internal.errninal"), key, alist);
    *cdr_slot(pair) = value;
    return value;
}

// ---- c[ad]r compositions

// The composition named by name ("cadr": car of cdr), its steps taken from
// the right, each on a cons or reported with errnco.
Word composition(const char *name, Word x)
{
    for (size_t i = strlen(name) - 2; i >= 1; i--) {
        if (!is_cons(x)) return raise(vlk_string2symbol(name), SYM("errnco"), x);
        x = name[i] == 'a' ? ll_car(x) : ll_cdr(x);
    }
    return x;
}

// ---- construction

VLK_DEFUN(cons, "cons", Word car, Word cdr) { return ll_make_cons(car, cdr); }

VLK_DEFUN(list, "list", Rest objects)
{
    Word list = make_raw_list(objects.n);
    Word c = list;
    for (Word x : objects) {
        *car_slot(c) = x;
        c = ll_cdr(c);
    }
    return list;
}

VLK_DEFUN(mcons, "mcons", Rest objects)
{
    if (objects.n == 0) return 0;
    Word list = objects[objects.n - 1];
    for (long i = objects.n - 2; i >= 0; i--) list = ll_make_cons(objects[i], list);
    return list;
}

VLK_DEFUN(make_list, "make-list", Word n, Word init)
{
    if (!ll_fixnump(n)) return raise(SELF, SYM("errnia"), n);
    if (ll_obj2int(n) < 0) return raise(SELF, SYM("erroob"), n);
    Word list = 0;
    for (long i = ll_obj2int(n); i > 0; i--) list = ll_make_cons(init, list);
    return list;
}

VLK_DEFUN(ncons, "ncons", Word object) { return ll_make_cons(object, 0); }

// ---- access

VLK_DEFUN(car, "car", Word cons)
{
    if (!is_cons(cons)) return not_a(SELF, SYM("<cons>"), SYM("cons"), cons);
    return ll_car(cons);
}

VLK_DEFUN(cdr, "cdr", Word cons)
{
    if (!is_cons(cons)) return not_a(SELF, SYM("<cons>"), SYM("cons"), cons);
    return ll_cdr(cons);
}

VLK_DEFUN(car_set, "internal.car-set", Word cons, Word value)
{
    if (!is_cons(cons)) return not_a(setter_caller(SYM("car")), SYM("<cons>"), SYM("cons"), cons);
    *car_slot(cons) = value;
    return value;
}

VLK_DEFUN(cdr_set, "internal.cdr-set", Word cons, Word value)
{
    if (!is_cons(cons)) return not_a(setter_caller(SYM("cdr")), SYM("<cons>"), SYM("cons"), cons);
    *cdr_slot(cons) = value;
    return value;
}

VLK_DEFUN(caar, "caar", Word list) { return composition(name, list); }
VLK_DEFUN(cadr, "cadr", Word list) { return composition(name, list); }
VLK_DEFUN(cdar, "cdar", Word list) { return composition(name, list); }
VLK_DEFUN(cddr, "cddr", Word list) { return composition(name, list); }
VLK_DEFUN(caaar, "caaar", Word list) { return composition(name, list); }
VLK_DEFUN(caadr, "caadr", Word list) { return composition(name, list); }
VLK_DEFUN(cadar, "cadar", Word list) { return composition(name, list); }
VLK_DEFUN(caddr, "caddr", Word list) { return composition(name, list); }
VLK_DEFUN(cdaar, "cdaar", Word list) { return composition(name, list); }
VLK_DEFUN(cdadr, "cdadr", Word list) { return composition(name, list); }
VLK_DEFUN(cddar, "cddar", Word list) { return composition(name, list); }
VLK_DEFUN(cdddr, "cdddr", Word list) { return composition(name, list); }

// The cons at index of list, after the checks of lref and its setter (the
// index first); *report is set on an error.
Word lref_cell(Word type_caller, Word bound_caller, Word list, Word index, Word *report)
{
    *report = 0;
    if (!ll_fixnump(index)) *report = not_int(type_caller, SYM("index"), index);
    else if (!is_list(list)) *report = not_a(type_caller, SYM("<list>"), SYM("list"), list);
    if (*report) return 0;
    long i = ll_obj2int(index);
    Word c = list;
    if (i >= 0)
        for (; i > 0 && is_cons(c); i--) c = ll_cdr(c);
    if (i >= 0 && is_cons(c)) return c;
    *report = raise(bound_caller, SYM("erroob"), index);
    return 0;
}

VLK_DEFUN(lref, "lref", Word list, Word index)
{
    Word report;
    Word c = lref_cell(SELF, SELF, list, index, &report);
    return report ? report : ll_car(c);
}

VLK_DEFUN(lref_set, "internal.lref-set", Word list, Word index, Word value)
{
    Word report;
    Word c = lref_cell(SELF, setter_caller(SYM("lref")), list, index, &report);
    if (report) return report;
    *car_slot(c) = value;
    return value;
}

VLK_DEFUN(nthcdr, "nthcdr", Word n, Word list)
{
    if (!ll_fixnump(n)) return not_int(SELF, SYM("index"), n);
    for (long i = ll_obj2int(n); i > 0 && is_cons(list); i--) list = ll_cdr(list);
    return is_cons(list) ? list : 0;
}

VLK_DEFUN(last, "last", Word list) { return is_cons(list) ? last_cons(list) : list; }

// The last n elements in fresh cells; the cells before them are not copied,
// which only saves the garbage.
VLK_DEFUN(lastn, "lastn", Word n, Word list)
{
    if (!ll_fixnump(n)) return not_int(SELF, SYM("n"), n);
    if (!is_cons(list)) return list;
    long k = ll_obj2int(n);
    if (k <= 0) return 0;
    long count = 0;
    for (Word c = list; is_cons(c); c = ll_cdr(c)) count++;
    for (long skip = count - k; skip > 0; skip--) list = ll_cdr(list);
    return copy_spine(list, 0);
}

VLK_DEFUN(llen, "llen", Word list)
{
    if (!is_list(list)) return raise(SELF, SYM("errnla"), list);
    long n = 0;
    for (; is_cons(list); list = ll_cdr(list)) n++;
    return ll_int2obj(n);
}

// ---- predicates

VLK_DEFUN(consp, "consp", Word object) { return is_cons(object) ? object : 0; }
VLK_DEFUN(listp, "listp", Word object) { return truth(is_list(object)); }
VLK_DEFUN(null, "null", Word object) { return truth(object == 0); }

VLK_DEFUN(proper_list_p, "proper-list-p", Word object)
{
    Word x = object;
    for (Word slow = object;;) {
        if (!is_cons(x)) break;
        x = ll_cdr(x);
        if (!is_cons(x)) break;
        x = ll_cdr(x);
        slow = ll_cdr(slow);
        if (x == slow) return 0;
    }
    return call(SYM("null"), x);
}

VLK_DEFUN(faster_proper_list_p, "faster-proper-list-p", Word object)
{
    if (!is_cons(object)) return truth(object == 0);
    return truth(ll_cdr(last_cons(object)) == 0);
}

// Recurses through its symbol on the cddr; while that symbol still holds this
// function, the recursion is the loop itself.
VLK_DEFUN(plistp, "internal.plistp", Word list)
{
    for (;;) {
        if (!list) return ll_t();
        if (!is_cons(list) || !is_cons(ll_cdr(list))) return 0;
        list = ll_cdr(ll_cdr(list));
        Word self = ll_symbol_function(SYM("internal.plistp"));
        if (ll_function_code(self) != &entry<plistp>) {
            VLK_CHECK_NATIVE_STACK();
            return funcall(self, list);
        }
    }
}

VLK_DEFUN(equal, "equal", Word x, Word y) { return truth(equal_worker(x, y)); }

// ---- membership and search

VLK_DEFUN(member, "member", Word item, Word list, Opt test)
{
    Word report;
    if (!is_list(list)) return raise(SELF, SYM("errnla"), list);
    if (bad_test(SELF, test, &report)) return report;
    Word f = test.value;
    for (; is_cons(list); list = ll_cdr(list)) {
        Word e = ll_car(list);
        if (f ? test_holds(f, item, e) : e == item) return list;
    }
    return 0;
}

VLK_DEFUN(lindex, "lindex", Word list, Word item, Opt test)
{
    Word report;
    if (!is_list(list)) return raise(SELF, SYM("errnla"), list);
    if (bad_test(SELF, test, &report)) return report;
    Word f = test.value;
    for (long i = 0; is_cons(list); list = ll_cdr(list), i++) {
        Word e = ll_car(list);
        if (f ? test_holds(f, e, item) : e == item) return ll_int2obj(i);
    }
    return 0;
}

VLK_DEFUN(assoc, "assoc", Word key, Word alist, Opt test)
{
    Word report;
    if (!is_list(alist)) return raise(SELF, SYM("errnla"), alist);
    if (bad_test(SELF, test, &report)) return report;
    Word pair = alist_pair(SELF, alist, key, test.value, &report);
    return report ? report : pair;
}

VLK_DEFUN(alref, "alref", Word alist, Word key, Opt test)
{
    Word report;
    if (!is_list(alist)) return raise(SELF, SYM("errnla"), alist);
    if (bad_test(SELF, test, &report)) return report;
    Word pair = alist_pair(SELF, alist, key, test.value, &report);
    if (report) return report;
    return pair ? ll_cdr(pair) : 0;
}

VLK_DEFUN(alref_eq_set, "internal.alref-eq-set", Word alist, Word key, Word value)
{
    return alist_set(alist, key, value, 0);
}

VLK_DEFUN(alref_generic_set, "internal.alref-generic-set", Word alist, Word key, Word value, Word test)
{
    Word report;
    if (!is_list(alist)) return raise(setter_caller(SYM("alref")), SYM("errnla"), alist);
    if (bad_test(setter_caller(SYM("alref")), Opt{test, true}, &report)) return report;
    return alist_set(alist, key, value, test);
}

VLK_DEFUN(plref, "plref", Word plist, Word key, Opt default_value)
{
    Word report;
    Word cell = plist_cell(SELF, plist, key, &report);
    if (report) return report;
    return cell ? ll_car(cell) : default_value.value;
}

VLK_DEFUN(plref_set, "internal.plref-set", Word plist, Word key, Word value)
{
    Word report;
    Word cell = plist_cell(SYM("plref"), plist, key, &report);
    if (report) return report;
    if (!cell) return raise(setter_caller(SYM("plref")), SYM("internal.errninpl"), key, plist);
    *car_slot(cell) = value;
    return value;
}

// ---- copying

VLK_DEFUN(copy_list, "copy-list", Word list)
{
    if (!vlk::kit::proper_list_p(list)) return raise(SELF, SYM("internal.errnpl"), list);
    return copy_spine(list, 0);
}

VLK_DEFUN(copy_tree_fn, "copy-tree", Word object) { return copy_tree(object); }
VLK_DEFUN(copy, "copy", Word object) { return copy_worker(object); }

// ---- concatenation, reversal and removal

VLK_DEFUN(append, "append", Rest lists)
{
    long n = lists.n;
    if (n == 0) return 0;
    for (long i = 0; i < n - 1; i++)
        if (!vlk::kit::proper_list_p(lists[i])) return raise(SELF, SYM("internal.errnpl"), lists[i]);
    if (!is_list(lists[n - 1])) return raise(SELF, SYM("errnla"), lists[n - 1]);
    Builder b;
    for (long i = 0; i < n - 1; i++)
        for (Word c = lists[i]; c; c = ll_cdr(c)) b.add(ll_car(c));
    return b.end(lists[n - 1]);
}

// From the second-last argument down to the first, each checked just before
// it is copied in front of the result.
VLK_DEFUN(internal_append, "internal.append", Rest lists)
{
    long n = lists.n;
    if (n == 0) return 0;
    Word result = lists[n - 1];
    for (long i = n - 2; i >= 0; i--) {
        if (!vlk::kit::proper_list_p(lists[i])) return raise(SYM("append"), SYM("internal.errnpl"), lists[i]);
        result = copy_spine(lists[i], result);
    }
    return result;
}

VLK_DEFUN(nappend, "nappend", Rest lists)
{
    long n = lists.n;
    if (n == 0) return 0;
    if (n == 1) return is_list(lists[0]) ? lists[0] : raise(SELF, SYM("errnla"), lists[0]);
    if (n == 2) {
        Word a = lists[0], b = lists[1];
        if (!is_list(b)) return raise(SELF, SYM("errnla"), b);
        if (!a) return b;
        if (!is_cons(a)) return raise(SELF, SYM("errnla"), a);
        *cdr_slot(last_cons(a)) = b;
        return a;
    }
    // Destructive as it goes: the later arguments are already linked when an
    // earlier one is refused.
    Word result = lists[n - 1];
    for (long i = n - 2; i >= 0; i--) {
        Word a = lists[i];
        if (!a) continue;
        if (!is_cons(a)) return raise(SELF, SYM("errnla"), a);
        *cdr_slot(last_cons(a)) = result;
        result = a;
    }
    return result;
}

VLK_DEFUN(nappend1, "nappend1", Word list, Word item)
{
    if (!list) return ll_make_cons(item, 0);
    if (!is_cons(list)) return raise(SELF, SYM("errnla"), list);
    Word cell = ll_make_cons(item, 0);
    *cdr_slot(last_cons(list)) = cell;
    return list;
}

VLK_DEFUN(reverse, "reverse", Word list)
{
    if (!is_list(list)) return raise(SELF, SYM("errnla"), list);
    Word r = 0;
    for (; is_cons(list); list = ll_cdr(list)) r = ll_make_cons(ll_car(list), r);
    return r;
}

// A dotted tail is dropped, as reverse drops it.
VLK_DEFUN(nreverse, "nreverse", Word list)
{
    if (!is_list(list)) return raise(SELF, SYM("errnla"), list);
    Word previous = 0;
    while (is_cons(list)) {
        Word next = ll_cdr(list);
        *cdr_slot(list) = previous;
        previous = list;
        list = next;
    }
    return previous;
}

VLK_DEFUN(remove, "remove", Word item, Word list, Opt test)
{
    Word report;
    if (!is_list(list)) return raise(SELF, SYM("errnla"), list);
    if (bad_test(SELF, test, &report)) return report;
    Word f = test.value;
    Builder b;
    for (; is_cons(list); list = ll_cdr(list)) {
        Word e = ll_car(list);
        if (!(f ? test_holds(f, e, item) : e == item)) b.add(e);
    }
    return b.end(list);
}

// The test is checked as remove checks it: calling a non-function would jump
// through whatever its first word holds.
VLK_DEFUN(nremove, "nremove", Word item, Word list, Opt test)
{
    Word report;
    if (!list) return 0;
    if (!is_cons(list)) return raise(SELF, SYM("errnla"), list);
    if (bad_test(SELF, test, &report)) return report;
    Word f = test.value;
    auto matches = [f, item](Word e) { return f ? test_holds(f, e, item) : e == item; };
    while (is_cons(list) && matches(ll_car(list))) list = ll_cdr(list);
    if (!is_cons(list)) return list;
    Word kept = list;
    for (Word c = ll_cdr(kept); is_cons(c); c = ll_cdr(c)) {
        if (matches(ll_car(c))) *cdr_slot(kept) = ll_cdr(c);
        else kept = c;
    }
    return list;
}

VLK_DEFUN(all_but_last, "internal.all-but-last", Word list)
{
    Builder b;
    for (; is_cons(list) && is_cons(ll_cdr(list)); list = ll_cdr(list)) b.add(ll_car(list));
    return b.end(0);
}

// The list must be proper: the collector links after its last cons.
VLK_DEFUN(tail_append, "internal.tail-append", Word collector, Word list)
{
    if (!list) return collector;
    if (!vlk::kit::proper_list_p(list)) return raise(SELF, SYM("internal.errnpl"), list);
    return call(SYM("internal.tail-conc-last"), collector, copy_spine(list, 0));
}

VLK_DEFUN(flat_fn, "internal.flat", Word tree) { return flat(tree); }

void top_level() { ll_set_symbol_function(SYM("not"), ll_symbol_function(SYM("null"))); }

}  // namespace

VLK_MODULE(vlkliste, "standard", top_level)
