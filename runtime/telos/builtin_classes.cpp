// Module vlktlshis: the classes of the built-in types. The metaclasses of
// built-in data (<primitive-class>, <cons-class>, <string-class>,
// <vector-class>) with their slot access and allocation, the classes of the
// kernel's types (numbers, characters, strings, vectors, conses, tables, file
// names and the rest), obsolete classes, the generic function string, the
// number predicates, accessor macros and the lambda lists of generic
// functions and methods. When it has run the feature telos is present.
#include <cstdio>
#include <cstring>

#include "telos/layouts.h"
#include "telos/lists.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// The names reached below through SYM, KEY and STR. Names that the code builds at run time with
// symbol() or keyword() are made by those calls and are not listed; examples are
// telos.filename-external-string and the keyword telos old-class.
VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("telos.make-class"), sym("find-class"), sym("find-slot"), sym("class-of"), sym("class-name"),
    sym("class-number"), sym("slot-position"), sym("slot-name"), sym("telos.make-generic-function"),
    sym("telos.make-defined-method"), sym("telos.make-predicate-generic-function"), sym("add-method"),
    sym("make-instance"), sym("walk.add-macro"), sym("internal.verify-form"), sym("internal.use-compilation-definition"),
    sym("internal.put-setf-inverse"), sym("telos.find-slot-reader"), sym("telos.find-slot-writer"),
    sym("make-constructor"), sym("generate-reader-macro-using-class"), sym("generate-writer-macro-using-class"),
    sym("telos.function-class-smallp"), sym("telos.plref"), sym("internal.create-type"), sym("internal.typename"),
    sym("internal.type-table"), sym("telos.find-class-table"), sym("htrem"), sym("internal.message-translation"),
    sym("id-name"), sym("telos.arg-spec-min-args"), sym("telos.arg-spec-max-args"), sym("generic-function-p"),
    sym("telos.low.method-arg-spec"), sym("telos.dprint"), sym("add-feature"), sym("internal.new-codeptr-clan-index"),
    sym("unbound-slot-value"), sym("zero"), sym("false"), sym("catenate"), sym("string"), sym("symbol"),
    sym("compatible-metaclass-p"), sym("compute-slot-reader"), sym("compute-slot-writer"),
    sym("specialize-slot-reader"), sym("specialize-slot-writer"), sym("allocate-instance"),
    sym("initialize-instance"), sym("methodp"), sym("funcall"), sym("class"),
    // Names the module gives or compares.
    sym("<object>"), sym("<class>"), sym("<structure-class>"), sym("<function-class>"), sym("<local-slot>"),
    sym("<effective-slot>"), sym("<slot>"), sym("<primitive-class>"), sym("<cons-class>"), sym("<string-class>"),
    sym("<vector-class>"), sym("<obsolete-class>"), sym("<obsolete-object>"), sym("<method>"), sym("<generic-function>"),
    sym("<string>"), sym("<message>"), sym("<null>"), sym("<id>"), sym("<char>"), sym("<undefined-function>"),
    sym("<number>"), sym("<filename>"), sym("<rational>"), sym("<integer>"), sym("<big-int>"), sym("<ratio>"), sym("car"), sym("cdr"),
    sym("string-class"), sym("quote"), sym("arg-"), sym("args"), sym("telos.n"), sym("telos.d"),
    sym("internal.ratio-numerator"), sym("internal.ratio-denominator"), sym("telos"), sym("telos.name"),
    sym("telos.leveled-ptr-row-ref"), sym("telos.leveled-ptr-row-set"), sym("telos.leveled-function-user-field"),
    sym("telos.leveled-set-function-user-field"), sym("telos.leveled-small-function-user-field"),
    sym("telos.leveled-set-small-function-user-field"), sym("telos.leveled-slot-value"),
    sym("telos.leveled-set-slot-value"), kw("name"), kw("direct-superclasses"), kw("size"), kw("initial-contents"),
    kw("car"), kw("cdr"), kw("optional"), kw("rest"), kw("smallp"), kw("function-prototyper"), kw("keywords"),
    kw("initfunction"), str(""), str("arg-"), str("Obsolete class support..."), str("TELOS is finally loaded."),
    // Messages.
    sym("telos.strange-slot-in-cons-class"), sym("telos.primitive-class"), sym("telos.obsolete-class"),
    sym("telos.no-class-name"), sym("telos.undefined-class"), sym("telos.no-slot-found"),
    sym("telos.not-a-generic-function"), sym("telos.not-a-method"), sym("errclass"), sym("errudf"))

struct State {
    // Returned by the string method on <null>, so every (string ()) gives this one object rather
    // than a new empty string.
    Word empty_string;  // the string of ()
    // Made once in top_level. lambda_list conses the required and optional names in front of it,
    // so every lambda list with a rest ends in this same pair of conses, and none of them may be
    // modified.
    Word rest_tail;     // (rest: args), shared by every lambda list with a rest
    // The list onto which bind_kept conses every symbol bound here. top_level checks st in as a
    // root, so the list survives collections, and through it each bound symbol and its function.
    Word kept;          // the symbols this module binds, kept alive with their functions
} st;

Word fix(long n) { return ll_int2obj(n); }

// Every binding the module makes goes through here, so no bound symbol is left referenced by
// nothing.
void bind_symbol(Word symbol, Word function) { bind_kept(&st.kept, symbol, function); }

// Wraps a name as (quote x) so that the generated accessor form passes it as data, not as a
// variable.
Word quoted(Word x) { return list2(SYM("quote"), x); }
// Reads a value from the initialization lists that allocate-instance and initialize-instance
// receive, such as the size: or car: entry.
Word plref(Word list, Word key) { return call(SYM("telos.plref"), list, key); }
Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
Word keyword(const char *package, const char *name)
{
    // With a null package the keyword is made with package 0; key() relies on this for keywords
    // such as size: and car:.
    return vlk_keyword(package ? symbol(package) : 0, ll_make_string_copying_c(name));
}

// ---------------------------------------------------------------------------
// Generic functions and methods made here.

Word make_generic(Word name, long min, long max)
{
    // The arity goes as one fixnum, min + 256 * max. The writer macro generic with 5 and 5 gets 5
    // + 1280 = 1285; the reader with 4 and 4 gets 1028. The method class is <method> and the last
    // argument is ().
    return call(SYM("telos.make-generic-function"), SYM("<generic-function>"), name, fix(min + 256 * max),
                SYM("<method>"), 0);
}
// A method of the generic function (or of the one bound to that name) on the
// specializers.
void method(Word gf, Word specializers, LL_code code)
{
    long n = 0;
    // Counts the specializers and stops at the first non-cons, so the list (<local-slot>
    // <cons-class>) gives n = 2.
    for (Word l = specializers; is_cons(l); l = ll_cdr(l)) n++;
    // A symbol, as slot_methods and define_data_classes pass, is replaced by its function cell.
    // The method then joins whatever generic function is bound to that name at this moment; any
    // other gf is used as it is.
    Word real = ll_rowp(gf) && ll_row_clan_word(gf) == LL_CW_SYMBOL ? ll_symbol_function(gf) : gf;
    // Both bounds of the method's arity are the specializer count, packed as in make_generic: two
    // specializers give 2 + 512 = 514.
    call(SYM("telos.make-defined-method"), real, 0, fix(n + 256 * n), specializers, lli_make_function(code, 0, 0),
         SYM("<method>"));
}

// ---------------------------------------------------------------------------
// Accessor macros.

enum ExpanderField { EX_SLOT, EX_CLASS, EX_ACCESSOR };

// (acc obj) reads the slot, (acc obj value) writes it.
VLK_ENTRY(accessor_expander, "telos.accessor-macro", Self self, Word form, Rest more)
{
    // System fields are read in ExpanderField order: slot name, class name, accessor. This order
    // must match the order of the closure arguments in add_accessor_macro.
    Word accessor = self.system_field(EX_ACCESSOR);
    // The form is checked by internal.verify-form before its cdr is taken apart.
    call(SYM("internal.verify-form"), accessor, form, fix(1), ll_t(), fix(2));
    Word args = ll_cdr(form), obj = ll_car(args), value = 0, writer_p = 0;
    // A second argument makes the use a write: value takes that argument and writer_p becomes t.
    // With one argument both stay () and a reader form is made.
    if (is_cons(ll_cdr(args))) {
        value = ll_car(ll_cdr(args));
        writer_p = ll_t();
    }
    // The class and slot are looked up only at this point, each time a form is expanded.
    // accessor_macro may therefore name a class that is not yet defined, as long as it exists when
    // the accessor is first used.
    return call(VLK_NAMED("telos.generate-accessor-macro"), accessor, self.system_field(EX_CLASS),
                self.system_field(EX_SLOT), obj, value, writer_p);
}

VLK_DEFUN(add_accessor_macro, "telos.add-accessor-macro", Word accessor, Word class_name, Word slot_name)
{
    // Only names are captured, as the system fields slot name, class name and accessor. The
    // expander closure is registered under the accessor's own name.
    return call(SYM("walk.add-macro"), accessor, closure(&entry<accessor_expander>, slot_name, class_name, accessor));
}

VLK_DEFUN(generate_accessor_macro, "telos.generate-accessor-macro", Word accessor, Word class_name, Word slot_name,
          Word obj, Word value, Word writer_p)
{
    // Each internal.use-compilation-definition call names a class the expansion relies on: first
    // the class, then its metaclass, then the class of the slot found.
    call(SYM("internal.use-compilation-definition"), class_name, SYM("class"));
    Word klass = call(SYM("find-class"), class_name);
    // An unknown class or slot is raised with the accessor as raise's first argument and the names
    // as its details.
    if (!klass) return raise(accessor, SYM("telos.undefined-class"), class_name);
    call(SYM("internal.use-compilation-definition"), call(SYM("class-name"), call(SYM("class-of"), klass)), SYM("class"));
    Word slot = call(SYM("find-slot"), klass, slot_name);
    if (!slot) return raise(accessor, SYM("telos.no-slot-found"), class_name, slot_name);
    call(SYM("internal.use-compilation-definition"), call(SYM("class-name"), call(SYM("class-of"), slot)), SYM("class"));
    // Whether the form is built from a position or from a name is decided by the methods defined
    // in define_accessor_macro_generics, selected by the classes of klass and slot.
    if (writer_p) return call(SYM("generate-writer-macro-using-class"), klass, slot, accessor, obj, value);
    return call(SYM("generate-reader-macro-using-class"), klass, slot, accessor, obj);
}

// (head OBJ P 'C 'S) and, for a writer, VALUE after it.
Word positioned_form(Word head, Word klass, Word slot, Word obj, Word value, bool writer)
{
    // For the <ratio> reader internal.ratio-numerator on x this gives (telos.leveled-ptr-row-ref x
    // P '<ratio> 'telos.n), where P is what slot-position returns; a writer appends the value as
    // the last element.
    Word tail = writer ? list1(value) : 0;
    return cons(head, cons(obj, cons(call(SYM("slot-position"), slot),
                                     cons(quoted(call(SYM("class-name"), klass)),
                                          cons(quoted(call(SYM("slot-name"), slot)), tail)))));
}
// next and zero are unused: the structure form needs only the slot's position, the class name and
// the slot name.
VLK_ENTRY(structure_reader_macro, "generate-reader-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word obj)
{
    return positioned_form(SYM("telos.leveled-ptr-row-ref"), klass, slot, obj, 0, false);
}
VLK_ENTRY(structure_writer_macro, "generate-writer-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word obj, Word value)
{
    return positioned_form(SYM("telos.leveled-ptr-row-set"), klass, slot, obj, value, true);
}
VLK_ENTRY(function_reader_macro, "generate-reader-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word obj)
{
    // A small function class reads its user fields with the small variants;
    // telos.function-class-smallp decides which applies, at expansion time.
    Word head = call(SYM("telos.function-class-smallp"), klass) ? SYM("telos.leveled-small-function-user-field")
                                                                 : SYM("telos.leveled-function-user-field");
    return positioned_form(head, klass, slot, obj, 0, false);
}
VLK_ENTRY(function_writer_macro, "generate-writer-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word obj, Word value)
{
    Word head = call(SYM("telos.function-class-smallp"), klass) ? SYM("telos.leveled-set-small-function-user-field")
                                                                 : SYM("telos.leveled-set-function-user-field");
    return positioned_form(head, klass, slot, obj, value, true);
}
// (head OBJ 'S C 'A) and, for a writer, VALUE after it: C is not quoted.
Word named_form(Word head, Word klass, Word slot, Word accessor, Word obj, Word value, bool writer)
{
    Word tail = writer ? list1(value) : 0;
    return cons(head, cons(obj, cons(quoted(call(SYM("slot-name"), slot)),
                                     cons(call(SYM("class-name"), klass), cons(quoted(accessor), tail)))));
}
// The fallback for any <class> and <slot> that the more specific methods do not cover; this form
// goes through the slot's name rather than a position.
VLK_ENTRY(class_reader_macro, "generate-reader-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word obj)
{
    return named_form(SYM("telos.leveled-slot-value"), klass, slot, accessor, obj, 0, false);
}
VLK_ENTRY(class_writer_macro, "generate-writer-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word obj, Word value)
{
    return named_form(SYM("telos.leveled-set-slot-value"), klass, slot, accessor, obj, value, true);
}

// The writer generic takes klass, slot, accessor, object and value; the reader takes the first
// four. In each, the <structure-class> and <function-class> methods on <local-slot> are more
// specific than the <class> and <slot> method, which takes every other case.
void define_accessor_macro_generics()
{
    Word w = make_generic(SYM("generate-writer-macro-using-class"), 5, 5);
    // Bound to its symbol before any method is added. method() receives w itself, so it needs no
    // lookup of the name.
    bind_symbol(SYM("generate-writer-macro-using-class"), w);
    method(w, names({"<structure-class>", "<local-slot>", "<object>", "<object>", "<object>"}), &entry<structure_writer_macro>);
    method(w, names({"<function-class>", "<local-slot>", "<object>", "<object>", "<object>"}), &entry<function_writer_macro>);
    method(w, names({"<class>", "<slot>", "<object>", "<object>", "<object>"}), &entry<class_writer_macro>);
    Word r = make_generic(SYM("generate-reader-macro-using-class"), 4, 4);
    bind_symbol(SYM("generate-reader-macro-using-class"), r);
    method(r, names({"<structure-class>", "<local-slot>", "<object>", "<object>"}), &entry<structure_reader_macro>);
    method(r, names({"<function-class>", "<local-slot>", "<object>", "<object>"}), &entry<function_reader_macro>);
    method(r, names({"<class>", "<slot>", "<object>", "<object>"}), &entry<class_reader_macro>);
}

// Registers the accessor macro and makes it its own setf inverse.
void accessor_macro(Word accessor, Word class_name, Word slot_name)
{
    // Registering the accessor as its own setf inverse lets a setf of (acc obj) become a
    // two-argument use of acc, which the expander turns into the writer form.
    call(VLK_NAMED("telos.add-accessor-macro"), accessor, class_name, slot_name);
    call(SYM("internal.put-setf-inverse"), accessor, accessor);
}

// ---------------------------------------------------------------------------
// Slot access of the data metaclasses.

VLK_ENTRY(car_reader, "car", Word cons_) { return ll_car(cons_); }
VLK_ENTRY(cdr_reader, "cdr", Word cons_) { return ll_cdr(cons_); }
// The writers return the stored value, not the cons, as every writer in this file does.
VLK_ENTRY(car_writer, "car", Word cons_, Word value)
{
    ll_rplaca(cons_, value);
    return value;
}
VLK_ENTRY(cdr_writer, "cdr", Word cons_, Word value)
{
    ll_rplacd(cons_, value);
    return value;
}
// Four function objects, made once in top_level and checked in as roots there. The cons slot
// methods hand out these same objects for every cons class.
struct ConsFunctions {
    Word car_r, cdr_r, car_w, cdr_w;
} cons_fns;

// Only slots named car and cdr are accepted. For any other name it raises
// telos.strange-slot-in-cons-class with the slot and class names, on behalf of caller.
Word cons_slot_function(Word caller, Word slot, Word klass, bool writer)
{
    Word name = call(SYM("slot-name"), slot);
    if (name == SYM("car")) return writer ? cons_fns.car_w : cons_fns.car_r;
    if (name == SYM("cdr")) return writer ? cons_fns.cdr_w : cons_fns.cdr_r;
    return raise(caller, SYM("telos.strange-slot-in-cons-class"), name, call(SYM("class-name"), klass));
}
VLK_ENTRY(cons_reader_method, "compute-slot-reader", Word next, Word zero, Word slot, Word klass)
{
    return cons_slot_function(SYM("compute-slot-reader"), slot, klass, false);
}
VLK_ENTRY(cons_writer_method, "compute-slot-writer", Word next, Word zero, Word slot, Word klass)
{
    return cons_slot_function(SYM("compute-slot-writer"), slot, klass, true);
}

// Character p of a string, element p of a vector: p in system field 0.
VLK_ENTRY(string_slot_reader, "string-slot", Self self, Word s)
{
    // The byte is read through unsigned char, so a byte of 233 gives character 233 and not a
    // negative code. The index is the position that VLK_POSITION_METHOD captured.
    return ll_char2obj(static_cast<unsigned char>(ll_string_chars(s)[ll_obj2int(self.system_field(0))]));
}
VLK_ENTRY(string_slot_writer, "string-slot", Self self, Word s, Word c)
{
    // Stores only the low byte of the character's code, converted with char().
    ll_string_chars(s)[ll_obj2int(self.system_field(0))] = char(ll_obj2char(c));
    return c;
}
VLK_ENTRY(vector_slot_reader, "vector-slot", Self self, Word v) { return get(v, ll_obj2int(self.system_field(0))); }
VLK_ENTRY(vector_slot_writer, "vector-slot", Self self, Word v, Word value)
{
    ll_row_set(v, size_t(ll_obj2int(self.system_field(0))), value);
    return value;
}
// Each method returns a new closure whose system field 0 is the slot's position, the p that the
// reader and writer above index with.
#define VLK_POSITION_METHOD(c_name, gf_name, fn)                                                          \
    VLK_ENTRY(c_name, gf_name, Word next, Word zero, Word slot, Word klass)                              \
    {                                                                                                    \
        return closure(&entry<fn>, call(SYM("slot-position"), slot));                                   \
    }
VLK_POSITION_METHOD(string_reader_method, "compute-slot-reader", string_slot_reader)
VLK_POSITION_METHOD(string_writer_method, "compute-slot-writer", string_slot_writer)
VLK_POSITION_METHOD(vector_reader_method, "compute-slot-reader", vector_slot_reader)
VLK_POSITION_METHOD(vector_writer_method, "compute-slot-writer", vector_slot_writer)
#undef VLK_POSITION_METHOD

VLK_ENTRY(keep_function_method, "specialize-slot-reader", Word next, Word zero, Word slot, Word klass, Word f)
{
    // Used for both specialize-slot-reader and specialize-slot-writer on data metaclasses: the
    // computed function f is returned unchanged.
    return f;
}
VLK_ENTRY(primitive_slot_method, "compute-slot-reader", Word next, Word zero, Word slot, Word klass)
{
    // Slots of a primitive class have no reader or writer: asking for one raises
    // telos.primitive-class with the class and slot names.
    return raise(SYM("compute-slot-reader"), SYM("telos.primitive-class"), call(SYM("class-name"), klass),
                 call(SYM("slot-name"), slot));
}
VLK_ENTRY(primitive_slot_writer_method, "compute-slot-writer", Word next, Word zero, Word slot, Word klass)
{
    return raise(SYM("compute-slot-writer"), SYM("telos.primitive-class"), call(SYM("class-name"), klass),
                 call(SYM("slot-name"), slot));
}
// Answers t whenever it is selected, that is, for a <primitive-class> with any <class> argument.
VLK_ENTRY(compatible_method, "compatible-metaclass-p", Word next, Word zero, Word klass, Word super) { return ll_t(); }

// The slot methods of a data metaclass.
void slot_methods(const char *metaclass, LL_code reader, LL_code writer)
{
    // All four methods specialize on <local-slot> and the metaclass, so slots of other kinds on
    // these metaclasses reach other methods.
    method(SYM("compute-slot-reader"), names({"<local-slot>", metaclass}), reader);
    method(SYM("compute-slot-writer"), names({"<local-slot>", metaclass}), writer);
    method(SYM("specialize-slot-reader"), names({"<local-slot>", metaclass, "<object>"}), &entry<keep_function_method>);
    method(SYM("specialize-slot-writer"), names({"<local-slot>", metaclass, "<object>"}), &entry<keep_function_method>);
}

// ---------------------------------------------------------------------------
// Allocation and initialisation of the data metaclasses.

Word clan_word_of(Word klass) { return Word(ll_obj2int(call(SYM("class-number"), klass)) * 4 + 3); }
// Only a positive fixnum counts. size: 10 gives 10, while a missing, zero, negative or non-fixnum
// size gives 0, and so an empty string or vector.
long size_of(Word list)
{
    Word size = plref(list, KEY("size"));
    return ll_fixnump(size) && ll_obj2int(size) > 0 ? long(ll_obj2int(size)) : 0;
}

VLK_ENTRY(allocate_cons, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    // The car: and cdr: entries become the parts, whatever plref returns for a missing one.
    return cons(plref(list, KEY("car")), plref(list, KEY("cdr")));
}
VLK_ENTRY(allocate_string, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    Word fill = plref(list, KEY("initial-contents"));
    // The fill byte is the low byte of a fixnum (321 & 255 = 65), the code of a character, or else
    // a space.
    int byte = ll_fixnump(fill) ? int(ll_obj2int(fill) & 255) : ll_charp(fill) ? int(ll_obj2char(fill)) : ' ';
    Word s = lli_make_string(size_of(list), byte);
    // The header keeps the string's length but takes the class's clan word, class number times 4
    // plus 3: class number 40 gives 163. The row then carries klass's clan in place of the string
    // one.
    ll_set_row_header(s, ll_row_length(s), int32_t(clan_word_of(klass)));
    return s;
}
VLK_ENTRY(allocate_vector, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    // Every element starts as the initial-contents: entry. The header is then rewritten with the
    // class's clan word, as for strings.
    Word v = llv_make_vector(size_of(list) * VLK_WORD_BYTES, plref(list, KEY("initial-contents")));
    ll_set_row_header(v, ll_row_length(v), int32_t(clan_word_of(klass)));
    return v;
}
VLK_ENTRY(allocate_primitive, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    // Instances of a primitive class cannot be made through allocate-instance; the raise names the
    // class.
    return raise(SYM("allocate-instance"), SYM("telos.primitive-class"), call(SYM("class-name"), klass));
}
VLK_ENTRY(allocate_obsolete, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    // An obsolete class allocates nothing; the raise carries the class name and the whole
    // initialization list.
    return raise(SYM("allocate-instance"), SYM("telos.obsolete-class"), call(SYM("class-name"), klass), list);
}


// A string class reserves its clan under its name before it is entered.
VLK_ENTRY(initialize_string_class, "initialize-instance", Word next, Word zero, Word klass, Word list)
{
    Word name = plref(list, KEY("name"));
    // A string class without name: is refused, since its clan is reserved under that name.
    if (!name) return raise(SYM("initialize-instance"), SYM("telos.no-class-name"), SYM("string-class"), klass, list);
    // internal.create-type runs before call_next, so the name's type exists while the rest of
    // initialization runs.
    call(SYM("internal.create-type"), name);
    return call_next(next, klass, list);
}
VLK_ENTRY(initialize_primitive_class, "initialize-instance", Word next, Word zero, Word klass, Word list)
{
    // Returns klass itself, whatever the next method returns.
    call_next(next, klass, list);
    return klass;
}

// The old class's clan passes to the new obsolete class under its name.
VLK_ENTRY(initialize_obsolete_class, "initialize-instance", Word next, Word zero, Word klass, Word list)
{
    // The keyword telos old-class is made here at run time. It is the keyword of the
    // telos.old-class slot defined in define_obsolete_classes.
    Word old = plref(list, keyword("telos", "old-class")), name = plref(list, KEY("name"));
    Word clan = call(SYM("class-number"), old), oldname = call(SYM("class-name"), old);
    Word typenames = static_value(ll_static_addr(SYM("internal.typename")));
    long c = ll_obj2int(clan);
    // The typename entry is renamed only when the clan lies inside the vector and the entry still
    // holds the old class's name; otherwise the vector is left alone.
    if (c >= 0 && size_t(c) < ll_vector_length(typenames) && get(typenames, c) == oldname)
        ll_row_set(typenames, size_t(c), name);
    Word types = static_value(ll_static_addr(SYM("internal.type-table")));
    // The type table then maps the new name to the old clan. The old name is removed from both the
    // type table and the class table, and only then does call_next initialize the new class.
    vlk_put_hash_table_eq_1_fn(types, name, clan);
    call(SYM("htrem"), types, oldname);
    call(SYM("htrem"), call(SYM("telos.find-class-table")), oldname);
    call_next(next, klass, list);
    return klass;
}

// ---------------------------------------------------------------------------
// The generic function string and the undefined functions.

VLK_ENTRY(string_string, "string", Word next, Word zero, Word s) { return s; }
VLK_ENTRY(string_message, "string", Word next, Word zero, Word m)
{
    // Messages go through internal.message-translation, so the string is whichever text that call
    // picks.
    return call(SYM("internal.message-translation"), m);
}
VLK_ENTRY(string_null, "string", Word next, Word zero, Word x) { return st.empty_string; }
VLK_ENTRY(string_id, "string", Word next, Word zero, Word id)
{
    Word name = call(SYM("id-name"), id);
    // A copy of the name's characters, so changing the result leaves the id's name untouched.
    return ll_make_substring_copying_c(ll_string_chars(name), long(ll_string_length(name)));
}
// A new string of length 1, filled with the character's code.
VLK_ENTRY(string_char, "string", Word next, Word zero, Word c) { return lli_make_string(1, int(ll_obj2char(c))); }

// The name of an undefined function is its system field 0, where the kernel
// keeps it.
VLK_ENTRY(undefined_function_name, "internal.undefined-function-name", Word f) { return get(f, 2); }
VLK_ENTRY(undefined_function_name_set, "internal.undefined-function-name", Word f, Word name)
{
    // Row index 2 is the word the reader above gets, the system field where the kernel keeps the
    // name.
    ll_row_set(f, 2, name);
    return name;
}

// ---------------------------------------------------------------------------
// Lambda lists of argument specifications.

// The symbol arg-i, without package.
Word arg_symbol(long i)
{
    // 32 bytes hold arg- and any long in decimal; the symbol is made with package 0.
    char name[32];
    snprintf(name, sizeof name, "arg-%ld", i);
    return vlk_symbol(0, ll_make_string_copying_c(name));
}

Word lambda_list(Word spec)
{
    // The argument specification gives min and max; a negative max means a rest argument.
    long min = ll_obj2int(call(SYM("telos.arg-spec-min-args"), spec));
    long max = ll_obj2int(call(SYM("telos.arg-spec-max-args"), spec));
    // Traced: min 1, max 3 gives (arg-1 optional: arg-2 arg-3); min 2, max -1 gives (arg-1 arg-2
    // rest: args); min = max = 1 gives (arg-1).
    Word tail = max == min ? 0 : max < 0 ? st.rest_tail : 0;
    if (max > min) {
        // Counting down while consing leaves the names in ascending order.
        for (long i = max; i > min; i--) tail = cons(arg_symbol(i), tail);
        tail = cons(KEY("optional"), tail);
    }
    for (long i = min; i >= 1; i--) tail = cons(arg_symbol(i), tail);
    return tail;
}

VLK_DEFUN(generic_function_lambda_list, "generic-function-lambda-list", Word x)
{
    if (!call(SYM("generic-function-p"), x)) return raise(SELF, SYM("telos.not-a-generic-function"), x);
    // Word 1 of the generic function is read as a pointer to its field array, whose GF_ARG_SPEC
    // entry is the argument specification.
    return lambda_list(reinterpret_cast<Word *>(get(x, 1))[GF_ARG_SPEC]);
}
VLK_DEFUN(method_lambda_list, "method-lambda-list", Word x)
{
    if (!call(SYM("methodp"), x)) return raise(SELF, SYM("telos.not-a-method"), x);
    return lambda_list(call(SYM("telos.low.method-arg-spec"), x));
}

// ---------------------------------------------------------------------------
// The classes.

// A slot specification: (name: N keywords: (K)) with initfunction: F.
Word slot_spec(const char *name, Word keyword_, Word initfunction)
{
    // Without an initfunction the spec is (name: N keywords: (K)). With one it is rebuilt as
    // (name: N keywords: (K) initfunction: F).
    Word spec = list4(KEY("name"), symbol(name), KEY("keywords"), list1(keyword_));
    if (initfunction) spec = cons(KEY("name"), cons(symbol(name), list4(KEY("keywords"), list1(keyword_),
                                                                        KEY("initfunction"), initfunction)));
    return spec;
}
Word define_class(const char *metaclass, const char *name, const char *super, Word slots = 0, Word options = 0)
{
    // The class always gets exactly one direct superclass; slots and options default to ().
    return call(SYM("telos.make-class"), symbol(metaclass), symbol(name), list1(symbol(super)), slots, options);
}
// The function bound to a name such as false or zero, used below as a slot's initfunction.
Word fn(const char *name) { return ll_symbol_function(symbol(name)); }
Word key(const char *name) { return keyword(nullptr, name); }

void predicate(const char *name, const char *klass)
{
    // The class must already exist, because find-class is called here; each predicate is therefore
    // made after its define_class.
    bind_symbol(symbol(name), call(SYM("telos.make-predicate-generic-function"), symbol(name),
                                              call(SYM("find-class"), symbol(klass)), ll_t()));
}

// Readers and writers of a structure class, the writer of each named
// telos.<package>._setf_for_<reader> and registered as its setf inverse.
void readers(const char *klass, std::initializer_list<std::pair<const char *, const char *>> slots, bool writers)
{
    for (const auto &s : slots) {
        Word reader = symbol(s.second);
        bind_symbol(reader, call(SYM("telos.find-slot-reader"), symbol(klass), symbol(s.first), reader));
        // With writers false, as for <pattern-table>, only readers are bound.
        if (!writers) continue;
        Word name = call(SYM("id-name"), reader);
        // The writer's name is _setf_for_ joined with the reader's id-name, made in package
        // telos.internal. The writer is then registered as the reader's setf inverse.
        Word writer = vlk_symbol(symbol("telos.internal"),
                                 call(SYM("catenate"), ll_make_string_copying_c("_setf_for_"), name));
        bind_symbol(writer, call(SYM("telos.find-slot-writer"), symbol(klass), symbol(s.first), writer));
        call(SYM("internal.put-setf-inverse"), reader, writer);
    }
}

void define_data_classes()
{
    // Each data metaclass is made as a <class> under <structure-class> and gets its slot methods
    // before define_class makes its first class.
    define_class("<class>", "<cons-class>", "<structure-class>");
    slot_methods("<cons-class>", &entry<cons_reader_method>, &entry<cons_writer_method>);
    // The keywords car: and cdr: are the ones allocate_cons reads from its initialization list.
    define_class("<cons-class>", "<cons>", "<list>",
                 list2(slot_spec("car", key("car"), 0), slot_spec("cdr", key("cdr"), 0)));
    method(SYM("allocate-instance"), names({"<cons-class>", "<object>"}), &entry<allocate_cons>);

    define_class("<class>", "<string-class>", "<structure-class>");
    slot_methods("<string-class>", &entry<string_reader_method>, &entry<string_writer_method>);
    method(SYM("allocate-instance"), names({"<string-class>", "<object>"}), &entry<allocate_string>);
    method(SYM("initialize-instance"), names({"<string-class>", "<object>"}), &entry<initialize_string_class>);
    define_class("<string-class>", "<string>", "<sequence>");

    Word string = make_generic(SYM("string"), 1, 1);
    const std::pair<const char *, LL_code> string_methods[] = {{"<string>", &entry<string_string>},
                                                               {"<message>", &entry<string_message>},
                                                               {"<null>", &entry<string_null>},
                                                               {"<id>", &entry<string_id>}};
    // A method is added only for a class that find-class already knows. <char> is defined later
    // and gets its string method in define_number_classes.
    for (const auto &m : string_methods)
        if (call(SYM("find-class"), symbol(m.first))) method(string, names({m.first}), m.second);
    bind_symbol(SYM("string"), string);

    define_class("<class>", "<vector-class>", "<structure-class>");
    slot_methods("<vector-class>", &entry<vector_reader_method>, &entry<vector_writer_method>);
    method(SYM("allocate-instance"), names({"<vector-class>", "<object>"}), &entry<allocate_vector>);
    define_class("<vector-class>", "<vector>", "<sequence>");
    Word codeptr = define_class("<vector-class>", "internal.<codeptr-vector>", "<vector>");
    call(SYM("internal.new-codeptr-clan-index"), call(SYM("class-number"), codeptr), fix(-1));
    define_class("<vector-class>", "internal.<htvector>", "<sequence>");

    // <primitive-class> is made under <class>, not under <structure-class>. Its methods refuse
    // slot access and allocation and override initialize-instance and compatible-metaclass-p.
    define_class("<class>", "<primitive-class>", "<class>");
    method(SYM("compute-slot-reader"), names({"<effective-slot>", "<primitive-class>"}), &entry<primitive_slot_method>);
    method(SYM("compute-slot-writer"), names({"<effective-slot>", "<primitive-class>"}),
           &entry<primitive_slot_writer_method>);
    method(SYM("initialize-instance"), names({"<primitive-class>", "<object>"}), &entry<initialize_primitive_class>);
    method(SYM("allocate-instance"), names({"<primitive-class>", "<object>"}), &entry<allocate_primitive>);
    method(SYM("compatible-metaclass-p"), names({"<primitive-class>", "<class>"}), &entry<compatible_method>);
}

void define_number_classes()
{
    // Each predicate follows its class, since predicate() looks the class up. <float>, <int>,
    // <char> and <big-int> are primitive, so allocate-instance on them raises.
    define_class("<structure-class>", "<number>", "<object>");
    predicate("numberp", "<number>");
    define_class("<structure-class>", "<address>", "<object>", list1(slot_spec("telos.ptr", key("ptr"), 0)));
    define_class("<primitive-class>", "<float>", "<number>");
    define_class("<structure-class>", "<rational>", "<number>");
    predicate("rationalp", "<rational>");
    define_class("<structure-class>", "<integer>", "<rational>");
    predicate("integerp", "<integer>");
    define_class("<primitive-class>", "<int>", "<integer>");
    define_class("<primitive-class>", "<char>", "<object>");
    method(SYM("string"), names({"<char>"}), &entry<string_char>);
    define_class("<primitive-class>", "<big-int>", "<integer>");
    predicate("big-int-p", "<big-int>");
    define_class("<structure-class>", "<ratio>", "<rational>",
                 list2(slot_spec("telos.n", key("n"), 0), slot_spec("telos.d", key("d"), 0)));
    // The ratio accessor macros name the slots telos.n and telos.d, defined with the keywords n:
    // and d: in the call above.
    accessor_macro(SYM("internal.ratio-numerator"), SYM("<ratio>"), SYM("telos.n"));
    accessor_macro(SYM("internal.ratio-denominator"), SYM("<ratio>"), SYM("telos.d"));
    predicate("ratiop", "<ratio>");
}

void define_record_classes()
{
    define_class("<function-class>", "internal.<small-function>", "<function>", 0, list2(KEY("smallp"), ll_t()));
    // external-string has no initfunction, while the other two default through false. The
    // constructor telos.make-filename takes only the external-string keyword.
    define_class("<structure-class>", "<filename>", "<object>",
                 list3(slot_spec("telos.external-string", keyword("telos", "external-string"), 0),
                       slot_spec("telos.expanded-string", keyword("telos", "expanded-string"), fn("false")),
                       slot_spec("telos.system-string", keyword("telos", "system-string"), fn("false"))));
    accessor_macro(symbol("telos.filename-external-string"), SYM("<filename>"), symbol("telos.external-string"));
    accessor_macro(symbol("telos.filename-expanded-string"), SYM("<filename>"), symbol("telos.expanded-string"));
    accessor_macro(symbol("telos.filename-system-string"), SYM("<filename>"), symbol("telos.system-string"));
    bind_symbol(symbol("telos.make-filename"),
                           call(SYM("make-constructor"), call(SYM("find-class"), SYM("<filename>")),
                                list1(keyword("telos", "external-string")), symbol("telos.make-filename")));

    // Consing onto the front reverses the array, so the slots come out in the order start-line,
    // start-position, end-line, end-position, result, stream.
    Word region_slots = 0;
    const char *region[] = {"stream", "result", "end-position", "end-line", "start-position", "start-line"};
    for (const char *s : region) {
        char name[40];
        // 40 bytes hold internal. and the longest name, start-position.
        snprintf(name, sizeof name, "internal.%s", s);
        // stream defaults through false and every other region slot through zero.
        region_slots = cons(slot_spec(name, key(s), strcmp(s, "stream") == 0 ? fn("false") : fn("zero")),
                            region_slots);
    }
    define_class("<structure-class>", "internal.<stream-region>", "<object>", region_slots);
    readers("internal.<stream-region>",
            {{"internal.start-line", "internal.stream-region-start-line"},
             {"internal.start-position", "internal.stream-region-start-position"},
             {"internal.end-line", "internal.stream-region-end-line"},
             {"internal.end-position", "internal.stream-region-end-position"},
             {"internal.result", "internal.stream-region-result"},
             {"internal.stream", "internal.stream-region-stream"}},
            true);
    Word region_keywords = 0;
    // Built the same way, so the constructor's keywords follow the same reversed order as the
    // slots.
    for (const char *s : region) region_keywords = cons(key(s), region_keywords);
    bind_symbol(symbol("internal.make-stream-region"),
                           call(SYM("make-constructor"), call(SYM("find-class"), symbol("internal.<stream-region>")),
                                region_keywords, symbol("internal.make-stream-region")));

    define_class("<structure-class>", "<table>", "<collection>");
    define_class("<primitive-class>", "<hash-table>", "<table>");
    Word pattern_slots = list4(slot_spec("internal.hash-function", key("hash-function"), 0),
                               slot_spec("internal.compare-function", key("compare-function"), 0),
                               list2(KEY("name"), symbol("internal.initial-size")),
                               list2(KEY("name"), symbol("internal.size")));
    // The list4 holds four slots. Walking to its last cons and setting its cdr appends mask and
    // vector, giving six slots, of which the last four have a name only.
    Word tail = pattern_slots;
    while (ll_cdr(tail)) tail = ll_cdr(tail);
    ll_rplacd(tail, list2(list2(KEY("name"), symbol("internal.mask")), list2(KEY("name"), symbol("internal.vector"))));
    define_class("<structure-class>", "<pattern-table>", "<table>", pattern_slots);
    readers("<pattern-table>",
            {{"internal.hash-function", "internal.pattern-table-hash-function"},
             {"internal.compare-function", "internal.pattern-table-compare-function"},
             {"internal.initial-size", "internal.pattern-table-initial-size"},
             {"internal.size", "internal.pattern-table-size"},
             {"internal.mask", "internal.pattern-table-mask"},
             {"internal.vector", "internal.pattern-table-vector"}},
            false);
    define_class("<structure-class>", "<set>", "<collection>");
    define_class("<primitive-class>", "<hash-set>", "<set>");

    // Undefined functions keep the layout the kernel gives them: the name in
    // system field 0.
    Word undefined = define_class("<function-class>", "<undefined-function>", "<function>",
                                  list1(slot_spec("telos.name", KEY("name"), fn("false"))),
                                  list2(KEY("smallp"), ll_t()));
    // The slot's reader and writer are replaced by functions that read and write row index 2. The
    // reader is then bound to internal.undefined-function-name.
    Word name_slot = call(SYM("find-slot"), undefined, SYM("telos.name"));
    ll_row_set(name_slot, EFFECTIVE_SLOT_READER, lli_make_function(&entry<undefined_function_name>, 0, 0));
    ll_row_set(name_slot, EFFECTIVE_SLOT_WRITER, lli_make_function(&entry<undefined_function_name_set>, 0, 0));
    bind_symbol(symbol("internal.undefined-function-name"), get(name_slot, EFFECTIVE_SLOT_READER));
}

// A class of metaclass <primitive-class> for each kernel type that has none.
void define_remaining_kernel_types()
{
    Word typenames = static_value(ll_static_addr(SYM("internal.typename")));
    Word object = call(SYM("find-class"), SYM("<object>"));
    // Names that are () or already have a class are skipped. Running after the other definitions,
    // the loop therefore only fills the gaps, each with <object> as sole superclass.
    for (size_t i = 0; i < ll_vector_length(typenames); i++) {
        Word name = get(static_value(ll_static_addr(SYM("internal.typename"))), long(i));
        if (!name || call(SYM("find-class"), name)) continue;
        call(SYM("make-instance"), SYM("<primitive-class>"), KEY("name"), name, KEY("direct-superclasses"),
             list1(object));
    }
    (void)typenames;
}

void define_obsolete_classes()
{
    call(SYM("telos.dprint"), STR("Obsolete class support..."));
    // The old-class slot's keyword is the one initialize_obsolete_class reads to find the clan it
    // takes over.
    define_class("<class>", "<obsolete-class>", "<class>",
                 list1(slot_spec("telos.old-class", keyword("telos", "old-class"), 0)));
    define_class("<obsolete-class>", "<obsolete-object>", "<object>");
    method(SYM("initialize-instance"), names({"<obsolete-class>", "<object>"}), &entry<initialize_obsolete_class>);
    method(SYM("allocate-instance"), names({"<obsolete-class>", "<object>"}), &entry<allocate_obsolete>);
}

void top_level()
{
    // Both state blocks are checked in as roots before any object is stored in them, so objects
    // held only there survive collections.
    ll_check_in_roots(&st.empty_string, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&cons_fns.car_r, sizeof cons_fns / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.empty_string = STR("");
    st.rest_tail = list2(KEY("rest"), SYM("args"));
    cons_fns = {lli_make_function(&entry<car_reader>, 0, 0), lli_make_function(&entry<cdr_reader>, 0, 0),
                lli_make_function(&entry<car_writer>, 0, 0), lli_make_function(&entry<cdr_writer>, 0, 0)};
    // The accessor macro generics come first. The later order follows need: find-class and the
    // predicates must see earlier classes, and define_remaining_kernel_types must run after all
    // the named classes.
    define_accessor_macro_generics();
    define_data_classes();
    define_number_classes();
    define_record_classes();
    define_remaining_kernel_types();
    define_obsolete_classes();
    // methodp is bound here, after the classes, through the class <method>, which find-class must
    // already know.
    bind_symbol(SYM("methodp"),
                           call(SYM("telos.make-predicate-generic-function"), SYM("methodp"),
                                call(SYM("find-class"), SYM("<method>")), ll_t()));
    call(SYM("telos.dprint"), STR("TELOS is finally loaded."));
    // add-feature is the last step, so the feature telos is present only once every definition
    // above has run.
    call(SYM("add-feature"), SYM("telos"));
}

}  // namespace

VLK_MODULE(vlktlshis, "standard", top_level)
