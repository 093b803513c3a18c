// Module vlkbsmwith: the macro with-posix-streams, which binds streams and
// closes them, in the reverse order of their bindings, however its body ends.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("with-open-posix-streams"), sym("let"), sym("progn"), sym("unwind-protect"), sym("fclose"),
             sym("errnla"), sym("errstx"))

// A binding (SYMBOL FORM) with a form, else reported.
void check_binding(Word binding)
{
    if (!ll_consp(binding) || !is_symbol(ll_car(binding)) || !ll_consp(ll_cdr(binding)) || !second(binding) ||
        rest(ll_cdr(binding)))
        raise(SYM("with-open-posix-streams"), SYM("errstx"), binding);
}

VLK_ENTRY(with_posix_streams_expander, "with-posix-streams", Word bindings, Rest body)
{
    if (bindings && !ll_consp(bindings)) return raise(SYM("with-open-posix-streams"), SYM("errnla"), bindings);
    Word closes = 0;
    for (Word b = bindings; ll_consp(b); b = ll_cdr(b)) {
        check_binding(ll_car(b));
        closes = cons(list(SYM("fclose"), first(ll_car(b))), closes);
    }
    if (body.n == 0) return cons(SYM("let"), cons(bindings, closes));
    Word forms = body.n == 1 ? body[0] : cons(SYM("progn"), list_of(body));
    return list(SYM("let"), bindings, list(SYM("unwind-protect"), forms, cons(SYM("progn"), closes)));
}

void top_level() { define_macro("with-posix-streams", &entry<with_posix_streams_expander>); }

}  // namespace

VLK_MODULE(vlkbsmwith, "standard", top_level)
