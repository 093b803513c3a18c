// Module vlkbsmmod: the macros that modify a place through its setf method:
// incf, decf, pushf, popf and nappend1f.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("let"), sym("progn"), sym("i+"), sym("i-"), sym("cons"), sym("car"), sym("cdr"), sym("nappend"),
             sym("numberp"), sym("internal.get-setf-method"))

// A place's setf method: the temporaries and their value forms, the first
// store variable, the store form and the access form.
struct Method {
    Word temps, values, store, store_form, access;
};

Method setf_method(Word place)
{
    Word m = call(SYM("internal.get-setf-method"), place);
    Word stores = third(m);
    return {first(m), second(m), first(stores), first(rest(rest(rest(m)))), first(rest(rest(rest(rest(m)))))};
}

// inner inside the bindings of the place's temporaries to their values.
Word with_temporaries(const Method &m, Word inner)
{
    if (!m.temps) return inner;
    Tail pairs;
    for (Word t = m.temps, v = m.values; ll_consp(t); t = ll_cdr(t), v = rest(v)) pairs.add(list(ll_car(t), first(v)));
    return list(SYM("let"), pairs.head, inner);
}

// The place update: the store variable bound to the new value, then the
// store, inside the extra bindings (when any), inside the temporaries.
Word update(const Method &m, Word new_value, Word extra)
{
    Word inner = list(SYM("let"), list(list(m.store, new_value)), m.store_form);
    if (extra) inner = list(SYM("let"), extra, inner);
    return with_temporaries(m, inner);
}

VLK_ENTRY(incf_expander, "incf", Word place, Opt delta)
{
    Method m = setf_method(place);
    return update(m, list(SYM("i+"), delta.or_else(ll_int2obj(1)), m.access), 0);
}

VLK_ENTRY(decf_expander, "decf", Word place, Opt delta)
{
    Method m = setf_method(place);
    Word d = delta.or_else(ll_int2obj(1));
    if (call(SYM("numberp"), d)) return update(m, list(SYM("i-"), m.access, d), 0);
    Word var = fresh("_delta_");
    return update(m, list(SYM("i-"), m.access, var), list(list(var, d)));
}

VLK_ENTRY(pushf_expander, "pushf", Word place, Word value)
{
    Method m = setf_method(place);
    return update(m, list(SYM("cons"), value, m.access), 0);
}

// The first element of the place's list is answered and the rest stored.
VLK_ENTRY(popf_expander, "popf", Word place)
{
    Method m = setf_method(place);
    Word old = fresh("_old_"), elt = fresh("_elt_");
    Word split = list(list(elt, list(SYM("car"), old)), list(m.store, list(SYM("cdr"), old)));
    Word inner = list(SYM("let"), split, list(SYM("progn"), m.store_form, elt));
    return with_temporaries(m, list(SYM("let"), list(list(old, m.access)), inner));
}

VLK_ENTRY(nappend1f_expander, "nappend1f", Word place, Word value)
{
    Method m = setf_method(place);
    Word var = fresh("_value_");
    return update(m, list(SYM("nappend"), m.access, list(SYM("cons"), var, Word(0))), list(list(var, value)));
}

void top_level()
{
    define_macro("incf", &entry<incf_expander>);
    define_macro("decf", &entry<decf_expander>);
    define_macro("pushf", &entry<pushf_expander>);
    define_macro("popf", &entry<popf_expander>);
    define_macro("nappend1f", &entry<nappend1f_expander>);
}

}  // namespace

VLK_MODULE(vlkbsmmod, "standard", top_level)
