// Module vlkbdmprim1: declarations of primitives to the walker, operations
// that compiled code performs by calling a C function of the kernel: one
// primitive, or one per argument count of an operation of variable arity
// together with the macro that chooses among them.
#include <cstdio>

#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("primitive"), sym("defun"), sym("&nobind"), sym("walk.make-primitive"),
             sym("internal.verify-legal-definition-name"), sym("internal.defprimitive"), sym("defmacro"),
             sym("progn"), sym("args"), sym("list"), sym("cons"), sym("mcons"), sym("case"), sym("llen"),
             sym("case-level"), sym("interactive"), sym("debug"), sym("t"), sym("funcall"), sym("function"),
             sym("internal.errorwna"), sym("internal.catenate"), sym("errsym"), sym("errnia"), sym("errnsa"),
             kw("rest"), elab(sym("internal.defprimitive-vararg")))

// A C name: () or a string.
Word check_target(Word caller, Word target, bool *failed)
{
    *failed = target && !is_string(target);
    return *failed ? raise(caller, SYM("errnsa"), target) : Word(0);
}

VLK_ENTRY(defprimitive_expander, "internal.defprimitive", Word defined, Word signature, Word target,
          Opt predicate_target, Opt multilevel_p)
{
    call(SYM("internal.verify-legal-definition-name"), defined, SYM("defun"));
    if (!ll_fixnump(signature) && signature != SYM("&nobind")) return raise(SELF, SYM("errnia"), signature);
    bool failed;
    Word report = check_target(SELF, target, &failed);
    if (failed) return report;
    report = check_target(SELF, predicate_target.value, &failed);
    if (failed) return report;
    Word made = list(SYM("walk.make-primitive"), quoted(defined), quoted(signature), quoted(target),
                     quoted(predicate_target.value), quoted(multilevel_p.value));
    return list(SYM("define"), defined, SYM("primitive"), made);
}

// The symbol of no package named like name followed by the digits of count.
Word counted_symbol(Word name, long count)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%ld", count);
    Word joined = call(SYM("internal.catenate"), vlk_id_name(name), ll_make_string_copying_c(digits));
    return vlk_symbol(0, joined);
}

// The expander's body: (list (quote case-level) (list (quote (interactive
// debug)) (mcons (quote funcall) (quote (function name)) args)) (list (quote
// t) (case (llen args) (i (cons (quote symbol-i) args)) ... (t
// (internal.errorwna (quote name) min max (llen args)))))).
Word chooser_body(Word name, long minimum, long maximum)
{
    Word args = SYM("args");
    Word levels = list(SYM("list"), quoted(list(SYM("interactive"), SYM("debug"))),
                       list(SYM("mcons"), quoted(SYM("funcall")), quoted(list(SYM("function"), name)), args));
    Tail choice;
    choice.add(SYM("case"));
    choice.add(list(SYM("llen"), args));
    for (long i = minimum; i <= maximum; i++)
        choice.add(list(ll_int2obj(i), list(SYM("cons"), quoted(counted_symbol(name, i)), args)));
    Word fault = list(SYM("internal.errorwna"), quoted(name), ll_int2obj(minimum), ll_int2obj(maximum),
                      list(SYM("llen"), args));
    choice.add(list(SYM("t"), fault));
    Word other = list(SYM("list"), quoted(SYM("t")), choice.head);
    return list(SYM("list"), quoted(SYM("case-level")), levels, other);
}

VLK_ENTRY(defprimitive_vararg_expander, "internal.defprimitive-vararg", Word defined, Word minimum, Word maximum,
          Word target, Opt predicate_target)
{
    if (!is_symbol(defined)) return raise(SELF, SYM("errsym"), defined);
    if (!ll_fixnump(minimum)) return raise(SELF, SYM("errnia"), minimum);
    if (!ll_fixnump(maximum)) return raise(SELF, SYM("errnia"), maximum);
    long low = long(ll_obj2int(minimum)), high = long(ll_obj2int(maximum));
    Tail forms;
    forms.add(SYM("progn"));
    for (long i = low; i <= high; i++)
        forms.add(list(SYM("internal.defprimitive"), counted_symbol(defined, i), ll_int2obj(i), target,
                       predicate_target.value));
    forms.add(list(SYM("defmacro"), defined, list(KEY("rest"), SYM("args")), chooser_body(defined, low, high)));
    return forms.head;
}

void top_level()
{
    define_macro(SYM("internal.defprimitive"), &entry<defprimitive_expander>);
    define_macro(SYM("internal.defprimitive-vararg"), &entry<defprimitive_vararg_expander>);
}

}  // namespace

VLK_MODULE(vlkbdmprim1, "standard", top_level)
