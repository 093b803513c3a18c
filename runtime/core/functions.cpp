// Module vlkfne: function objects and small functions seen from Velk: which
// clans are functions, where rows hold code pointers (for the image code),
// making, initializing and copying functions, and their fields.
//
// Layouts (vlk/calls.h): a function object is the code pointer, the address
// of its first user field, then s system fields and u user fields; a small
// function is the code pointer, then its user fields (as many as its class's
// instance size), then its system fields, with no address word.
//
// Module state, from a root and saved with the image: the function-clan list
// and the code-pointer positions; both only grow, at their end.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("functionp"), sym("<function>"), sym("fn"), sym("function"), sym("<int>"), sym("index"),
             sym("errnia"), sym("erroob"), sym("errnoa"), sym("errfun"), sym("setf"),
             sym("function-user-field"), sym("internal.small-function-user-field"),
             sym("internal.<small-function>"), sym("llen"), sym("internal.allocate-function"),
             sym("internal.initialize-function"), sym("class-of"), sym("class-instance-size"))

enum { FUNCTION_CLANS, CODEPTR_POSITIONS, STATE_WORDS };
Word state[STATE_WORDS];

// Code-pointer positions name a word 0 to 31 of the row, or -1 for all its
// words: the image code turns them into a 32-bit mask per clan.
constexpr long kAllWords = -1;
constexpr long kLastCodeptrWord = 31;
// A function object's words before its system fields.
constexpr long kHeaderWords = 2;

Word *W(Word row) { return reinterpret_cast<Word *>(row); }
long header_clan(Word row) { return long(ll_row_clan_word(row) >> 2); }

bool member(Word item, Word list)
{
    for (; list; list = ll_cdr(list))
        if (ll_car(list) == item) return true;
    return false;
}

// Appends item at the end of a state list; answers the whole list.
Word append(int which, Word item)
{
    Word cell = ll_make_cons(item, 0);
    Word list = state[which];
    if (!list) return state[which] = cell;
    Word last = list;
    while (ll_cdr(last)) last = ll_cdr(last);
    ll_rplacd(last, cell);
    return list;
}

bool is_function(Word x)
{
    if (!x || !ll_pred_arrayp(x)) return false;
    long c = header_clan(x);
    return c == LL_CLAN_FUNCTION || member(ll_int2obj(c), state[FUNCTION_CLANS]);
}

// A function object's layout: whole words, and word 1 the address of a
// field boundary of this row's body after the two header words. Rows of a
// function clan may have any content (set-row-clan, small functions): every
// access through word 1 is checked against this first.
bool full_layout(Word f)
{
    uintptr_t length = ll_row_length(f);
    if (length < kHeaderWords * VLK_WORD_BYTES || length % VLK_WORD_BYTES) return false;
    uintptr_t first_user = W(f)[1];
    return first_user >= f + kHeaderWords * VLK_WORD_BYTES && first_user <= f + length &&
           (first_user - f) % VLK_WORD_BYTES == 0;
}

long system_count(Word f) { return llv_len_function_system_fields(f) / VLK_WORD_BYTES; }
long user_count(Word f) { return llv_len_function_user_fields(f) / VLK_WORD_BYTES; }
Word *system_fields(Word f) { return W(f) + kHeaderWords; }
Word *user_fields(Word f) { return reinterpret_cast<Word *>(W(f)[1]); }

// The function check: a row that functionp (through its symbol) accepts;
// with layout, also laid out as a function object. On failure, *report is
// the verification report naming fn.
bool function_ok(Word caller, Word fn, bool layout, Word *report)
{
    if (ll_pred_arrayp(fn) && call(SYM("functionp"), fn) && (!layout || full_layout(fn))) return true;
    *report = not_a(caller, SYM("<function>"), SYM("fn"), fn);
    return false;
}

// The index check: a fixnum (else a verification report) from 0 to
// count - 1 (else erroob, from range_caller).
bool index_ok(Word caller, Word range_caller, Word index, long count, Word *report)
{
    if (!ll_fixnump(index)) {
        *report = not_int(caller, SYM("index"), index);
        return false;
    }
    if (ll_obj2int(index) < 0 || ll_obj2int(index) >= count) {
        *report = raise(range_caller, SYM("erroob"), index);
        return false;
    }
    return true;
}

// A field count argument: a fixnum (errnia), then not below 0 (erroob).
// The type tests of all counts come before their range tests.
bool count_type_ok(Word caller, Word n, Word *report)
{
    if (ll_fixnump(n)) return true;
    *report = raise(caller, SYM("errnia"), n);
    return false;
}
bool count_range_ok(Word caller, Word n, Word *report)
{
    if (ll_obj2int(n) >= 0) return true;
    *report = raise(caller, SYM("erroob"), n);
    return false;
}

Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// ---- The clan registry

VLK_DEFUN(function_clans, "internal.function-clans") { return state[FUNCTION_CLANS]; }

// Called by the kernel before an image is saved: (c . 0) for each function
// clan c, sharing the code-pointer positions as the tail.
VLK_DEFUN(codeptr_clans_indices, "internal.codeptr-clans-indices")
{
    Word head = 0, last = 0;
    for (Word l = state[FUNCTION_CLANS]; l; l = ll_cdr(l)) {
        Word cell = ll_make_cons(ll_make_cons(ll_car(l), ll_int2obj(0)), 0);
        if (last) ll_rplacd(last, cell);
        else head = cell;
        last = cell;
    }
    if (!last) return state[CODEPTR_POSITIONS];
    ll_rplacd(last, state[CODEPTR_POSITIONS]);
    return head;
}

VLK_DEFUN(new_function_clan, "internal.new-function-clan", Word clan)
{
    if (!ll_fixnump(clan)) return raise(SELF, SYM("errnia"), clan);
    if (member(clan, state[FUNCTION_CLANS])) return 0;
    return append(FUNCTION_CLANS, clan);
}

VLK_DEFUN(new_codeptr_clan_index, "internal.new-codeptr-clan-index", Word clan, Word index)
{
    if (!ll_fixnump(clan)) return raise(SELF, SYM("errnia"), clan);
    if (!ll_fixnump(index)) return raise(SELF, SYM("errnia"), index);
    if (ll_obj2int(index) < kAllWords || ll_obj2int(index) > kLastCodeptrWord)
        return raise(SELF, SYM("erroob"), index);
    for (Word l = state[CODEPTR_POSITIONS]; l; l = ll_cdr(l))
        if (ll_car(ll_car(l)) == clan && ll_cdr(ll_car(l)) == index) return 0;
    return append(CODEPTR_POSITIONS, ll_make_cons(clan, index));
}

// ---- Predicates

VLK_DEFUN(simple_function_p, "simple-function-p", Word object)
{
    if (!ll_pred_objectp(object)) return raise(SELF, SYM("errnoa"), object);
    return object && ll_pred_arrayp(object) && header_clan(object) == LL_CLAN_FUNCTION ? object : 0;
}

VLK_DEFUN(functionp, "functionp", Word object) { return is_function(object) ? object : 0; }

// ---- Construction

// Every field starts as (); the code pointer is null until set.
VLK_DEFUN(allocate_function, "internal.allocate-function", Word a, Word b, Word c, Word u)
{
    Word report;
    for (Word n : {u, a, b, c})
        if (!count_type_ok(SELF, n, &report)) return report;
    for (Word n : {u, a, b, c})
        if (!count_range_ok(SELF, n, &report)) return report;
    long s = long(ll_obj2int(a) + ll_obj2int(b) + ll_obj2int(c)), users = long(ll_obj2int(u));
    Word f = lli_make_function(nullptr, s, users);
    for (long i = 0; i < s + users; i++) system_fields(f)[i] = 0;
    return f;
}

// Fills the fields from the first system field on: n times (), then the
// elements of list1, then those of list2, never past the last field. The
// function is checked for its layout only: it may not have its final clan yet.
VLK_DEFUN(initialize_function, "internal.initialize-function", Word function, Word code, Word n, Word list1,
          Word list2)
{
    if (!ll_pred_arrayp(function) || !full_layout(function))
        return not_a(SELF, SYM("<function>"), SYM("function"), function);
    if (!ll_fixnump(n)) return raise(SELF, SYM("errnia"), n);
    W(function)[0] = code;
    Word *field = system_fields(function);
    long room = system_count(function) + user_count(function), k = 0;
    for (long i = 0; i < ll_obj2int(n) && k < room; i++) field[k++] = 0;
    for (Word l : {list1, list2})
        for (; ll_consp(l) && k < room; l = ll_cdr(l)) field[k++] = ll_car(l);
    return function;
}

VLK_DEFUN(make_function, "internal.make-function", Word code, Word n, Word list1, Word list2, Word u)
{
    Word f = call(SYM("internal.allocate-function"), n, call(SYM("llen"), list1), call(SYM("llen"), list2), u);
    call(SYM("internal.initialize-function"), f, code, n, list1, list2);
    return f;
}

// The copy's fields that held the source itself hold the copy (a closure
// that refers to itself keeps doing so); the extra user fields are ().
VLK_DEFUN(copy_function, "internal.copy-function", Word function, Word extra, Word clan)
{
    if (!ll_pred_arrayp(function) || !call(SYM("functionp"), function) || !full_layout(function))
        return raise(SELF, SYM("errfun"), function);
    Word report;
    if (!count_type_ok(SELF, extra, &report) || !count_range_ok(SELF, extra, &report)) return report;
    long s = system_count(function), u = user_count(function), more = long(ll_obj2int(extra));
    Word copy = lli_make_function(ll_function_code(function), s, u + more);
    ll_set_row_header(copy, ll_row_length(copy), int32_t(clan));
    auto copied = [&](Word v) { return v == function ? copy : v; };
    for (long i = 0; i < s; i++) system_fields(copy)[i] = copied(system_fields(function)[i]);
    for (long j = 0; j < u; j++) user_fields(copy)[j] = copied(user_fields(function)[j]);
    for (long j = u; j < u + more; j++) user_fields(copy)[j] = 0;
    return copy;
}

VLK_DEFUN(make_small_function, "internal.make-small-function", Word code, Word clan, Word s, Word u)
{
    Word report;
    for (Word n : {s, u})
        if (!count_type_ok(SELF, n, &report)) return report;
    for (Word n : {s, u})
        if (!count_range_ok(SELF, n, &report)) return report;
    long fields = long(ll_obj2int(s) + ll_obj2int(u));
    Word f = lli_make_array((1 + fields) * VLK_WORD_BYTES, Word(int32_t(clan)));
    W(f)[0] = code;
    for (long i = 1; i <= fields; i++) W(f)[i] = 0;
    return f;
}

// ---- Accessors of function objects

VLK_DEFUN(function_number_system_fields, "internal.function-number-system-fields", Word fn)
{
    Word report;
    return function_ok(SELF, fn, true, &report) ? ll_int2obj(system_count(fn)) : report;
}

VLK_DEFUN(function_number_user_fields, "internal.function-number-user-fields", Word fn)
{
    Word report;
    return function_ok(SELF, fn, true, &report) ? ll_int2obj(user_count(fn)) : report;
}

// Word 0 is the code pointer of small functions too.
VLK_DEFUN(function_code_ptr, "internal.function-code-ptr", Word fn)
{
    Word report;
    return function_ok(SELF, fn, false, &report) ? W(fn)[0] : report;
}

VLK_DEFUN(function_code_ptr_set, "internal.function-code-ptr-set", Word fn, Word code)
{
    Word report;
    if (!function_ok(SELF, fn, false, &report)) return report;
    return W(fn)[0] = code;
}

VLK_DEFUN(function_system_field, "internal.function-system-field", Word fn, Word index)
{
    Word report;
    if (!function_ok(SELF, fn, true, &report) || !index_ok(SELF, SELF, index, system_count(fn), &report))
        return report;
    return system_fields(fn)[ll_obj2int(index)];
}

VLK_DEFUN(function_system_field_set, "internal.function-system-field-set", Word fn, Word index, Word value)
{
    Word report;
    if (!function_ok(SELF, fn, true, &report) || !index_ok(SELF, SELF, index, system_count(fn), &report))
        return report;
    return system_fields(fn)[ll_obj2int(index)] = value;
}

VLK_DEFUN(function_user_field, "function-user-field", Word fn, Word index)
{
    Word report;
    if (!function_ok(SELF, fn, true, &report) || !index_ok(SELF, SELF, index, user_count(fn), &report))
        return report;
    return user_fields(fn)[ll_obj2int(index)];
}

VLK_DEFUN(function_user_field_set, "internal.function-user-field-set", Word fn, Word index, Word value)
{
    Word report;
    if (!function_ok(SELF, fn, true, &report) ||
        !index_ok(SELF, setter_caller(SYM("function-user-field")), index, user_count(fn), &report))
        return report;
    return user_fields(fn)[ll_obj2int(index)] = value;
}

// ---- Accessors of small functions

// A small function's field counts: its user fields are its class's instance
// size (0 while the object system, which gives class-instance-size, is not
// there, or while class-of still answers type names), its system fields the
// words after them. A row laid out as a
// function object, or too short for its class, is refused: writing its word
// 1 would break every later call of it.
bool small_ok(Word caller, Word fn, long *users, long *systems, Word *report)
{
    if (!function_ok(caller, fn, false, report)) return false;
    long words = long(ll_row_length(fn) / VLK_WORD_BYTES);
    Word size = ll_int2obj(0);
    if (!full_layout(fn) && fbound(SYM("class-instance-size"))) {
        Word c = call(SYM("class-of"), fn);
        if (ll_rowp(c) && ll_row_clan_word(c) != LL_CW_SYMBOL) size = call(SYM("class-instance-size"), c);
    }
    if (full_layout(fn) || !ll_fixnump(size) || ll_obj2int(size) < 0 || ll_obj2int(size) > words - 1) {
        *report = not_a(caller, SYM("internal.<small-function>"), SYM("fn"), fn);
        return false;
    }
    *users = long(ll_obj2int(size));
    *systems = words - *users - 1;
    return true;
}

VLK_DEFUN(small_function_number_system_fields, "internal.small-function-number-system-fields", Word fn)
{
    long users, systems;
    Word report;
    return small_ok(SELF, fn, &users, &systems, &report) ? ll_int2obj(systems) : report;
}

VLK_DEFUN(small_function_number_user_fields, "internal.small-function-number-user-fields", Word fn)
{
    long users, systems;
    Word report;
    return small_ok(SELF, fn, &users, &systems, &report) ? ll_int2obj(users) : report;
}

VLK_DEFUN(small_function_user_field, "internal.small-function-user-field", Word fn, Word index)
{
    long users, systems;
    Word report;
    if (!small_ok(SELF, fn, &users, &systems, &report) || !index_ok(SELF, SELF, index, users, &report))
        return report;
    return W(fn)[1 + ll_obj2int(index)];
}

VLK_DEFUN(small_function_user_field_set, "internal.small-function-user-field-set", Word fn, Word index,
          Word value)
{
    long users, systems;
    Word report;
    if (!small_ok(SELF, fn, &users, &systems, &report) ||
        !index_ok(SELF, setter_caller(SYM("internal.small-function-user-field")), index, users, &report))
        return report;
    return W(fn)[1 + ll_obj2int(index)] = value;
}

void top_level()
{
    ll_check_in_roots(state, STATE_WORDS, VLK_SEG_PRIVATE_BSS);
    state[CODEPTR_POSITIONS] = 0;
    state[FUNCTION_CLANS] = 0;
    for (long c : {LL_CLAN_FUNCTION, LL_CLAN_SMALL_FUNCTION, LL_CLAN_UNDEFINED_FUNCTION})
        append(FUNCTION_CLANS, ll_int2obj(c));
}

}  // namespace

VLK_MODULE(vlkfne, "standard", top_level)
