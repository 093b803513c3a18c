// Module vlktlsclsse: the class protocol of the object system. Class
// creation and the class table (clan -> class) with the find-class table
// (name -> class), direct slots, finalization (precedence list, effective
// slots, positions, instance size), slot readers and writers, positional and
// keyword constructors, redefinition with obsolete classes, and the
// conversion of the structures made before the object system into classes
// that keep their clans.
//
// Class objects are rows in the layout of <class> (telos/layouts.h), with the
// clan of their metaclass. The class table is a vector that is replaced when
// it grows: it is read from its static cell at every use.
#include <cstdio>
#include <cstring>

#include "telos/layouts.h"
#include "telos/lists.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("type-clan"), sym("internal.create-type"), sym("internal.create-function-type"), sym("lunion"),
    sym("equal"), sym("gensym"), sym("id-name"), sym("unbound-slot-value"), sym("false"), sym("true"),
    sym("zero"), sym("internal.find-structure-description"), sym("internal.sd-name"),
    sym("internal.sd-super-structure"), sym("internal.sd-metaclass"), sym("internal.sd-function-prototyper"),
    sym("internal.sd-local-field-names"), sym("internal.sd-local-keywords"),
    sym("internal.sd-local-initfunctions"), sym("clear-generic-function-cache"), sym("internal.errorwna"),
    sym("make-instance"), sym("telos.initial-function-prototyper"), sym("warn"), sym("htrem"),
    sym("internal.make-hash-iterator"), sym("internal.pop-hash-iterator"), sym("internal.hash-iterator-empty-p"),
    sym("internal.pointer-pointer-ref"), sym("functionp"), sym("function-user-field"),
    sym("internal.function-user-field-set"), sym("internal.small-function-user-field"),
    sym("internal.small-function-user-field-set"), sym("type-of"), sym("clan"), sym("row"), sym("object"),
    // Names the module gives or compares.
    sym("<object>"), sym("<class>"), sym("<structure-class>"), sym("<function-class>"), sym("<local-slot>"),
    sym("<direct-slot>"), sym("<obsolete-class>"), sym("<obsolete-object>"), sym("can-keep-instances"),
    sym("make-class"), sym("make-direct-slot"), sym("internal.defclass"), sym("initialize-inheritance"),
    sym("finalize-inheritance"), sym("redefine-class"), sym("make-constructor"), sym("defstructure"),
    sym("telos.validate-constructor-args"), sym("choose-constructor-lambda"), sym("the-class"),
    sym("object-clan"), sym("maximum-slot-position"), sym("find-slot"), sym("slot"), sym("compute-slots"),
    sym("compute-class-precedence-list"), sym("telos.create-type"), sym("telos.class-changed-p"),
    sym("telos.direct-slot-changed-p"), sym("undefine-class"), sym("<symbol>"), sym("<generic-function>"),
    sym("<method>"), sym("telos.make-generic-function"), sym("telos.map-early-methods"),
    sym("telos.clear-early-methods"), sym("subclassp"), sym("telos.add-direct-method-class-method"), sym("telos.make-defined-method"),
    kw("direct-superclasses"), kw("direct-slots"),
    kw("name"), kw("initfunction"), kw("initargs"), kw("keywords"), kw("slot-class"), kw("slot-initargs"),
    kw("slot-keywords"), kw("function-prototyper"), kw("smallp"),
    // Messages.
    sym("errclass"), sym("errnoa"), sym("errfun"), sym("telos.illegal-metaclass-keyword"),
    sym("telos.no-slot-class"), sym("telos.illegal-slot-initargs"), sym("telos.not-a-metaclass"),
    sym("telos.superclass-not-a-class"), sym("telos.incompatible-metaclasses"), sym("telos.already-finalizing"),
    sym("telos.inheritance-loop"), sym("telos.no-slot-found"), sym("telos.keyword-not-found"),
    sym("telos.invalid-constructor-args"), sym("telos.cant-redefine-metaclass"),
    sym("telos.cannot-change-metaclass"), sym("telos.superstructure-not-defined--using-object"),
    sym("telos.no-metaclass"), sym("telos.no-superclasses"), sym("telos.class-not-found"), sym("telos.wrong-class"),
    sym("telos.slot-missing"), sym("telos.position-changed"), sym("telos.incompatible-slot-classes"),
    sym("compute-slot-class"), sym("compute-slot-reader"), sym("compute-slot-writer"),
    sym("compute-slot-reader-method-function"), sym("compute-slot-writer-method-function"),
    sym("telos.make-reader-method"), sym("telos.make-writer-method"), sym("telos.make-method"),
    sym("<reader-generic-function>"), sym("<writer-generic-function>"), sym("<reader-method>"),
    sym("<writer-method>"), sym("add-method"), sym("slot-missing"), sym("telos.slot-missing-using-class"),
    sym("slot-unbound"), sym("telos.unbound-slot"), sym("<effective-slot>"), sym("specialize-slot-reader"),
    sym("specialize-slot-writer"), sym("compute-slot-size"), sym("compute-instance-size"), sym("compatible-metaclass-p"), sym("telos.default-initfunction"), sym("finalize-slot"),
    sym("compute-slot-position"), sym("local-slot-p"), sym("telos.make-predicate-generic-function"),
    sym("compute-inherited-slots"), sym("find-inherited-slots"), sym("compute-effective-slot"), sym("nlsort"),
    sym("copy-list"), sym("<slot>"), sym("<null>"), kw("reader"), kw("writer"),
    // Global variables.
    sym("telos.class-table"), sym("telos.find-class-table"), sym("internal.typename"), sym("internal.type-table"),
    sym("internal.converted-structure-classes"))

// Word counts of the metaobject rows made here.
constexpr long kClassWords = 10, kFunctionClassWords = 12, kDirectSlotWords = 5, kEffectiveSlotWords = 6;
// Readers and writers made when the module elaborates: positions 0 to 30.
constexpr long kPrecompiledPositions = 31;

struct State {
    Word class_table_cell;  // static cell of telos.class-table
    Word find_table_cell;   // static cell of telos.find-class-table
    Word readers;           // position -> shared row reader
    Word writers;           // position -> shared row writer
    Word finalizing;        // classes being finalized, newest first
    Word slotd_cache;       // (class, slot name) -> effective slot
    Word early_subclassp;   // the subclassp of the structures, bound before this module
} st;

Word fix(long n) { return ll_int2obj(n); }

long llength(Word l)
{
    long n = 0;
    for (; is_cons(l); l = ll_cdr(l)) n++;
    return n;
}
Word remq(Word x, Word l)
{
    Word r = 0;
    for (; is_cons(l); l = ll_cdr(l))
        if (ll_car(l) != x) r = cons(ll_car(l), r);
    return nreverse(r);
}
// The value of key in a property list, or ().
Word plget(Word plist, Word key)
{
    for (; is_cons(plist) && is_cons(ll_cdr(plist)); plist = ll_cdr(ll_cdr(plist)))
        if (ll_car(plist) == key) return ll_car(ll_cdr(plist));
    return 0;
}
long clan_of(Word x)
{
    if (x & 2) return long(x & 3);
    if (x == 0) return 0;
    return long(ll_row_clan_word(x) >> 2);
}
Word row(long words, long clan)
{
    Word r = lli_make_array(words * VLK_WORD_BYTES, clan * 4 + 3);
    for (long i = 0; i < words; i++) ll_row_set(r, size_t(i), 0);
    return r;
}

// ---------------------------------------------------------------------------
// The class table and the find-class table.

Word class_table() { return static_value(st.class_table_cell); }
Word find_table() { return static_value(st.find_table_cell); }
Word static_of(Word name) { return static_value(ll_static_addr(name)); }
Word typenames() { return static_of(SYM("internal.typename")); }

Word class_at(long clan)
{
    Word t = class_table();
    return clan >= 0 && size_t(clan) < ll_vector_length(t) ? get(t, clan) : 0;
}

// Replaces the class table by one as long as the type-name vector (and
// holding clan) when clan lies beyond it.
void ensure_class_table(long clan)
{
    Word old = class_table();
    long n = long(ll_vector_length(old));
    if (clan < n) return;
    long m = long(ll_vector_length(typenames()));
    if (m <= clan) m = clan + 1;
    Word t = llv_make_vector(m * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) put(t, i, get(old, i));
    set_static_value(st.class_table_cell, t);
}

Word find_class(Word name) { return vlk_get_hash_table_eq_1_fn(find_table(), name); }

Word add_class(Word name, Word klass, Word clan)
{
    ensure_class_table(ll_obj2int(clan));
    put(class_table(), ll_obj2int(clan), klass);
    vlk_put_hash_table_eq_1_fn(find_table(), name, klass);
    put(klass, CLASS_NUMBER, clan);
    return klass;
}

Word class_of(Word x) { return class_at(clan_of(x)); }

// Whether c1 is c2 or has it in its precedence list (or, unfinalized, in the
// chain of its first superclasses).
bool subclassp(Word c1, Word c2)
{
    for (Word c = c1; c; c = is_cons(get(c, CLASS_DIRECT_SUPERCLASSES)) ? ll_car(get(c, CLASS_DIRECT_SUPERCLASSES)) : 0)
        if (c == c2) return true;
    return false;
}

// A class: a row whose class is a metaclass.
bool metaclassp_of(Word c);
bool is_class(Word x)
{
    if (!ll_rowp(x) || ll_row_length(x) < kClassWords * VLK_WORD_BYTES) return false;
    Word mc = class_of(x);
    return mc && metaclassp_of(mc);
}
bool metaclassp_of(Word c)
{
    Word klass = find_class(SYM("<class>"));
    return klass && ll_rowp(c) && subclassp(c, klass);
}

// A class stays itself, a name is looked up, anything else is an error.
Word the_class(Word x)
{
    if (is_symbol(x)) return find_class(x);
    if (is_class(x)) return x;
    return raise(SYM("the-class"), SYM("errclass"), x);
}

Word class_name(Word c) { return get(c, CLASS_NAME); }

// Row metaclasses keep slot p in word p; function classes in user field p.
bool function_class_p(Word c)
{
    Word fc = find_class(SYM("<function-class>"));
    Word mc = class_of(c);
    if (mc && fc) return subclassp(mc, fc);
    return call(SYM("type-of"), c) == SYM("<function-class>");
}

VLK_DEFUN(find_class_fn, "telos.find-class", Word name) { return find_class(name); }
VLK_DEFUN(find_class_table_fn, "telos.find-class-table") { return find_table(); }
VLK_DEFUN(add_class_fn, "telos.add-class", Word name, Word klass, Word clan)
{
    if (!ll_fixnump(clan) || ll_obj2int(clan) < 0) return not_int(VLK_NAMED("telos.class-synonym"), SYM("clan"), clan);
    return add_class(name, klass, clan);
}
VLK_DEFUN(metaclassp, "metaclassp", Word object)
{
    if (!ll_pred_objectp(object)) return raise(SYM("object-clan"), SYM("errnoa"), object);
    Word c = class_of(object);
    if (c && c == object) return object;
    if (!ll_rowp(object) || ll_row_length(object) < kClassWords * VLK_WORD_BYTES || !c || !metaclassp_of(c)) return 0;
    return metaclassp_of(object) ? find_class(SYM("<class>")) : 0;
}
// The slot cache: (class, slot name) -> effective slot, filled by find-slot.
// A class's entries are those of the names of its effective slots, so they
// are removed by those names: whenever the class is entered as a type and
// before its slots are computed again.
void slot_cache_reset(Word klass)
{
    if (!is_class(klass)) return;
    for (Word l = get(klass, CLASS_SLOTS); is_cons(l); l = ll_cdr(l))
        vlk_rem_hash_table_eq(st.slotd_cache, klass, get(ll_car(l), SLOT_NAME));
}
VLK_DEFUN(slot_cache_reset_fn, "telos.slot-cache-reset", Word klass)
{
    if (!is_class(klass)) return raise(SELF, SYM("errclass"), klass);
    slot_cache_reset(klass);
    return 0;
}

// Calls f on each direct method of the class (a hash set in its slot).
VLK_DEFUN(map_class_direct_methods, "telos.map-class-direct-methods", Word klass, Word f)
{
    Word set = get(klass, CLASS_DIRECT_METHODS);
    if (!set) return 0;
    for (Word it = call(SYM("internal.make-hash-iterator"), set); !call(SYM("internal.hash-iterator-empty-p"), set, it);
         it = call(SYM("internal.pop-hash-iterator"), set, it))
        funcall(f, call(SYM("internal.pointer-pointer-ref"), it, fix(0)));
    return 0;
}

VLK_ENTRY(clear_method_cache, "telos.clear-method-cache-of", Word method)
{
    Word gf = get(method, METHOD_GENERIC_FUNCTION);
    if (gf && fbound(SYM("clear-generic-function-cache"))) call(SYM("clear-generic-function-cache"), gf);
    return 0;
}
void clear_direct_caches(Word klass)
{
    call(VLK_NAMED("telos.map-class-direct-methods"), klass, closure(&entry<clear_method_cache>));
}

// Enters the class under its name: a known type name keeps its clan.
Word enter_class_as_type(Word klass)
{
    Word name = class_name(klass);
    call(VLK_NAMED("telos.slot-cache-reset"), klass);
    return add_class(name, klass, call(SYM("telos.create-type"), klass, name));
}

// telos.create-type methods: the clan of the name, the class table long
// enough to hold it.
Word created_clan(Word clan)
{
    if (ll_fixnump(clan) && ll_obj2int(clan) >= 0) ensure_class_table(ll_obj2int(clan));
    return clan;
}
VLK_ENTRY(create_type_class, "telos.create-type", Word next, Word zero, Word klass, Word name)
{
    return created_clan(call(SYM("internal.create-type"), name));
}
VLK_ENTRY(create_type_function_class, "telos.create-type", Word next, Word zero, Word klass, Word name)
{
    return created_clan(call(SYM("internal.create-function-type"), name));
}
VLK_DEFUN(enter_class_as_type_fn, "telos.enter-class-as-type", Word klass) { return enter_class_as_type(klass); }

VLK_DEFUN(class_synonym, "telos.class-synonym", Word name, Word klass)
{
    if (find_class(name) == klass) return klass;
    Word bearer = find_class(name);
    if (bearer && class_name(bearer) == name) call(SYM("undefine-class"), bearer);
    vlk_put_hash_table_eq_1_fn(static_of(SYM("internal.type-table")), name, get(klass, CLASS_NUMBER));
    vlk_put_hash_table_eq_1_fn(find_table(), name, klass);
    return klass;
}

// ---------------------------------------------------------------------------
// Slot readers and writers: one shared function per row position; closures
// over the user field for function classes. The row functions test that the
// word lies inside a row, so a wrong object is reported, never read past.

Word bad_row(Word caller, Word object, long p) { return not_a(caller, SYM("row"), SYM("object"), object); }
bool row_has(Word object, long p)
{
    return ll_rowp(object) && !call(SYM("functionp"), object) && long(ll_row_length(object)) > p * VLK_WORD_BYTES;
}
VLK_ENTRY(row_reader, "telos.slot-reader", Self self, Word object)
{
    long p = ll_obj2int(self.system_field(0));
    return row_has(object, p) ? get(object, p) : bad_row(SELF, object, p);
}
VLK_ENTRY(row_writer, "telos.slot-writer", Self self, Word object, Word value)
{
    long p = ll_obj2int(self.system_field(0));
    if (!row_has(object, p)) return bad_row(SELF, object, p);
    put(object, p, value);
    return value;
}
// Function-class slots: user field p, or word p + 1 of a small function,
// through the checked field functions, which report a wrong object or a
// position beyond its fields.
VLK_ENTRY(field_reader, "telos.slot-reader", Self self, Word object)
{
    return call(SYM("function-user-field"), object, self.system_field(0));
}
VLK_ENTRY(field_writer, "telos.slot-writer", Self self, Word object, Word value)
{
    return call(SYM("internal.function-user-field-set"), object, self.system_field(0), value);
}
VLK_ENTRY(small_field_reader, "telos.slot-reader", Self self, Word object)
{
    return call(SYM("internal.small-function-user-field"), object, self.system_field(0));
}
VLK_ENTRY(small_field_writer, "telos.slot-writer", Self self, Word object, Word value)
{
    return call(SYM("internal.small-function-user-field-set"), object, self.system_field(0), value);
}
// The tables' not-found functions make and keep the function of a position.
VLK_ENTRY(new_reader, "telos.new-reader", Word table, Word p)
{
    Word f = closure(&entry<row_reader>, p);
    vlk_put_hash_table_eq_1_fn(table, p, f);
    return f;
}
VLK_ENTRY(new_writer, "telos.new-writer", Word table, Word p)
{
    Word f = closure(&entry<row_writer>, p);
    vlk_put_hash_table_eq_1_fn(table, p, f);
    return f;
}
Word position_reader(Word p) { return vlk_get_hash_table_eq_1_fn(st.readers, p); }
Word position_writer(Word p) { return vlk_get_hash_table_eq_1_fn(st.writers, p); }

// Whether the instances of a function class are small functions.
bool smallp(Word klass) { return ll_row_length(klass) > FUNCTION_CLASS_SMALLP * VLK_WORD_BYTES && get(klass, FUNCTION_CLASS_SMALLP); }

Word slot_reader_for(Word klass, Word p)
{
    if (!function_class_p(klass)) return position_reader(p);
    return smallp(klass) ? closure(&entry<small_field_reader>, p) : closure(&entry<field_reader>, p);
}
Word slot_writer_for(Word klass, Word p)
{
    if (!function_class_p(klass)) return position_writer(p);
    return smallp(klass) ? closure(&entry<small_field_writer>, p) : closure(&entry<field_writer>, p);
}

// ---------------------------------------------------------------------------
// Direct slots.

Word default_initfunction() { return ll_symbol_function(SYM("unbound-slot-value")); }

bool slot_spec_key(Word k)
{
    return k == KEY("slot-class") || k == KEY("initfunction") || k == KEY("name") || k == KEY("slot-initargs") ||
           k == KEY("slot-keywords") || k == KEY("keywords") || k == KEY("initargs");
}

Word new_direct_slot(Word name, Word initfunction, Word keywords, Word slot_class, Word initargs)
{
    Word d = row(kDirectSlotWords, ll_obj2int(call(SYM("type-clan"), SYM("<direct-slot>"))));
    put(d, SLOT_NAME, name);
    put(d, SLOT_INITFUNCTION, initfunction);
    put(d, SLOT_KEYWORDS, keywords);
    put(d, DIRECT_SLOT_SLOT_CLASS, slot_class);
    put(d, DIRECT_SLOT_SLOT_INITARGS, initargs);
    return d;
}

Word find_named(Word slots, Word name);
Word finalized(Word klass);

VLK_DEFUN(make_direct_slot, "make-direct-slot", Word spec)
{
    Word written = plget(spec, KEY("slot-class")), initfunction = plget(spec, KEY("initfunction"));
    Word name = plget(spec, KEY("name"));
    Word keywords = plget(spec, KEY("initargs"));
    if (!keywords) keywords = plget(spec, KEY("keywords"));
    Word slot_class = 0;
    if (written) {
        slot_class = the_class(written);
        if (!slot_class) return raise(SYM("make-direct-slot"), SYM("telos.no-slot-class"), written, name);
        // The slot class's default, when it is a slot class (finalization
        // reports one that is not).
        bool own_default = fbound(SYM("telos.default-initfunction")) &&
                           find_named(get(finalized(slot_class), CLASS_SLOTS), VLK_NAMED("telos.initfunction"));
        if (!initfunction)
            initfunction = own_default ? call(SYM("telos.default-initfunction"), slot_class) : default_initfunction();
    }
    Word extra = 0;
    for (Word l = plget(spec, KEY("slot-initargs")); is_cons(l); l = ll_cdr(l)) extra = cons(ll_car(l), extra);
    for (Word l = spec; is_cons(l) && is_cons(ll_cdr(l)); l = ll_cdr(ll_cdr(l)))
        if (!slot_spec_key(ll_car(l))) extra = cons(ll_car(ll_cdr(l)), cons(ll_car(l), extra));
    extra = nreverse(extra);
    if (extra && slot_class && slot_class == find_class(SYM("<local-slot>")))
        return raise(SYM("make-direct-slot"), SYM("telos.illegal-slot-initargs"), name, slot_class, extra);
    return new_direct_slot(name, initfunction, keywords, slot_class, extra);
}

// ---------------------------------------------------------------------------
// Finalization: precedence list, effective slots with positions, readers and
// writers, instance size. Inheritance follows the first superclass.

// An effective slot of the slot class (a class whose instances extend the
// layout of <local-slot>); without a class yet (while the bootstrap
// conversion has not reached <local-slot>), of the type <local-slot>.
Word new_effective_slot(Word slot_class, Word name, Word initfunction, Word keywords, Word reader, Word writer)
{
    long clan = ll_obj2int(call(SYM("type-clan"), SYM("<local-slot>"))), words = kEffectiveSlotWords;
    if (slot_class) {
        clan = ll_obj2int(get(slot_class, CLASS_NUMBER));
        long size = get(slot_class, CLASS_FINALIZEDP) ? ll_obj2int(get(slot_class, CLASS_INSTANCE_SIZE)) : 0;
        if (size > words) words = size;
    }
    Word e = row(words, clan);
    put(e, SLOT_NAME, name);
    put(e, SLOT_INITFUNCTION, initfunction);
    put(e, SLOT_KEYWORDS, keywords);
    put(e, EFFECTIVE_SLOT_POSITION, 0);
    put(e, EFFECTIVE_SLOT_READER, reader);
    put(e, EFFECTIVE_SLOT_WRITER, writer);
    return e;
}

Word find_named(Word slots, Word name)
{
    for (; is_cons(slots); slots = ll_cdr(slots))
        if (get(ll_car(slots), SLOT_NAME) == name) return ll_car(slots);
    return 0;
}

bool structure_class_p(Word klass);

// The superclasses whose slots a class inherits: all of them for a plain
// class, the first only for a structure class.
Word inheriting_from(Word klass)
{
    Word supers = get(klass, CLASS_DIRECT_SUPERCLASSES);
    if (is_cons(supers) && structure_class_p(klass)) return list1(ll_car(supers));
    return supers;
}

// The inherited slots of the name, in the order of the superclasses.
Word same_named(Word klass, Word name)
{
    Word r = 0;
    for (Word l = inheriting_from(klass); is_cons(l); l = ll_cdr(l))
        if (Word s = find_named(get(ll_car(l), CLASS_SLOTS), name)) r = cons(s, r);
    return nreverse(r);
}

// One slot of each inherited name, first superclass first, each in its
// superclass's order.
Word inherited_names(Word klass)
{
    Word r = 0;
    for (Word l = inheriting_from(klass); is_cons(l); l = ll_cdr(l))
        for (Word m = get(ll_car(l), CLASS_SLOTS); is_cons(m); m = ll_cdr(m))
            if (!find_named(r, get(ll_car(m), SLOT_NAME))) r = cons(ll_car(m), r);
    return nreverse(r);
}

// Every slot of the list must be of exactly the expected slot class.
void check_slot_classes(Word klass, Word expected, Word slot_name, Word slots)
{
    for (; is_cons(slots); slots = ll_cdr(slots)) {
        Word c = class_of(ll_car(slots));
        if (c != expected)
            raise(SYM("compute-slot-class"), SYM("telos.incompatible-slot-classes"), class_name(klass),
                  expected ? class_name(expected) : 0, slot_name, c ? class_name(c) : 0, get(ll_car(slots), SLOT_NAME));
    }
}

// The slot class of a new effective slot: must lay its instances out as a
// local slot does.
Word usable_slot_class(Word klass, Word slot_class, Word slot_name)
{
    Word local = find_class(SYM("<local-slot>"));
    if (slot_class && local && !subclassp(slot_class, local))
        return raise(SYM("compute-slot-class"), SYM("telos.incompatible-slot-classes"), class_name(klass),
                     class_name(local), slot_name, class_name(slot_class), slot_name);
    return slot_class;
}

// The initfunction of an inherited slot met in several superclasses: the
// first one's, unless it is the default and a later one's is not.
Word inherited_initfunction(Word same)
{
    Word first = get(ll_car(same), SLOT_INITFUNCTION);
    if (first != default_initfunction()) return first;
    for (Word l = ll_cdr(same); is_cons(l); l = ll_cdr(l))
        if (get(ll_car(l), SLOT_INITFUNCTION) != default_initfunction()) return get(ll_car(l), SLOT_INITFUNCTION);
    return first;
}

bool generic_make_instance_p();

// The reader and writer of an effective slot at its position: once the
// object system is complete, made or adapted by the slot-function protocol
// (compute-slot-reader, specialize-slot-reader and the writers' pair);
// before, the shared functions of the position.
void finalize_slot_functions(Word klass, Word e)
{
    Word p = get(e, EFFECTIVE_SLOT_POSITION);
    if (!generic_make_instance_p()) {
        if (!get(e, EFFECTIVE_SLOT_READER)) put(e, EFFECTIVE_SLOT_READER, slot_reader_for(klass, p));
        if (!get(e, EFFECTIVE_SLOT_WRITER)) put(e, EFFECTIVE_SLOT_WRITER, slot_writer_for(klass, p));
        return;
    }
    Word r = get(e, EFFECTIVE_SLOT_READER);
    put(e, EFFECTIVE_SLOT_READER,
        r ? call(SYM("specialize-slot-reader"), e, klass, r) : call(SYM("compute-slot-reader"), e, klass));
    Word w = get(e, EFFECTIVE_SLOT_WRITER);
    put(e, EFFECTIVE_SLOT_WRITER,
        w ? call(SYM("specialize-slot-writer"), e, klass, w) : call(SYM("compute-slot-writer"), e, klass));
}

// The slots of the classes made before the object system is complete (the
// bootstrap conversion). The inherited slots first (a redeclared one takes the new initfunction, or
// keeps the inherited one, and the union of the keywords), then the new
// slots in the order of the direct slots. A slot keeps the reader and writer
// it inherits when its position is the same; each slot class must agree with
// those of the slots it overrides or merges.
Word compute_slots_early(Word klass)
{
    Word direct = get(klass, CLASS_DIRECT_SLOTS), result = 0, inherited = inherited_names(klass);
    for (Word l = inherited; is_cons(l); l = ll_cdr(l)) {
        Word name = get(ll_car(l), SLOT_NAME), same = same_named(klass, name), s = ll_car(same);
        Word d = find_named(direct, name), slot_class = class_of(s);
        Word initfunction = inherited_initfunction(same), keywords = get(s, SLOT_KEYWORDS);
        for (Word o = ll_cdr(same); is_cons(o); o = ll_cdr(o))
            keywords = call(SYM("lunion"), keywords, get(ll_car(o), SLOT_KEYWORDS));
        if (d && get(d, DIRECT_SLOT_SLOT_CLASS)) {
            slot_class = get(d, DIRECT_SLOT_SLOT_CLASS);
            check_slot_classes(klass, slot_class, name, same);
        } else {
            check_slot_classes(klass, slot_class, name, ll_cdr(same));
        }
        if (d) {
            if (get(d, SLOT_INITFUNCTION)) initfunction = get(d, SLOT_INITFUNCTION);
            keywords = call(SYM("lunion"), get(d, SLOT_KEYWORDS), keywords);
        }
        Word e = new_effective_slot(usable_slot_class(klass, slot_class, name), name, initfunction, keywords,
                                    get(s, EFFECTIVE_SLOT_READER), get(s, EFFECTIVE_SLOT_WRITER));
        put(e, EFFECTIVE_SLOT_POSITION, get(s, EFFECTIVE_SLOT_POSITION));
        result = cons(e, result);
    }
    for (Word l = direct; is_cons(l); l = ll_cdr(l)) {
        Word d = ll_car(l);
        if (find_named(inherited, get(d, SLOT_NAME))) continue;
        Word initfunction = get(d, SLOT_INITFUNCTION), slot_class = get(d, DIRECT_SLOT_SLOT_CLASS);
        if (!slot_class) slot_class = find_class(SYM("<local-slot>"));
        Word e = new_effective_slot(usable_slot_class(klass, slot_class, get(d, SLOT_NAME)), get(d, SLOT_NAME),
                                    initfunction ? initfunction : default_initfunction(), get(d, SLOT_KEYWORDS), 0, 0);
        put(e, EFFECTIVE_SLOT_POSITION, 0);
        result = cons(e, result);
    }
    result = nreverse(result);
    // A slot that moves loses the functions of its old position; the
    // positions are then given again, in order.
    long p = 0;
    for (Word l = result; is_cons(l); l = ll_cdr(l), p++) {
        Word e = ll_car(l);
        if (get(e, EFFECTIVE_SLOT_POSITION) != fix(p)) {
            put(e, EFFECTIVE_SLOT_READER, 0);
            put(e, EFFECTIVE_SLOT_WRITER, 0);
        }
        put(e, EFFECTIVE_SLOT_POSITION, fix(p));
    }
    for (Word l = result; is_cons(l); l = ll_cdr(l)) finalize_slot_functions(klass, ll_car(l));
    return result;
}

// The slot protocol once the object system is complete: each step is a
// generic function, so a metaclass's own method changes finalization.

// compute-inherited-slots: a plain class inherits from every superclass, in
// order, each slot once.
VLK_ENTRY(inherited_slots_class, "compute-inherited-slots", Word next, Word zero, Word klass)
{
    Word acc = 0;
    for (Word l = get(klass, CLASS_DIRECT_SUPERCLASSES); is_cons(l); l = ll_cdr(l))
        acc = nreverse(call(SYM("lunion"), acc, get(finalized(ll_car(l)), CLASS_SLOTS)));
    return acc;
}
// A structure class inherits the slots of its first superclass only.
VLK_ENTRY(inherited_slots_structure, "compute-inherited-slots", Word next, Word zero, Word klass)
{
    Word supers = get(klass, CLASS_DIRECT_SUPERCLASSES);
    return is_cons(supers) ? get(finalized(ll_car(supers)), CLASS_SLOTS) : 0;
}
// find-inherited-slots: the slots of the list with the slot's name, all of
// them for a plain class, the first for a structure class.
Word same_name_slots(Word slot, Word slots, bool first_only)
{
    Word name = get(slot, SLOT_NAME), r = 0;
    for (; is_cons(slots); slots = ll_cdr(slots))
        if (get(ll_car(slots), SLOT_NAME) == name) {
            if (first_only) return list1(ll_car(slots));
            r = cons(ll_car(slots), r);
        }
    return nreverse(r);
}
VLK_ENTRY(find_inherited_class, "find-inherited-slots", Word next, Word zero, Word klass, Word slot, Word slots)
{
    return same_name_slots(slot, slots, false);
}
VLK_ENTRY(find_inherited_structure, "find-inherited-slots", Word next, Word zero, Word klass, Word slot, Word slots)
{
    return same_name_slots(slot, slots, true);
}

// compute-slot-class: a direct slot overriding inherited ones takes its own
// slot class, which all of them must have, or that of the first inherited
// slot; a new slot its own slot class or <local-slot>; an inherited slot its
// class, shared by every slot of its name.
VLK_ENTRY(slot_class_override, "compute-slot-class", Word next, Word zero, Word klass, Word d, Word i1, Word others)
{
    Word name = get(d, SLOT_NAME), sc = get(d, DIRECT_SLOT_SLOT_CLASS);
    if (sc) {
        check_slot_classes(klass, sc, name, cons(i1, others));
        return usable_slot_class(klass, sc, name);
    }
    check_slot_classes(klass, class_of(i1), name, others);
    return class_of(i1);
}
VLK_ENTRY(slot_class_new, "compute-slot-class", Word next, Word zero, Word klass, Word d, Word i1, Word others)
{
    Word sc = get(d, DIRECT_SLOT_SLOT_CLASS);
    return sc ? usable_slot_class(klass, sc, get(d, SLOT_NAME)) : find_class(SYM("<local-slot>"));
}
VLK_ENTRY(slot_class_merged, "compute-slot-class", Word next, Word zero, Word klass, Word s, Word i1, Word others)
{
    check_slot_classes(klass, class_of(s), get(s, SLOT_NAME), cons(i1, others));
    return class_of(s);
}
VLK_ENTRY(slot_class_inherited, "compute-slot-class", Word next, Word zero, Word klass, Word s, Word i1, Word others)
{
    return class_of(s);
}

// The default initfunction of a slot class.
Word default_of(Word slot_class)
{
    return fbound(SYM("telos.default-initfunction")) ? call(SYM("telos.default-initfunction"), slot_class)
                                                      : default_initfunction();
}
// The initfunction of the effective slot: the slot's own, else the first
// inherited one's; the default gives way to an inherited one that is not.
Word chosen_initfunction(Word dflt, Word f, Word i1, Word others)
{
    if (!f) return i1 ? get(i1, SLOT_INITFUNCTION) : dflt;
    if (f != dflt || !i1) return f;
    if (get(i1, SLOT_INITFUNCTION) != dflt) return get(i1, SLOT_INITFUNCTION);
    for (; is_cons(others); others = ll_cdr(others))
        if (get(ll_car(others), SLOT_INITFUNCTION) != dflt) return get(ll_car(others), SLOT_INITFUNCTION);
    return dflt;
}
// compute-effective-slot: a new instance of the slot class with the union of
// the keywords, the chosen initfunction and the inherited reader and writer
// (the slot's own for an inherited slot), then a direct slot's initargs.
Word effective_slot(Word klass, Word s, Word i1, Word others, bool direct)
{
    Word sc = call(SYM("compute-slot-class"), klass, s, i1, others);
    Word keywords = get(s, SLOT_KEYWORDS);
    if (i1) keywords = call(SYM("lunion"), keywords, get(i1, SLOT_KEYWORDS));
    for (Word o = others; is_cons(o); o = ll_cdr(o)) keywords = call(SYM("lunion"), keywords, get(ll_car(o), SLOT_KEYWORDS));
    Word from = direct ? i1 : s;
    Word a[LL_MAX_SPREAD_ARGS] = {sc,
                                  KEY("name"),
                                  get(s, SLOT_NAME),
                                  KEY("keywords"),
                                  keywords,
                                  KEY("initfunction"),
                                  chosen_initfunction(default_of(sc), get(s, SLOT_INITFUNCTION), i1, others),
                                  KEY("reader"),
                                  from ? get(from, EFFECTIVE_SLOT_READER) : 0,
                                  KEY("writer"),
                                  from ? get(from, EFFECTIVE_SLOT_WRITER) : 0};
    long n = 11;
    if (direct)
        for (Word l = get(s, DIRECT_SLOT_SLOT_INITARGS); is_cons(l) && n < LL_MAX_SPREAD_ARGS; l = ll_cdr(l))
            a[n++] = ll_car(l);
    Word e = call_array(SYM("make-instance"), n, a);
    // Unpositioned until finalize-slot gives it its place.
    put(e, EFFECTIVE_SLOT_POSITION, 0);
    return e;
}
VLK_ENTRY(effective_from_direct, "compute-effective-slot", Word next, Word zero, Word klass, Word d, Word i1,
          Word others)
{
    return effective_slot(klass, d, i1, others, true);
}
VLK_ENTRY(effective_from_inherited, "compute-effective-slot", Word next, Word zero, Word klass, Word s, Word i1,
          Word others)
{
    return effective_slot(klass, s, i1, others, false);
}

// The index of the first slot of the list with the slot's name, or -1.
long named_index(Word klass, Word slot, Word slots)
{
    Word same = call(SYM("find-inherited-slots"), klass, slot, slots);
    if (!is_cons(same)) return -1;
    long i = 0;
    for (Word l = slots; is_cons(l); l = ll_cdr(l), i++)
        if (ll_car(l) == ll_car(same)) return i;
    return -1;
}
// The sort key of a slot: its inherited place, else its direct place after
// all inherited ones.
long sort_key(Word klass, Word slot, Word direct, Word inherited)
{
    long k = named_index(klass, slot, inherited);
    if (k >= 0) return k;
    long j = named_index(klass, slot, direct);
    return llength(inherited) + (j < 0 ? llength(direct) : j);
}
VLK_ENTRY(slot_order, "sort-effective-slots", Self self, Word a, Word b)
{
    Word klass = self.system_field(0), direct = self.system_field(1), inherited = self.system_field(2);
    return sort_key(klass, a, direct, inherited) <= sort_key(klass, b, direct, inherited) ? ll_t() : 0;
}
// sort-effective-slots: the inherited names first, in the inherited order,
// then the new ones in the order of the direct slots.
VLK_DEFUN(sort_effective_slots, "sort-effective-slots", Word klass, Word slots, Word direct, Word inherited)
{
    return call(SYM("nlsort"), slots, closure(&entry<slot_order>, klass, direct, inherited));
}

// Adds an effective-slot result (a slot, a list of slots or ()) to acc,
// newest first.
Word add_result(Word acc, Word e)
{
    if (!e) return acc;
    if (!is_cons(e)) return cons(e, acc);
    for (; is_cons(e); e = ll_cdr(e)) acc = cons(ll_car(e), acc);
    return acc;
}
Word without(Word pool, Word same)
{
    for (; is_cons(same); same = ll_cdr(same)) pool = remq(ll_car(same), pool);
    return pool;
}

// compute-slots: an effective slot for each direct slot, merged with the
// inherited slots of its name; then one for each inherited name left; sorted;
// each finalized in order. Before the object system is complete, the steps
// run here directly.
Word compute_slots(Word klass)
{
    if (!generic_make_instance_p()) return compute_slots_early(klass);
    Word direct = get(klass, CLASS_DIRECT_SLOTS);
    Word inherited = call(SYM("compute-inherited-slots"), klass);
    Word pool = call(SYM("copy-list"), inherited), direct_results = 0, inherited_results = 0;
    for (Word l = direct; is_cons(l); l = ll_cdr(l)) {
        Word same = call(SYM("find-inherited-slots"), klass, ll_car(l), pool);
        direct_results = add_result(direct_results, call(SYM("compute-effective-slot"), klass, ll_car(l),
                                                         is_cons(same) ? ll_car(same) : 0,
                                                         is_cons(same) ? ll_cdr(same) : 0));
        pool = without(pool, same);
    }
    while (is_cons(pool)) {
        Word s = ll_car(pool);
        pool = ll_cdr(pool);
        Word same = call(SYM("find-inherited-slots"), klass, s, pool);
        inherited_results = add_result(inherited_results, call(SYM("compute-effective-slot"), klass, s,
                                                               is_cons(same) ? ll_car(same) : 0,
                                                               is_cons(same) ? ll_cdr(same) : 0));
        pool = without(pool, same);
    }
    Word all = nreverse(inherited_results);
    Word tail = nreverse(direct_results);
    if (all) {
        Word last = all;
        while (is_cons(ll_cdr(last))) last = ll_cdr(last);
        ll_rplacd(last, tail);
    } else {
        all = tail;
    }
    Word sorted = call(VLK_NAMED("sort-effective-slots"), klass, all, direct, inherited);
    for (Word l = sorted; is_cons(l); l = ll_cdr(l)) call(SYM("finalize-slot"), klass, ll_car(l), sorted);
    return sorted;
}

// finalize-slot: the slot's position, then its reader and writer.
VLK_ENTRY(finalize_slot_method, "finalize-slot", Word next, Word zero, Word klass, Word slot, Word slots)
{
    put(slot, EFFECTIVE_SLOT_POSITION, call(SYM("compute-slot-position"), slot, klass, slots));
    finalize_slot_functions(klass, slot);
    return slot;
}

// A local slot takes the position after the greatest one given so far.
VLK_ENTRY(compute_slot_position_method, "compute-slot-position", Word next, Word zero, Word slot, Word klass,
          Word slots)
{
    Word m = call(SYM("maximum-slot-position"), klass, ll_symbol_function(SYM("local-slot-p")), slots);
    return m ? fix(ll_obj2int(get(m, EFFECTIVE_SLOT_POSITION)) + 1) : fix(0);
}

Word names_of(Word classes)
{
    Word r = 0;
    for (; is_cons(classes); classes = ll_cdr(classes)) r = cons(class_name(ll_car(classes)), r);
    return nreverse(r);
}

// The class followed by the precedence list of its first superclass.
Word compute_cpl(Word klass)
{
    Word supers = get(klass, CLASS_DIRECT_SUPERCLASSES);
    Word cpl = cons(klass, is_cons(supers) ? get(ll_car(supers), CLASS_PRECEDENCE_LIST) : 0);
    if (memq(klass, ll_cdr(cpl)))
        return raise(SYM("finalize-inheritance"), SYM("telos.inheritance-loop"), class_name(klass),
                     names_of(ll_cdr(cpl)));
    return cpl;
}
VLK_ENTRY(compute_cpl_method, "compute-class-precedence-list", Word next, Word zero, Word klass)
{
    return compute_cpl(klass);
}
Word compute_slots(Word klass);
VLK_ENTRY(compute_slots_method, "compute-slots", Word next, Word zero, Word klass) { return compute_slots(klass); }

// The slot of greatest fixnum position among the slots the predicate
// accepts; a later slot of equal position replaces an earlier one.
VLK_ENTRY(maximum_slot_position_method, "maximum-slot-position", Word next, Word zero, Word klass, Word predicate,
          Word slots)
{
    if (!call(SYM("functionp"), predicate)) return raise(SYM("maximum-slot-position"), SYM("errfun"), predicate);
    Word kept = 0;
    long greatest = 0;
    for (; is_cons(slots); slots = ll_cdr(slots)) {
        Word s = ll_car(slots);
        if (!funcall(predicate, s)) continue;
        Word p = get(s, EFFECTIVE_SLOT_POSITION);
        if (!ll_fixnump(p) || ll_obj2int(p) < greatest) continue;
        kept = s;
        greatest = ll_obj2int(p);
    }
    return kept;
}
// Every effective slot takes one word (or user field) of an instance.
VLK_ENTRY(compute_slot_size_method, "compute-slot-size", Word next, Word zero, Word slot, Word klass, Word slots)
{
    return fix(1);
}
VLK_ENTRY(compute_instance_size_method, "compute-instance-size", Word next, Word zero, Word klass, Word slots)
{
    long size = 0;
    for (Word l = slots; is_cons(l); l = ll_cdr(l))
        size += ll_obj2int(call(SYM("compute-slot-size"), ll_car(l), klass, slots));
    return fix(size);
}

Word finalize(Word klass);
// finalize-inheritance through its symbol once it is a generic function,
// so that a metaclass's own method runs; before, the steps here.
Word finalize_through_protocol(Word klass)
{
    Word f = ll_symbol_function(SYM("finalize-inheritance"));
    if (f && ll_pred_objectp(f) && class_of(f) && class_name(class_of(f)) == SYM("<generic-function>"))
        return call(SYM("finalize-inheritance"), klass);
    return finalize(klass);
}
Word finalize_steps(Word klass)
{
    Word supers = get(klass, CLASS_DIRECT_SUPERCLASSES);
    for (Word l = supers; is_cons(l); l = ll_cdr(l))
        if (!get(ll_car(l), CLASS_FINALIZEDP)) finalize_through_protocol(ll_car(l));
    slot_cache_reset(klass);
    Word cpl = call(SYM("compute-class-precedence-list"), klass);
    put(klass, CLASS_PRECEDENCE_LIST, cpl);
    Word slots = call(SYM("compute-slots"), klass);
    put(klass, CLASS_SLOTS, slots);
    put(klass, CLASS_INSTANCE_SIZE, call(SYM("compute-instance-size"), klass, slots));
    put(klass, CLASS_FINALIZEDP, ll_t());
    for (Word l = cpl; is_cons(l); l = ll_cdr(l))
        if (class_name(ll_car(l)) != SYM("<object>")) clear_direct_caches(ll_car(l));
    return klass;
}

Word finalize(Word klass)
{
    VLK_CHECK_NATIVE_STACK();
    if (memq(klass, st.finalizing))
        return raise(SYM("finalize-inheritance"), SYM("telos.already-finalizing"), class_name(klass));
    st.finalizing = cons(klass, st.finalizing);
    return protect([&] { return finalize_steps(klass); }, [&] { st.finalizing = remq(klass, st.finalizing); });
}

VLK_ENTRY(finalize_inheritance_method, "finalize-inheritance", Word next, Word zero, Word klass)
{
    if (!is_class(klass)) return raise(SELF, SYM("errclass"), klass);
    return finalize(klass);
}

VLK_DEFUN(finalizing_classes, "internal.finalizing-classes", Opt list)
{
    if (list.given) st.finalizing = list.value;
    return st.finalizing;
}

Word finalized(Word klass)
{
    if (!get(klass, CLASS_FINALIZEDP)) finalize_through_protocol(klass);
    return klass;
}

// find-slot (<class> <object>): from the slot cache, else from the class's
// slots, finalized when needed.
VLK_ENTRY(find_slot_method, "find-slot", Word next, Word zero, Word klass, Word name)
{
    finalized(klass);
    if (Word cached = vlk_get_hash_table_eq_2_fn(st.slotd_cache, klass, name)) return cached;
    Word slot = find_named(get(klass, CLASS_SLOTS), name);
    if (slot) vlk_put_hash_table_eq_2_fn(st.slotd_cache, klass, name, slot);
    return slot;
}

Word slot_function(Word caller, Word class_name_arg, Word slot_name, long which)
{
    Word klass = find_class(class_name_arg);
    if (!klass) return raise(caller, SYM("errclass"), class_name_arg);
    Word s = find_named(get(finalized(klass), CLASS_SLOTS), slot_name);
    if (!s) return raise(caller, SYM("telos.no-slot-found"), class_name_arg, slot_name);
    return get(s, which);
}
VLK_DEFUN(find_slot_reader, "telos.find-slot-reader", Word class_name_arg, Word slot_name, Word caller)
{
    return slot_function(caller, class_name_arg, slot_name, EFFECTIVE_SLOT_READER);
}
VLK_DEFUN(find_slot_writer, "telos.find-slot-writer", Word class_name_arg, Word slot_name, Word caller)
{
    return slot_function(caller, class_name_arg, slot_name, EFFECTIVE_SLOT_WRITER);
}

// ---------------------------------------------------------------------------
// Checked accessors: the object must be an instance of the named class whose
// slot still has the position given, else an error names what went wrong.

enum Access { ROW_WORD, USER_FIELD, SMALL_FIELD };

Word class_name_of(Word object)
{
    Word c = class_of(object);
    return c ? class_name(c) : call(SYM("type-of"), object);
}

bool instance_of(Word object, Word klass)
{
    Word c = class_of(object);
    if (!c) return false;
    if (get(c, CLASS_FINALIZEDP)) return memq(klass, get(c, CLASS_PRECEDENCE_LIST));
    return subclassp(c, klass);
}

// Whether the object is an instance of the named class whose slot has the
// position given; a failed check is reported.
bool checked(Word caller, Word object, Word position, Word klass_name, Word slot_name)
{
    Word klass = find_class(klass_name);
    if (!klass) {
        raise(caller, SYM("telos.class-not-found"), klass_name, slot_name, class_name_of(object), object);
        return false;
    }
    if (!instance_of(object, klass)) {
        raise(caller, SYM("telos.wrong-class"), class_name_of(object), object, klass, slot_name);
        return false;
    }
    Word slot = find_named(get(finalized(klass), CLASS_SLOTS), slot_name);
    if (!slot) {
        raise(caller, SYM("telos.slot-missing"), klass_name, object, slot_name);
        return false;
    }
    if (get(slot, EFFECTIVE_SLOT_POSITION) != position) {
        raise(caller, SYM("telos.position-changed"), slot_name, klass_name, position,
              get(slot, EFFECTIVE_SLOT_POSITION), object);
        return false;
    }
    return true;
}

// Reads (or, with a value, writes) the slot at the position: a row word, or
// a field of a function object through the field functions, which check the
// object and the index.
Word access(Word caller, Access how, Word object, Word position, Opt value)
{
    if (how == USER_FIELD)
        return value.given ? call(SYM("internal.function-user-field-set"), object, position, value.value)
                           : call(SYM("function-user-field"), object, position);
    if (how == SMALL_FIELD)
        return value.given ? call(SYM("internal.small-function-user-field-set"), object, position, value.value)
                           : call(SYM("internal.small-function-user-field"), object, position);
    long p = ll_obj2int(position);
    if (!row_has(object, p)) return bad_row(caller, object, p);
    if (value.given) put(object, p, value.value);
    return get(object, p);
}

#define VLK_SAFE_ACCESSORS(c_name, reader, writer, how)                                                   \
    VLK_DEFUN(c_name##_r, reader, Word object, Word position, Word klass, Word slot)                      \
    {                                                                                                    \
        if (!checked(SELF, object, position, klass, slot)) return 0;                                     \
        return access(SELF, how, object, position, Opt{0, false});                                      \
    }                                                                                                    \
    VLK_DEFUN(c_name##_w, writer, Word object, Word position, Word klass, Word slot, Word value)          \
    {                                                                                                    \
        if (!checked(SELF, object, position, klass, slot)) return 0;                                     \
        return access(SELF, how, object, position, Opt{value, true});                                    \
    }
VLK_SAFE_ACCESSORS(safe_row, "telos.safe-ptr-row-ref", "telos.safe-ptr-row-set", ROW_WORD)
VLK_SAFE_ACCESSORS(safe_field, "telos.safe-function-user-field", "telos.safe-set-function-user-field", USER_FIELD)
VLK_SAFE_ACCESSORS(safe_small, "telos.safe-small-function-user-field", "telos.safe-set-small-function-user-field",
                   SMALL_FIELD)
#undef VLK_SAFE_ACCESSORS

// The union of the keywords of the metaclass's slots, first appearance first.
VLK_DEFUN(class_keywords, "class-keywords", Word metaclass)
{
    if (!is_class(metaclass)) return raise(SELF, SYM("errclass"), metaclass);
    Word r = 0;
    for (Word l = get(finalized(metaclass), CLASS_SLOTS); is_cons(l); l = ll_cdr(l))
        for (Word k = get(ll_car(l), SLOT_KEYWORDS); is_cons(k); k = ll_cdr(k))
            if (!memq(ll_car(k), r)) r = cons(ll_car(k), r);
    return nreverse(r);
}

// ---------------------------------------------------------------------------
// Class creation.

// Whether the class may have the superclass: its metaclass is the
// superclass's or a subclass of it. Other metaclasses add their rule to the
// generic function compatible-metaclass-p.
bool compatible_metaclass_p(Word klass, Word super)
{
    if (fbound(SYM("compatible-metaclass-p"))) return call(SYM("compatible-metaclass-p"), klass, super) != 0;
    return subclassp(class_of(klass), class_of(super));
}
VLK_ENTRY(compatible_metaclass_method, "compatible-metaclass-p", Word next, Word zero, Word klass, Word super)
{
    return subclassp(class_of(klass), class_of(super)) ? ll_t() : 0;
}

// Links the class under its superclasses, unfinalized.
void unlink_from_superclasses(Word klass);

// A class whose metaclass does not fit a superclass's becomes an empty
// finalized subclass of <object>, still registered, before the error.
void reset_class(Word klass)
{
    unlink_from_superclasses(klass);
    Word object = find_class(SYM("<object>"));
    bool is_object = klass == object;
    put(klass, CLASS_FINALIZEDP, ll_t());
    put(klass, CLASS_DIRECT_SUPERCLASSES, is_object ? 0 : list1(object));
    put(klass, CLASS_DIRECT_SUBCLASSES, 0);
    put(klass, CLASS_DIRECT_SLOTS, 0);
    put(klass, CLASS_SLOTS, 0);
    put(klass, CLASS_PRECEDENCE_LIST, is_object ? list1(object) : list2(klass, object));
    put(klass, CLASS_INSTANCE_SIZE, fix(0));
}

Word initialize_inheritance(Word klass, bool check)
{
    put(klass, CLASS_FINALIZEDP, 0);
    for (Word l = get(klass, CLASS_DIRECT_SUPERCLASSES); is_cons(l); l = ll_cdr(l)) {
        Word s = ll_car(l);
        if (check && !compatible_metaclass_p(klass, s)) {
            reset_class(klass);
            return raise(SYM("initialize-inheritance"), SYM("telos.incompatible-metaclasses"), class_name(klass),
                         class_name(s));
        }
        put(s, CLASS_DIRECT_SUBCLASSES, cons(klass, get(s, CLASS_DIRECT_SUBCLASSES)));
    }
    return klass;
}

VLK_ENTRY(initialize_inheritance_method, "initialize-inheritance", Word next, Word zero, Word klass)
{
    if (!is_class(klass)) return raise(SELF, SYM("errclass"), klass);
    return initialize_inheritance(klass, true);
}

// A new class row of the metaclass of that clan and word count.
Word allocate_class(long metaclass_clan, bool function_class, Word name, Word supers, Word slots, Word options)
{
    Word c = row(function_class ? kFunctionClassWords : kClassWords, metaclass_clan);
    put(c, CLASS_NAME, name);
    put(c, CLASS_DIRECT_SUPERCLASSES, supers);
    put(c, CLASS_DIRECT_SLOTS, slots);
    put(c, CLASS_INSTANCE_SIZE, fix(0));
    if (function_class) {
        Word prototyper = plget(options, KEY("function-prototyper"));
        put(c, FUNCTION_CLASS_PROTOTYPER, prototyper ? prototyper : call(SYM("telos.initial-function-prototyper")));
        put(c, FUNCTION_CLASS_SMALLP, plget(options, KEY("smallp")));
    }
    return c;
}

// Whether instances are made by the generic make-instance: once the
// object-access module has installed it, classes are made through it, so
// that the initialize-instance methods of their metaclasses run.
bool generic_make_instance_p()
{
    Word f = ll_symbol_function(SYM("make-instance"));
    return fbound(SYM("make-instance")) && ll_pred_objectp(f) && class_of(f) &&
           class_name(class_of(f)) == SYM("<generic-function>");
}

Word create_class(Word metaclass, Word name, Word supers, Word slots, Word options)
{
    if (generic_make_instance_p()) {
        Word a[LL_MAX_SPREAD_ARGS] = {metaclass, KEY("name"), name, KEY("direct-superclasses"), supers,
                                      KEY("direct-slots"), slots};
        long n = 7;
        for (Word l = options; is_cons(l) && n < LL_MAX_SPREAD_ARGS; l = ll_cdr(l)) a[n++] = ll_car(l);
        return call_array(SYM("make-instance"), n, a);
    }
    bool fn = subclassp(metaclass, find_class(SYM("<function-class>")));
    Word c = allocate_class(ll_obj2int(get(metaclass, CLASS_NUMBER)), fn, name, supers, slots, options);
    enter_class_as_type(c);
    return initialize_inheritance(c, true);
}

Word redefine(Word klass, Word metaclass, Word name, Word supers, Word slots, Word options);

VLK_DEFUN(make_class_fn, "telos.make-class", Word metaclass_arg, Word name, Word supers_arg, Word specs, Word options)
{
    Word metaclass = the_class(metaclass_arg);
    if (!metaclass || !metaclassp_of(metaclass))
        return raise(SYM("make-class"), SYM("telos.not-a-metaclass"),
                     metaclass ? class_name(metaclass) : metaclass_arg, name);
    if (options) {
        Word keywords = call(VLK_NAMED("class-keywords"), metaclass);
        for (Word l = options; is_cons(l) && is_cons(ll_cdr(l)); l = ll_cdr(ll_cdr(l)))
            if (!memq(ll_car(l), keywords))
                return raise(VLK_NAMED("telos.make-class"), SYM("telos.illegal-metaclass-keyword"), class_name(metaclass), name, ll_car(l),
                             ll_car(ll_cdr(l)));
    }
    Word supers = 0;
    if (!supers_arg && name != SYM("<object>")) supers_arg = list1(SYM("<object>"));
    for (Word l = supers_arg; is_cons(l); l = ll_cdr(l)) {
        Word s = the_class(ll_car(l));
        if (!s) return raise(SYM("internal.defclass"), SYM("telos.superclass-not-a-class"), name, ll_car(l));
        supers = cons(s, supers);
    }
    supers = nreverse(supers);
    Word slots = 0;
    for (Word l = specs; is_cons(l); l = ll_cdr(l)) slots = cons(call(SYM("make-direct-slot"), ll_car(l)), slots);
    slots = nreverse(slots);
    Word initargs = cons(KEY("name"), cons(name, cons(KEY("direct-superclasses"),
                                                       cons(supers, cons(KEY("direct-slots"), cons(slots, options))))));
    return call(SYM("make-class"), metaclass, name, initargs);
}

// make-class method for a metaclass name: the class of that name.
VLK_ENTRY(make_class_by_name, "make-class", Word next, Word zero, Word metaclass, Word name, Word initargs)
{
    Word c = find_class(metaclass);
    if (!c) return raise(SYM("make-class"), SYM("telos.no-metaclass"), metaclass, name);
    return call(SYM("make-class"), c, name, initargs);
}

// The cell of the property list that holds key's value, or ().
Word plcell(Word plist, Word key)
{
    for (; is_cons(plist) && is_cons(ll_cdr(plist)); plist = ll_cdr(ll_cdr(plist)))
        if (ll_car(plist) == key) return ll_cdr(plist);
    return 0;
}

// The initargs without name:, direct-superclasses: and direct-slots:: the
// class options.
Word class_options(Word initargs)
{
    Word r = 0;
    for (Word l = initargs; is_cons(l) && is_cons(ll_cdr(l)); l = ll_cdr(ll_cdr(l))) {
        Word k = ll_car(l);
        if (k == KEY("name") || k == KEY("direct-superclasses") || k == KEY("direct-slots")) continue;
        r = cons(ll_car(ll_cdr(l)), cons(k, r));
    }
    return nreverse(r);
}

// make-class method for a metaclass: a new class, or the existing class of
// that name redefined.
VLK_ENTRY(make_class_method, "make-class", Word next, Word zero, Word metaclass, Word name, Word initargs)
{
    Word existing = find_class(name);
    if (!metaclass || !metaclassp_of(metaclass))
        return raise(SYM("make-class"), SYM("telos.not-a-metaclass"), metaclass ? class_name(metaclass) : 0, name);
    Word cell = plcell(initargs, KEY("direct-superclasses"));
    Word written = cell ? ll_car(cell) : 0;
    if (!written && name != SYM("<object>")) return raise(SYM("make-class"), SYM("telos.no-superclasses"), name);
    Word supers = 0;
    for (Word l = written; is_cons(l); l = ll_cdr(l)) {
        Word s = the_class(ll_car(l));
        if (!s) return raise(SYM("internal.defclass"), SYM("telos.superclass-not-a-class"), name, ll_car(l));
        supers = cons(s, supers);
    }
    supers = nreverse(supers);
    if (cell) ll_rplaca(cell, supers);
    if (plget(initargs, KEY("name")) != name) initargs = cons(KEY("name"), cons(name, initargs));
    Word slots = plget(initargs, KEY("direct-slots")), options = class_options(initargs);
    if (existing) return redefine(existing, metaclass, name, supers, slots, options);
    return create_class(metaclass, name, supers, slots, options);
}

// ---------------------------------------------------------------------------
// Redefinition.

// Whether x is a row long enough to be read as a direct slot.
bool slot_row_p(Word x) { return ll_rowp(x) && ll_row_length(x) >= kDirectSlotWords * VLK_WORD_BYTES; }

// The change level of a direct slot: t when its name or slot class changed,
// can-keep-instances when only its initial value, keywords or slot initargs
// did, () when nothing did.
Word direct_slot_changed(Word n, Word o)
{
    if (get(n, SLOT_NAME) != get(o, SLOT_NAME) || get(n, DIRECT_SLOT_SLOT_CLASS) != get(o, DIRECT_SLOT_SLOT_CLASS))
        return ll_t();
    if (get(n, SLOT_INITFUNCTION) != get(o, SLOT_INITFUNCTION) ||
        !call(SYM("equal"), get(n, SLOT_KEYWORDS), get(o, SLOT_KEYWORDS)) ||
        !call(SYM("equal"), get(n, DIRECT_SLOT_SLOT_INITARGS), get(o, DIRECT_SLOT_SLOT_INITARGS)))
        return SYM("can-keep-instances");
    return 0;
}
VLK_ENTRY(direct_slot_changed_method, "telos.direct-slot-changed-p", Word next, Word zero, Word klass, Word n,
          Word o)
{
    if (!slot_row_p(n)) return not_a(SYM("telos.direct-slot-changed-p"), SYM("<direct-slot>"), SYM("slot"), n);
    if (!slot_row_p(o)) return not_a(SYM("telos.direct-slot-changed-p"), SYM("<direct-slot>"), SYM("slot"), o);
    return direct_slot_changed(n, o);
}

bool same_list(Word a, Word b)
{
    for (; is_cons(a) && is_cons(b); a = ll_cdr(a), b = ll_cdr(b))
        if (ll_car(a) != ll_car(b)) return false;
    return !is_cons(a) && !is_cons(b);
}

// The change level of a redefinition: t when the metaclass, the name, the
// superclasses, the number of slots or any slot's name or slot class changes,
// or any class option is given; can-keep-instances when only slots' initial
// values, keywords or slot initargs change; () when nothing does.
Word changed_level(Word klass, Word metaclass, Word initargs)
{
    if (the_class(metaclass) != class_of(klass)) return ll_t();
    Word level = 0;
    for (Word l = initargs; is_cons(l); l = is_cons(ll_cdr(l)) ? ll_cdr(ll_cdr(l)) : 0) {
        Word key = ll_car(l), value = is_cons(ll_cdr(l)) ? ll_car(ll_cdr(l)) : 0;
        if (key == KEY("name")) {
            if (value != class_name(klass)) return ll_t();
        } else if (key == KEY("direct-superclasses")) {
            if (!same_list(value, get(klass, CLASS_DIRECT_SUPERCLASSES))) return ll_t();
        } else if (key == KEY("direct-slots")) {
            Word old = get(klass, CLASS_DIRECT_SLOTS);
            if (llength(value) != llength(old)) return ll_t();
            for (Word a = value, b = old; is_cons(a); a = ll_cdr(a), b = ll_cdr(b)) {
                Word slot_level = call(SYM("telos.direct-slot-changed-p"), klass, ll_car(a), ll_car(b));
                if (slot_level == ll_t()) return ll_t();
                if (slot_level) level = SYM("can-keep-instances");
            }
        } else {
            return ll_t();
        }
    }
    return level;
}
VLK_ENTRY(class_changed_method, "telos.class-changed-p", Word next, Word zero, Word klass, Word metaclass,
          Word initargs)
{
    return changed_level(klass, metaclass, initargs);
}

// The obsolete name: "<obsolete-" name "-" N ">", N the gensym counter after
// one increment (the digits that end the name of a new gensym).
Word obsolete_name(Word name)
{
    Word g = call(SYM("gensym"));
    const char *gs = ll_symbol_name_chars(g);
    size_t gl = ll_symbol_name_length(g), d = gl;
    while (d > 0 && gs[d - 1] >= '0' && gs[d - 1] <= '9') d--;
    char buffer[600];
    int n = snprintf(buffer, sizeof buffer, "<obsolete-%.*s-%.*s>", int(ll_symbol_name_length(name) > 500 ? 500 : ll_symbol_name_length(name)),
                     ll_symbol_name_chars(name), int(gl - d), gs + d);
    (void)n;
    return vlk_string2symbol(buffer);
}

// Hands the class's clan to a new obsolete class; with reenter, the class
// takes a new clan under its name. Subclasses follow. A class that was never
// finalized has no instances and is left alone; one finalized before and
// unfinalized by a compatible redefinition may have instances, so it counts
// as finalized (it has a precedence list).
void hand_clan_over(Word klass, Word name, Word clan, Word obsolete, Word metaclass, Word super);
Word old_class_keyword() { return vlk_keyword(VLK_NAMED("telos"), ll_make_string_copying_c("old-class")); }
void make_obsolete(Word klass, bool reenter)
{
    VLK_CHECK_NATIVE_STACK();
    if (!get(klass, CLASS_FINALIZEDP) && !get(klass, CLASS_PRECEDENCE_LIST)) return;
    Word name = class_name(klass), clan = get(klass, CLASS_NUMBER), obsolete = obsolete_name(name);
    Word metaclass = find_class(SYM("<obsolete-class>"));
    Word super = find_class(SYM("<obsolete-object>"));
    if (metaclass && super && generic_make_instance_p()) {
        // The initialize-instance method of <obsolete-class> hands the clan over.
        call(SYM("make-class"), metaclass, obsolete,
             cons(KEY("direct-superclasses"), cons(list1(super), cons(old_class_keyword(), list1(klass)))));
    } else {
        hand_clan_over(klass, name, clan, obsolete, metaclass, super);
    }
    if (reenter) enter_class_as_type(klass);
    put(klass, CLASS_FINALIZEDP, 0);
    for (Word l = get(klass, CLASS_DIRECT_SUBCLASSES); is_cons(l); l = ll_cdr(l)) make_obsolete(ll_car(l), reenter);
}

// The obsolete class made directly, before the generic instance creation
// exists: it takes the clan of the class and the types forget the class's
// name.
void hand_clan_over(Word klass, Word name, Word clan, Word obsolete, Word metaclass, Word super)
{
    Word names = typenames();
    long c = ll_obj2int(clan);
    if (size_t(c) < ll_vector_length(names) && get(names, c) == name) put(names, c, obsolete);
    Word types = static_of(SYM("internal.type-table"));
    vlk_put_hash_table_eq_1_fn(types, obsolete, clan);
    call(SYM("htrem"), types, name);
    call(SYM("htrem"), find_table(), name);
    if (!metaclass) metaclass = class_of(klass);
    if (!super) super = find_class(SYM("<object>"));
    bool fn = subclassp(metaclass, find_class(SYM("<function-class>")));
    Word o = allocate_class(ll_obj2int(get(metaclass, CLASS_NUMBER)), fn, obsolete, list1(super), 0, 0);
    add_class(obsolete, o, clan);
    initialize_inheritance(o, false);
}

// Clears the caches of the generic functions of the direct methods of the
// class and of all its superclasses.
void clear_hierarchy_caches(Word klass)
{
    VLK_CHECK_NATIVE_STACK();
    clear_direct_caches(klass);
    for (Word l = get(klass, CLASS_DIRECT_SUPERCLASSES); is_cons(l); l = ll_cdr(l))
        clear_hierarchy_caches(ll_car(l));
}

void unlink_from_superclasses(Word klass)
{
    for (Word l = get(klass, CLASS_DIRECT_SUPERCLASSES); is_cons(l); l = ll_cdr(l))
        put(ll_car(l), CLASS_DIRECT_SUBCLASSES, remq(klass, get(ll_car(l), CLASS_DIRECT_SUBCLASSES)));
}

// redefine-class method: an incompatible change hands the instances to
// obsolete classes and gives the class a new clan; any change stores the new
// definition and links the class again, unfinalized.
VLK_ENTRY(redefine_method, "redefine-class", Word next, Word zero, Word klass, Word metaclass, Word initargs)
{
    Word level = call(SYM("telos.class-changed-p"), klass, metaclass, initargs);
    if (level == ll_t()) {
        if (call(VLK_NAMED("metaclassp"), klass))
            return raise(SYM("redefine-class"), SYM("telos.cant-redefine-metaclass"), class_name(klass));
        Word m = the_class(metaclass);
        if (class_of(klass) != m)
            return raise(SYM("redefine-class"), SYM("telos.cannot-change-metaclass"), class_name(klass),
                         class_name(class_of(klass)), m ? class_name(m) : metaclass);
        make_obsolete(klass, true);
        clear_hierarchy_caches(klass);
    }
    if (!level) return klass;
    unlink_from_superclasses(klass);
    put(klass, CLASS_DIRECT_SUPERCLASSES, plget(initargs, KEY("direct-superclasses")));
    put(klass, CLASS_DIRECT_SLOTS, plget(initargs, KEY("direct-slots")));
    enter_class_as_type(klass);
    return initialize_inheritance(klass, true);
}

Word redefine(Word klass, Word metaclass, Word name, Word supers, Word slots, Word options)
{
    Word initargs = cons(KEY("name"), cons(name, cons(KEY("direct-superclasses"),
                                                       cons(supers, cons(KEY("direct-slots"), cons(slots, options))))));
    return call(SYM("redefine-class"), klass, metaclass, initargs);
}

// undefine-class method: the instances of the class and of its subclasses
// pass to obsolete classes and the name no longer finds the class. A class
// never finalized has no instances: only its name is forgotten.
VLK_ENTRY(undefine_method, "undefine-class", Word next, Word zero, Word klass)
{
    unlink_from_superclasses(klass);
    make_obsolete(klass, false);
    if (find_class(class_name(klass)) == klass) call(SYM("htrem"), find_table(), class_name(klass));
    clear_hierarchy_caches(klass);
    return class_name(klass);
}

// ---------------------------------------------------------------------------
// Constructors.

enum StructureConstructorField { SC_CLAN, SC_POSITIONS, SC_SIZE, SC_NAME, SC_INITS };
VLK_ENTRY(structure_constructor, "telos.structure-constructor", Self self, Rest args)
{
    Word positions = self.system_field(SC_POSITIONS);
    long n = long(ll_vector_length(positions)), size = ll_obj2int(self.system_field(SC_SIZE));
    if (args.n != n)
        return call(SYM("internal.errorwna"), self.system_field(SC_NAME), fix(n), fix(n), fix(args.n));
    Word r = lli_make_array(size * VLK_WORD_BYTES, ll_obj2int(self.system_field(SC_CLAN)) * 4 + 3);
    Word marker = call(SYM("unbound-slot-value"));
    for (long i = 0; i < size; i++) put(r, i, marker);
    for (Word l = self.system_field(SC_INITS); is_cons(l); l = ll_cdr(l)) {
        Word v = funcall(ll_cdr(ll_car(l)));
        put(r, ll_obj2int(ll_car(ll_car(l))), v);
    }
    for (long i = 0; i < n; i++) put(r, ll_obj2int(get(positions, i)), args[i]);
    return r;
}

enum ClassConstructorField { CC_CLASS, CC_KEYWORDS, CC_NAME };
VLK_ENTRY(class_constructor, "choose-constructor-lambda", Self self, Rest args)
{
    Word keywords = self.system_field(CC_KEYWORDS);
    long n = llength(keywords);
    if (args.n != n) return call(SYM("internal.errorwna"), SYM("choose-constructor-lambda"), fix(n), fix(n), fix(args.n));
    Word a[LL_MAX_SPREAD_ARGS];
    long k = 0;
    a[k++] = self.system_field(CC_CLASS);
    for (long i = 0; i < n && k + 1 < LL_MAX_SPREAD_ARGS; i++, keywords = ll_cdr(keywords)) {
        a[k++] = ll_car(keywords);
        a[k++] = args[i];
    }
    return ll_array_apply(ll_symbol_function(SYM("make-instance")), k, a);
}

VLK_ENTRY(keyword_constructor, "telos.keyword-constructor", Self self, Rest args)
{
    Word a[LL_MAX_SPREAD_ARGS];
    long k = 0;
    a[k++] = self.system_field(0);
    for (long i = 0; i < args.n && k < LL_MAX_SPREAD_ARGS; i++) a[k++] = args[i];
    return ll_array_apply(ll_symbol_function(SYM("make-instance")), k, a);
}

bool structure_class_p(Word klass)
{
    Word sc = find_class(SYM("<structure-class>"));
    return sc && subclassp(class_of(klass), sc);
}

Word keyword_slot_list(Word slots)
{
    Word r = 0;
    for (; is_cons(slots); slots = ll_cdr(slots)) {
        Word s = ll_car(slots);
        r = cons(cons(KEY("name"), cons(get(s, SLOT_NAME), cons(KEY("keywords"), list1(get(s, SLOT_KEYWORDS))))), r);
    }
    return nreverse(r);
}

Word make_structure_constructor(Word klass, Word keywords, Opt name)
{
    Word slots = get(finalized(klass), CLASS_SLOTS);
    long n = llength(keywords);
    Word positions = llv_make_vector(n * VLK_WORD_BYTES, 0);
    long i = 0;
    for (Word k = keywords; is_cons(k); k = ll_cdr(k), i++) {
        Word found = 0;
        for (Word l = slots; is_cons(l) && !found; l = ll_cdr(l))
            if (memq(ll_car(k), get(ll_car(l), SLOT_KEYWORDS))) found = ll_car(l);
        if (!found)
            return raise(SYM("make-constructor"), SYM("telos.keyword-not-found"), ll_car(k), class_name(klass),
                         keyword_slot_list(slots));
        put(positions, i, get(found, EFFECTIVE_SLOT_POSITION));
    }
    Word inits = 0;
    for (Word l = slots; is_cons(l); l = ll_cdr(l)) {
        Word p = get(ll_car(l), EFFECTIVE_SLOT_POSITION);
        bool given = false;
        for (long j = 0; j < n; j++) given |= get(positions, j) == p;
        if (!given) inits = cons(cons(p, get(ll_car(l), SLOT_INITFUNCTION)), inits);
    }
    Word the_name = name.given ? name.value : 0;
    if (!name.given) {
        char buffer[600];
        snprintf(buffer, sizeof buffer, "_constructor_for_%.*s",
                 int(ll_symbol_name_length(class_name(klass)) > 500 ? 500 : ll_symbol_name_length(class_name(klass))),
                 ll_symbol_name_chars(class_name(klass)));
        the_name = vlk_string2symbol(buffer);
    }
    return closure(&entry<structure_constructor>, get(klass, CLASS_NUMBER), positions, fix(llength(slots)), the_name,
                   nreverse(inits));
}

VLK_DEFUN(make_constructor, "make-constructor", Word klass, Word keywords, Opt name)
{
    if (!is_class(klass)) return raise(SYM("make-constructor"), SYM("errclass"), klass);
    if (structure_class_p(klass)) return make_structure_constructor(klass, keywords, name);
    Word accepted = call(VLK_NAMED("class-keywords"), klass);
    for (Word k = keywords; is_cons(k); k = ll_cdr(k))
        if (!memq(ll_car(k), accepted))
            return raise(SYM("telos.validate-constructor-args"), SYM("telos.invalid-constructor-args"),
                         class_name(klass), ll_car(k));
    return closure(&entry<class_constructor>, klass, keywords, name.or_else(0));
}

VLK_DEFUN(make_keyword_constructor, "make-keyword-constructor", Word klass)
{
    if (!is_class(klass)) return raise(SELF, SYM("errclass"), klass);
    return closure(&entry<keyword_constructor>, klass);
}

// ---------------------------------------------------------------------------
// Structure descriptions as classes.

Word shorthand(Word f)
{
    if (f == 0) return ll_symbol_function(SYM("false"));
    if (f == ll_t()) return ll_symbol_function(SYM("true"));
    if (f == fix(0)) return ll_symbol_function(SYM("zero"));
    return f;
}

// One direct slot per own field, as far as the three vectors all reach.
Word description_slots(Word d)
{
    Word names = call(SYM("internal.sd-local-field-names"), d), keywords = call(SYM("internal.sd-local-keywords"), d);
    Word initfunctions = call(SYM("internal.sd-local-initfunctions"), d);
    size_t n = ll_vector_length(names);
    if (ll_vector_length(keywords) < n) n = ll_vector_length(keywords);
    if (ll_vector_length(initfunctions) < n) n = ll_vector_length(initfunctions);
    Word r = 0;
    for (size_t i = 0; i < n; i++)
        r = cons(new_direct_slot(ll_row_ref(names, i), shorthand(ll_row_ref(initfunctions, i)),
                                 list1(ll_row_ref(keywords, i)), 0, 0),
                 r);
    return nreverse(r);
}

constexpr const char *kBootstrapOrder[] = {
    "<object>", "<class>", "<structure-class>", "<function-class>", "<function>", "<generic-function>",
    "<reader-generic-function>", "<writer-generic-function>", "<method>", "<accessor-method>", "<reader-method>",
    "<writer-method>", "<slot>", "<direct-slot>", "<effective-slot>", "<local-slot>", "<collection>", "<sequence>",
    "<list>", "<null>", "<id>", "<symbol>", "<keyword>"};

long bootstrap_index(Word name)
{
    for (long i = 0; i < long(sizeof kBootstrapOrder / sizeof *kBootstrapOrder); i++)
        if (vlk_string2symbol(kBootstrapOrder[i]) == name) return i;
    return -1;
}

Word convert_description(Word d);
Word convert_name(Word name)
{
    if (Word c = find_class(name)) return c;
    Word d = call(SYM("internal.find-structure-description"), name);
    return d ? convert_description(d) : 0;
}

// Makes the class of a description with the clan its type already has; its
// super structure first.
Word convert_description(Word d)
{
    VLK_CHECK_NATIVE_STACK();
    Word name = call(SYM("internal.sd-name"), d);
    if (Word c = find_class(name)) return c;
    Word metaclass_name = call(SYM("internal.sd-metaclass"), d);
    long b = bootstrap_index(name);
    if (b >= 0 && b < 4) metaclass_name = SYM("<class>");
    Word supers = 0;
    if (name != SYM("<object>")) {
        Word s = call(SYM("internal.sd-super-structure"), d);
        Word super = is_symbol(s) && s != name ? convert_name(s) : is_class(s) ? s : 0;
        if (!super) super = convert_name(SYM("<object>"));
        supers = list1(super);
    }
    bool fn = metaclass_name == SYM("<function-class>");
    Word options = fn ? cons(KEY("function-prototyper"), list1(call(SYM("internal.sd-function-prototyper"), d))) : 0;
    Word c = allocate_class(ll_obj2int(call(SYM("type-clan"), metaclass_name)), fn, name, supers,
                            description_slots(d), options);
    initialize_inheritance(c, false);
    finalize(c);
    return add_class(name, c, call(SYM("type-clan"), name));
}

VLK_DEFUN(convert_structure_classes, "telos.convert-structure-classes")
{
    for (const char *n : kBootstrapOrder) convert_name(vlk_string2symbol(n));
    Word names = typenames();
    for (size_t i = 0; i < ll_vector_length(names); i++) {
        Word name = ll_row_ref(names, i);
        if (is_symbol(name)) convert_name(name);
    }
    set_static_value(ll_static_addr(SYM("internal.converted-structure-classes")), ll_t());
    return 0;
}

VLK_DEFUN(description_lt, "telos.description-lt", Word d1, Word d2)
{
    Word a = call(SYM("internal.sd-name"), d1), b = call(SYM("internal.sd-name"), d2);
    long i = bootstrap_index(a), j = bootstrap_index(b);
    if (i >= 0 && j >= 0) return i < j ? ll_t() : 0;
    if (i >= 0) return ll_t();
    if (j >= 0) return 0;
    Word ca = find_class(a), cb = find_class(b);
    return ca && cb && subclassp(cb, ca) ? ll_t() : 0;
}

// An early method's signature names its specializers: each name becomes the
// class of that name (a name of no class stays, so that no specializer is
// lost), the method becomes a direct method of each class, and its generic
// function's cache is cleared. A signature with no name of a class (already
// converted) is left as it is.
Word convert_method(Word method)
{
    Word gf = get(method, METHOD_GENERIC_FUNCTION), head = cons(0, 0), last = head;
    bool named = false;
    for (Word l = get(method, METHOD_SIGNATURE); is_cons(l); l = ll_cdr(l))
        named |= is_symbol(ll_car(l)) && find_class(ll_car(l));
    if (!named) return method;
    for (Word l = get(method, METHOD_SIGNATURE); is_cons(l); l = ll_cdr(l)) {
        Word s = ll_car(l), c = is_symbol(s) ? find_class(s) : s;
        Word cell = list1(c ? c : s);
        ll_rplacd(last, cell);
        last = cell;
    }
    Word signature = ll_cdr(head);
    if (gf)
        for (Word l = signature; is_cons(l); l = ll_cdr(l))
            if (is_class(ll_car(l))) call(SYM("telos.add-direct-method-class-method"), ll_car(l), method);
    put(method, METHOD_SIGNATURE, signature);
    if (gf && fbound(SYM("clear-generic-function-cache"))) call(SYM("clear-generic-function-cache"), gf);
    return method;
}

// Converts each early method once: system field 0 is the table of those done.
VLK_ENTRY(convert_early_method, "telos.convert-methods", Self self, Word klass, Word method)
{
    Word done = self.system_field(0);
    if (vlk_get_hash_table_eq_1_fn(done, method)) return 0;
    convert_method(method);
    vlk_put_hash_table_eq_1_fn(done, method, ll_t());
    return 0;
}

// The classes of metaclass <class> converted at bootstrap were finalized
// before the slot-function protocol could run: their slots take the reader
// and writer generic functions before the early methods are converted (the
// new accessor methods among them), a superclass's before its subclasses'
// (which add their methods to the inherited ones). The metaobjects of the
// other metaclasses keep their direct readers, and the kernel its unchecked
// accessors by position.
void convert_plain_class_slots()
{
    Word plain = find_class(SYM("<class>"));
    for (const char *n : kBootstrapOrder) {
        Word klass = find_class(vlk_string2symbol(n));
        if (!klass || class_of(klass) != plain || !get(klass, CLASS_FINALIZEDP)) continue;
        Word supers = get(klass, CLASS_DIRECT_SUPERCLASSES);
        Word super_slots = is_cons(supers) ? get(ll_car(supers), CLASS_SLOTS) : 0;
        for (Word l = get(klass, CLASS_SLOTS); is_cons(l); l = ll_cdr(l)) {
            Word e = ll_car(l), r = get(e, EFFECTIVE_SLOT_READER);
            if (ll_pred_objectp(r) && class_of(r) == find_class(SYM("<reader-generic-function>"))) continue;
            Word i = find_named(super_slots, get(e, SLOT_NAME));
            put(e, EFFECTIVE_SLOT_READER, i ? call(SYM("specialize-slot-reader"), e, klass, get(i, EFFECTIVE_SLOT_READER))
                                            : call(SYM("compute-slot-reader"), e, klass));
            put(e, EFFECTIVE_SLOT_WRITER, i ? call(SYM("specialize-slot-writer"), e, klass, get(i, EFFECTIVE_SLOT_WRITER))
                                            : call(SYM("compute-slot-writer"), e, klass));
        }
    }
}

VLK_DEFUN(convert_methods, "telos.convert-methods")
{
    convert_plain_class_slots();
    Word done = vlk_make_row_hash(fix(1), 0, 1, 33, 3);
    call(SYM("telos.map-early-methods"), closure(&entry<convert_early_method>, done));
    call(SYM("telos.clear-early-methods"));
    return 0;
}

// Before the bootstrap conversion there is no class protocol to use: the
// structure becomes a class when the conversion runs.
VLK_DEFUN(make_structure_class, "make-structure-class", Word d)
{
    if (!static_of(SYM("internal.converted-structure-classes"))) return 0;
    Word name = call(SYM("internal.sd-name"), d);
    Word metaclass = the_class(call(SYM("internal.sd-metaclass"), d));
    if (!metaclass) return raise(VLK_NAMED("make-structure-class"), SYM("errclass"), call(SYM("internal.sd-metaclass"), d));
    Word s = call(SYM("internal.sd-super-structure"), d), super = 0;
    if (is_symbol(s)) {
        super = find_class(s);
        if (!super) {
            if (fbound(SYM("warn")))
                call(SYM("warn"), SYM("defstructure"), SYM("telos.superstructure-not-defined--using-object"), s, name);
            super = find_class(SYM("<object>"));
        }
    } else if (!s) {
        super = name == SYM("<object>") ? 0 : find_class(SYM("<object>"));
    } else {
        super = s;
    }
    Word supers = super ? list1(super) : 0;
    Word options = call(SYM("internal.sd-metaclass"), d) == SYM("<function-class>")
                       ? cons(KEY("function-prototyper"), list1(call(SYM("internal.sd-function-prototyper"), d)))
                       : 0;
    Word slots = description_slots(d);
    if (Word existing = find_class(name)) return redefine(existing, metaclass, name, supers, slots, options);
    return create_class(metaclass, name, supers, slots, options);
}

// Until the object-access module binds the final class-of and subclassp,
// generic functions dispatch on type names with the subclassp of the
// structures, which knows no class made by make-class. This subclassp also
// follows the first superclasses of the class of that name, so that the
// protocol's methods apply to the classes of new metaclasses. The walk is
// bounded by the number of clans: a chain that loops ends.
VLK_ENTRY(class_aware_subclassp, "subclassp", Word c1, Word c2)
{
    if (funcall(st.early_subclassp, c1, c2)) return ll_t();
    if (!is_symbol(c1) || !is_symbol(c2)) return 0;
    Word k = find_class(c1);
    for (size_t n = ll_vector_length(class_table()) + 1; k && n > 0; n--) {
        if (class_name(k) == c2) return ll_t();
        Word supers = get(k, CLASS_DIRECT_SUPERCLASSES);
        k = is_cons(supers) ? ll_car(supers) : 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The reader and writer protocol: generic functions that make the reader and
// writer of an effective slot for its class, and adapt an inherited one.

Word slot_position(Word slot) { return get(slot, EFFECTIVE_SLOT_POSITION); }

// Method functions of reader and writer methods: row word p of the object.
VLK_ENTRY(reader_method_function, "telos.slot-reader-method", Self self, Word next, Word zero, Word object)
{
    long p = ll_obj2int(self.system_field(0));
    return row_has(object, p) ? get(object, p) : bad_row(SELF, object, p);
}
VLK_ENTRY(writer_method_function, "telos.slot-writer-method", Self self, Word next, Word zero, Word object,
          Word value)
{
    long p = ll_obj2int(self.system_field(0));
    if (!row_has(object, p)) return bad_row(SELF, object, p);
    put(object, p, value);
    return value;
}
VLK_ENTRY(reader_mf_method, "compute-slot-reader-method-function", Word next, Word zero, Word slot, Word klass)
{
    return closure(&entry<reader_method_function>, slot_position(slot));
}
VLK_ENTRY(writer_mf_method, "compute-slot-writer-method-function", Word next, Word zero, Word slot, Word klass)
{
    return closure(&entry<writer_method_function>, slot_position(slot));
}

// An accessor method of the class for the slot, not yet attached.
Word make_accessor_method(Word method_class, Word signature, long required, Word mf, Word slot)
{
    Word m = call(SYM("telos.make-method"), 0, signature, fix(required * 257), mf, method_class);
    put(m, ACCESSOR_METHOD_SLOT, slot);
    return m;
}
VLK_DEFUN(make_reader_method, "telos.make-reader-method", Word mf, Word slot, Word klass)
{
    return make_accessor_method(SYM("<reader-method>"), list1(klass), 1, mf, slot);
}
VLK_DEFUN(make_writer_method, "telos.make-writer-method", Word mf, Word slot, Word klass)
{
    return make_accessor_method(SYM("<writer-method>"), cons(klass, list1(find_class(SYM("<object>")))), 2, mf, slot);
}

// A new unnamed reader (writer) generic function with the one method of the
// class.
Word accessor_gf(bool writer, Word slot, Word klass)
{
    Word gf = call(SYM("telos.make-generic-function"),
                   writer ? SYM("<writer-generic-function>") : SYM("<reader-generic-function>"), 0,
                   fix(writer ? 514 : 257), SYM("<method>"), 0);
    Word mf = call(writer ? SYM("compute-slot-writer-method-function") : SYM("compute-slot-reader-method-function"),
                   slot, klass);
    call(SYM("add-method"), gf,
         call(writer ? SYM("telos.make-writer-method") : SYM("telos.make-reader-method"), mf, slot, klass));
    return gf;
}
VLK_ENTRY(structure_reader_method, "compute-slot-reader", Word next, Word zero, Word slot, Word klass)
{
    return position_reader(slot_position(slot));
}
VLK_ENTRY(structure_writer_method, "compute-slot-writer", Word next, Word zero, Word slot, Word klass)
{
    return position_writer(slot_position(slot));
}
VLK_ENTRY(function_reader_method, "compute-slot-reader", Word next, Word zero, Word slot, Word klass)
{
    return slot_reader_for(klass, slot_position(slot));
}
VLK_ENTRY(function_writer_method, "compute-slot-writer", Word next, Word zero, Word slot, Word klass)
{
    return slot_writer_for(klass, slot_position(slot));
}
VLK_ENTRY(class_reader_method, "compute-slot-reader", Word next, Word zero, Word slot, Word klass)
{
    return accessor_gf(false, slot, klass);
}
VLK_ENTRY(class_writer_method, "compute-slot-writer", Word next, Word zero, Word slot, Word klass)
{
    return accessor_gf(true, slot, klass);
}

// Structure and function classes: the inherited function serves unchanged
// while it reads the slot's position. A function class inherits from all its
// superclasses, so a slot of a later one can move: it then gets a function
// of its new position.
bool reads_other_position(Word f, Word p, bool writer)
{
    if (!ll_pred_objectp(f) || !call(SYM("functionp"), f) || llv_len_function_system_fields(f) < VLK_WORD_BYTES)
        return false;
    Word code = ll_row_ref(f, 0);
    bool ours = writer ? code == Word(&entry<row_writer>) || code == Word(&entry<field_writer>) ||
                             code == Word(&entry<small_field_writer>)
                       : code == Word(&entry<row_reader>) || code == Word(&entry<field_reader>) ||
                             code == Word(&entry<small_field_reader>);
    return ours && ll_row_ref(f, 2) != p;
}
VLK_ENTRY(keep_inherited_reader, "specialize-slot-reader", Word next, Word zero, Word slot, Word klass, Word inherited)
{
    if (reads_other_position(inherited, slot_position(slot), false)) return call(SYM("compute-slot-reader"), slot, klass);
    return inherited;
}
VLK_ENTRY(keep_inherited_writer, "specialize-slot-writer", Word next, Word zero, Word slot, Word klass, Word inherited)
{
    if (reads_other_position(inherited, slot_position(slot), true)) return call(SYM("compute-slot-writer"), slot, klass);
    return inherited;
}
// A plain class adds its own method to the inherited generic function; an
// inherited function that is no generic function (the shared functions of
// the classes made before the protocol) serves unchanged at the same position.
Word specialize(bool writer, Word slot, Word klass, Word inherited)
{
    if (ll_pred_objectp(inherited) && class_of(inherited) != find_class(SYM("<reader-generic-function>")) &&
        class_of(inherited) != find_class(SYM("<writer-generic-function>")))
        return inherited;
    Word mf = call(writer ? SYM("compute-slot-writer-method-function") : SYM("compute-slot-reader-method-function"),
                   slot, klass);
    call(SYM("add-method"), inherited,
         call(writer ? SYM("telos.make-writer-method") : SYM("telos.make-reader-method"), mf, slot, klass));
    return inherited;
}
VLK_ENTRY(specialize_reader_method, "specialize-slot-reader", Word next, Word zero, Word slot, Word klass,
          Word inherited)
{
    return specialize(false, slot, klass, inherited);
}
VLK_ENTRY(specialize_writer_method, "specialize-slot-writer", Word next, Word zero, Word slot, Word klass,
          Word inherited)
{
    return specialize(true, slot, klass, inherited);
}

VLK_ENTRY(slot_missing_method, "slot-missing", Word next, Word zero, Word object, Word name)
{
    return call(SYM("telos.slot-missing-using-class"), class_of(object), object, name);
}
VLK_ENTRY(slot_missing_using_class_method, "telos.slot-missing-using-class", Word next, Word zero, Word klass,
          Word object, Word name)
{
    return raise(SYM("slot-missing"), SYM("telos.slot-missing"), class_name(klass), object, name);
}
VLK_ENTRY(slot_unbound_method, "slot-unbound", Word next, Word zero, Word object, Word slot)
{
    return raise(SYM("slot-unbound"), SYM("telos.unbound-slot"), get(slot, SLOT_NAME), class_name_of(object), object);
}

// A generic function of that many required arguments, bound to its name.
Word define_generic(Word name, long required)
{
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), name, fix(required * 257),
                   SYM("<method>"), 0);
    ll_set_symbol_function(name, gf);
    return gf;
}
void define_method(Word gf, long required, Word specializers, Word function)
{
    call(SYM("telos.make-defined-method"), gf, 0, fix(required * 257), specializers, function, SYM("<method>"));
}

// The generic functions that make and adapt slot readers and writers, and
// the error hooks of slot access.
void define_slot_function_protocol()
{
    Word local_sc = list2(SYM("<local-slot>"), SYM("<structure-class>"));
    Word local_fc = list2(SYM("<local-slot>"), SYM("<function-class>"));
    Word effective_c = list2(SYM("<effective-slot>"), SYM("<class>"));
    Word gf = define_generic(SYM("compute-slot-reader"), 2);
    define_method(gf, 2, local_fc, closure(&entry<function_reader_method>));
    define_method(gf, 2, local_sc, closure(&entry<structure_reader_method>));
    define_method(gf, 2, effective_c, closure(&entry<class_reader_method>));
    gf = define_generic(SYM("compute-slot-writer"), 2);
    define_method(gf, 2, local_fc, closure(&entry<function_writer_method>));
    define_method(gf, 2, local_sc, closure(&entry<structure_writer_method>));
    define_method(gf, 2, effective_c, closure(&entry<class_writer_method>));
    gf = define_generic(SYM("compute-slot-reader-method-function"), 2);
    define_method(gf, 2, list2(SYM("<local-slot>"), SYM("<class>")), closure(&entry<reader_mf_method>));
    gf = define_generic(SYM("compute-slot-writer-method-function"), 2);
    define_method(gf, 2, list2(SYM("<local-slot>"), SYM("<class>")), closure(&entry<writer_mf_method>));
    for (int w = 0; w < 2; w++) {
        gf = define_generic(w ? SYM("specialize-slot-writer") : SYM("specialize-slot-reader"), 3);
        define_method(gf, 3, list3(SYM("<local-slot>"), SYM("<structure-class>"), SYM("<object>")),
                      closure(w ? &entry<keep_inherited_writer> : &entry<keep_inherited_reader>));
        define_method(gf, 3, list3(SYM("<local-slot>"), SYM("<function-class>"), SYM("<object>")),
                      closure(w ? &entry<keep_inherited_writer> : &entry<keep_inherited_reader>));
        define_method(gf, 3, list3(SYM("<effective-slot>"), SYM("<class>"), SYM("<object>")),
                      closure(w ? &entry<specialize_writer_method> : &entry<specialize_reader_method>));
    }
    gf = define_generic(SYM("slot-missing"), 2);
    define_method(gf, 2, list2(SYM("<object>"), SYM("<object>")), closure(&entry<slot_missing_method>));
    gf = define_generic(SYM("telos.slot-missing-using-class"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<object>"), SYM("<object>")),
                  closure(&entry<slot_missing_using_class_method>));
    gf = define_generic(SYM("slot-unbound"), 2);
    define_method(gf, 2, list2(SYM("<object>"), SYM("<object>")), closure(&entry<slot_unbound_method>));
}

void define_protocol()
{
    Word gf = define_generic(SYM("make-class"), 3);
    define_method(gf, 3, list3(SYM("<symbol>"), SYM("<object>"), SYM("<object>")), closure(&entry<make_class_by_name>));
    define_method(gf, 3, list3(SYM("<class>"), SYM("<object>"), SYM("<object>")), closure(&entry<make_class_method>));
    gf = define_generic(SYM("telos.create-type"), 2);
    define_method(gf, 2, list2(SYM("<class>"), SYM("<object>")), closure(&entry<create_type_class>));
    define_method(gf, 2, list2(SYM("<function-class>"), SYM("<object>")), closure(&entry<create_type_function_class>));
    gf = define_generic(SYM("compute-class-precedence-list"), 1);
    define_method(gf, 1, list1(SYM("<class>")), closure(&entry<compute_cpl_method>));
    gf = define_generic(SYM("redefine-class"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<object>"), SYM("<object>")), closure(&entry<redefine_method>));
    gf = define_generic(SYM("telos.class-changed-p"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<object>"), SYM("<object>")), closure(&entry<class_changed_method>));
    gf = define_generic(SYM("telos.direct-slot-changed-p"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<object>"), SYM("<object>")),
                  closure(&entry<direct_slot_changed_method>));
    gf = define_generic(SYM("undefine-class"), 1);
    define_method(gf, 1, list1(SYM("<class>")), closure(&entry<undefine_method>));
    gf = define_generic(SYM("find-slot"), 2);
    define_method(gf, 2, list2(SYM("<class>"), SYM("<object>")), closure(&entry<find_slot_method>));
    gf = define_generic(SYM("finalize-slot"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<effective-slot>"), SYM("<object>")),
                  closure(&entry<finalize_slot_method>));
    gf = define_generic(SYM("compute-slot-position"), 3);
    define_method(gf, 3, list3(SYM("<local-slot>"), SYM("<class>"), SYM("<object>")),
                  closure(&entry<compute_slot_position_method>));
    ll_set_symbol_function(SYM("local-slot-p"),
                           call(SYM("telos.make-predicate-generic-function"), SYM("local-slot-p"), SYM("<local-slot>")));
    gf = define_generic(SYM("finalize-inheritance"), 1);
    define_method(gf, 1, list1(SYM("<class>")), closure(&entry<finalize_inheritance_method>));
    gf = define_generic(SYM("initialize-inheritance"), 1);
    define_method(gf, 1, list1(SYM("<class>")), closure(&entry<initialize_inheritance_method>));
    gf = define_generic(SYM("compatible-metaclass-p"), 2);
    define_method(gf, 2, list2(SYM("<class>"), SYM("<class>")), closure(&entry<compatible_metaclass_method>));
    gf = define_generic(SYM("compute-slots"), 1);
    define_method(gf, 1, list1(SYM("<class>")), closure(&entry<compute_slots_method>));
    gf = define_generic(SYM("compute-inherited-slots"), 1);
    define_method(gf, 1, list1(SYM("<class>")), closure(&entry<inherited_slots_class>));
    define_method(gf, 1, list1(SYM("<structure-class>")), closure(&entry<inherited_slots_structure>));
    gf = define_generic(SYM("find-inherited-slots"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<slot>"), SYM("<object>")), closure(&entry<find_inherited_class>));
    define_method(gf, 3, list3(SYM("<structure-class>"), SYM("<slot>"), SYM("<object>")),
                  closure(&entry<find_inherited_structure>));
    gf = define_generic(SYM("compute-effective-slot"), 4);
    define_method(gf, 4, list4(SYM("<class>"), SYM("<direct-slot>"), SYM("<object>"), SYM("<object>")),
                  closure(&entry<effective_from_direct>));
    define_method(gf, 4, list4(SYM("<class>"), SYM("<effective-slot>"), SYM("<object>"), SYM("<object>")),
                  closure(&entry<effective_from_inherited>));
    gf = define_generic(SYM("compute-slot-class"), 4);
    define_method(gf, 4, list4(SYM("<class>"), SYM("<direct-slot>"), SYM("<effective-slot>"), SYM("<object>")),
                  closure(&entry<slot_class_override>));
    define_method(gf, 4, list4(SYM("<class>"), SYM("<direct-slot>"), SYM("<null>"), SYM("<object>")),
                  closure(&entry<slot_class_new>));
    define_method(gf, 4, list4(SYM("<class>"), SYM("<effective-slot>"), SYM("<effective-slot>"), SYM("<object>")),
                  closure(&entry<slot_class_merged>));
    define_method(gf, 4, list4(SYM("<class>"), SYM("<effective-slot>"), SYM("<null>"), SYM("<object>")),
                  closure(&entry<slot_class_inherited>));
    define_slot_function_protocol();
    gf = define_generic(SYM("maximum-slot-position"), 3);
    define_method(gf, 3, list3(SYM("<class>"), SYM("<object>"), SYM("<object>")),
                  closure(&entry<maximum_slot_position_method>));
    gf = define_generic(SYM("compute-slot-size"), 3);
    define_method(gf, 3, list3(SYM("<effective-slot>"), SYM("<object>"), SYM("<object>")),
                  closure(&entry<compute_slot_size_method>));
    gf = define_generic(SYM("compute-instance-size"), 2);
    define_method(gf, 2, list2(SYM("<class>"), SYM("<object>")), closure(&entry<compute_instance_size_method>));
}

void top_level()
{
    ll_check_in_roots(&st.class_table_cell, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.class_table_cell = ll_static_addr(SYM("telos.class-table"));
    set_static_value(st.class_table_cell, llv_make_vector(ll_vector_length(typenames()) * VLK_WORD_BYTES, 0));
    st.find_table_cell = ll_static_addr(SYM("telos.find-class-table"));
    set_static_value(st.find_table_cell, vlk_make_row_hash(fix(1), 0, 1, 33, 3));
    st.readers = vlk_make_row_hash(fix(1), closure(&entry<new_reader>), 1, 33, 3);
    st.writers = vlk_make_row_hash(fix(1), closure(&entry<new_writer>), 1, 33, 3);
    st.finalizing = 0;
    st.slotd_cache = vlk_make_row_hash(fix(2), 0, 1, 33, 3);
    for (long p = 0; p < kPrecompiledPositions; p++) {
        position_reader(fix(p));
        position_writer(fix(p));
    }
    st.early_subclassp = ll_symbol_function(SYM("subclassp"));
    ll_set_symbol_function(SYM("subclassp"), closure(&entry<class_aware_subclassp>));
    define_protocol();
}

}  // namespace

VLK_MODULE(vlktlsclsse, "standard", top_level)
