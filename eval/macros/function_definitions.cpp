// Module vlkbdmfun1: the function-defining macros defun, predefun and
// defsynonym, each expanding into a definition of the walker.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("function"), sym("proto-function"), sym("lambda"), sym("progn"), sym("t"),
             sym("defun"), sym("errsym"), sym("internal.verify-legal-definition-name"),
             sym("internal.expand-keyword-lambda"), sym("internal.use-definition"), sym("internal"), sym("key"),
             elab(sym("predefun")), elab(sym("defsynonym")))

// (define name type value)
Word definition(Word name, Word type, Word value) { return list(SYM("define"), name, type, value); }

// The keyword of defun's lambda lists: key: of the package internal.
Word defun_marker()
{
    Word key = SYM("key");
    return vlk_keyword(SYM("internal"), vlk_id_name(key));
}

VLK_ENTRY(defun_expander, "defun", Word defined, Word lambda_list, Rest body)
{
    call(SYM("internal.verify-legal-definition-name"), defined, SELF);
    Word x = call(SYM("internal.expand-keyword-lambda"), defined, lambda_list, list_of(body), defun_marker(), SELF);
    return definition(defined, SYM("function"), ll_make_cons(SYM("lambda"), x));
}

// The name is checked under defun's name; the lambda list goes to the walker
// as written.
VLK_ENTRY(predefun_expander, "predefun", Word defined, Word lambda_list, Rest body)
{
    call(SYM("internal.verify-legal-definition-name"), defined, SYM("defun"));
    return definition(defined, SYM("proto-function"), list_then(list_of(body), SYM("lambda"), lambda_list));
}

VLK_ENTRY(defsynonym_expander, "defsynonym", Word new_name, Word old_name)
{
    call(SYM("internal.verify-legal-definition-name"), new_name, SELF);
    if (!is_symbol(new_name)) return raise(SELF, SYM("errsym"), new_name);
    if (!is_symbol(old_name)) return raise(SELF, SYM("errsym"), old_name);
    Word use = list(SYM("internal.use-definition"), old_name, SYM("function"), SYM("t"));
    return definition(new_name, SYM("function"), list(SYM("progn"), use, list(SYM("function"), old_name)));
}

void top_level()
{
    define_macro(SYM("defun"), &entry<defun_expander>);
    define_macro(SYM("predefun"), &entry<predefun_expander>);
    define_macro(SYM("defsynonym"), &entry<defsynonym_expander>);
}

}  // namespace

VLK_MODULE(vlkbdmfun1, "standard", top_level)
