// internal.defclass, a part of module vlktlsm: the class and slot options
// parsed and checked into description records (telos.<classd>,
// telos.<slotdd>), then expanded into the class's define and the definitions
// of the accessors, predicates and constructors the options ask for.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;
using vlk::macros::cons;
using vlk::macros::first;
using vlk::macros::message_record;
using vlk::macros::rest;
using vlk::macros::second;

VLK_LITERALS(sym("internal.defclass"), sym("quote"), sym("function"), sym("false"), sym("true"), sym("zero"),
             sym("lambda"), sym("list"), sym("progn"), sym("define"), sym("class"), sym("telos.make-class"),
             sym("defaccessor"), sym("defreader"), sym("defwriter"), sym("defaccessor-macro"), sym("defpredicate"),
             sym("define-keyword-constructor"), sym("defconstructor"), sym("slot-value"),
             sym("internal.slot-value-set"), sym("telos.make-classd"), sym("telos.make-slotdd"), sym("warn"),
             sym("keyword"), sym("id-package"), sym("id-name"), sym("telos.analyze-initform"),
             sym("telos.validate-constructor-spec"), sym("telos.validate-slot-class"),
             sym("telos.validate-slot-initargs"), sym("telos.validate-keyword"), sym("telos.validate-accessor"),
             sym("telos.validate-slotdd"), kw("name"), kw("superclasses"), kw("metaclass"),
             kw("metaclass-initargs"), kw("metaclass-keywords"), kw("constructor"), kw("predicate"),
             kw("slot-class"), kw("slot-initargs"), kw("default"), kw("keyword"), kw("reader"), kw("writer"),
             kw("accessor"), kw("accessor-macro"), kw("keywords"), kw("initfunction"), sym("telos.name"),
             sym("telos.superclasses"), sym("telos.slotds"), sym("telos.metaclass"),
             sym("telos.metaclass-supplied-p"), sym("telos.metaclass-initargs"),
             sym("telos.metaclass-initargs-supplied-p"), sym("telos.constructor"), sym("telos.predicate"),
             sym("telos.slot-class"), sym("telos.slot-class-supplied-p"), sym("telos.slot-initargs"),
             sym("telos.slot-initargs-supplied-p"), sym("telos.initform"), sym("telos.initform-supplied-p"),
             sym("telos.keywords"), sym("telos.reader"), sym("telos.writer"), sym("telos.accessor"),
             sym("telos.accessor-macro"), sym("<class>"), sym("<local-slot>"), sym("<primitive-class>"),
             sym("<vector-class>"), sym("<string-class>"), sym("<cons-class>"), sym("<structure-class>"),
             sym("<function-class>"), sym("walk.<node-class>"), sym("walk.<definition-class>"), sym("errsym"),
             sym("errnla"), sym("internal.errkey"), sym("telos.superclasses-not-list"),
             sym("telos.illegal-class-option?"), sym("telos.illegal-class-option"),
             sym("telos.repeated-class-option"), sym("telos.illegal-slots"), sym("telos.illegal-slot-name"),
             sym("telos.illegal-slot-options"), sym("telos.illegal-slot-definition-syntax"),
             sym("telos.illegal-slot-option"), sym("telos.illegal-slot-option-value?"),
             sym("telos.unrecognized-option"), sym("telos.repeated-slot-option"),
             sym("telos.repeated-slot-option-value"), sym("telos.illegal-accessor"), sym("telos.repeated-accessor"),
             sym("telos.too-many-superclasses"), sym("telos.illegal-constructor-syntax"))

// ---------------------------------------------------------------------------
// The records, read and written by field name.

Word get(Word record, Word field) { return call(SYM("slot-value"), record, field); }
// Writes through internal.slot-value-set, so the field is named by the same symbol that get reads.
void put(Word record, Word field, Word value) { call(SYM("internal.slot-value-set"), record, field, value); }
// Copies the field's list element by element through a Tail and then adds value at the end, so
// entries keep the order they were written in. For example, a field holding (a b) and the value c
// give a new list (a b c), which put stores as the field's value.
void append_to(Word record, Word field, Word value)
{
    Tail t;
    for (Word l = get(record, field); ll_consp(l); l = ll_cdr(l)) t.add(ll_car(l));
    t.add(value);
    put(record, field, t.head);
}

// Only used to warn: a class option value, or any slot option value but :default, written as
// (quote X) gets a warning, and the value is still used.
bool quoted_form_p(Word x) { return ll_consp(x) && ll_car(x) == SYM("quote"); }
// A warning of internal.defclass: it prints, and the expansion goes on.
template <class... A> void warn(Word message_name, A... values)
{
    // The caller is always internal.defclass, and the message name is turned into its record
    // before the values are passed on.
    call(SYM("warn"), SYM("internal.defclass"), message_record(message_name), Word(values)...);
}

// ---------------------------------------------------------------------------
// The option checkers.

// A symbol, or (NAME (K1 ... Kn)) with a proper list of keywords.
VLK_DEFUN(validate_constructor_spec, "telos.validate-constructor-spec", Word d, Word spec, Word caller)
{
    // A bare symbol is accepted at once, as the name of a keyword constructor.
    if (is_symbol(spec)) return spec;
    // The spec must have exactly two elements: (make-foo (a: b:)) passes, while (make-foo a: b:)
    // fails here because its cddr is not ().
    bool pair = ll_consp(spec) && ll_consp(ll_cdr(spec)) && !ll_cdr(ll_cdr(spec));
    Word keywords = second(spec);
    bool keyword_list = pair && proper_list_p(keywords);
    // Stops at the first element that is not a keyword. An empty list leaves keyword_list true, so
    // (make-foo ()) is accepted.
    for (Word l = keywords; keyword_list && ll_consp(l); l = ll_cdr(l)) keyword_list = is_keyword(ll_car(l));
    if (keyword_list) return spec;
    return raise(caller, SYM("telos.illegal-constructor-syntax"), get(d, SYM("telos.name")), spec);
}

// Raises telos.illegal-slot-option with the class name, the slot name, the field, the value and
// the record of the reason message. slot_option raises the same condition directly for a bad or
// unknown key.
Word slot_option_fault(Word caller, Word d, Word sd, Word field, Word value, Word reason)
{
    return raise(caller, SYM("telos.illegal-slot-option"), get(d, SYM("telos.name")), get(sd, SYM("telos.name")),
                 field, value, message_record(reason));
}

VLK_DEFUN(validate_slot_class, "telos.validate-slot-class", Word d, Word sd, Word value, Word field, Word caller)
{
    return is_symbol(value) ? value : slot_option_fault(caller, d, sd, field, value, SYM("errsym"));
}

VLK_DEFUN(validate_slot_initargs, "telos.validate-slot-initargs", Word d, Word sd, Word value, Word field,
          Word caller)
{
    if (!proper_list_p(value)) return slot_option_fault(caller, d, sd, field, value, SYM("errnla"));
    // Steps two cells at a time, so only the keys of the plist are tested. A key that is not a
    // keyword is reported in the field position, together with the value paired with it.
    for (Word l = value; ll_consp(l); l = rest(ll_cdr(l)))
        if (!is_keyword(ll_car(l)))
            return slot_option_fault(caller, d, sd, ll_car(l), second(l), SYM("internal.errkey"));
    return value;
}

VLK_DEFUN(validate_keyword, "telos.validate-keyword", Word d, Word sd, Word value, Word field, Word caller)
{
    return is_keyword(value) ? value : slot_option_fault(caller, d, sd, field, value, SYM("internal.errkey"));
}

// The accessor fields, each a list of names.
Word accessor_field(int i)
{
    // Maps indexes 0 to 3 onto the four list-valued accessor fields. Any index of 3 or more yields
    // telos.accessor-macro.
    switch (i) {
    case 0: return SYM("telos.accessor");
    case 1: return SYM("telos.reader");
    case 2: return SYM("telos.writer");
    default: return SYM("telos.accessor-macro");
    }
}
// Must match the number of cases in accessor_field, since validate_accessor loops over exactly
// this many.
constexpr int kAccessorFields = 4;

// An accessor name is a symbol that no slot described before names.
VLK_DEFUN(validate_accessor, "telos.validate-accessor", Word d, Word sd, Word value, Word field, Word caller)
{
    if (!is_symbol(value)) return slot_option_fault(caller, d, sd, field, value, SYM("telos.illegal-accessor"));
    // Only slots already in telos.slotds are searched. The slot now being described joins that
    // list only after describe_slot has handled all of its options. A clash is found whichever of
    // the four fields holds the earlier name.
    for (Word l = get(d, SYM("telos.slotds")); ll_consp(l); l = ll_cdr(l))
        for (int i = 0; i < kAccessorFields; i++)
            if (memq(value, get(ll_car(l), accessor_field(i))))
                return slot_option_fault(caller, d, sd, field, value, SYM("telos.repeated-accessor"));
    return value;
}

// Returns sd unchanged. describe_slot appends whatever this returns.
VLK_DEFUN(validate_slotdd, "telos.validate-slotdd", Word d, Word sd, Word caller) { return sd; }

// ---------------------------------------------------------------------------
// Class options.

// A single-valued option: its supplied-p field set once, else a report.
void store_class_option(Word d, Word field, Word supplied, Word value)
{
    // A repeat is detected by the supplied-p field, not by the value, so an option first given as
    // () still counts as supplied.
    if (get(d, supplied))
        raise(SYM("internal.defclass"), SYM("telos.repeated-class-option"), get(d, SYM("telos.name")), field,
              get(d, field), value);
    put(d, supplied, ll_t());
    put(d, field, value);
}

void class_option(Word d, Word key, Word value)
{
    Word name = get(d, SYM("telos.name"));
    // Only a warning; the option is still handled below.
    if (quoted_form_p(value)) warn(SYM("telos.illegal-class-option?"), name, key, value);
    if (key == KEY("metaclass")) {
        store_class_option(d, SYM("telos.metaclass"), SYM("telos.metaclass-supplied-p"), value);
    } else if (key == KEY("metaclass-initargs") || key == KEY("metaclass-keywords")) {
        store_class_option(d, SYM("telos.metaclass-initargs"), SYM("telos.metaclass-initargs-supplied-p"), value);
    } else if (key == KEY("constructor")) {
        // The checker's return value is discarded; the spec is appended exactly as written.
        call(SYM("telos.validate-constructor-spec"), d, value, SYM("internal.defclass"));
        append_to(d, SYM("telos.constructor"), value);
    } else if (key == KEY("predicate")) {
        // Multi-valued: each predicate: option is appended, and expansion emits one defpredicate
        // per entry.
        append_to(d, SYM("telos.predicate"), value);
    } else {
        raise(SYM("internal.defclass"), SYM("telos.illegal-class-option"), key, name);
    }
}

// ---------------------------------------------------------------------------
// Slot options.

struct SlotOption {
    Word field, supplied, checker;  // supplied () for a multi-valued option, checker () for none
};

// Every multi-valued entry (supplied 0) has a checker, which slot_option relies on when it calls
// the checker without testing it. Only :default has no checker. An unknown key clears *known and
// yields all zeros.
SlotOption slot_option_of(Word key, bool *known)
{
    *known = true;
    if (key == KEY("slot-class"))
        return {SYM("telos.slot-class"), SYM("telos.slot-class-supplied-p"), SYM("telos.validate-slot-class")};
    if (key == KEY("slot-initargs"))
        return {SYM("telos.slot-initargs"), SYM("telos.slot-initargs-supplied-p"),
                SYM("telos.validate-slot-initargs")};
    if (key == KEY("default")) return {SYM("telos.initform"), SYM("telos.initform-supplied-p"), 0};
    if (key == KEY("keyword")) return {SYM("telos.keywords"), 0, SYM("telos.validate-keyword")};
    if (key == KEY("reader")) return {SYM("telos.reader"), 0, SYM("telos.validate-accessor")};
    if (key == KEY("writer")) return {SYM("telos.writer"), 0, SYM("telos.validate-accessor")};
    if (key == KEY("accessor")) return {SYM("telos.accessor"), 0, SYM("telos.validate-accessor")};
    if (key == KEY("accessor-macro")) return {SYM("telos.accessor-macro"), 0, SYM("telos.validate-accessor")};
    *known = false;
    return {0, 0, 0};
}

void slot_option(Word d, Word sd, Word key, Word value)
{
    Word name = get(d, SYM("telos.name")), slot = get(sd, SYM("telos.name"));
    // A key that is not a keyword is reported with the errsym message.
    if (!is_keyword(key)) {
        raise(SYM("internal.defclass"), SYM("telos.illegal-slot-option"), name, slot, key, value,
              message_record(SYM("errsym")));
        return;
    }
    // The value of :default is a form that will be evaluated, so a quoted form there draws no
    // warning.
    if (key != KEY("default") && quoted_form_p(value))
        warn(SYM("telos.illegal-slot-option-value?"), name, slot, key, value);
    bool known;
    SlotOption o = slot_option_of(key, &known);
    if (!known) {
        raise(SYM("internal.defclass"), SYM("telos.illegal-slot-option"), name, slot, key, value,
              message_record(SYM("telos.unrecognized-option")));
        return;
    }
    // Single-valued option: the flag is set before the checker runs, and the value is stored as
    // written, not as the checker returns it.
    if (o.supplied) {
        if (get(sd, o.supplied))
            raise(SYM("internal.defclass"), SYM("telos.repeated-slot-option"), name, slot, o.field, get(sd, o.field),
                  value);
        put(sd, o.supplied, ll_t());
        if (o.checker) call(o.checker, d, sd, value, o.field, SYM("internal.defclass"));
        put(sd, o.field, value);
        return;
    }
    // List-valued option: checked first, then added only if it is not already present. Writing
    // reader: px twice on one slot gives a warning and a single defreader.
    call(o.checker, d, sd, value, o.field, SYM("internal.defclass"));
    if (memq(value, get(sd, o.field))) warn(SYM("telos.repeated-slot-option-value"), name, slot, value);
    else append_to(sd, o.field, value);
}

// The description of one slot specification, appended to the class's.
void describe_slot(Word d, Word spec)
{
    Word name = get(d, SYM("telos.name"));
    // A bare symbol x is treated as the specification (x), a slot with no options.
    if (is_symbol(spec)) spec = list(spec);
    if (!ll_consp(spec)) {
        raise(SYM("internal.defclass"), SYM("telos.illegal-slot-definition-syntax"), name, spec);
        return;
    }
    Word slot = ll_car(spec), options = ll_cdr(spec);
    if (!is_symbol(slot)) raise(SYM("internal.defclass"), SYM("telos.illegal-slot-name"), slot, name);
    if (!proper_list_p(options)) raise(SYM("internal.defclass"), SYM("telos.illegal-slot-options"), name, slot, options);
    Word sd = call(SYM("telos.make-slotdd"), KEY("name"), slot);
    // Options are read as key/value pairs; second supplies the value for each key.
    for (Word l = options; ll_consp(l); l = rest(ll_cdr(l))) slot_option(d, sd, ll_car(l), second(l));
    // Appended only after all of its options are handled, so validate_accessor sees this slot's
    // names only while later slots are being described.
    append_to(d, SYM("telos.slotds"), call(SYM("telos.validate-slotdd"), d, sd, SYM("internal.defclass")));
}

// ---------------------------------------------------------------------------
// The expansion.

VLK_DEFUN(analyze_initform, "telos.analyze-initform", Word form)
{
    // The constants (), t and 0 map to the named functions false, true and zero. Any other form is
    // wrapped: :default (f) becomes (lambda () (f)). slot_form calls this only when
    // initform-supplied-p is set, so :default () yields (function false).
    if (form == 0) return list(SYM("function"), SYM("false"));
    if (form == ll_t()) return list(SYM("function"), SYM("true"));
    if (form == ll_int2obj(0)) return list(SYM("function"), SYM("zero"));
    return list(SYM("lambda"), Word(0), form);
}

// The form (class C t ()), used for metaclasses, superclasses and slot classes alike.
Word class_name_reference(Word c) { return list(SYM("class"), c, ll_t(), Word(0)); }

// Alternating keys and value forms, every symbol key made the keyword of the
// same package and name.
void add_initargs(Tail &t, Word plist)
{
    for (Word l = plist; ll_consp(l); l = rest(ll_cdr(l))) {
        Word key = ll_car(l);
        // Each symbol key is replaced by the keyword that keyword builds from the key's id-package
        // and id-name. Values are copied unevaluated, as forms.
        if (is_symbol(key)) key = call(SYM("keyword"), call(SYM("id-package"), key), call(SYM("id-name"), key));
        t.add(key);
        t.add(second(l));
    }
}

// (list name: 'S [slot-class: (class SC t ())] [keywords: '(K ...)] [initfunction: INIT] . INITARGS)
Word slot_form(Word sd)
{
    Tail t;
    t.add(SYM("list"));
    t.add(KEY("name"));
    t.add(quoted(get(sd, SYM("telos.name"))));
    Word slot_class = get(sd, SYM("telos.slot-class"));
    // <local-slot> is the initial slot class, so slot-class: is emitted only when another class
    // was given.
    if (slot_class != SYM("<local-slot>")) {
        t.add(KEY("slot-class"));
        t.add(class_name_reference(slot_class));
    }
    // keywords: is emitted only for a non-empty list of keywords.
    if (Word keywords = get(sd, SYM("telos.keywords"))) {
        t.add(KEY("keywords"));
        t.add(quoted(keywords));
    }
    // Tested by the flag, so a :default of () still produces an initfunction.
    if (get(sd, SYM("telos.initform-supplied-p"))) {
        t.add(KEY("initfunction"));
        t.add(call(SYM("telos.analyze-initform"), get(sd, SYM("telos.initform"))));
    }
    add_initargs(t, get(sd, SYM("telos.slot-initargs")));
    return t.head;
}

// One (DEFINER X NAME S) for each name of the field.
void add_definitions(Tail &forms, Word definer, Word names, Word class_name, Word slot)
{
    for (Word l = names; ll_consp(l); l = ll_cdr(l)) forms.add(list(definer, ll_car(l), class_name, slot));
}

// For example, a class point with no superclasses, no options and the slot (x reader: px) expands
// to (progn (define point class (telos.make-class (class <class> t ()) (quote point) (list) (list
// (list name: (quote x))) ())) (defreader px point x) (quote point)).
Word expansion(Word d)
{
    Word name = get(d, SYM("telos.name"));
    Tail supers, slots, options;
    supers.add(SYM("list"));
    for (Word l = get(d, SYM("telos.superclasses")); ll_consp(l); l = ll_cdr(l))
        supers.add(class_name_reference(ll_car(l)));
    Word slotds = get(d, SYM("telos.slotds"));
    // With no slots, the slot list argument stays () instead of (list).
    if (slotds) slots.add(SYM("list"));
    for (Word l = slotds; ll_consp(l); l = ll_cdr(l)) slots.add(slot_form(ll_car(l)));
    // The metaclass options are () unless metaclass-initargs or metaclass-keywords was given;
    // given as (), they yield (list).
    if (get(d, SYM("telos.metaclass-initargs-supplied-p"))) {
        options.add(SYM("list"));
        add_initargs(options, get(d, SYM("telos.metaclass-initargs")));
    }
    Word make = list(SYM("telos.make-class"), class_name_reference(get(d, SYM("telos.metaclass"))), quoted(name),
                     supers.head, slots.head, options.head);

    Tail forms;
    forms.add(SYM("progn"));
    forms.add(list(SYM("define"), name, SYM("class"), make));
    // Definitions follow the slot order. Within each slot they come in this order: accessors,
    // readers, writers, then accessor macros.
    for (Word l = slotds; ll_consp(l); l = ll_cdr(l)) {
        Word sd = ll_car(l), slot = get(sd, SYM("telos.name"));
        add_definitions(forms, SYM("defaccessor"), get(sd, SYM("telos.accessor")), name, slot);
        add_definitions(forms, SYM("defreader"), get(sd, SYM("telos.reader")), name, slot);
        add_definitions(forms, SYM("defwriter"), get(sd, SYM("telos.writer")), name, slot);
        add_definitions(forms, SYM("defaccessor-macro"), get(sd, SYM("telos.accessor-macro")), name, slot);
    }
    for (Word l = get(d, SYM("telos.predicate")); ll_consp(l); l = ll_cdr(l))
        forms.add(list(SYM("defpredicate"), ll_car(l), name));
    for (Word l = get(d, SYM("telos.constructor")); ll_consp(l); l = ll_cdr(l)) {
        Word spec = ll_car(l);
        // A symbol spec makes a keyword constructor. A (NAME KEYS) spec becomes (defconstructor
        // NAME class KEYS).
        if (is_symbol(spec)) forms.add(list(SYM("define-keyword-constructor"), spec, name));
        else forms.add(list(SYM("defconstructor"), first(spec), name, second(spec)));
    }
    // The last form makes the quoted class name the value of the progn.
    forms.add(quoted(name));
    return forms.head;
}

// The metaclasses whose classes have at most one superclass.
bool single_inheritance_p(Word metaclass)
{
    // The metaclass is compared by eq against these symbols, so this test applies only to a
    // metaclass named directly by one of them.
    const Word single[] = {SYM("<primitive-class>"), SYM("<vector-class>"), SYM("<string-class>"),
                           SYM("<cons-class>"),      SYM("<structure-class>"), SYM("<function-class>"),
                           SYM("walk.<node-class>"), SYM("walk.<definition-class>")};
    for (Word m : single)
        if (m == metaclass) return true;
    return false;
}

VLK_ENTRY(defclass, "internal.defclass", Word class_name, Word superclasses, Word slot_specs, Rest options)
{
    // Checks run in this order: the class name, the superclass list, the class options, the slot
    // list, each slot, and finally the superclass count.
    if (!is_symbol(class_name)) return raise(SELF, SYM("errsym"), class_name);
    if (!proper_list_p(superclasses))
        return raise(SELF, SYM("telos.superclasses-not-list"), class_name, superclasses);
    Word d = call(SYM("telos.make-classd"), KEY("name"), class_name, KEY("superclasses"), superclasses);
    // Options come in key/value pairs; an odd count gives the last key the value ().
    for (long i = 0; i < options.n; i += 2) class_option(d, options[i], i + 1 < options.n ? options[i + 1] : 0);
    if (!proper_list_p(slot_specs)) return raise(SELF, SYM("telos.illegal-slots"), class_name, slot_specs);
    for (Word l = slot_specs; ll_consp(l); l = ll_cdr(l)) describe_slot(d, ll_car(l));
    // For example, metaclass: <structure-class> with superclasses (a b) is refused here, after
    // every slot has been described.
    if (single_inheritance_p(get(d, SYM("telos.metaclass"))) && ll_consp(superclasses) && ll_cdr(superclasses))
        return raise(SELF, SYM("telos.too-many-superclasses"), class_name, superclasses);
    return expansion(d);
}

// The macro function applies the defclass entry to the arguments of each internal.defclass call.
void top_level() { define_macro(SYM("internal.defclass"), &entry<defclass>); }

}  // namespace

VLK_MODULE_PART(telos_defclass, top_level)
