// Module vlkundefe: the undefined function and the undef marker: access to the
// kernel's shared ones, the unnamed handler that reports a call of an
// undefined function, and the installer of a handler as the shared function's
// code.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("unknown-function"), sym("errudf"), str("Arguments are: "), sym("<function>"), sym("function"))

Word shared_undefined_function() { return vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION]; }

// A full function object: its word 0 is a code pointer and its word 1 the
// address of its user fields, as the shared undefined function's layout is.
bool function_object_p(Word x)
{
    if (!ll_rowp(x)) return false;
    int32_t clan = ll_row_clan_word(x);
    return clan == LL_CW_FUNCTION || clan == LL_CW_UNDEFINED_FUNCTION;
}

VLK_DEFUN(undefined_function, "internal.undefined-function") { return shared_undefined_function(); }

VLK_DEFUN(undefined_value, "internal.undefined-value") { return ll_undef(); }

// The unnamed handler: the called function carries no name, so the report
// lists the arguments instead.
VLK_DEFUN(undefined_fn, "internal.undefined-fn", Rest arguments)
{
    Word list = 0;
    for (long i = arguments.n; i-- > 0;) list = ll_make_cons(arguments[i], list);
    return raise(SYM("unknown-function"), SYM("errudf"), STR("Arguments are: "), list);
}

// From now on every call of the shared undefined function runs the code of
// function, which becomes an undefined function itself. Anything but a
// function object is refused: its word 0 would be taken for code.
VLK_DEFUN(set_code_ptr, "internal.set-undefined-function-code-ptr", Word function)
{
    if (!function_object_p(function)) return not_a(SELF, SYM("<function>"), SYM("function"), function);
    ll_set_row_header(function, ll_row_length(function), LL_CW_UNDEFINED_FUNCTION);
    Word code = ll_row_ref(function, 0);
    ll_row_set(shared_undefined_function(), 0, code);
    return code;
}

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkundefe, "standard", top_level)
