// Module vlkverifye: the built-in verifiers. Each answers its test form, a
// template written over the placeholders x (and y for the index verifiers)
// with the names it is given put in their place. A test of internal.rowp
// comes before a type predicate that reads a heap object's clan, to keep
// immediates away from it.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("x"), sym("y"), sym("internal.errorwna"), elab(sym("read")), elab(sym("make-string-stream")),
             elab(sym("internal.add-verifier")))

struct Verifier {
    const char *name;
    int arity;
    const char *test;
};
// In their order of registration.
constexpr Verifier kVerifiers[] = {
    {"ptr", 1, "t"},
    {"<object>", 1, "(objectp x)"},
    {"immediate", 1, "(internal.orp (null x) (intp x) (charp x))"},
    {"row", 1, "(internal.rowp x)"},
    {"<int>", 1, "(intp x)"},
    {"<char>", 1, "(charp x)"},
    {"<integer>", 1, "(integerp x)"},
    {"<float>", 1, "(and (internal.rowp x) (floatp x))"},
    {"byte", 1, "(and (intp x) (i>= x 0) (i<= x 255))"},
    {"<number>", 1, "(and (objectp x) (numberp x))"},
    {"<function>", 1, "(and (internal.rowp x) (functionp x))"},
    {"<string>", 1, "(and (internal.rowp x) (stringp x))"},
    {"<cons>", 1, "(and (internal.rowp x) (consp x))"},
    {"<list>", 1, "(internal.orp (null x) (and (internal.rowp x) (consp x)))"},
    {"proper-list", 1, "(proper-list-p x)"},
    {"bound-symbol", 1, "(and (internal.rowp x) (symbolp x) (boundp x))"},
    {"symbol-or-nil", 1, "(internal.orp (null x) (and (internal.rowp x) (symbolp x)))"},
    {"string-or-nil", 1, "(internal.orp (null x) (and (internal.rowp x) (stringp x)))"},
    {"vector-or-nil", 1, "(internal.orp (null x) (and (internal.rowp x) (vectorp x)))"},
    {"<symbol>", 1, "(and (internal.rowp x) (symbolp x))"},
    {"<vector>", 1, "(and (internal.rowp x) (vectorp x))"},
    {"<address>", 1, "(and (internal.rowp x) (addressp x))"},
    {"character-row-index", 2, "(internal.character-row-index-p x y)"},
    {"byte-row-index", 2, "(internal.byte-row-index-p x y)"},
    {"ptr-row-index", 2, "(internal.ptr-row-index-p x y)"},
    {"format-spec", 1, "(internal.orp (stringp x) (messagep x))"},
};

// A copy of the template with x and y replaced.
Word instantiate(Word form, Word x, Word y)
{
    if (form == SYM("x")) return x;
    if (form == SYM("y")) return y;
    if (!ll_consp(form)) return form;
    return ll_make_cons(instantiate(ll_car(form), x, y), instantiate(ll_cdr(form), x, y));
}

// A verifier's function: its system fields hold its name, its arity and its
// template.
VLK_ENTRY(builtin_verifier, "internal.builtin-verifier", Self self, Rest names)
{
    Word arity = self.system_field(1);
    if (names.n != ll_obj2int(arity))
        return call(SYM("internal.errorwna"), self.system_field(0), arity, arity, ll_int2obj(names.n));
    return instantiate(self.system_field(2), names.n > 0 ? names[0] : 0, names.n > 1 ? names[1] : 0);
}

void top_level()
{
    for (const Verifier &v : kVerifiers) {
        Word name = vlk_string2symbol(v.name);
        Word test = call(SYM("read"), call(SYM("make-string-stream"), ll_make_string_copying_c(v.test)));
        Word function = closure(&entry<builtin_verifier>, name, ll_int2obj(v.arity), test);
        call(SYM("internal.add-verifier"), name, function);
    }
}

}  // namespace

VLK_MODULE(vlkverifye, "standard", top_level)
