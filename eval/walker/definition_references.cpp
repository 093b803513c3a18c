// Module vlkbasicdfm2: the macros feature, language, generic-function and
// class, references to those definitions that give the feature, the name,
// the function or the class at run time.
#include "definition_references.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("feature"), sym("language"), sym("generic-function"), sym("class"), sym("function"),
             sym("internal.find-feature-error"), sym("internal.find-class-or-error"), elab(sym("walk.define-macro")))

VLK_ENTRY(feature_expander, "feature", Word defined)
{
    if (!is_symbol(defined)) return not_symbol(SELF, defined);
    return reference(defined, SYM("feature"), 0, list2(SYM("internal.find-feature-error"), quoted(defined)));
}

VLK_ENTRY(language_expander, "language", Word defined)
{
    if (!is_symbol(defined)) return not_symbol(SELF, defined);
    return reference(defined, SYM("language"), 0, quoted(defined));
}

VLK_ENTRY(generic_function_expander, "generic-function", Word defined, Opt before_p)
{
    if (!is_symbol(defined)) return not_symbol(SELF, defined);
    return reference(defined, SYM("generic-function"), ll_make_cons(before_p.or_else(0), 0),
                     list2(SYM("function"), defined));
}

// With check-p () the name itself, else the class found by name.
VLK_ENTRY(class_expander, "class", Word defined, Opt before_p, Opt check_p)
{
    if (!is_symbol(defined)) return not_symbol(SELF, defined);
    Word value =
        check_p.or_else(ll_t()) ? list2(SYM("internal.find-class-or-error"), quoted(defined)) : quoted(defined);
    return reference(defined, SYM("class"), ll_make_cons(before_p.or_else(0), 0), value);
}

void top_level()
{
    call(SYM("walk.define-macro"), SYM("feature"), lli_make_function(&entry<feature_expander>, 0, 0));
    call(SYM("walk.define-macro"), SYM("language"), lli_make_function(&entry<language_expander>, 0, 0));
    call(SYM("walk.define-macro"), SYM("generic-function"),
         lli_make_function(&entry<generic_function_expander>, 0, 0));
    call(SYM("walk.define-macro"), SYM("class"), lli_make_function(&entry<class_expander>, 0, 0));
}

}  // namespace

VLK_MODULE(vlkbasicdfm2, "standard", top_level)
