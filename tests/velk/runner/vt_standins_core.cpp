// Module vtstandinscore: least stand-ins for the core functions that the
// structure module calls through their symbols, while the modules that define
// them (basic utilities and features, defining-form checks) are not in the
// library yet. Each is installed only when no library defines its symbol, so
// the real definitions always win.
#include "vt_support.h"

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("class"), sym("find-class"), sym("featurep"), sym("internal.errundefclass"),
             sym("internal.errorwna"), sym("errbpa"),
             // The symbols given a stand-in, kept alive by the literal vector.
             elab(sym("true")), elab(sym("false")), elab(sym("zero")), elab(sym("add-feature")),
             elab(sym("rem-feature")), elab(sym("internal.find-class-or-error")), elab(sym("internal.verify-form")))

// The feature list, from a root.
Word features;

VLK_DEFUN(true_fn, "test.standin-true", Rest ignored) { return ll_t(); }
VLK_DEFUN(false_fn, "test.standin-false", Rest ignored) { return 0; }
VLK_DEFUN(zero_fn, "test.standin-zero", Rest ignored) { return ll_int2obj(0); }

VLK_DEFUN(featurep, "test.standin-featurep", Word feature)
{
    for (Word l = features; l; l = ll_cdr(l))
        if (ll_car(l) == feature) return feature;
    return 0;
}

VLK_DEFUN(add_feature, "test.standin-add-feature", Word feature)
{
    if (call(SYM("featurep"), feature)) return 0;
    return features = ll_make_cons(feature, features);
}

VLK_DEFUN(rem_feature, "test.standin-rem-feature", Word feature)
{
    Word kept = 0;
    for (Word l = features; l; l = ll_cdr(l))
        if (ll_car(l) != feature) kept = ll_make_cons(ll_car(l), kept);
    features = 0;
    for (; kept; kept = ll_cdr(kept)) features = ll_make_cons(ll_car(kept), features);
    return features;
}

VLK_DEFUN(find_class_or_error, "test.standin-find-class-or-error", Word name)
{
    Word c = call(SYM("find-class"), name);
    return c ? c : raise(SYM("class"), SYM("internal.errundefclass"), name);
}

// The shape check of defining forms: a proper list with count arguments, or
// at least count (restp), at most max when max is a fixnum.
VLK_DEFUN(verify_form, "test.standin-verify-form", Word caller, Word form, Word count, Word restp, Opt max)
{
    long n = -1;
    Word l = form;
    for (; ll_consp(l); l = ll_cdr(l)) n++;
    if (l || n < 0) return raise_symbol(caller, SYM("errbpa"), form);
    long c = ll_obj2int(count);
    Word m = max.or_else(ll_t());
    if (!restp && n != c) return call(SYM("internal.errorwna"), caller, count, count, ll_int2obj(n));
    if (restp && ll_fixnump(m) && (n < c || n > ll_obj2int(m)))
        return call(SYM("internal.errorwna"), caller, count, m, ll_int2obj(n));
    if (restp && !ll_fixnump(m) && n < c) return call(SYM("internal.errorwna"), caller, count, ll_t(), ll_int2obj(n));
    return 0;
}

struct Standin {
    const char *name, *standin;
};
constexpr Standin standins[] = {
    {"true", "test.standin-true"},
    {"false", "test.standin-false"},
    {"zero", "test.standin-zero"},
    {"featurep", "test.standin-featurep"},
    {"add-feature", "test.standin-add-feature"},
    {"rem-feature", "test.standin-rem-feature"},
    {"internal.find-class-or-error", "test.standin-find-class-or-error"},
    {"internal.verify-form", "test.standin-verify-form"},
};

void top_level()
{
    ll_check_in_roots(&features, 1, VLK_SEG_PRIVATE_BSS);
    for (const Standin &s : standins) {
        Word symbol = vlk_string2symbol(s.name);
        if (!fbound(symbol)) ll_set_symbol_function(symbol, ll_symbol_function(vlk_string2symbol(s.standin)));
    }
}

}  // namespace

VLK_MODULE(vtstandinscore, "test", top_level)
