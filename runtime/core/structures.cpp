// Module vlkstre: structures before the object system. The table of structure
// descriptions, the definition of a structure (its type, its inherited fields
// and its keyword constructor), safe and unsafe accessors and their macro
// expanders, and the early find-class, class-of, slot-value, subclassp and
// instancep, which work on type names and descriptions until the object
// system puts its own in their function cells.
//
// Instances of a <structure-class> structure of n fields are rows of n words
// with the structure's clan, field i in word i; instances of a
// <function-class> structure are copies of the function its prototyper
// returns, with n more user fields, field i in user field i. Every access by
// position, checked or not, first makes sure that the word lies inside the
// object, so that a wrong object is reported, never read past.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("make-hash-table"), sym("vector"), sym("type-clan"),
    sym("type-of"), sym("internal.create-type"), sym("internal.create-function-type"), sym("featurep"),
    sym("make-structure-class"), sym("functionp"), sym("internal.copy-function"), sym("keyword"), sym("id-name"),
    sym("false"), sym("true"), sym("zero"), sym("internal.find-class-or-error"), sym("find-class"),
    sym("class-of"), sym("subclassp"), sym("instancep"), sym("class-finalized-p"), sym("finalize-inheritance"),
    sym("internal.verify-form"), sym("ptr-address"),
    // This module's own functions, called through their symbols.
    sym("internal.make-constructor-function"), sym("internal.safe-structure-ref"),
    sym("internal.safe-structure-set"), sym("internal.safe-function-ref"), sym("internal.safe-function-set"),
    sym("structure-name-p"), sym("internal.structure-field-names"),
    // Names the module gives or compares.
    sym("telos"), sym("<object>"), sym("<structure-class>"), sym("<function-class>"), sym("safe"),
    sym("unsafe"), sym("metaclass"), sym("structure"), sym("internal.structure-access"),
    sym("internal.function-ref"), sym("quote"), sym("setf"), sym("slot-value"), sym("structure-field-names"),
    sym("field-list"), sym("internal.make-structure"), sym("internal.make-function-constructor"),
    sym("internal.make-unsafe-accessor"), sym("internal.constant-initfn"), sym("internal.initfn-constant"),
    // Messages.
    sym("errstc"), sym("errsym"), sym("errtype"), sym("errfun"), sym("errbpa"), sym("erroob"),
    sym("internal.errkey"), sym("internal.no-constructor"), sym("internal.no-structure"),
    sym("internal.unknown-field"), sym("internal.illegal-metaclass"), sym("internal.illegal-safety-spec"),
    sym("internal.invalid-function-prototyper"), sym("internal.illegal-constructor-keyword"),
    sym("internal.illegal-keyword-list"), sym("internal.not-a-constant"), sym("internal.unrecognized-initfn"),
    sym("internal.not-same-length"), sym("internal.verification-failed"),
    // Types and argument names of the checks.
    sym("<vector>"), sym("<int>"), sym("row"), sym("ptr-row-index"), sym("object"), sym("index"),
    sym("field-names"), sym("initfunctions"), sym("keywords"), sym("clan"), sym("field-count"),
    sym("internal.structure-description"), sym("description"),
    // Global variables.
    sym("internal.*structure-table*"), sym("internal.converted-structure-classes"))

// ---------------------------------------------------------------------------
// Structure descriptions: vectors of kDescriptionLength elements, at these
// positions. The object system reads them through the readers at the end.

enum DescriptionSlot {
    SD_NAME,                 // symbol
    SD_SUPER,                // name of the super structure (<object> at the root)
    SD_CONSTRUCTOR,          // constructor function, () until made
    SD_METACLASS,            // <structure-class> or <function-class>
    SD_PROTOTYPER,           // function prototyper, or ()
    SD_FIELD_NAMES,          // vector of all the fields, inherited ones first
    SD_KEYWORDS,             // vector of their constructor keywords
    SD_INITFUNCTIONS,        // vector of their initfunctions
    SD_LOCAL_FIELD_NAMES,    // the three vectors given to internal.make-structure
    SD_LOCAL_KEYWORDS,
    SD_LOCAL_INITFUNCTIONS,
    kDescriptionLength
};

// Unsafe accessors for the field positions below this are made when the
// module is elaborated; the others when first needed.
constexpr long kPrecompiledAccessors = 21;

// Module state, in registered roots: the cells of the two global variables,
// the shared unsafe accessors by position, and the field lists by name.
struct State {
    Word table_cell, converted_cell, accessor_cache, field_list_cache;
} st;

Word fix(long n) { return ll_int2obj(n); }
bool is_vector(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_VECTOR; }
bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
bool is_keyword(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }
long vlength(Word v) { return long(ll_vector_length(v)); }
Word vget(Word v, long i) { return ll_row_ref(v, size_t(i)); }
void vput(Word v, long i, Word x) { ll_row_set(v, size_t(i), x); }
// A description and its three per-field vectors are vectors.
bool is_description(Word d)
{
    return is_vector(d) && vlength(d) == kDescriptionLength && is_vector(vget(d, SD_FIELD_NAMES)) &&
           is_vector(vget(d, SD_KEYWORDS)) && is_vector(vget(d, SD_INITFUNCTIONS));
}

// The position of x in the vector v (eq), or -1.
long position_in(Word v, Word x)
{
    for (long i = 0, n = vlength(v); i < n; i++)
        if (vget(v, i) == x) return i;
    return -1;
}

Word new_vector(long n, Word init) { return llv_make_vector(n * VLK_WORD_BYTES, init); }

Word vector_to_list(Word v)
{
    Word list = 0;
    for (long i = vlength(v); i-- > 0;) list = ll_make_cons(vget(v, i), list);
    return list;
}

// The caller of a setter's errors: the list (setf reader).
Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// ---------------------------------------------------------------------------
// The module's tables: one-key eq tables, read and written with the kernel's
// entries. make-hash-table makes them; while the hash-table module is absent,
// the kernel makes them with the same tuning.

// make-hash-table's density and second tuning word (the fixnum 0).
constexpr long kDensity = 33;
constexpr long kSecondWord = 3;

// A table whose missing keys go to handler, or give () when it is ().
Word make_table(Word handler)
{
    if (!fbound(SYM("make-hash-table"))) return vlk_make_row_hash(fix(1), handler, 1, kDensity, kSecondWord);
    return handler ? call(SYM("make-hash-table"), fix(1), handler) : call(SYM("make-hash-table"));
}

bool is_table(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_HASH_TABLE; }
Word table_get(Word table, Word key) { return vlk_get_hash_table_eq_1_fn(table, key); }
void table_put(Word table, Word key, Word value) { vlk_put_hash_table_eq_1_fn(table, key, value); }

// The table in internal.*structure-table*, made again if that global was
// given something else.
Word structure_table()
{
    Word table = static_value(st.table_cell);
    if (!is_table(table)) {
        table = make_table(0);
        set_static_value(st.table_cell, table);
    }
    return table;
}

Word find_description(Word name) { return table_get(structure_table(), name); }

// The description of name when it is one, else ().
Word description_of(Word name)
{
    Word d = find_description(name);
    return is_description(d) ? d : 0;
}

// ---------------------------------------------------------------------------
// Checked access to the words of instances.

// Word i of a row of more than i words, or null.
Word *row_word(Word object, Word index)
{
    if (!ll_rowp(object) || !ll_fixnump(index)) return nullptr;
    long i = ll_obj2int(index);
    if (i < 0 || size_t(i) >= ll_row_length(object) / VLK_WORD_BYTES) return nullptr;
    return ll_row_words(object) + i;
}

// User field i of a function object that has more than i of them, or null.
// The user fields run from the address in word 1 to the end of the row.
Word *user_field(Word object, Word index)
{
    if (!ll_rowp(object) || !ll_fixnump(index) || ll_row_clan_word(object) == LL_CW_SMALL_FUNCTION) return nullptr;
    Word length = ll_row_length(object), first = ll_row_ref(object, 1);
    if (length < 2 * VLK_WORD_BYTES || first < object + 2 * VLK_WORD_BYTES || first > object + length ||
        (first - object) % VLK_WORD_BYTES)
        return nullptr;
    long i = ll_obj2int(index);
    if (i < 0 || Word(i) >= (object + length - first) / VLK_WORD_BYTES) return nullptr;
    return reinterpret_cast<Word *>(first) + i;
}

// The report of an access outside the object.
Word bad_access(Word caller, Word object, Word index)
{
    if (!ll_rowp(object)) return not_a(caller, SYM("row"), SYM("object"), object);
    if (!ll_fixnump(index)) return not_int(caller, SYM("index"), index);
    return raise(caller, SYM("internal.verification-failed"), SYM("ptr-row-index"), SYM("object"), object,
                 SYM("index"), index);
}

// Reads (value not given) or writes a field through a located word.
Word access(Word *word, Word caller, Word object, Word index, Opt value)
{
    if (!word) return bad_access(caller, object, index);
    if (!value.given) return *word;
    *word = value.value;
    return value.value;
}

// ---------------------------------------------------------------------------
// Initfunctions. (), false, true and zero stand for the constants (), t and
// 0; the kinds of a constructor follow from them.

enum ConstructorKind { ALL_NIL, ALL_CONSTANT, MIXED };

bool is_false(Word f) { return f == 0 || f == ll_symbol_function(SYM("false")); }
bool is_true(Word f) { return f == ll_symbol_function(SYM("true")); }
bool is_zero(Word f) { return f == ll_symbol_function(SYM("zero")); }

ConstructorKind kind_of(Word initfunctions, long n)
{
    bool constant = false;
    for (long i = 0; i < n; i++) {
        Word f = vget(initfunctions, i);
        if (is_true(f) || is_zero(f)) constant = true;
        else if (!is_false(f)) return MIXED;
    }
    return constant ? ALL_CONSTANT : ALL_NIL;
}

// The constant an initfunction recognised as one stands for.
Word initfn_constant(Word f, bool *failed)
{
    *failed = false;
    if (is_false(f)) return 0;
    if (is_true(f)) return ll_t();
    if (is_zero(f)) return fix(0);
    *failed = true;
    return raise(SYM("internal.initfn-constant"), SYM("internal.unrecognized-initfn"), f);
}

// The constants of an all-constant vector, as a list in field order.
Word constant_list(Word initfunctions, long n, bool *failed)
{
    Word list = 0;
    for (long i = n; i-- > 0;) {
        Word c = initfn_constant(vget(initfunctions, i), failed);
        if (*failed) return c;
        list = ll_make_cons(c, list);
    }
    return list;
}

// Makes every element of a mixed vector a function, in place: () becomes
// false, t true and 0 zero.
Word functions_in_place(Word initfunctions, long n, bool *failed)
{
    *failed = false;
    for (long i = 0; i < n; i++) {
        Word f = vget(initfunctions, i);
        if (f == 0) vput(initfunctions, i, ll_symbol_function(SYM("false")));
        else if (f == ll_t()) vput(initfunctions, i, ll_symbol_function(SYM("true")));
        else if (f == fix(0)) vput(initfunctions, i, ll_symbol_function(SYM("zero")));
        else if (!call(SYM("functionp"), f)) {
            *failed = true;
            return raise(SYM("internal.constant-initfn"), SYM("internal.not-a-constant"), f);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Constructors: closures over these system fields.

enum ConstructorField {
    CF_KEYWORDS,    // vector of the fields' keywords
    CF_CLAN,        // fixnum clan of the instances
    CF_COUNT,       // fixnum field count
    CF_KIND,        // fixnum ConstructorKind
    CF_VALUES,      // (); the list of constants; a private copy of the initfunctions
    CF_PROTOTYPER,  // () for a structure class; the function prototyper
    kConstructorFields
};

// The field of a keyword, or -1.
long field_of(Word keywords, long n, Word key)
{
    for (long i = 0; i < n; i++)
        if (vget(keywords, i) == key) return i;
    return -1;
}

// The instance, its fields not yet set: a row for a structure class, or a
// copy of what the prototyper makes of the argument list, with the fields as
// more user fields. *fields points at field 0.
Word new_instance(Self self, Rest args, Word **fields)
{
    long n = ll_obj2int(self.system_field(CF_COUNT));
    Word clan = self.system_field(CF_CLAN);
    Word prototyper = self.system_field(CF_PROTOTYPER);
    if (!prototyper) {
        Word object = lli_make_array(n * VLK_WORD_BYTES, LL_CLAN_WORD(ll_obj2int(clan)));
        for (long i = 0; i < n; i++) ll_row_set(object, size_t(i), 0);
        *fields = ll_row_words(object);
        return object;
    }
    Word prototype = funcall(prototyper, list_of(args.n, args.v));
    Word object = call(SYM("internal.copy-function"), prototype, fix(n), clan);
    *fields = n ? user_field(object, fix(n - 1)) : nullptr;
    if (*fields) *fields -= n - 1;
    else if (n) return raise(SYM("internal.make-function-constructor"), SYM("errfun"), object);
    return object;
}

// A constructor's error: the caller is the type of the object being made.
template <class... A> Word constructor_error(Word object, Word message, A... values)
{
    return raise(call(SYM("type-of"), object), message, values...);
}

// Keyword arguments of an all-nil constructor: pair by pair, a later pair
// overwriting an earlier one.
Word store_all_nil(Word object, Self self, Rest args, Word *fields, bool *failed)
{
    Word keywords = self.system_field(CF_KEYWORDS);
    long n = ll_obj2int(self.system_field(CF_COUNT));
    *failed = true;
    for (long i = 0; i < args.n; i += 2) {
        Word key = args[i];
        if (!is_keyword(key)) return constructor_error(object, SYM("internal.errkey"), key);
        if (i + 1 == args.n)
            return constructor_error(object, SYM("internal.illegal-keyword-list"), list_of(args.n, args.v));
        long f = field_of(keywords, n, key);
        if (f < 0) return constructor_error(object, SYM("internal.illegal-constructor-keyword"), key, args[i + 1]);
        fields[f] = args[i + 1];
    }
    *failed = false;
    return 0;
}

// Keyword arguments of the other constructors: all checked first; then each
// field takes the value of the first pair for it, else its default.
Word store_with_defaults(Word object, Self self, Rest args, Word *fields, bool *failed)
{
    Word keywords = self.system_field(CF_KEYWORDS);
    long n = ll_obj2int(self.system_field(CF_COUNT));
    *failed = true;
    for (long i = 0; i < args.n; i += 2) {
        if (field_of(keywords, n, args[i]) < 0)
            return constructor_error(object, SYM("internal.illegal-constructor-keyword"), args[i]);
        if (i + 1 == args.n)
            return constructor_error(object, SYM("internal.illegal-keyword-list"), list_of(args.n, args.v));
    }
    bool constant = ll_obj2int(self.system_field(CF_KIND)) == ALL_CONSTANT;
    Word values = self.system_field(CF_VALUES);
    for (long f = 0; f < n; f++) {
        long i = 0;
        while (i < args.n && args[i] != vget(keywords, f)) i += 2;
        if (i < args.n) fields[f] = args[i + 1];
        else fields[f] = constant ? ll_car(values) : funcall(vget(values, f));
        if (constant) values = ll_cdr(values);
    }
    *failed = false;
    return 0;
}

// The fields of an instance made without arguments.
void store_defaults(Self self, Word *fields)
{
    long n = ll_obj2int(self.system_field(CF_COUNT));
    ConstructorKind kind = ConstructorKind(ll_obj2int(self.system_field(CF_KIND)));
    Word values = self.system_field(CF_VALUES);
    for (long f = 0; f < n; f++) {
        if (kind == ALL_NIL) fields[f] = 0;
        else if (kind == MIXED) fields[f] = funcall(vget(values, f));
        else {
            fields[f] = ll_car(values);
            values = ll_cdr(values);
        }
    }
}

// A constructor takes keyword and value pairs.
VLK_ENTRY(constructor, "internal.structure-constructor", Self self, Rest args)
{
    Word *fields;
    Word object = new_instance(self, args, &fields);
    if (ll_obj2int(self.system_field(CF_COUNT)) && !fields) return object;
    if (args.n == 0) {
        store_defaults(self, fields);
        return object;
    }
    bool failed;
    Word report = ll_obj2int(self.system_field(CF_KIND)) == ALL_NIL
                      ? store_all_nil(object, self, args, fields, &failed)
                      : store_with_defaults(object, self, args, fields, &failed);
    return failed ? report : object;
}

// ---------------------------------------------------------------------------
// Accessors and accessor macros.

// A safe accessor: its accessor name, structure name and field position.
enum SafeField { SF_ACCESSOR, SF_STRUCTURE, SF_POSITION };

VLK_ENTRY(safe_structure_accessor, "internal.structure-accessor", Self self, Word object, Opt value)
{
    Word i = self.system_field(SF_POSITION), s = self.system_field(SF_STRUCTURE);
    Word a = self.system_field(SF_ACCESSOR);
    if (!value.given) return call(SYM("internal.safe-structure-ref"), object, i, s, a);
    return call(SYM("internal.safe-structure-set"), object, i, s, a, value.value);
}

VLK_ENTRY(safe_function_accessor, "internal.structure-accessor", Self self, Word object, Opt value)
{
    Word i = self.system_field(SF_POSITION), s = self.system_field(SF_STRUCTURE);
    Word a = self.system_field(SF_ACCESSOR);
    if (!value.given) return call(SYM("internal.safe-function-ref"), object, i, s, a);
    return call(SYM("internal.safe-function-set"), object, i, s, a, value.value);
}

// Unsafe accessors hold their position only: they test nothing but that the
// word lies inside the object.
VLK_ENTRY(unsafe_structure_accessor, "internal.structure-accessor", Self self, Word object, Opt value)
{
    Word i = self.system_field(0);
    return access(row_word(object, i), SELF, object, i, value);
}

VLK_ENTRY(unsafe_function_accessor, "internal.structure-accessor", Self self, Word object, Opt value)
{
    Word i = self.system_field(0);
    return access(user_field(object, i), SELF, object, i, value);
}

// The shared unsafe accessor of word i, made on first need.
Word shared_unsafe_accessor(Word index)
{
    Word accessor = table_get(st.accessor_cache, index);
    if (!accessor) {
        accessor = closure(&entry<unsafe_structure_accessor>, index);
        table_put(st.accessor_cache, index, accessor);
    }
    return accessor;
}

// The checks shared by the accessor makers: the structure, the field and the
// safety. The field's position, or -1 with the report in *report.
long accessor_position(Word caller, Word structure, Word field, Word accessor, Word safety, Word *report)
{
    Word d = description_of(structure);
    if (!d) {
        *report = raise(caller, SYM("internal.no-structure"), structure, field, accessor);
        return -1;
    }
    long i = position_in(vget(d, SD_FIELD_NAMES), field);
    if (i < 0) {
        *report = raise(caller, SYM("internal.unknown-field"), SYM("structure"), structure, field);
        return -1;
    }
    if (safety != SYM("safe") && safety != SYM("unsafe")) {
        *report = raise(caller, SYM("internal.illegal-safety-spec"), accessor, safety);
        return -1;
    }
    return i;
}

// The expander of an accessor macro: its accessor name, field position,
// metaclass and structure name.
enum ExpanderField { EF_ACCESSOR, EF_POSITION, EF_METACLASS, EF_STRUCTURE };

Word quoted(Word x) { return ll_make_cons(SYM("quote"), ll_make_cons(x, 0)); }

// (accessor object [value]) becomes
// (internal.structure-access object position 'structure 'accessor [value]),
// or the same with internal.function-ref for a function class.
VLK_ENTRY(accessor_expander, "internal.accessor-expander", Self self, Word form)
{
    Word structure = self.system_field(EF_STRUCTURE);
    call(SYM("internal.verify-form"), structure, form, fix(1), ll_t());
    if (!ll_consp(form) || !ll_consp(ll_cdr(form))) return raise_symbol(structure, SYM("errbpa"), form);
    Word head = self.system_field(EF_METACLASS) == SYM("<function-class>") ? SYM("internal.function-ref")
                                                                           : SYM("internal.structure-access");
    Word tail = ll_make_cons(quoted(self.system_field(EF_ACCESSOR)), ll_cdr(ll_cdr(form)));
    tail = ll_make_cons(quoted(structure), tail);
    tail = ll_make_cons(self.system_field(EF_POSITION), tail);
    return ll_make_cons(head, ll_make_cons(ll_car(ll_cdr(form)), tail));
}

// ---------------------------------------------------------------------------
// Defining a structure.

// The full vector of one kind of per-field values: the inherited fields keep
// their positions and take the local value of a field defined again, the new
// local fields follow in their order.
Word merge(Word super_names, Word super_values, Word local_names, Word local_values)
{
    long ns = vlength(super_names), nl = vlength(local_names), n = ns;
    for (long j = 0; j < nl; j++) n += position_in(super_names, vget(local_names, j)) < 0;
    Word merged = new_vector(n, 0);
    for (long i = 0; i < ns; i++) {
        long j = position_in(local_names, vget(super_names, i));
        vput(merged, i, j >= 0 ? vget(local_values, j) : i < vlength(super_values) ? vget(super_values, i) : 0);
    }
    for (long j = 0, k = ns; j < nl; j++)
        if (position_in(super_names, vget(local_names, j)) < 0) vput(merged, k++, vget(local_values, j));
    return merged;
}

// The keyword named as the field, in no package.
Word field_keyword(Word field) { return call(SYM("keyword"), 0, call(SYM("id-name"), field)); }

// Checks that an optional vector argument is a vector as long as the field
// names; () stands for the default.
bool check_per_field(Word caller, Word names, Word v, Word argument_name, Word *report)
{
    if (!v) return true;
    if (!is_vector(v)) {
        *report = not_a(caller, SYM("<vector>"), argument_name, v);
        return false;
    }
    if (vlength(v) != vlength(names)) {
        *report = raise(caller, SYM("internal.not-same-length"), names, v);
        return false;
    }
    return true;
}

// The metaclass and prototyper checks of the structure and constructor
// makers; the report, or 0 when they pass.
Word check_metaclass(Word caller, Word name, Word metaclass, Word prototyper, bool *failed)
{
    *failed = true;
    if (metaclass == SYM("<function-class>")) {
        if (!call(SYM("functionp"), prototyper))
            return raise(caller, SYM("internal.invalid-function-prototyper"), name, prototyper);
    } else if (metaclass != SYM("<structure-class>")) {
        return raise(caller, SYM("internal.illegal-metaclass"), name, SYM("metaclass"), metaclass);
    }
    *failed = false;
    return 0;
}

// Whether the object system makes the classes of structures: the feature
// telos, once make-structure-class is defined (a library built without the
// object system, or without the feature module, has no classes to make).
bool telos_present()
{
    return fbound(SYM("featurep")) && call(SYM("featurep"), SYM("telos")) && fbound(SYM("make-structure-class"));
}

// Optional arguments given as () take their defaults.
VLK_DEFUN(make_structure, "internal.make-structure", Word structure_name, Word super, Opt field_names_arg,
          Opt initfunctions_arg, Opt keywords_arg, Opt metaclass_arg, Opt prototyper_arg)
{
    Word names = field_names_arg.or_else(0), initfunctions = initfunctions_arg.or_else(0);
    Word keywords = keywords_arg.or_else(0), metaclass = metaclass_arg.or_else(0);
    Word prototyper = prototyper_arg.or_else(0);
    Word report;
    if (names && !is_vector(names)) return not_a(SELF, SYM("<vector>"), SYM("field-names"), names);
    if (!names) names = new_vector(0, 0);
    if (!check_per_field(SELF, names, initfunctions, SYM("initfunctions"), &report)) return report;
    if (!check_per_field(SELF, names, keywords, SYM("keywords"), &report)) return report;
    if (!initfunctions) initfunctions = new_vector(vlength(names), 0);
    if (!keywords) {
        keywords = new_vector(vlength(names), 0);
        for (long i = 0, n = vlength(names); i < n; i++) vput(keywords, i, field_keyword(vget(names, i)));
    }
    if (!metaclass) metaclass = SYM("<structure-class>");
    bool failed;
    report = check_metaclass(SELF, structure_name, metaclass, prototyper, &failed);
    if (failed) return report;

    call(metaclass == SYM("<function-class>") ? SYM("internal.create-function-type") : SYM("internal.create-type"),
         structure_name);
    Word all_names = names, all_keywords = keywords, all_initfunctions = initfunctions;
    if (Word s = description_of(super)) {
        Word super_names = vget(s, SD_FIELD_NAMES);
        all_names = merge(super_names, super_names, names, names);
        all_keywords = merge(super_names, vget(s, SD_KEYWORDS), names, keywords);
        all_initfunctions = merge(super_names, vget(s, SD_INITFUNCTIONS), names, initfunctions);
    }
    Word d = call(SYM("vector"), structure_name, super, 0, metaclass, prototyper, all_names, all_keywords,
                  all_initfunctions, names, keywords, initfunctions);
    table_put(structure_table(), structure_name, d);
    if (telos_present()) call(SYM("make-structure-class"), d);
    Word clan = call(SYM("type-clan"), structure_name);
    Word constructor = call(SYM("internal.make-constructor-function"), structure_name, clan, fix(vlength(all_names)),
                            all_initfunctions, all_keywords, metaclass, prototyper);
    if (is_description(d)) vput(d, SD_CONSTRUCTOR, constructor);
    return structure_name;
}

VLK_DEFUN(make_constructor_function, "internal.make-constructor-function", Word structure_name, Word clan,
          Word field_count, Word initfunctions, Word keywords, Word metaclass, Word prototyper)
{
    if (!ll_fixnump(clan) || ll_obj2int(clan) < 0) return not_int(SELF, SYM("clan"), clan);
    if (!ll_fixnump(field_count) || ll_obj2int(field_count) < 0) return not_int(SELF, SYM("field-count"), field_count);
    if (!is_vector(initfunctions)) return not_a(SELF, SYM("<vector>"), SYM("initfunctions"), initfunctions);
    if (!is_vector(keywords)) return not_a(SELF, SYM("<vector>"), SYM("keywords"), keywords);
    long n = ll_obj2int(field_count);
    if (n > vlength(initfunctions) || n > vlength(keywords)) return raise(SELF, SYM("erroob"), field_count);
    if (metaclass == SYM("<function-class>")) {
        if (!call(SYM("functionp"), prototyper))
            return raise(SYM("internal.make-function-constructor"), SYM("errfun"), prototyper);
    } else if (metaclass != SYM("<structure-class>")) {
        return raise(SELF, SYM("internal.illegal-metaclass"), structure_name, SYM("metaclass"), metaclass);
    } else {
        prototyper = 0;
    }
    ConstructorKind kind = kind_of(initfunctions, n);
    Word values = 0;
    bool failed = false;
    if (kind == ALL_CONSTANT) values = constant_list(initfunctions, n, &failed);
    if (kind == MIXED) {
        values = functions_in_place(initfunctions, n, &failed);
        // The constructor keeps its own copy: the description's vector
        // stays open to changes.
        if (!failed) values = vlk_copy_row(initfunctions);
    }
    if (failed) return values;
    return closure(&entry<constructor>, keywords, clan, field_count, fix(kind), values, prototyper);
}

VLK_DEFUN(make_accessor, "internal.make-accessor", Word structure_name, Word field, Word metaclass,
          Word accessor_name, Word safety)
{
    Word report;
    long i = accessor_position(SELF, structure_name, field, accessor_name, safety, &report);
    if (i < 0) return report;
    bool safe = safety == SYM("safe");
    bool function_class = metaclass == SYM("<function-class>");
    if (!function_class && metaclass != SYM("<structure-class>"))
        return raise(safe ? SELF : SYM("internal.make-unsafe-accessor"), SYM("internal.illegal-metaclass"),
                     structure_name, accessor_name, metaclass);
    if (!safe) {
        if (!function_class) return shared_unsafe_accessor(fix(i));
        return closure(&entry<unsafe_function_accessor>, fix(i));
    }
    return closure(function_class ? &entry<safe_function_accessor> : &entry<safe_structure_accessor>,
                   accessor_name, structure_name, fix(i));
}

VLK_DEFUN(make_accessor_macro, "internal.make-accessor-macro", Word structure_name, Word field, Word metaclass,
          Word accessor_name, Word safety)
{
    Word report;
    long i = accessor_position(SELF, structure_name, field, accessor_name, safety, &report);
    if (i < 0) return report;
    if (metaclass != SYM("<structure-class>") && metaclass != SYM("<function-class>"))
        return raise(SELF, SYM("internal.illegal-metaclass"), structure_name, accessor_name, metaclass);
    return closure(&entry<accessor_expander>, accessor_name, fix(i), metaclass, structure_name);
}

// ---------------------------------------------------------------------------
// Safe access: the instance check through instancep (the early one or the
// object system's), then the word.

// The report when object is no instance of the structure, else 0.
Word check_instance(Word object, Word structure_name, Word accessor_name, bool *failed)
{
    Word c = call(SYM("internal.find-class-or-error"), structure_name);
    *failed = !call(SYM("instancep"), object, c);
    return *failed ? raise(accessor_name, SYM("errtype"), call(SYM("type-of"), object), structure_name) : 0;
}

// An instance of a <function-class> sub-structure of a <structure-class>
// structure is a function object, whose words are no fields: refused.
Word safe_structure_access(Word object, Word index, Word structure_name, Word accessor_name, Opt value)
{
    bool failed;
    Word report = check_instance(object, structure_name, accessor_name, &failed);
    if (failed) return report;
    if (call(SYM("functionp"), object))
        return raise(accessor_name, SYM("errtype"), call(SYM("type-of"), object), structure_name);
    return access(row_word(object, index), accessor_name, object, index, value);
}

Word safe_function_access(Word object, Word index, Word structure_name, Word accessor_name, Opt value)
{
    bool failed;
    Word report = check_instance(object, structure_name, accessor_name, &failed);
    if (failed) return report;
    if (!call(SYM("functionp"), object))
        return raise(accessor_name, SYM("errfun"), call(SYM("ptr-address"), object));
    return access(user_field(object, index), accessor_name, object, index, value);
}

VLK_DEFUN(safe_structure_ref, "internal.safe-structure-ref", Word object, Word index, Word structure_name,
          Word accessor_name)
{
    return safe_structure_access(object, index, structure_name, accessor_name, Opt{0, false});
}

VLK_DEFUN(safe_structure_set, "internal.safe-structure-set", Word object, Word index, Word structure_name,
          Word accessor_name, Word value)
{
    return safe_structure_access(object, index, structure_name, accessor_name, Opt{value, true});
}

VLK_DEFUN(safe_function_ref, "internal.safe-function-ref", Word object, Word index, Word structure_name,
          Word accessor_name)
{
    return safe_function_access(object, index, structure_name, accessor_name, Opt{0, false});
}

VLK_DEFUN(safe_function_set, "internal.safe-function-set", Word object, Word index, Word structure_name,
          Word accessor_name, Word value)
{
    return safe_function_access(object, index, structure_name, accessor_name, Opt{value, true});
}

// ---------------------------------------------------------------------------
// The structure table.

VLK_DEFUN(find_structure_description, "internal.find-structure-description", Word structure_name)
{
    return find_description(structure_name);
}

VLK_DEFUN(new_structure, "internal.new-structure", Word structure_name, Rest args)
{
    Word d = description_of(structure_name);
    if (!d) return raise(structure_name, SYM("errstc"), structure_name);
    Word constructor = vget(d, SD_CONSTRUCTOR);
    if (!call(SYM("functionp"), constructor))
        return raise(structure_name, SYM("internal.no-constructor"), structure_name);
    return ll_array_apply(constructor, args.n, args.v);
}

// Once the object system has made classes of the structures, the class is
// finalized before its constructor is handed out.
VLK_DEFUN(find_structure_constructor, "internal.find-structure-constructor", Word structure_name)
{
    if (static_value(st.converted_cell)) {
        Word c = call(SYM("find-class"), structure_name);
        if (c && !call(SYM("class-finalized-p"), c)) call(SYM("finalize-inheritance"), c);
    }
    Word d = description_of(structure_name);
    if (!d) return raise(SELF, SYM("errstc"), structure_name);
    return vget(d, SD_CONSTRUCTOR);
}

VLK_DEFUN(structurep, "structurep", Word object)
{
    return description_of(call(SYM("type-of"), object)) ? ll_t() : 0;
}

VLK_DEFUN(structure_name_p, "structure-name-p", Word x)
{
    if (!x) return 0;
    if (!is_symbol(x)) return raise(SELF, SYM("errsym"), x);
    return description_of(x) ? x : 0;
}

VLK_DEFUN(structure_field_names, "internal.structure-field-names", Word structure_name)
{
    Word d = description_of(structure_name);
    return d ? vget(d, SD_FIELD_NAMES) : raise(SYM("structure-field-names"), SYM("errstc"), structure_name);
}

VLK_DEFUN(structure_initfunctions, "internal.structure-initfunctions", Word structure_name)
{
    Word d = description_of(structure_name);
    return d ? vget(d, SD_INITFUNCTIONS) : raise(SELF, SYM("errstc"), structure_name);
}

// The field lists are computed once per name, by the cache's not-found
// function, and kept.
VLK_ENTRY(field_list_of, "internal.field-list-of", Word table, Word structure_name)
{
    Word names = call(SYM("internal.structure-field-names"), structure_name);
    if (!is_vector(names)) return not_a(SELF, SYM("<vector>"), SYM("field-names"), names);
    Word list = vector_to_list(names);
    table_put(table, structure_name, list);
    return list;
}

VLK_DEFUN(field_list, "field-list", Word structure_name)
{
    if (!call(SYM("structure-name-p"), structure_name)) return raise(SELF, SYM("errstc"), structure_name);
    return table_get(st.field_list_cache, structure_name);
}

// ---------------------------------------------------------------------------
// Early object-system functions, on type names and descriptions.

// The field of a named slot of a structure instance, or null with the report.
Word *named_field(Word caller, Word object, Word field, Word *report)
{
    Word type = call(SYM("type-of"), object);
    Word d = description_of(type);
    if (!d) {
        *report = raise(caller, SYM("errstc"), object);
        return nullptr;
    }
    long i = position_in(vget(d, SD_FIELD_NAMES), field);
    if (i < 0) {
        *report = raise(caller, SYM("internal.unknown-field"), type, object, field);
        return nullptr;
    }
    Word *word = vget(d, SD_METACLASS) == SYM("<function-class>") ? user_field(object, fix(i))
                                                                   : row_word(object, fix(i));
    if (!word) *report = bad_access(caller, object, fix(i));
    return word;
}

VLK_DEFUN(slot_value, "slot-value", Word object, Word field)
{
    Word report;
    Word *word = named_field(SELF, object, field, &report);
    return word ? *word : report;
}

VLK_DEFUN(slot_value_set, "internal.slot-value-set", Word object, Word field, Word value)
{
    Word report;
    Word *word = named_field(setter_caller(SYM("slot-value")), object, field, &report);
    if (!word) return report;
    *word = value;
    return value;
}

VLK_DEFUN(find_class, "find-class", Word class_name) { return call(SYM("type-clan"), class_name) ? class_name : 0; }

VLK_DEFUN(class_of, "class-of", Word object) { return call(SYM("type-of"), object); }

VLK_DEFUN(instancep, "instancep", Word object, Word c)
{
    return call(SYM("subclassp"), call(SYM("class-of"), object), c);
}

// Up the chain of super structures from c1. A chain that comes back on
// itself (a structure made its own ancestor by redefinitions) ends the walk:
// the slow pointer, one step for two, meets the fast one inside a loop.
VLK_DEFUN(subclassp, "subclassp", Word c1, Word c2)
{
    if (c1 == c2 || c2 == SYM("<object>")) return ll_t();
    Word slow = c1;
    for (long step = 0;; step++) {
        Word d = description_of(c1);
        if (!d || vget(d, SD_NAME) == SYM("<object>")) return 0;
        if (vget(d, SD_NAME) == c2) return ll_t();
        c1 = vget(d, SD_SUPER);
        if (step & 1) {
            Word s = description_of(slow);
            slow = s ? vget(s, SD_SUPER) : 0;
        }
        if (c1 == slow) return 0;
    }
}

// ---------------------------------------------------------------------------
// Readers of descriptions.

Word description_slot(Word caller, Word d, DescriptionSlot slot)
{
    if (!is_description(d)) return not_a(caller, SYM("internal.structure-description"), SYM("description"), d);
    return vget(d, slot);
}

#define VLK_READER(c_name, velk_name, slot)                                                              \
    VLK_DEFUN(c_name, velk_name, Word description) { return description_slot(SELF, description, slot); }
VLK_READER(sd_name, "internal.sd-name", SD_NAME)
VLK_READER(sd_super, "internal.sd-super-structure", SD_SUPER)
VLK_READER(sd_constructor, "internal.sd-constructor", SD_CONSTRUCTOR)
VLK_READER(sd_metaclass, "internal.sd-metaclass", SD_METACLASS)
VLK_READER(sd_prototyper, "internal.sd-function-prototyper", SD_PROTOTYPER)
VLK_READER(sd_field_names, "internal.sd-field-names", SD_FIELD_NAMES)
VLK_READER(sd_initfunctions, "internal.sd-initfunctions", SD_INITFUNCTIONS)
VLK_READER(sd_local_field_names, "internal.sd-local-field-names", SD_LOCAL_FIELD_NAMES)
VLK_READER(sd_local_keywords, "internal.sd-local-keywords", SD_LOCAL_KEYWORDS)
VLK_READER(sd_local_initfunctions, "internal.sd-local-initfunctions", SD_LOCAL_INITFUNCTIONS)
#undef VLK_READER

void top_level()
{
    ll_check_in_roots(&st.table_cell, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.converted_cell = ll_static_addr(SYM("internal.converted-structure-classes"));
    set_static_value(st.converted_cell, 0);
    st.table_cell = ll_static_addr(SYM("internal.*structure-table*"));
    set_static_value(st.table_cell, make_table(0));
    st.accessor_cache = make_table(0);
    for (long i = 0; i < kPrecompiledAccessors; i++) shared_unsafe_accessor(fix(i));
    st.field_list_cache = make_table(closure(&entry<field_list_of>));
}

}  // namespace

VLK_MODULE(vlkstre, "standard", top_level)
