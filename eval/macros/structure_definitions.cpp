// Module vlkstrm: defstructure, which parses a structure definition into the
// descriptors of vlkstrs and expands into the structure's creation, one
// reader, accessor macro and setf declaration per field and its keyword
// constructor; its component macros define-structure-accessor,
// define-structure-accessor-macro and define-structure-constructor; and the
// messages of faulty definitions. Every check is made at expansion time, so
// a faulty definition defines nothing.
#include "definers.h"
#include "structure_descriptors.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;
namespace sd = vlk::structd;
namespace fd = vlk::fieldd;

// Every symbol and keyword that SYM and KEY name below is listed here, including the message
// symbols handed to fail.
VLK_LITERALS(
    sym("defstructure"), sym("define-structure-accessor"), sym("define-structure-accessor-macro"),
    sym("define-structure-constructor"), sym("internal.make-structd"), sym("internal.make-fieldd"),
    sym("internal.defstructure-abandoned"), sym("catenate"), sym("string="), sym("telos.analyze-initform"),
    // The forms of the expansion.
    sym("progn"), sym("define"), sym("class"), sym("function"), sym("macro"), sym("vector"),
    sym("t"), sym("defsetf"), sym("case-level"), sym("interactive"),
    sym("debug"), sym("safe"), sym("unsafe"), sym("<object>"), sym("<structure-class>"), sym("<function-class>"),
    sym("internal.make-structure"), sym("internal.make-accessor"), sym("internal.make-accessor-macro"),
    sym("internal.find-structure-constructor"), sym("walk.add-macro"), sym("internal.put-setf-inverse"),
    // Structure and field options.
    kw("definer"), kw("name"), kw("super-structure"), kw("structure-def"), kw("initform"), kw("default"),
    kw("constructor"), kw("accessor-prefix"), kw("accessor-package"), kw("metaclass"), kw("function-prototyper"),
    kw("setfsp"), kw("accessor-macros-p"), kw("accessorsp"), kw("constructorp"), kw("no-setfs-p"),
    kw("no-accessor-macros-p"), kw("no-accessors-p"), kw("no-constructor-p"), kw("accessor"), kw("keyword"),
    // Messages.
    sym("errsym"), sym("internal.errnpl"), sym("internal.not-plist"), sym("internal.illegal-metaclass"),
    sym("internal.super-structure-not-symbol"), sym("internal.fields-not-list"),
    sym("internal.accessor-name-not-symbol"), sym("internal.keyword-not-id"), sym("internal.illegal-field-option"),
    sym("internal.repeated-field-option"), sym("internal.option-name-not-symbol"),
    sym("internal.illegal-structure-option"), sym("internal.structure-option-not-symbol"),
    sym("internal.string-or-symbol-needed"), sym("internal.not-a-function-class"),
    sym("internal.repeated-structure-option"), sym("internal.field-name-not-symbol"),
    sym("internal.need-field-default"), sym("internal.repeated-field"), sym("internal.illegal-structure-slot"))

const MessageText kMessages[] = {
    {"internal.super-structure-not-symbol", "the superstructure `%A' of the structure `%A' is not a symbol",
     "la super-structure `%A' de la structure `%A' n'est pas une symbole"},
    {"internal.fields-not-list", "the slots of the structure `%A' do not form a list",
     "les champs de la structure `%A' ne forment pas une liste"},
    {"internal.options-not-list", "the structure options of the structure `%A' do not form a list",
     "les options de structure de la structure `%A' ne forment pas une liste"},
    {"internal.accessor-name-not-symbol", "in structure `%A', slot `%A', accessor name `%A' not a symbol: %A",
     "dans structure `%A', champ `%A', le nom d'accesseur `%A' n'est pas une symbole : %A"},
    {"internal.keyword-not-id", "in structure `%A', slot `%A', option %A `%A' is not an id",
     "dans structure `%A', champ `%A', option %A `%A' n'est pas un id"},
    {"internal.illegal-field-option", "in structure `%A', slot `%A', illegal option `%A': %A",
     "dans structure `%A', champ `%A', option illegale `%A' : %A"},
    {"internal.repeated-field-option", "in structure `%A', slot `%A', repeated option `%A': %A",
     "dans structure `%A', champ `%A', option `%A' repetée : %A"},
    {"internal.option-name-not-symbol", "in structure `%A', slot `%A', option `%A' is not a symbol: %A",
     "dans structure `%A', champ `%A', l'option `%A' n'est pas une symbole : %A"},
    {"internal.illegal-structure-option", "in structure `%A', illegal structure option `%A': %A",
     "dans structure `%A', option de structure `%A' illegale : %A"},
    {"internal.structure-option-not-symbol", "in structure `%A', structure option `%A' not a symbol: %A",
     "dans structure `%A', l'option de structure `%A' n'est pas une symbole : %A"},
    {"internal.string-or-symbol-needed", "in structure `%A', the %A value `%A' is not a symbol or string",
     "dans structure `%A', la valeur de l'option %A `%A' n'est pas une symbole ou chaine"},
    {"internal.not-a-function-class", "in structure `%A', the %A `%A' is not a function class",
     "dans structure `%A', la %A `%A' n'est pas une classe de fonction"},
    {"internal.repeated-structure-option", "repeated structure option", "option de structure repetée"},
    {"internal.field-name-not-symbol", "the slot name `%A' of the structure `%A' is not a symbol",
     "le nom de champ `%A' de la structure `%A' n'est pas une symbole"},
    {"internal.need-field-default", "in structure `%A', need a default value for slot `%A'",
     "dans la structure `%A', une valeur par défaut est requise pour le slot `%A'"},
    {"internal.repeated-field", "the slot `%A' in the structure `%A' is repeated",
     "le champ `%A' de la structure `%A' est repeté"},
    {"internal.superstructure-undefined", "superstructure `%A' of `%A' not defined",
     "super-structure `%A' de `%A' indéfinie"},
    {"internal.illegal-structure-slot", "in structure `%A', illegal structure slot `%A'",
     "dans le structure `%A', champ `%A' illégal"},
};

// ---------------------------------------------------------------------------
// Faults. A report whose error returns (a handler answered it) abandons the
// expansion all the same: the expander answers the error's value.

template <class... A> [[noreturn]] void fail(Word caller, Word message, A... values)
{
    // The report goes out first; if a handler answers the error, its value becomes what the whole
    // expansion returns.
    Word value = raise(caller, message, values...);
    // The throw unwinds to the nearest abandonable, so no partly built expansion is returned; each
    // caller of fail here is reached only through expand_defstructure inside abandonable.
    ll_throw(ll_lookup_catch_tag(SYM("internal.defstructure-abandoned")), value);
}

template <class Body> Word abandonable(Body body)
{
    // Answers what body returns, or the value thrown by fail when a check fails on the way.
    return catch_throw(SYM("internal.defstructure-abandoned"), body);
}

// ---------------------------------------------------------------------------
// Descriptors: field i in word i.

Word get(Word d, long i) { return ll_row_ref(d, size_t(i)); }
// Index i is a member of vlk::structd::Field or vlk::fieldd::Field, matching the row layout of the
// descriptor.
void put(Word d, long i, Word v) { ll_row_set(d, size_t(i), v); }
// The symbol naming field i, used both as the token recorded in one_shots and as the option named
// in messages.
Word structd_field(long i) { return vlk_string2symbol(sd::kNames[i]); }
Word fieldd_field(long i) { return vlk_string2symbol(fd::kNames[i]); }

using vlk::definers::is_keyword;
using vlk::definers::is_string;
using vlk::definers::memq;
// Counts conses only, so an improper tail is ignored: (a b . c) gives 2 and () gives 0.
long length(Word l)
{
    long n = 0;
    for (; ll_consp(l); l = ll_cdr(l)) n++;
    return n;
}

// The characters of a name, without the brackets of "<name>".
Word base_name(Word name)
{
    const char *p = ll_symbol_name_chars(name);
    long n = long(ll_symbol_name_length(name));
    // "<point>" yields "point"; a name lacking either bracket is copied whole, so "<x" stays "<x".
    if (n >= 2 && p[0] == '<' && p[n - 1] == '>') return ll_make_substring_copying_c(p + 1, n - 2);
    return ll_make_substring_copying_c(p, n);
}

// Joins the two through the language's catenate; here both are strings.
Word catenated(Word a, Word b) { return call(SYM("catenate"), a, b); }

// ---------------------------------------------------------------------------
// Structure options, applied left to right.

enum Check { kAny, kConstructor, kPrefix, kPackage, kMetaclass, kPrototyper };
// One row of the option table: the keyword, the structd field it sets, how its value is checked,
// and whether the value is stored negated.
struct Option {
    Word key;
    long field;
    Check check;
    bool positive;  // the field takes (not VALUE)
};

// Validates one option value before it is stored; each failure names the structure and the
// option's field.
void check_option(Word d, const Option &o, Word value)
{
    Word caller = get(d, sd::definer), name = get(d, sd::name), field = structd_field(o.field);
    switch (o.check) {
    case kAny: break;
    case kConstructor:
        if (!is_symbol(value)) fail(caller, SYM("internal.structure-option-not-symbol"), name, field, value);
        break;
    case kPrefix:
        if (!is_symbol(value) && !is_string(value))
            fail(caller, SYM("internal.string-or-symbol-needed"), name, field, value);
        break;
    case kPackage:
        // An empty value passes and is stored as is; apply_defaults replaces only default:, so ()
        // then stays.
        if (value && !is_symbol(value)) fail(caller, SYM("internal.structure-option-not-symbol"), name, field, value);
        break;
    case kMetaclass:
        if (value != SYM("<structure-class>") && value != SYM("<function-class>"))
            fail(caller, SYM("internal.illegal-metaclass"), name, field, value);
        break;
    case kPrototyper:
        // Reads the metaclass already stored, so function-prototyper: is accepted only after
        // metaclass: <function-class> in the option list, and only with a non-empty value.
        if (get(d, sd::metaclass) != SYM("<function-class>") || !value)
            fail(caller, SYM("internal.not-a-function-class"), name, field, value);
        break;
    }
}

// Fills the option fields of the structure descriptor from a property list, failing on an odd
// length, an unknown key, a bad value or a repeated option.
void apply_options(Word d, Word options)
{
    const Option table[] = {
        {KEY("constructor"), sd::constructor, kConstructor, false},
        {KEY("accessor-prefix"), sd::accessor_prefix, kPrefix, false},
        {KEY("accessor-package"), sd::accessor_package, kPackage, false},
        {KEY("metaclass"), sd::metaclass, kMetaclass, false},
        {KEY("function-prototyper"), sd::fn_prototyper, kPrototyper, false},
        {KEY("setfsp"), sd::no_setfs_p, kAny, true},
        {KEY("accessor-macros-p"), sd::no_accessor_macros_p, kAny, true},
        {KEY("accessorsp"), sd::no_accessors_p, kAny, true},
        {KEY("constructorp"), sd::no_constructor_p, kAny, true},
        {KEY("no-setfs-p"), sd::no_setfs_p, kAny, false},
        {KEY("no-accessor-macros-p"), sd::no_accessor_macros_p, kAny, false},
        {KEY("no-accessors-p"), sd::no_accessors_p, kAny, false},
        {KEY("no-constructor-p"), sd::no_constructor_p, kAny, false},
    };
    Word caller = get(d, sd::definer), name = get(d, sd::name);
    // Checking for an odd length first lets the loop below take two conses per step without
    // running off the end.
    if (length(options) % 2) fail(caller, SYM("internal.not-plist"), options);
    for (Word l = options; l; l = ll_cdr(ll_cdr(l))) {
        Word key = ll_car(l), value = ll_car(ll_cdr(l));
        const Option *o = nullptr;
        // The table's keys are distinct, so at most one row matches.
        for (const Option &candidate : table)
            if (candidate.key == key) o = &candidate;
        if (!o) fail(caller, SYM("internal.illegal-structure-option"), name, key, value);
        check_option(d, *o, value);
        Word field = structd_field(o->field);
        // The repeat check uses the field, not the key: setfsp: and no-setfs-p: both set
        // no_setfs_p, so giving both counts as a repeat.
        if (memq(field, get(d, sd::one_shots)))
            fail(caller, SYM("internal.repeated-structure-option"), name, field, value);
        put(d, sd::one_shots, cons(field, get(d, sd::one_shots)));
        // Positive options store the negation: setfsp: () stores t in no_setfs_p, and setfsp: t
        // stores ().
        put(d, o->field, o->positive ? (value ? Word(0) : ll_t()) : value);
    }
}

// Runs after apply_options, so each default only fills a field the options left empty.
void apply_defaults(Word d)
{
    Word name = get(d, sd::name);
    if (!get(d, sd::metaclass)) put(d, sd::metaclass, SYM("<structure-class>"));
    // When accessor-package: was not given the field still holds default: from the descriptor's
    // constructor, and it becomes the package of the structure's name.
    if (get(d, sd::accessor_package) == KEY("default")) put(d, sd::accessor_package, vlk_id_package(name));
    // For name <point> the prefix becomes "point-".
    if (!get(d, sd::accessor_prefix))
        put(d, sd::accessor_prefix, catenated(base_name(name), ll_make_string_copying_c("-")));
    // Runs after the package default, so for <point> the constructor is make-point in the resolved
    // accessor package; with no-constructor-p: true and no constructor: given, none is named.
    if (!get(d, sd::constructor) && !get(d, sd::no_constructor_p))
        put(d, sd::constructor, vlk_symbol(get(d, sd::accessor_package),
                                           catenated(ll_make_string_copying_c("make-"), base_name(name))));
}

// ---------------------------------------------------------------------------
// Fields.

// The field options of a specification (F INITFORM KEY VALUE ...).
void apply_field_options(Word d, Word f, Word options)
{
    // Options come in KEY VALUE pairs; field_descriptor has already made their count even.
    Word caller = get(d, sd::definer), name = get(d, sd::name), field = get(f, fd::name);
    for (Word l = options; l; l = ll_cdr(ll_cdr(l))) {
        Word key = ll_car(l), value = ll_car(ll_cdr(l));
        if (!is_keyword(key)) fail(caller, SYM("internal.option-name-not-symbol"), name, field, key, value);
        long slot = 0;
        // Only accessor: and keyword: are accepted; any other keyword fails as an illegal option.
        if (key == KEY("accessor")) {
            slot = fd::accessor;
            if (!is_symbol(value))
                fail(caller, SYM("internal.accessor-name-not-symbol"), name, field, fieldd_field(slot), value);
        } else if (key == KEY("keyword")) {
            slot = fd::initarg;
            if (!is_symbol(value) && !is_keyword(value))
                fail(caller, SYM("internal.keyword-not-id"), name, field, fieldd_field(slot), value);
        } else {
            fail(caller, SYM("internal.illegal-field-option"), name, field, key, value);
        }
        // Each of the two options may be given once per field, tracked in the field descriptor's
        // own one_shots.
        if (memq(fieldd_field(slot), get(f, fd::one_shots)))
            fail(caller, SYM("internal.repeated-field-option"), name, field, fieldd_field(slot), value);
        put(f, fd::one_shots, cons(fieldd_field(slot), get(f, fd::one_shots)));
        put(f, slot, value);
    }
}

// Turns one slot specification into a field descriptor, filling in the accessor name and
// constructor keyword when they are not given.
Word field_descriptor(Word d, Word spec)
{
    Word caller = get(d, sd::definer), name = get(d, sd::name);
    // A bare symbol x is read as (x ()), a field whose initform is ().
    if (is_symbol(spec)) spec = list(spec, Word(0));
    // The specification needs a non-empty name and an initform position, so (x) and (() 1) both
    // fail here.
    if (!ll_consp(spec) || !ll_car(spec) || !ll_consp(ll_cdr(spec)))
        fail(caller, SYM("internal.illegal-structure-slot"), name, spec);
    if (!proper_list_p(spec)) fail(caller, SYM("internal.errnpl"), spec);
    Word field = ll_car(spec), options = rest(rest(spec));
    // Options must pair up. For (x accessor: get-x) the options are (get-x), an odd count, and
    // because the second element is a keyword the message says the default value is missing.
    if (length(options) % 2) {
        bool no_initform = is_keyword(second(spec));
        fail(caller, no_initform ? SYM("internal.need-field-default") : SYM("internal.illegal-structure-slot"),
             name, field);
    }
    // The name is checked only after the shape checks, so a malformed specification is reported as
    // such even when its name is also bad.
    if (!is_symbol(field)) fail(caller, SYM("internal.field-name-not-symbol"), field, name);
    Word f = call(SYM("internal.make-fieldd"), KEY("name"), field, KEY("structure-def"), d, KEY("initform"),
                  second(spec));
    apply_field_options(d, f, options);
    if (!get(f, fd::accessor)) {
        Word prefix = get(d, sd::accessor_prefix);
        // A symbol prefix contributes its name, so symbol and string prefixes give the same
        // accessor.
        if (is_symbol(prefix)) prefix = vlk_id_name(prefix);
        // With prefix "point-" and field x the accessor is point-x, interned in the structure's
        // accessor package.
        put(f, fd::accessor, vlk_symbol(get(d, sd::accessor_package), catenated(prefix, vlk_id_name(field))));
    }
    // The default keyword is the field's name with no package, so own_keyword is false for it.
    if (!get(f, fd::initarg)) put(f, fd::initarg, vlk_keyword(0, vlk_id_name(field)));
    return f;
}

// Builds the field descriptors in definition order and stores them before checking names for
// repeats.
void parse_fields(Word d, Word fields)
{
    Word caller = get(d, sd::definer), name = get(d, sd::name);
    Tail fieldds;
    for (Word l = fields; l; l = ll_cdr(l)) fieldds.add(field_descriptor(d, ll_car(l)));
    put(d, sd::fieldds, fieldds.head);
    // Pairwise comparison after all descriptors exist, so an error inside any slot's specification
    // is reported before a repeated name.
    for (Word a = fieldds.head; a; a = ll_cdr(a))
        for (Word b = ll_cdr(a); b; b = ll_cdr(b))
            if (get(ll_car(a), fd::name) == get(ll_car(b), fd::name))
                fail(caller, SYM("internal.repeated-field"), get(ll_car(a), fd::name), name);
}

// ---------------------------------------------------------------------------
// The expansion.

// Whether a field's keyword differs from the default one: another name, or
// a package.
bool own_keyword(Word f)
{
    Word k = get(f, fd::initarg);
    // True for a keyword with a package or a different name: field x with keyword: y differs,
    // while the default keyword x does not.
    return vlk_id_package(k) || !call(SYM("string="), vlk_id_name(k), vlk_id_name(get(f, fd::name)));
}

// (internal.make-structure 'NAME SUPERFORM . OPTIONAL): the optional
// arguments cut after the last one needed.
Word make_structure_form(Word d)
{
    Word name = get(d, sd::name), super = get(d, sd::super_structure), fieldds = get(d, sd::fieldds);
    // inits is set by any field with a non-empty initform, keys by any field whose keyword is its
    // own.
    bool fnclass = get(d, sd::metaclass) == SYM("<function-class>"), inits = false, keys = false;
    Tail names, initfns, keywords;
    // Each of the three lists starts with the symbol vector, so each becomes a (vector ...) form.
    names.add(SYM("vector"));
    initfns.add(SYM("vector"));
    keywords.add(SYM("vector"));
    for (Word l = fieldds; l; l = ll_cdr(l)) {
        Word f = ll_car(l);
        inits = inits || get(f, fd::initform);
        keys = keys || own_keyword(f);
        names.add(quoted(get(f, fd::name)));
        // Every initform goes through telos.analyze-initform, including an empty one.
        initfns.add(call(SYM("telos.analyze-initform"), get(f, fd::initform)));
        keywords.add(quoted(get(f, fd::initarg)));
    }
    Tail form;
    form.add(SYM("internal.make-structure"));
    form.add(quoted(name));
    // A structure without a superstructure derives from <object>.
    form.add(list(SYM("class"), super ? super : SYM("<object>"), SYM("t"), Word(0)));
    // Trailing optional arguments are dropped. For fields (x y) with default keywords and empty
    // initforms the form is (internal.make-structure '<p> (class <object> t ()) (vector 'x 'y));
    // with no fields it ends at the class reference; a function class always takes all three
    // vectors, then its metaclass and prototyper.
    if (fnclass || keys || inits || fieldds) form.add(names.head);
    if (fnclass || keys || inits) form.add(initfns.head);
    if (fnclass || keys) form.add(keywords.head);
    if (fnclass) {
        form.add(quoted(SYM("<function-class>")));
        form.add(get(d, sd::fn_prototyper));
    }
    return form.head;
}

// Builds (progn (define NAME class ...) field forms constructor 'NAME), so the whole form
// evaluates to the structure's name.
Word expansion(Word d)
{
    Word name = get(d, sd::name), metaclass = get(d, sd::metaclass);
    Tail forms;
    forms.add(SYM("progn"));
    forms.add(list(SYM("define"), name, SYM("class"), make_structure_form(d)));
    for (Word l = get(d, sd::fieldds); l; l = ll_cdr(l)) {
        Word accessor = get(ll_car(l), fd::accessor), field = get(ll_car(l), fd::name);
        // Up to three forms per field, each suppressed by its own no_* flag; the accessor function
        // and accessor macro share the accessor name.
        if (!get(d, sd::no_accessors_p))
            forms.add(list(SYM("define-structure-accessor"), accessor, name, field, metaclass));
        if (!get(d, sd::no_accessor_macros_p))
            forms.add(list(SYM("define-structure-accessor-macro"), accessor, name, field, metaclass));
        if (!get(d, sd::no_setfs_p)) forms.add(list(SYM("defsetf"), accessor, accessor));
    }
    // The constructor form appears only when a constructor name is set.
    if (Word constructor = get(d, sd::constructor))
        forms.add(list(SYM("define-structure-constructor"), constructor, name));
    forms.add(quoted(name));
    return forms.head;
}

Word expand_defstructure(Word name, Word super, Word fields, Word options)
{
    Word definer = SYM("defstructure");
    // The arguments are checked before the descriptor is made.
    if (!is_symbol(name)) fail(definer, SYM("errsym"), name);
    if (super && !is_symbol(super)) fail(definer, SYM("internal.super-structure-not-symbol"), super, name);
    if (!proper_list_p(fields)) fail(definer, SYM("internal.fields-not-list"), name, fields);
    Word d = call(SYM("internal.make-structd"), KEY("definer"), definer, KEY("name"), name, KEY("super-structure"),
                  super);
    // Options and defaults must precede the fields, because each field's default accessor reads
    // the prefix and package they set.
    apply_options(d, options);
    apply_defaults(d);
    parse_fields(d, fields);
    return expansion(d);
}

VLK_ENTRY(defstructure_expander, "defstructure", Word name, Word super, Word fields, Rest options)
{
    // The rest arguments become one list that apply_options walks as a property list.
    Word option_list = list_of(options);
    // Any fail inside the expansion ends here, and the macro then expands into the thrown value
    // instead of a definition.
    return abandonable([&] { return expand_defstructure(name, super, fields, option_list); });
}

// ---------------------------------------------------------------------------
// The component macros.

// (case-level ((interactive debug) 'safe) (t 'unsafe))
Word safety_form()
{
    // Checked access is chosen at the interactive and debug levels, unchecked access at any other.
    return list(SYM("case-level"), list(list(SYM("interactive"), SYM("debug")), quoted(SYM("safe"))),
                list(SYM("t"), quoted(SYM("unsafe"))));
}

// (MAKER (class STRUCTURE t ()) 'FIELD 'METACLASS 'ACCESSOR SAFETY), the
// accessor made its own setf inverse first.
Word accessor_maker(Word maker, Word accessor, Word structure, Word field, Opt metaclass)
{
    // The setf inverse is registered while the macro expands, not when its expansion runs.
    call(SYM("internal.put-setf-inverse"), accessor, accessor);
    // An omitted metaclass means <structure-class>.
    return list(maker, list(SYM("class"), structure, SYM("t"), Word(0)), quoted(field),
                quoted(metaclass.or_else(SYM("<structure-class>"))), quoted(accessor), safety_form());
}

VLK_ENTRY(accessor_expander, "define-structure-accessor", Word accessor, Word structure, Word field, Opt metaclass)
{
    // The accessor is defined as the function that internal.make-accessor builds for this
    // structure and field.
    return list(SYM("define"), accessor, SYM("function"),
                accessor_maker(SYM("internal.make-accessor"), accessor, structure, field, metaclass));
}

VLK_ENTRY(accessor_macro_expander, "define-structure-accessor-macro", Word accessor, Word structure, Word field,
          Opt metaclass)
{
    Word expander = accessor_maker(SYM("internal.make-accessor-macro"), accessor, structure, field, metaclass);
    // The accessor macro is registered through walk.add-macro under the accessor's name, with the
    // expander that internal.make-accessor-macro builds.
    return list(SYM("define"), accessor, SYM("macro"), list(SYM("walk.add-macro"), quoted(accessor), expander));
}

VLK_ENTRY(constructor_expander, "define-structure-constructor", Word constructor, Word structure)
{
    // The constructor is obtained from the structure class by internal.find-structure-constructor
    // and bound to the given name.
    return list(SYM("define"), constructor, SYM("function"),
                list(SYM("internal.find-structure-constructor"), list(SYM("class"), structure, SYM("t"), Word(0))));
}

// Registers the four macros and the message texts when the module is initialised.
void top_level()
{
    define_macro("defstructure", &entry<defstructure_expander>);
    define_macro("define-structure-accessor", &entry<accessor_expander>);
    define_macro("define-structure-accessor-macro", &entry<accessor_macro_expander>);
    define_macro("define-structure-constructor", &entry<constructor_expander>);
    add_messages(kMessages);
}

}  // namespace

// Declares the module vlkstrm with top_level as its initialiser.
VLK_MODULE(vlkstrm, "standard", top_level)
