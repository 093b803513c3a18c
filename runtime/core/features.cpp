// Module vlkfeature: the features, the symbols that name the optional parts
// of the system that are present, newest first, compared by identity.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("member"), sym("featurep"), sym("nremove"))

// The feature list, from a root: saved with the heap image.
Word features;

VLK_DEFUN(featurep, "featurep", Word feature) { return call(SYM("member"), feature, features) ? feature : 0; }

// A feature is never listed twice.
VLK_DEFUN(add_feature, "add-feature", Word feature)
{
    if (call(SYM("featurep"), feature)) return 0;
    features = ll_make_cons(feature, features);
    return features;
}

VLK_DEFUN(rem_feature, "rem-feature", Word feature)
{
    features = call(SYM("nremove"), feature, features);
    return features;
}

// The list itself, not a copy.
VLK_DEFUN(list_features, "list-features") { return features; }

void top_level()
{
    ll_check_in_roots(&features, 1, VLK_SEG_PRIVATE_BSS);
    features = 0;
}

}  // namespace

VLK_MODULE(vlkfeature, "standard", top_level)
