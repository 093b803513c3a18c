// Module vlksetfinte: the places of the run-time library's data types made
// assignable: setters registered as inverses, expanders that build a store
// form from the store variable and the place's temporaries, and the setf
// methods of dynamic and global variables.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

// The setter and op names of kPlaces are not listed here, because top_level turns them into
// symbols with vlk_string2symbol; only names reached through SYM must appear, and _new_val_ is the
// gensym prefix used by variable_method.
VLK_LITERALS(sym("car"), sym("cdr"), sym("progn"), sym("stdout"), sym("stdin"), sym("dynamic"), sym("global"),
             sym("internal.car-set"), sym("internal.cdr-set"), sym("internal.alref-generic-set"),
             sym("internal.alref-eq-set"), sym("internal.set-cval"), sym("internal.dynamic-setq"),
             sym("internal.global-setq"), sym("internal.stream-output-buffer-set"),
             sym("internal.stream-output-buffer-size-set"), sym("internal.stream-output-buffer-position-set"),
             sym("internal.stream-left-margin-set"), sym("internal.stream-right-margin-set"),
             sym("internal.stream-max-characters-set"), sym("internal.stream-max-levels-set"),
             sym("internal.stream-prompt-set"), sym("internal.stream-input-buffer-set"),
             sym("internal.stream-input-buffer-size-set"), sym("internal.stream-input-buffer-position-set"),
             sym("internal.stream-package-set"), sym("internal.stream-abbreviate-package-p-set"),
             str("_new_val_"), elab(sym("internal.put-setf-inverse")), elab(sym("internal.put-setf-expander")),
             elab(sym("internal.put-setf-method")))

// ---- expanders: (name-lambda store temporaries...) answers the store form

// (setter (accessor x) v): the c[ad][ad]r places.
Word nested_store(Word setter, Word accessor, Word v, Word x) { return list(setter, list(accessor, x), v); }

// Each expander gets the store form first, then the place's argument, so (setf (caar x) v) becomes
// (internal.car-set (car x) v), which replaces the car of the cons that is the car of x.
VLK_ENTRY(caar_expander, "caar-lambda", Word v, Word x) { return nested_store(SYM("internal.car-set"), SYM("car"), v, x); }
// (setf (cadr x) v) becomes (internal.car-set (cdr x) v): the car of the second cons.
VLK_ENTRY(cadr_expander, "cadr-lambda", Word v, Word x) { return nested_store(SYM("internal.car-set"), SYM("cdr"), v, x); }
// (setf (cdar x) v) becomes (internal.cdr-set (car x) v).
VLK_ENTRY(cdar_expander, "cdar-lambda", Word v, Word x) { return nested_store(SYM("internal.cdr-set"), SYM("car"), v, x); }
// (setf (cddr x) v) becomes (internal.cdr-set (cdr x) v): the cdr of the second cons.
VLK_ENTRY(cddr_expander, "cddr-lambda", Word v, Word x) { return nested_store(SYM("internal.cdr-set"), SYM("cdr"), v, x); }

// With a test the generic setter takes it last; without, the eq setter.
VLK_ENTRY(alref_expander, "alref-lambda", Word v, Word a, Word k, Opt test)
{
    // The choice rests on test.given, so an explicit () test still picks the generic setter: (setf
    // (alref a k eq) v) becomes (internal.alref-generic-set a k v eq), with the value before the
    // test.
    if (test.given) return list(SYM("internal.alref-generic-set"), a, k, v, test.value);
    // (setf (alref a k) v) becomes (internal.alref-eq-set a k v).
    return list(SYM("internal.alref-eq-set"), a, k, v);
}

// The store form answers the value stored.
VLK_ENTRY(cval_expander, "cval-lambda", Word v, Word s) { return list(SYM("progn"), list(SYM("internal.set-cval"), s, v), v); }

// A stream place without its stream stores into the standard stream, fetched
// when the assignment runs.
Word stream_store(Word setter, Word v, Opt stream, Word standard)
{
    // The standard stream goes in as a call form: (setf (stream-prompt) v) becomes
    // (internal.stream-prompt-set (stdout) v), while (setf (stream-prompt s) v) uses s.
    return list(setter, stream.given ? stream.value : list(standard), v);
}
// Defines an expander of store v and an optional stream. Setter and standard are strings that SYM
// looks up, so each must be among the literals above.
#define VLK_STREAM_EXPANDER(c_name, velk_name, setter, standard)                                         \
    VLK_ENTRY(c_name, velk_name, Word v, Opt s) { return stream_store(SYM(setter), v, s, SYM(standard)); }
// The output-side places default to stdout and the input-side ones to stdin. stream-package
// defaults to stdin, but stream-abbreviate-package-p defaults to stdout.
VLK_STREAM_EXPANDER(output_buffer, "stream-output-buffer-lambda", "internal.stream-output-buffer-set", "stdout")
VLK_STREAM_EXPANDER(output_buffer_size, "stream-output-buffer-size-lambda", "internal.stream-output-buffer-size-set",
                    "stdout")
VLK_STREAM_EXPANDER(output_buffer_position, "stream-output-buffer-position-lambda",
                    "internal.stream-output-buffer-position-set", "stdout")
VLK_STREAM_EXPANDER(left_margin, "stream-left-margin-lambda", "internal.stream-left-margin-set", "stdout")
VLK_STREAM_EXPANDER(right_margin, "stream-right-margin-lambda", "internal.stream-right-margin-set", "stdout")
VLK_STREAM_EXPANDER(max_characters, "stream-max-characters-lambda", "internal.stream-max-characters-set", "stdout")
VLK_STREAM_EXPANDER(max_levels, "stream-max-levels-lambda", "internal.stream-max-levels-set", "stdout")
VLK_STREAM_EXPANDER(prompt, "stream-prompt-lambda", "internal.stream-prompt-set", "stdout")
VLK_STREAM_EXPANDER(input_buffer, "stream-input-buffer-lambda", "internal.stream-input-buffer-set", "stdin")
VLK_STREAM_EXPANDER(input_buffer_size, "stream-input-buffer-size-lambda", "internal.stream-input-buffer-size-set",
                    "stdin")
VLK_STREAM_EXPANDER(input_buffer_position, "stream-input-buffer-position-lambda",
                    "internal.stream-input-buffer-position-set", "stdin")
VLK_STREAM_EXPANDER(package, "stream-package-lambda", "internal.stream-package-set", "stdin")
VLK_STREAM_EXPANDER(abbreviate_package_p, "stream-abbreviate-package-p-lambda",
                    "internal.stream-abbreviate-package-p-set", "stdout")

// ---- setf methods of variables: no temporaries; the given value form goes
// straight into the store form, else a fresh store variable does.
Word variable_method(Word var, Opt value, Word access_op, Word store_op)
{
    // The method list is (temps values stores store access). The temps and values are always ()
    // here, because a variable needs no subforms evaluated.
    Word access = list(access_op, var);
    // With stores () and no temps, through_method in setf_macros wraps nothing: (setf (dynamic x)
    // form) expands to just (internal.dynamic-setq x form).
    if (value.given) return list(Word(0), Word(0), Word(0), list(store_op, var, value.value), access);
    // A new store variable is made at each expansion, so two assignments expanded into the same
    // code get distinct variables.
    Word n = call(VLK_NAMED("gensym"), STR("_new_val_"), VLK_NAMED("internal"));
    // Here the caller binds n to the value, and the store form assigns n to the variable.
    return list(Word(0), Word(0), list(n), list(store_op, var, n), access);
}

// Registered as the setf method of dynamic in kPlaces, so it receives the place's variable and the
// optional value form.
VLK_ENTRY(dynamic_method, "dynamic-lambda", Word var, Opt value)
{
    // The access form becomes (dynamic var), and stores go through internal.dynamic-setq.
    return variable_method(var, value, SYM("dynamic"), SYM("internal.dynamic-setq"));
}

// Registered as the setf method of global in kPlaces.
VLK_ENTRY(global_method, "global-lambda", Word var, Opt value)
{
    // Same shape as dynamic_method, but with (global var) as the access form and
    // internal.global-setq as the store operator.
    return variable_method(var, value, SYM("global"), SYM("internal.global-setq"));
}

// ---- the registrations, in their order

enum Kind { INVERSE, EXPANDER, METHOD };
// One registration. The kind decides which field top_level reads: setter for INVERSE, code for
// EXPANDER and METHOD; the field not read is null in every entry.
struct Place {
    const char *op;
    Kind kind;
    const char *setter;  // an inverse's setter
    LL_code code;        // an expander's or a method's function
};

// Registered in this order. An inverse gets the place's arguments with the value appended, by
// expand_setf in setf_macros: (setf (vref v i) x) becomes (internal.vref-set v i x).
const Place kPlaces[] = {
    {"car", INVERSE, "internal.car-set", nullptr},
    {"cdr", INVERSE, "internal.cdr-set", nullptr},
    {"caar", EXPANDER, nullptr, &entry<caar_expander>},
    {"cadr", EXPANDER, nullptr, &entry<cadr_expander>},
    {"cdar", EXPANDER, nullptr, &entry<cdar_expander>},
    {"cddr", EXPANDER, nullptr, &entry<cddr_expander>},
    {"lref", INVERSE, "internal.lref-set", nullptr},
    {"alref", EXPANDER, nullptr, &entry<alref_expander>},
    {"plref", INVERSE, "internal.plref-set", nullptr},
    {"vref", INVERSE, "internal.vref-set", nullptr},
    {"aref", INVERSE, "internal.aref-set", nullptr},
    {"internal.ptr-row-ref", INVERSE, "internal.ptr-row-ref-set", nullptr},
    {"internal.byte-row-ref", INVERSE, "internal.byte-row-ref-set", nullptr},
    {"internal.character-row-ref", INVERSE, "internal.character-row-ref-set", nullptr},
    {"sref", INVERSE, "internal.sref-set", nullptr},
    {"dynamic", METHOD, nullptr, &entry<dynamic_method>},
    {"global", METHOD, nullptr, &entry<global_method>},
    {"symbol-value", INVERSE, "rizadez.dynamic-set", nullptr},
    {"symbol-function", INVERSE, "internal.symbol-function-set", nullptr},
    {"macro-function", INVERSE, "internal.macro-function-set", nullptr},
    {"internal.cval", EXPANDER, nullptr, &entry<cval_expander>},
    {"internal.id-creation-hook", INVERSE, "internal.id-creation-hook-set", nullptr},
    {"id-creation-stream", INVERSE, "internal.id-creation-stream-set", nullptr},
    {"internal.function-system-field", INVERSE, "internal.function-system-field-set", nullptr},
    {"function-user-field", INVERSE, "internal.function-user-field-set", nullptr},
    {"internal.function-code-ptr", INVERSE, "internal.function-code-ptr-set", nullptr},
    {"internal.small-function-user-field", INVERSE, "internal.small-function-user-field-set", nullptr},
    {"address-ptr", INVERSE, "internal.set-address-pointer", nullptr},
    {"address-peek", INVERSE, "internal.address-poke", nullptr},
    {"internal.pointer-in-memory", INVERSE, "internal.set-pointer-in-memory", nullptr},
    {"internal.byte-in-memory", INVERSE, "internal.set-byte-in-memory", nullptr},
    {"type-of", INVERSE, "set-type", nullptr},
    {"row-clan", INVERSE, "set-row-clan", nullptr},
    {"workspaces", INVERSE, "internal.set-workspace-list", nullptr},
    {"byte-allocation-speed", INVERSE, "byte-allocation-speed", nullptr},
    {"gc-enable-p", INVERSE, "internal.set-gc-enable-p", nullptr},
    {"internal.gc-hint", INVERSE, "internal.gc-hint-set", nullptr},
    {"stream-output-buffer", EXPANDER, nullptr, &entry<output_buffer>},
    {"stream-output-buffer-size", EXPANDER, nullptr, &entry<output_buffer_size>},
    {"stream-output-buffer-position", EXPANDER, nullptr, &entry<output_buffer_position>},
    {"stream-left-margin", EXPANDER, nullptr, &entry<left_margin>},
    {"stream-right-margin", EXPANDER, nullptr, &entry<right_margin>},
    {"stream-max-characters", EXPANDER, nullptr, &entry<max_characters>},
    {"stream-max-levels", EXPANDER, nullptr, &entry<max_levels>},
    {"stream-prompt", EXPANDER, nullptr, &entry<prompt>},
    {"stream-input-buffer", EXPANDER, nullptr, &entry<input_buffer>},
    {"stream-input-buffer-size", EXPANDER, nullptr, &entry<input_buffer_size>},
    {"stream-input-buffer-position", EXPANDER, nullptr, &entry<input_buffer_position>},
    {"stream-package", EXPANDER, nullptr, &entry<package>},
    {"stream-abbreviate-package-p", EXPANDER, nullptr, &entry<abbreviate_package_p>},
    {"stdout", INVERSE, "internal.stdout-set", nullptr},
    {"stdin", INVERSE, "internal.stdin-set", nullptr},
    {"stderr", INVERSE, "internal.stderr-set", nullptr},
    {"internal.pretty-format", INVERSE, "internal.pretty-format-set", nullptr},
    {"languages", INVERSE, "internal.languages-set", nullptr},
};

// Fills the setf registry from kPlaces; expand_setf consults it only when it expands a setf.
void top_level()
{
    // Each entry makes exactly one registry call, chosen by its kind.
    for (const Place &p : kPlaces) {
        // The op is looked up from its name at registration, so it need not be a literal of this
        // module.
        Word op = vlk_string2symbol(p.op);
        // An inverse is stored as the setter's symbol; expanders and methods are wrapped in a new
        // function object built from their entry code.
        if (p.kind == INVERSE) call(SYM("internal.put-setf-inverse"), op, vlk_string2symbol(p.setter));
        else if (p.kind == EXPANDER) call(SYM("internal.put-setf-expander"), op, lli_make_function(p.code, 0, 0));
        else call(SYM("internal.put-setf-method"), op, lli_make_function(p.code, 0, 0));
    }
}

}  // namespace

// Registers top_level under the module name vlksetfinte.
VLK_MODULE(vlksetfinte, "standard", top_level)
