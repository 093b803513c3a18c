// Module vlkvectore: general vectors (rows of value words) and arrays, which are
// vectors of vectors nested to any depth.
#include <cstring>

#include "blt_count.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<vector>"), sym("vector"), sym("vec"), sym("index"), sym("length"), sym("destination"),
             sym("source"), sym("destination-start"), sym("source-start"), sym("internal.verification-failed"),
             sym("ptr-row-index"), sym("errnoa"), sym("erroob"), sym("errnia"), sym("setf"), sym("vref"),
             sym("aref"), sym("llen"), sym("make-list"), sym("make-array"), kw("destination-start"))

bool is_vector(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_VECTOR; }
long length_of(Word v) { return long(ll_vector_length(v)); }
Word *elements(Word v) { return ll_row_words(v); }
Word fix(long n) { return ll_int2obj(n); }

// A fresh vector of n elements, not filled.
Word new_vector(long n) { return lli_make_array(n * VLK_WORD_BYTES, LL_CW_VECTOR); }

// The caller of a setter's errors: the list (setf reader).
Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// Whether index is a fixnum index of v, a vector.
bool in_bounds(Word v, Word index)
{
    return is_vector(v) && ll_fixnump(index) && ll_obj2int(index) >= 0 && ll_obj2int(index) < length_of(v);
}

// The checks of the verifying accessors: the vector, the index, its bound;
// the report of the first that fails, or 0 with *failed false.
Word check_access(Word caller, Word vector, Word index, bool *failed)
{
    *failed = true;
    if (!is_vector(vector)) return not_a(caller, SYM("<vector>"), SYM("vector"), vector);
    if (!ll_fixnump(index)) return not_int(caller, SYM("index"), index);
    long i = ll_obj2int(index);
    if (i < 0 || i >= length_of(vector))
        return raise(caller, SYM("internal.verification-failed"), SYM("ptr-row-index"), SYM("vector"), vector,
                     SYM("index"), index);
    *failed = false;
    return 0;
}

VLK_DEFUN(vectorp, "vectorp", Word x)
{
    if (!ll_pred_objectp(x)) return raise(SELF, SYM("errnoa"), x);
    return is_vector(x) ? x : 0;
}

VLK_DEFUN(vlen, "vlen", Word vector)
{
    if (!is_vector(vector)) return not_a(SELF, SYM("<vector>"), SYM("vec"), vector);
    return fix(length_of(vector));
}

VLK_DEFUN(vref, "vref", Word vector, Word index)
{
    bool failed;
    Word report = check_access(SELF, vector, index, &failed);
    return failed ? report : elements(vector)[ll_obj2int(index)];
}

VLK_DEFUN(vref_set, "internal.vref-set", Word vector, Word index, Word value)
{
    if (in_bounds(vector, index)) {
        elements(vector)[ll_obj2int(index)] = value;
        return value;
    }
    bool failed;
    return check_access(setter_caller(SYM("vref")), vector, index, &failed);
}

VLK_DEFUN(make_vector, "make-vector", Word length, Word init)
{
    if (!ll_fixnump(length)) return not_int(SELF, SYM("length"), length);
    if (ll_obj2int(length) < 0) return raise(SELF, SYM("erroob"), length, init);
    return llv_make_vector(ll_obj2int(length) * VLK_WORD_BYTES, init);
}

VLK_DEFUN(vector, "vector", Rest objects)
{
    Word v = new_vector(objects.n);
    if (objects.n) memcpy(elements(v), objects.v, size_t(objects.n) * VLK_WORD_BYTES);
    return v;
}

// The length comes from llen, which reports what is not a list.
VLK_DEFUN(list_to_vector, "internal.list-to-vector", Word list)
{
    Word n = call(SYM("llen"), list);
    if (!ll_fixnump(n) || ll_obj2int(n) < 0) return not_int(SELF, SYM("length"), n);
    Word v = llv_make_vector(ll_obj2int(n) * VLK_WORD_BYTES, 0);
    Word *e = elements(v);
    for (long i = 0, k = length_of(v); i < k && ll_consp(list); i++, list = ll_cdr(list)) e[i] = ll_car(list);
    return v;
}

// The list comes from make-list, then is filled. A non-vector, which would
// have its header read as a length, is reported.
VLK_DEFUN(vector_to_list, "internal.vector-to-list", Word vector)
{
    if (!is_vector(vector)) return not_a(SELF, SYM("<vector>"), SYM("vector"), vector);
    long n = length_of(vector);
    Word list = call(SYM("make-list"), fix(n), 0);
    Word l = list;
    for (long i = 0; i < n && ll_consp(l); i++, l = ll_cdr(l)) ll_rplaca(l, elements(vector)[i]);
    return list;
}

VLK_DEFUN(vector_element_p, "vector-element-p", Word object, Word vector)
{
    if (!is_vector(vector)) return not_a(SELF, SYM("<vector>"), SYM("vector"), vector);
    const Word *e = elements(vector);
    for (long i = 0, n = length_of(vector); i < n; i++)
        if (e[i] == object) return fix(i);
    return 0;
}

// Overlapping ranges of one vector copy as if through a temporary.
VLK_DEFUN(bltvector, "bltvector", Word destination, Word destination_start, Word source, Opt source_start,
          Opt length)
{
    Word src_start = source_start.or_else(fix(0));
    if (!is_vector(destination)) return not_a(SELF, SYM("<vector>"), SYM("destination"), destination);
    if (!is_vector(source)) return not_a(SELF, SYM("<vector>"), SYM("source"), source);
    if (!ll_fixnump(destination_start)) return not_int(SELF, SYM("destination-start"), destination_start);
    if (!ll_fixnump(src_start)) return not_int(SELF, SYM("source-start"), src_start);
    if (ll_obj2int(destination_start) < 0)
        return raise(SELF, SYM("erroob"), KEY("destination-start"), destination_start);
    Word n = length.or_else(0);
    if (n && !ll_fixnump(n)) return raise(SELF, SYM("errnia"), n);
    long d = ll_obj2int(destination_start), s = ll_obj2int(src_start);
    long k = blt_count(n, length_of(destination), d, length_of(source), s);
    if (k > 0) memmove(elements(destination) + d, elements(source) + s, size_t(k) * VLK_WORD_BYTES);
    return destination;
}

// (make-array d1 ... dk init): each sub-array is made by make-array of the
// remaining arguments, which checks the next dimension.
VLK_DEFUN(make_array, "make-array", Word first, Rest rest)
{
    if (rest.n == 0) return first;
    if (!ll_fixnump(first)) return raise(SELF, SYM("errnia"), first);
    long n = ll_obj2int(first);
    if (n < 0) return raise(SELF, SYM("erroob"), first);
    if (rest.n == 1) return llv_make_vector(n * VLK_WORD_BYTES, rest[0]);
    Word v = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) elements(v)[i] = call_array(SYM("make-array"), rest.n, rest.v);
    return v;
}

// aref and its setter step through a vector at each index; a step through a
// non-vector or out of its bounds is reported as vref reports it, so that a
// wrong call cannot read or write outside the heap's vectors.

// Follows n indexes from *array: the position of the first index that is not
// one of the vector reached, or -1.
long reach(Word *array, const Word *indexes, long n)
{
    for (long i = 0; i < n; i++) {
        if (!in_bounds(*array, indexes[i])) return i;
        *array = elements(*array)[ll_obj2int(indexes[i])];
    }
    return -1;
}

VLK_DEFUN(aref, "aref", Word array, Rest indexes)
{
    long bad = reach(&array, indexes.v, indexes.n);
    if (bad < 0) return array;
    bool failed;
    return check_access(SELF, array, indexes[bad], &failed);
}

// (internal.aref-set array index ... value): at least one index.
VLK_DEFUN(aref_set, "internal.aref-set", Word array, Rest args)
{
    if (args.n < 2) return arity_fault(name, 3, -1, args.n + 1);
    long n = args.n - 1;
    long bad = reach(&array, args.v, n - 1);
    if (bad < 0 && in_bounds(array, args[n - 1])) {
        elements(array)[ll_obj2int(args[n - 1])] = args[n];
        return args[n];
    }
    bool failed;
    return check_access(setter_caller(SYM("aref")), array, args[bad < 0 ? n - 1 : bad], &failed);
}

void top_level() {}

}  // namespace

VLK_MODULE(vlkvectore, "standard", top_level)
