// Module vlktlsm: the TELOS defining macros. This file holds the macros that
// define the functions of a class (readers, writers, accessors, accessor
// macros, predicates, constructors), the class-number and leveled-access
// macros whose expansion depends on the level of the module walked, and the
// module's top level, which runs the generic-function part and the
// internal.defclass part at their places.
#include "definers.h"
#include "telos/layouts.h"

// Builds the TELOS macros at elaboration: each entry turns its arguments into a list form made of
// literal symbols, and top_level registers those entries with define_macro. top_level also records
// setf inverses by calling the run time, so that assignments to readers expand into their writers.
// The steps run in a fixed order: the class-number macros and the run-time reader inverses, then
// the generic-function part, then the class-function definers and the leveled-access macros, then
// the defclass part, and last the argument constants and messages. defaccessor and
// defaccessor-macro also record inverses while they expand, and define-fast-constructor reads the
// class object in the expanding process.
VLK_PART_DECLARE(telos_generic)
VLK_PART_DECLARE(telos_defclass)

// The generic-function macros are a part of their own; until it is linked
// in, the module elaborates without them.
__attribute__((weak)) void vlk_part_telos_generic() {}

namespace {
using namespace vlk::kit;
using namespace vlk::definers;
using vlk::macros::cons;
using vlk::macros::fresh;

// Every symbol and string that SYM and STR name in this file is listed here, and top_level also
// converts the names in kReaderInverses and leveled to symbols at run time.
VLK_LITERALS(sym("vref"), sym("global"), sym("setf"), sym("telos.class-table"), sym("object-clan"),
             sym("telos.number-class"), sym("telos.class-number"), sym("telos.%class-of"), sym("let"), sym("if"),
             sym("class1"), sym("telos.object"), sym("type-clan"), sym("define"), sym("function"), sym("macro"),
             sym("class"), sym("t"), sym("progn"), sym("defsetf"), sym("defreader"), sym("defwriter"), sym("quote"),
             sym("telos.find-slot-reader"), sym("telos.find-slot-writer"), sym("telos.add-accessor-macro"),
             sym("telos.make-predicate-generic-function"), sym("make-constructor"), sym("make-keyword-constructor"),
             sym("internal.put-setf-inverse"), sym("telos"), sym("id-name"), sym("id-package"), sym("symbol"),
             sym("catenate"), str("_setf_for_"), sym("walk.use-compilation-definition"), sym("find-class"),
             sym("errclass"), sym("errsym"), sym("define-fast-constructor"),
             sym("telos.generate-fast-constructor-form"), sym("case-level"), sym("debug"), sym("interactive"),
             sym("ignore"), sym("internal.ptr-row-ref"), sym("function-user-field"),
             sym("internal.small-function-user-field"), sym("telos.safe-ptr-row-ref"), sym("telos.safe-ptr-row-set"),
             sym("telos.safe-function-user-field"), sym("telos.safe-set-function-user-field"),
             sym("telos.safe-small-function-user-field"), sym("telos.safe-set-small-function-user-field"),
             sym("object"), sym("slot-name"), sym("new-value"), sym("debug-assert"), sym("instancep"), sym("error"),
             sym("message"), sym("telos.wrong-class"), sym("class-name"), sym("class-of"), sym("slot-value"),
             sym("internal.slot-value-set"), sym("telos.dfun-position"), sym("htref"),
             sym("telos.*structure-readers*"), sym("telos.*structure-writers*"), sym("lambda"),
             sym("telos.class-synonym"), sym("<int>"), sym("n"), sym("telos.level-ignore"), sym("telos.set-number-class"),
             sym("telos.class-of"), sym("telos.class-index"), sym("telos.make-writer-name-from-reader"),
             sym("telos.define-initial-accessors"),
             elab(sym("walk.add-constant")), elab(sym("defconstructor")), elab(sym("define-keyword-constructor")),
             elab(sym("defaccessor")), elab(sym("defpredicate")), elab(sym("defaccessor-macro")),
             elab(sym("telos.generic-function-discriminating-function")), elab(sym("internal.define-synonym-class")), elab(sym("telos.arg-bits")), elab(sym("telos.arg-mask")))

// ---------------------------------------------------------------------------
// Class numbers: the class table read and written at a clan.

Word class_table() { return list(SYM("global"), SYM("telos.class-table")); }

// The clan number indexes the class table directly: (telos.number-class 5) expands to (vref
// (global telos.class-table) 5).
VLK_ENTRY(number_class, "telos.number-class", Word n) { return list(SYM("vref"), class_table(), n); }
VLK_ENTRY(set_number_class, "telos.set-number-class", Word n, Word c)
{
    // The expansion assigns to the same vref place that telos.number-class reads, which is why
    // top_level registers the two as a reader and its setf inverse.
    return list(SYM("setf"), list(SYM("vref"), class_table(), n), c);
}
// The object's clan is the number used as the index into the class table.
VLK_ENTRY(class_number, "telos.class-number", Word x) { return list(SYM("object-clan"), x); }
VLK_ENTRY(percent_class_of, "telos.%class-of", Word x)
{
    // The expansion holds two macro calls, so (telos.%class-of x) ends up as (vref (global
    // telos.class-table) (object-clan x)).
    return list(SYM("telos.number-class"), list(SYM("telos.class-number"), x));
}
// An object whose clan has no class is of the class held by telos.object.
VLK_ENTRY(class_of, "telos.class-of", Word x)
{
    // x is bound once to class1, so it is evaluated a single time even though the result is tested
    // and then returned.
    Word found = SYM("class1");
    // The table is read at (object-clan x). If that entry is nil, the if falls through to the
    // value of the global telos.object.
    return list(SYM("let"), list(list(found, list(SYM("telos.%class-of"), x))),
                list(SYM("if"), found, found, list(SYM("global"), SYM("telos.object"))));
}
VLK_ENTRY(class_index, "telos.class-index", Word c) { return list(SYM("type-clan"), c); }

// The TELOS readers whose writers the run time makes, by name.
const char *const kReaderInverses[][2] = {
    {"telos.plref", "telos.plref-set"},
    {"class-precedence-list", "telos._setf_for_class-precedence-list"},
    {"class-slots", "telos._setf_for_class-slots"},
    {"class-direct-methods", "telos._setf_for_class-direct-methods"},
    {"class-instance-size", "telos._setf_for_class-instance-size"},
    {"telos.class-finalized-p", "telos.telos._setf_for_class-finalized-p"},
    {"telos.class-direct-methods", "telos.telos._setf_for_class-direct-methods"},
    {"function-class-function-prototyper", "telos._setf_for_function-class-function-prototyper"},
    {"telos.function-class-smallp", "telos._setf_for_function-class-smallp"},
    {"generic-function-discriminating-function", "telos._setf_for_generic-function-discriminating-function"},
};

// The call runs during expansion or elaboration and emits no form. The inverse is therefore known
// as soon as this returns.
void put_setf_inverse(Word reader, Word writer) { call(SYM("internal.put-setf-inverse"), reader, writer); }

// ---------------------------------------------------------------------------
// Definitions of the functions of a class.

// (class C t ()): the use of C recorded before the definition, its name.
Word class_name_reference(Word c) { return list(SYM("class"), c, ll_t(), Word(0)); }
// (class C t): the class itself.
Word class_reference(Word c) { return list(SYM("class"), c, ll_t()); }
// Expands to (define NAME function VALUE), the shape that defconstructor, defreader, defwriter,
// defpredicate and define-fast-constructor share.
Word function_definition(Word name, Word value) { return list(SYM("define"), name, SYM("function"), value); }

VLK_ENTRY(defconstructor, "defconstructor", Word name, Word c, Word keywords)
{
    // The keywords and the constructor's name are quoted, so make-constructor receives them as
    // data. The class is passed as (class C t), not as the name reference.
    return function_definition(
        name, list(SYM("make-constructor"), class_reference(c), quoted(keywords), quoted(name)));
}

VLK_ENTRY(define_keyword_constructor, "define-keyword-constructor", Word name, Word c)
{
    // Only the class is passed, and make-keyword-constructor builds the constructor from it.
    return function_definition(name, list(SYM("make-keyword-constructor"), class_reference(c)));
}

VLK_ENTRY(defreader, "defreader", Word name, Word c, Word slot)
{
    // The reader's own name goes in quoted beside the slot, so find-slot-reader receives the name
    // of the function it makes.
    return function_definition(
        name, list(SYM("telos.find-slot-reader"), class_name_reference(c), quoted(slot), quoted(name)));
}

// "_setf_for_" and the reader's name, in the package telos, or in the
// package of telos named as the reader's own package.
VLK_DEFUN(make_writer_name_from_reader, "telos.make-writer-name-from-reader", Word reader)
{
    // A non-symbol reader raises errsym with the offending value and produces no name.
    if (!is_symbol(reader)) return raise(SELF, SYM("errsym"), reader);
    Word package = call(SYM("id-package"), reader);
    // A reader with no package gets a writer in telos. Otherwise the writer goes in the package
    // named by telos plus the reader's package name. For example, class-slots gives
    // telos._setf_for_class-slots, and telos.class-finalized-p gives
    // telos.telos._setf_for_class-finalized-p; both match entries of kReaderInverses.
    Word writer_package = package ? call(SYM("symbol"), SYM("telos"), call(SYM("id-name"), package)) : SYM("telos");
    Word name = call(SYM("catenate"), STR("_setf_for_"), call(SYM("id-name"), reader));
    return call(SYM("symbol"), writer_package, name);
}

// The writer's own name is (setf READER) when the reader is given.
VLK_ENTRY(defwriter, "defwriter", Word name, Word c, Word slot, Opt reader)
{
    // When defaccessor calls this, the reader is the accessor, so a writer for foo carries (setf
    // foo). A bare defwriter carries its own name instead.
    Word carried = reader.given ? list(SYM("setf"), reader.value) : name;
    return function_definition(
        name, list(SYM("telos.find-slot-writer"), class_name_reference(c), quoted(slot), quoted(carried)));
}

// The inverse is registered at once, so that assignments to the accessor
// later in the same walk expand, and again when the definition runs.
VLK_ENTRY(defaccessor, "defaccessor", Word name, Word c, Word slot)
{
    // The writer's name is computed now, during expansion, so the same symbol is used both for the
    // inverse and for the generated defwriter.
    Word writer = call(SYM("telos.make-writer-name-from-reader"), name);
    put_setf_inverse(name, writer);
    // The defwriter form passes name as its reader argument, so the writer carries (setf NAME).
    // The trailing defsetf records the inverse again when the definition runs.
    return list(SYM("progn"), list(SYM("defreader"), name, c, slot), list(SYM("defwriter"), writer, c, slot, name),
                list(SYM("defsetf"), name, writer));
}

VLK_ENTRY(defpredicate, "defpredicate", Word name, Word c, Opt early_p)
{
    // If early_p is not given, 0 is passed in its place.
    return function_definition(name, list(SYM("telos.make-predicate-generic-function"), quoted(name),
                                          class_name_reference(c), early_p.or_else(0)));
}

// An accessor macro is its own inverse: (setf (m o) v) is (m o v).
VLK_ENTRY(defaccessor_macro, "defaccessor-macro", Word name, Word c, Word slot)
{
    // The name is recorded as its own inverse now, so that (setf (m o) v) in later forms of the
    // same walk expands to (m o v).
    put_setf_inverse(name, name);
    Word value = list(SYM("telos.add-accessor-macro"), quoted(name), class_name_reference(c), quoted(slot));
    // The macro's value is computed by telos.add-accessor-macro from the quoted name, the class
    // reference and the quoted slot. The defsetf repeats the registration when the form runs.
    return list(SYM("progn"), list(SYM("define"), name, SYM("macro"), value), list(SYM("defsetf"), name, name));
}

// The class must exist in the expanding process: the form comes from it.
VLK_ENTRY(define_fast_constructor, "define-fast-constructor", Word name, Word c, Word keywords)
{
    // The walker hook is called only when it is bound, so this expansion also works where that
    // function is absent.
    if (fbound(SYM("walk.use-compilation-definition")))
        call(SYM("walk.use-compilation-definition"), c, SYM("class"));
    Word klass = call(SYM("find-class"), c);
    // An unknown class raises errclass under the name define-fast-constructor, and no definition
    // is produced.
    if (!klass) return raise(SYM("define-fast-constructor"), SYM("errclass"), c);
    // Unlike the other definers, the value form is computed now, from the class object itself, and
    // not at run time.
    return function_definition(name, call(SYM("telos.generate-fast-constructor-form"), klass, name, keywords));
}

// ---------------------------------------------------------------------------
// Leveled access: checked calls at the levels interactive and debug, the raw
// word at standard and delivery.

Word by_level(Word checked, Word raw_body)
{
    // Builds (case-level ((debug interactive) CHECKED) (t . RAW_BODY)). RAW_BODY is a list of
    // forms spliced after t, so every raw branch must be passed as a list.
    return list(SYM("case-level"), list(list(SYM("debug"), SYM("interactive")), checked), cons(SYM("t"), raw_body));
}
// Returns a one-form list so it can be spliced as the body of the t clause.
Word raw_set(Word place, Word value) { return list(list(SYM("setf"), place, value)); }
// A class or slot argument that is a variable is declared ignored where the
// raw access does not read it.
Word ignoring(Word c, Word slot, Word access)
{
    // c is consed last, so when both are symbols the body is ((ignore c) (ignore slot) ACCESS).
    // Arguments that are not symbols get no declaration.
    Word body = list(access);
    if (is_symbol(slot)) body = cons(list(SYM("ignore"), slot), body);
    if (is_symbol(c)) body = cons(list(SYM("ignore"), c), body);
    return body;
}

// The checked call receives the class and slot for its report. The raw branch reads only the row
// and the index, and it declares no ignores.
VLK_ENTRY(leveled_ptr_row_ref, "telos.leveled-ptr-row-ref", Word row, Word index, Word c, Word slot)
{
    return by_level(list(SYM("telos.safe-ptr-row-ref"), row, index, c, slot),
                    list(list(SYM("internal.ptr-row-ref"), row, index)));
}
VLK_ENTRY(leveled_ptr_row_set, "telos.leveled-ptr-row-set", Word row, Word index, Word c, Word slot, Word v)
{
    // At standard and delivery levels the write is a plain setf of the raw row place, and c and
    // slot do not appear.
    return by_level(list(SYM("telos.safe-ptr-row-set"), row, index, c, slot, v),
                    raw_set(list(SYM("internal.ptr-row-ref"), row, index), v));
}
VLK_ENTRY(leveled_function_user_field, "telos.leveled-function-user-field", Word f, Word index, Word c, Word slot)
{
    // Only the reader variants wrap their raw access with ignoring; the setters splice raw_set
    // directly.
    return by_level(list(SYM("telos.safe-function-user-field"), f, index, c, slot),
                    ignoring(c, slot, list(SYM("function-user-field"), f, index)));
}
VLK_ENTRY(leveled_set_function_user_field, "telos.leveled-set-function-user-field", Word f, Word index, Word c,
          Word slot, Word v)
{
    // Same scheme as the row setter, but the place is the function user field at index.
    return by_level(list(SYM("telos.safe-set-function-user-field"), f, index, c, slot, v),
                    raw_set(list(SYM("function-user-field"), f, index), v));
}
VLK_ENTRY(leveled_small_function_user_field, "telos.leveled-small-function-user-field", Word f, Word index, Word c,
          Word slot)
{
    // The small-function variant has the same shape as the plain user-field reader, with
    // internal.small-function-user-field as the raw access.
    return by_level(list(SYM("telos.safe-small-function-user-field"), f, index, c, slot),
                    ignoring(c, slot, list(SYM("internal.small-function-user-field"), f, index)));
}
VLK_ENTRY(leveled_set_small_function_user_field, "telos.leveled-set-small-function-user-field", Word f, Word index,
          Word c, Word slot, Word v)
{
    // The checked setter gets the value last, after class and slot. The raw branch assigns the
    // small-function field.
    return by_level(list(SYM("telos.safe-set-small-function-user-field"), f, index, c, slot, v),
                    raw_set(list(SYM("internal.small-function-user-field"), f, index), v));
}

// (error CALLER (message telos.wrong-class) ...) when object is no instance
// of the class: only at the levels interactive and debug.
Word class_check(Word c, Word caller, Word extra)
{
    // extra becomes the tail of the error form: nil for the reader, and (new-value) for the
    // writer, so the report also shows the value being stored. The form reads the variables object
    // and slot-name, so callers must bind those exact names.
    Word report = list_then(extra, SYM("error"), caller, list(SYM("message"), SYM("telos.wrong-class")),
                            list(SYM("class-name"), list(SYM("class-of"), SYM("object"))), SYM("object"), quoted(c),
                            SYM("slot-name"));
    // The assertion tests the bound object against (class C), where C is inserted unevaluated.
    return list(SYM("debug-assert"), list(SYM("instancep"), SYM("object"), list(SYM("class"), c)), report);
}

VLK_ENTRY(leveled_slot_value, "telos.leveled-slot-value", Word object, Word slot, Word c, Word caller)
{
    // Binding the arguments to object and slot-name evaluates each once and gives the check the
    // names it refers to.
    Word bindings = list(list(SYM("object"), object), list(SYM("slot-name"), slot));
    return list(SYM("let"), bindings, class_check(c, caller, 0),
                list(SYM("slot-value"), SYM("object"), SYM("slot-name")));
}
VLK_ENTRY(leveled_set_slot_value, "telos.leveled-set-slot-value", Word object, Word slot, Word c, Word caller,
          Word v)
{
    // new-value is bound along with the others, so the value is evaluated once, before the class
    // check, and the check's report can include it.
    Word bindings = list(list(SYM("object"), object), list(SYM("slot-name"), slot), list(SYM("new-value"), v));
    return list(SYM("let"), bindings, class_check(c, caller, list(SYM("new-value"))),
                list(SYM("internal.slot-value-set"), SYM("object"), SYM("slot-name"), SYM("new-value")));
}

// ---------------------------------------------------------------------------
// Other macros.

VLK_ENTRY(discriminating_function, "telos.generic-function-discriminating-function", Word gf)
{
    // The field index is read from the global telos.dfun-position when the expansion runs.
    // top_level gives that global its value if it is unbound.
    return list(SYM("function-user-field"), gf, list(SYM("global"), SYM("telos.dfun-position")));
}

VLK_ENTRY(level_ignore, "telos.level-ignore", Word levels, Rest variables)
{
    // Expands to a single clause, (case-level (LEVELS (ignore V1 V2 ...))), so at any other level
    // the form has no clause.
    return list(SYM("case-level"), list(levels, cons(SYM("ignore"), list_of(variables))));
}

// The shared reader and writer of each row word from 0 to n.
VLK_ENTRY(define_initial_accessors, "telos.define-initial-accessors", Word n)
{
    // n must be a non-negative fixnum; otherwise the not_int error is returned, naming n.
    if (!ll_fixnump(n) || ll_obj2int(n) < 0) return not_int(SYM("telos.define-initial-accessors"), SYM("n"), n);
    Tail forms;
    forms.add(SYM("progn"));
    Word object = SYM("object"), value = SYM("new-value");
    // The bound is inclusive: n = 2 gives indices 0, 1 and 2, which is six setf forms after progn.
    for (long i = 0, last = ll_obj2int(n); i <= last; i++) {
        Word index = ll_int2obj(i);
        Word word = list(SYM("internal.ptr-row-ref"), object, index);
        Word reader = list(SYM("lambda"), list(object), word);
        // The writer assigns through setf to the same ptr-row-ref place that the reader returns,
        // so it depends on that place having a setf expansion.
        Word writer = list(SYM("lambda"), list(object, value), list(SYM("setf"), word, value));
        // Each closure is stored under its integer index in the structure reader and writer
        // tables.
        forms.add(list(SYM("setf"), list(SYM("htref"), SYM("telos.*structure-readers*"), index), reader));
        forms.add(list(SYM("setf"), list(SYM("htref"), SYM("telos.*structure-writers*"), index), writer));
    }
    // head is the whole list built so far: progn followed by every setf form.
    return forms.head;
}

// The new name registered for the old class: telos.class-synonym takes the
// name and the class.
VLK_ENTRY(define_synonym_class, "internal.define-synonym-class", Word new_name, Word old_name)
{
    Word value = list(SYM("telos.class-synonym"), quoted(new_name), list(SYM("class"), old_name));
    // Expands to (define NEW class (telos.class-synonym 'NEW (class OLD))), so the old class is
    // looked up by name when the form runs.
    return list(SYM("define"), new_name, SYM("class"), value);
}

// The messages of internal.defclass that the run-time library does not have.
const MessageText kMessages[] = {
    {"telos.superclasses-not-list", "in class `%A', superclasses not a list: %A",
     "dans la classe `%A', les superclasses ne sont pas une liste: %A"},
    {"telos.repeated-class-option", "in class `%A', repeated class option `%A' with values `%A' and `%A'.",
     "dans la classe `%A', l'option de classe `%A' est repeté\navec les valeurs `%A' et `%A'."},
    {"telos.illegal-slots", "illegal slots for class `%A': %A", "mauvaises slots pour la classe `%A' : %A"},
    {"telos.illegal-slot-options", "in class `%A', slot `%A', illegal slot option list %A",
     "dans la classe `%A', slot `%A', mauvaise liste des options %A"},
    {"telos.illegal-slot-definition-syntax", "in class `%A', illegal slot definition syntax %A",
     "dans la classe `%A', mauvaise syntaxe de définition de slot %A"},
    {"telos.unrecognized-option", "unrecognized option", "option non-reconnue"},
    {"telos.repeated-slot-option", "in class `%A', slot `%A', repeated slot option `%A': `%A' and `%A'",
     "dans la classe `%A', slot `%A', option `%A' repetée: `%A' et `%A'"},
    {"telos.repeated-slot-option-value", "in class `%A', slot `%A', repeated slot option value `%A'",
     "dans la classe `%A', slot `%A', valeur d'option `%A' repetée"},
    {"telos.illegal-accessor", "illegal accessor", "mauvais accesseur"},
    {"telos.repeated-accessor", "repeated accessor", "accesseur repete"},
};

// Defines macros and records inverses in an order that matters. The generic-function part runs
// after the class-number macros and reader inverses. The defclass part runs once every definer and
// leveled macro above it is defined.
void top_level()
{
    define_macro(SYM("telos.number-class"), &entry<number_class>);
    define_macro(SYM("telos.set-number-class"), &entry<set_number_class>);
    define_macro(SYM("telos.class-number"), &entry<class_number>);
    define_macro(SYM("telos.%class-of"), &entry<percent_class_of>);
    define_macro(SYM("telos.class-of"), &entry<class_of>);
    define_macro(SYM("telos.class-index"), &entry<class_index>);
    // Recording this inverse is what lets a setf of (telos.number-class n) expand into
    // telos.set-number-class.
    put_setf_inverse(SYM("telos.number-class"), SYM("telos.set-number-class"));
    // The names are plain strings, so each is turned into a symbol before it is recorded.
    for (const auto &pair : kReaderInverses) put_setf_inverse(vlk_string2symbol(pair[0]), vlk_string2symbol(pair[1]));

    // When the generic part is not linked in, the weak empty definition runs and nothing is
    // defined.
    vlk_part_telos_generic();

    define_macro(SYM("defconstructor"), &entry<defconstructor>);
    define_macro(SYM("define-keyword-constructor"), &entry<define_keyword_constructor>);
    define_macro(SYM("defreader"), &entry<defreader>);
    define_macro(SYM("defwriter"), &entry<defwriter>);
    define_macro(SYM("defaccessor"), &entry<defaccessor>);
    define_macro(SYM("defpredicate"), &entry<defpredicate>);
    define_macro(SYM("defaccessor-macro"), &entry<defaccessor_macro>);

    // A row whose inverse_of is set is a setter, and that field names the reader whose assignments
    // expand into it.
    struct Leveled {
        const char *name;
        LL_code code;
        const char *inverse_of;
    };
    const Leveled leveled[] = {
        {"telos.leveled-ptr-row-ref", &entry<leveled_ptr_row_ref>, nullptr},
        {"telos.leveled-ptr-row-set", &entry<leveled_ptr_row_set>, "telos.leveled-ptr-row-ref"},
        {"telos.leveled-function-user-field", &entry<leveled_function_user_field>, nullptr},
        {"telos.leveled-set-function-user-field", &entry<leveled_set_function_user_field>,
         "telos.leveled-function-user-field"},
        {"telos.leveled-small-function-user-field", &entry<leveled_small_function_user_field>, nullptr},
        {"telos.leveled-set-small-function-user-field", &entry<leveled_set_small_function_user_field>,
         "telos.leveled-small-function-user-field"},
        {"telos.leveled-slot-value", &entry<leveled_slot_value>, nullptr},
        {"telos.leveled-set-slot-value", &entry<leveled_set_slot_value>, "telos.leveled-slot-value"},
    };
    // Each setter follows its reader in the table, so the reader is already defined as a macro
    // when the setter is recorded as its inverse.
    for (const Leveled &l : leveled) {
        Word name = vlk_string2symbol(l.name);
        define_macro(name, l.code);
        if (l.inverse_of) put_setf_inverse(vlk_string2symbol(l.inverse_of), name);
    }

    define_macro(SYM("telos.generic-function-discriminating-function"),
                 &entry<discriminating_function>);
    // The run time keeps a generic function's discriminating function in
    // this user field; the global names it for the expansion above.
    Word dfun_position = ll_static_addr(SYM("telos.dfun-position"));
    // The global is set only when unbound, so a position that is already in place is kept.
    if (!ll_global_boundp(dfun_position))
        ll_global_set(dfun_position, ll_int2obj(vlk::telos::GF_DISCRIMINATING_FUNCTION));
    define_macro(SYM("define-fast-constructor"), &entry<define_fast_constructor>);
    define_macro(SYM("telos.level-ignore"), &entry<level_ignore>);
    define_macro(SYM("telos.define-initial-accessors"), &entry<define_initial_accessors>);
    define_macro(SYM("internal.define-synonym-class"), &entry<define_synonym_class>);

    // The defclass part runs after every class-function definer is defined.
    vlk_part_telos_defclass();

    // Eight argument bits give telos.arg-mask = (1 << 8) - 1 = 255.
    constexpr long kArgBits = 8;
    call(SYM("walk.add-constant"), SYM("telos.arg-bits"), ll_int2obj(kArgBits));
    call(SYM("walk.add-constant"), SYM("telos.arg-mask"), ll_int2obj((1L << kArgBits) - 1));
    // Adds the defclass messages listed in kMessages, each with an English and a French text.
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE(vlktlsm, "standard", top_level)
