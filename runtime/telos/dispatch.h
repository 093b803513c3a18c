// What the discriminating functions of both dispatch modules share: the clan
// of an argument, the method functions of a cache miss, and the calls of
// method functions and of no-applicable-method.
#pragma once

#include "telos/layouts.h"
#include "vlk/module_kit.h"

namespace vlk::telos {

// The clan of x as a fixnum word, without a call: immediates by their tag, a
// row by its header once the inline object test has passed. False when x is
// no Velk object.
inline bool fast_clan(kit::Word x, kit::Word *clan)
{
    if (x & 2) {
        *clan = ll_int2obj(long(x & 3));  // 3 a fixnum, 2 a character
        return true;
    }
    if (x == 0) {
        *clan = ll_int2obj(0);
        return true;
    }
    if (!ll_rowp(x)) return false;
    *clan = kit::Word(long(ll_row_clan_word(x)));
    return true;
}

// The clan of an argument; an argument that is no Velk object is reported
// (errnoa, caller object-clan), and *ok is false with the report's value.
kit::Word argument_clan(kit::Word x, bool *ok);

// Whether x is laid out as a generic function: a function object, not a
// small one, with the user fields of one. A test that calls no generic
// function, for the code that prepares generic-function-p itself.
bool generic_function_shaped(kit::Word x);

// The same as a check: false with the report of the caller's error
// telos.not-a-generic-function in *report.
bool check_generic_function(kit::Word caller, kit::Word gf, kit::Word *report);

inline kit::Word *gf_fields(kit::Word gf) { return reinterpret_cast<kit::Word *>(ll_row_ref(gf, 1)); }

// Whether the class of gf is <generic-function> itself, given its clan.
inline bool plain_gf_p(kit::Word gf, kit::Word gf_clan) { return ll_object_clan(gf) == gf_clan; }

// The method-function lists of a miss, most specific first, () when no
// method applies: for the list of the n arguments (the applicable methods of
// the arguments), or for the list of their classes.
kit::Word method_functions_for_arguments(kit::Word gf, kit::Word gf_clan, long n, const kit::Word *args);
kit::Word method_functions_for_classes(kit::Word gf, kit::Word gf_clan, long n, const kit::Word *args);
// method-function of a method.
kit::Word method_function(kit::Word method);
// Their method functions, in order, from a list of methods.
kit::Word method_functions(kit::Word methods);
// The class list of the n arguments.
kit::Word classes_of_arguments(long n, const kit::Word *args);

// Calls the first function of the method-function list with the list, 0 and
// the n arguments; or no-applicable-method with gf and the arguments' list
// when the list is ().
kit::Word run_methods(kit::Word gf, kit::Word functions, long n, const kit::Word *args);
kit::Word no_applicable_method(kit::Word gf, long n, const kit::Word *args);

// Specializers of method signatures: classes, or, in signatures made before
// the classes exist, the names of the types. The class of a specializer, or
// (); whether it is <object>; its clan; whether it may have a subclass (a
// name of no class may).
kit::Word specializer_class(kit::Word s);
bool object_specializer_p(kit::Word s);
kit::Word specializer_clan(kit::Word s);
bool specializer_has_subclasses(kit::Word s);
// The number of discriminated arguments of gf: the largest position of a
// specializer other than <object> over its methods' signatures.
long discriminated_args(kit::Word gf);

// The structure accessors and constructor of the dispatch structures: made
// with internal.make-structure, each accessor unchecked, its own setf
// inverse and an accessor macro.
struct DispatchSlot {
    const char *slot;      // dotted slot name
    const char *accessor;  // dotted accessor name
};
void define_dispatch_structure(kit::Word name, const DispatchSlot *slots, long n, kit::Word initfunction,
                               kit::Word constructor);

}  // namespace vlk::telos
