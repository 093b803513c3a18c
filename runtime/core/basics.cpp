// Module vlkbasice: basic utilities: identity and constant functions, eq, the
// fixed-arity error entry, lookups that fail with a named error, module
// lookup and the mapping functions over lists.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("nappend"), sym("featurep"), sym("feature"), sym("internal.errundeffeat"), sym("find-class"),
             sym("class"), sym("internal.errundefclass"), sym("fboundp"), sym("walk.use-compilation-definition"),
             sym("errsym"), sym("functionp"), sym("errfun"), sym("internal.errorwna"), sym("internal.tail-cons"),
             sym("internal.tail-conc1"), sym("internal.tail-conc-last"), sym("internal.tail-value-cdr"),
             sym("internal.apply2"), sym("internal.apply3"))

inline bool is_cons(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_CONS; }
inline bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }

// ---- identity, constants and eq

VLK_DEFUN(identity, "identity", Word x) { return x; }
VLK_DEFUN(always_true, "true", Rest) { return ll_t(); }
VLK_DEFUN(always_false, "false", Rest) { return 0; }
VLK_DEFUN(zero, "zero", Rest) { return ll_int2obj(0); }
VLK_DEFUN(eq, "eq", Word a, Word b) { return a == b ? ll_t() : 0; }

// ---- errors and lookups

// An entry of fixed arity for compiled code: error with exactly these values.
VLK_DEFUN(internal_error, "internal.error", Word caller, Word message, Word argument)
{
    return raise_symbol(caller, message, argument);
}

VLK_DEFUN(nconc_reversed, "internal.nconc-reversed", Word a, Word b) { return call(SYM("nappend"), b, a); }

VLK_DEFUN(find_feature_error, "internal.find-feature-error", Word feature)
{
    if (call(SYM("featurep"), feature)) return feature;
    return raise(SYM("feature"), SYM("internal.errundeffeat"), feature);
}

// find-class is the current definition: the early one until the object
// system replaces it.
Word class_or_error(Word name)
{
    Word c = call(SYM("find-class"), name);
    return c ? c : raise(SYM("class"), SYM("internal.errundefclass"), name);
}

VLK_DEFUN(find_class_or_error, "internal.find-class-or-error", Word name) { return class_or_error(name); }
VLK_DEFUN(find_class_error, "internal.find-class-error", Word name) { return class_or_error(name); }

// The walker's definition, once the walker is loaded.
VLK_DEFUN(use_compilation_definition, "internal.use-compilation-definition", Word a, Word b)
{
    if (!call(SYM("fboundp"), SYM("walk.use-compilation-definition"))) return 0;
    return call(SYM("walk.use-compilation-definition"), a, b);
}

VLK_DEFUN(module_loaded_p, "module-loaded-p", Word module)
{
    if (!is_symbol(module)) return raise(SELF, SYM("errsym"), module);
    return ll_module_loaded_p(module);
}

// ---- mapping

// The lists of one mapping call, walked in parallel: the current tails live in
// a plain array on the native stack, where the collector sees them. A call
// has at most LL_MAX_SPREAD_ARGS arguments, the function among them.
struct Lists {
    long n = 0;
    Word tail[LL_MAX_SPREAD_ARGS];

    Lists(const Rest &rest)
    {
        for (Word x : rest) tail[n++] = x;
    }
    Lists(Word first, const Rest &rest)
    {
        tail[n++] = first;
        for (Word x : rest) tail[n++] = x;
    }
    // Whether every list has an element left.
    bool each_has_one() const
    {
        for (long i = 0; i < n; i++)
            if (!is_cons(tail[i])) return false;
        return true;
    }
    Word head(long i) const { return ll_car(tail[i]); }
    void advance()
    {
        for (long i = 0; i < n; i++) tail[i] = ll_cdr(tail[i]);
    }
    // The elements from list `from` on, in a fresh list.
    Word heads_from(long from) const
    {
        Word list = 0;
        for (long i = n; i-- > from;) list = ll_make_cons(head(i), list);
        return list;
    }
};

// One call of the function on the current elements: directly for up to
// `direct` lists, beyond that through the apply entry with that many leading
// arguments (apply2 or apply3), the other elements in a fresh list given back
// once the call has returned.
Word apply_heads(Word f, const Lists &l, long direct)
{
    switch (l.n) {
    case 1: return funcall(f, l.head(0));
    case 2: return funcall(f, l.head(0), l.head(1));
    case 3:
        if (direct == 3) return funcall(f, l.head(0), l.head(1), l.head(2));
        break;
    default: break;
    }
    Word rest = l.heads_from(direct);
    Word value = direct == 3 ? call(SYM("internal.apply3"), f, l.head(0), l.head(1), l.head(2), rest)
                             : call(SYM("internal.apply2"), f, l.head(0), l.head(1), rest);
    ll_free_list(rest);
    return value;
}

VLK_DEFUN(mapcar, "mapcar", Word function, Word list, Rest lists)
{
    if (!call(SYM("functionp"), function)) return raise(SELF, SYM("errfun"), function);
    Lists l(list, lists);
    Word collector = call(SYM("internal.tail-cons"), Word(0));
    for (; l.each_has_one(); l.advance()) call(SYM("internal.tail-conc1"), collector, apply_heads(function, l, 2));
    return call(SYM("internal.tail-value-cdr"), collector);
}

// With the function alone there is no list to map: the count is reported with
// the function not counted.
VLK_DEFUN(mapc, "mapc", Word function, Rest lists)
{
    if (lists.n == 0) return call(SYM("internal.errorwna"), SELF, ll_int2obj(1), ll_t(), ll_int2obj(0));
    if (!call(SYM("functionp"), function)) return raise(SELF, SYM("errfun"), function);
    Lists l(lists);
    for (; l.each_has_one(); l.advance()) apply_heads(function, l, 3);
    return 0;
}

// Results that are conses are joined destructively, in order; the others add
// nothing.
VLK_DEFUN(mapcan, "mapcan", Word function, Word list, Rest lists)
{
    if (!call(SYM("functionp"), function)) return raise(SELF, SYM("errfun"), function);
    Lists l(list, lists);
    if (l.n > 2) {
        Word result = 0;
        for (; l.each_has_one(); l.advance()) {
            Word r = apply_heads(function, l, 2);
            if (is_cons(r)) result = call(SYM("nappend"), result, r);
        }
        return result;
    }
    Word collector = call(SYM("internal.tail-cons"), Word(0));
    for (; l.each_has_one(); l.advance()) {
        Word r = apply_heads(function, l, 2);
        if (is_cons(r)) call(SYM("internal.tail-conc-last"), collector, r);
    }
    return call(SYM("internal.tail-value-cdr"), collector);
}

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkbasice, "standard", top_level)
