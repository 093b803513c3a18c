// Module vlktlsmaine: the final kernel of the object system. It turns the
// early structures and methods into classes and methods, gives every value a
// class (class-of), reads and writes slots by name, tests classes and
// instances, binds the final readers and writers of the metaobject slots,
// makes the kernel operations on generic functions and methods generic, and
// installs instance creation (make-instance, allocate-instance,
// initialize-instance).
//
// The clan of a value is computed in line; the class table is re-read from
// its static cell at every use, since it is replaced when it grows.
#include "telos/layouts.h"
#include "telos/lists.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

// Finishes the kernel object system once earlier modules have built its structures. top_level
// converts those structures and methods, then fills the State record: the class table cell,
// <object>, the three fast clans and two marker values. After that it binds the entry points and
// builds the kernel generics. Classes are found by clan: clan_of gives a value's clan and entry_at
// maps it through the class table. A class whose own clan is in st.fast_clans is read and written
// by slot position. Any other class goes through functions called by symbol. Slot access by name
// finds an effective slot and calls the reader or writer function stored in it.
VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("telos.convert-structure-classes"), sym("telos.convert-methods"), sym("telos.find-class"),
    sym("find-class"), sym("find-slot"), sym("slot-unbound"), sym("slot-missing"), sym("metaclassp"),
    sym("finalize-inheritance"), sym("class-finalized-p"), sym("telos.class-precedence-list"),
    sym("telos.class-slots"), sym("telos.find-slot-reader"), sym("telos.find-slot-writer"),
    sym("internal.put-setf-inverse"), sym("telos.map-class-direct-methods"), sym("make-hash-set"), sym("hsset"),
    sym("telos.telos._setf_for_class-direct-methods"), sym("telos.make-generic-function"),
    sym("telos.make-defined-method"), sym("telos.make-predicate-generic-function"),
    sym("telos.clear-generic-function-cache-cache"), sym("telos.find-method-gf"), sym("telos.add-method-gf-method"),
    sym("telos.remove-method-gf-method"), sym("telos.add-direct-method-class-method"),
    sym("telos.remove-direct-method-class-method"), sym("telos.redefine-generic-function"),
    sym("telos.early-compute-discriminating-function"), sym("telos.camuc-gf"),
    sym("telos.compute-applicable-methods-gf"), sym("telos.enter-class-as-type"), sym("initialize-inheritance"),
    sym("compute-discriminating-function"), sym("add-method"), sym("clear-generic-function-cache"),
    sym("allocate-instance"), sym("initialize-instance"), sym("make-instance"), sym("unbound-slot-value"),
    sym("internal.copy-row"), sym("internal.copy-function"), sym("function-class-function-prototyper"),
    sym("telos.function-class-smallp"), sym("class-direct-superclasses"), sym("class-number"), sym("class-name"),
    sym("type-clan"), sym("warn"), sym("keyword"), sym("id-name"), sym("functionp"), sym("find-real-function"),
    sym("generic-function-p"), sym("telos.plref"), sym("telos.set-gf-prototype"), sym("function-user-field"),
    sym("internal.function-user-field-set"), sym("llen"), sym("telos.find-slotd-keyword"),
    // Names the module gives or compares.
    sym("<object>"), sym("<class>"), sym("<structure-class>"), sym("<function-class>"), sym("<generic-function>"),
    sym("<method>"), sym("<slot>"), sym("<direct-slot>"), sym("<local-slot>"), sym("<symbol>"), sym("<function>"),
    sym("function-prototyper"), sym("the-class"), sym("object-clan"), sym("t"),
    kw("function-prototyper"), kw("reinitialize"), kw("methods"),
    // Messages.
    sym("errnoa"), sym("errclass"), sym("telos.no-class"), sym("telos.nil-in-initlist"),
    sym("telos.function-prototype-mismatch"),
    // Global variables.
    sym("telos.class-table"), sym("telos.object"), sym("telos.generic-function"), sym("telos.generic-function-clan"),
    sym("telos.method"), sym("telos.slot"), sym("telos.direct-slot"), sym("telos.local-slot"),
    sym("telos.class-instance-size"), sym("telos.telos._setf_for_class-instance-size"),
    sym("class-precedence-list"), sym("class-slots"), sym("class-instance-size"),
    sym("telos._setf_for_class-precedence-list"), sym("telos._setf_for_class-slots"),
    sym("telos._setf_for_class-instance-size"))

struct State {
    Word class_table_cell;  // static cell of telos.class-table
    Word object_class;      // <object>
    Word fast_clans;        // the clans of <class>, <structure-class>, <function-class>: a list of fixnums
    Word unbound;           // the unbound-slot marker
    Word no_value;          // a fresh marker: no initialisation value found
    // These are the accessor functions for <class>'s telos.instance-size slot, set in
    // bind_metaobject_accessors. They serve classes whose layout is not read by position.
    Word instance_size_reader;
    Word instance_size_writer;
    Word early_clear_cache;  // clear-generic-function-cache as bound before this module
    Word no_method_error;    // the kernel's no-applicable-method: the error its generic method reports
    Word kept;               // the symbols this module binds, kept alive with their functions
} st;

Word fix(long n) { return ll_int2obj(n); }

// Every symbol binding this module makes, apart from set_global's static values, goes through
// here.
void bind_symbol(Word symbol, Word function) { bind_kept(&st.kept, symbol, function); }


// ---------------------------------------------------------------------------
// Clans and classes of values.

// The clan of a value, as a fixnum; a word that is no Velk object is reported
// (the report's value is then left in *clan and false returned).
bool clan_of(Word x, Word *clan)
{
    // Characters and fixnums are immediate words with no row header, so they are tested first. The
    // word 0 is () and maps to LL_CLAN_NULL.
    if (ll_charp(x)) *clan = fix(LL_CLAN_CHAR);
    else if (ll_fixnump(x)) *clan = fix(LL_CLAN_INT);
    else if (x == 0) *clan = fix(LL_CLAN_NULL);
    else if (ll_pred_objectp(x)) *clan = Word(ll_row_clan_word(x));
    else {
        *clan = raise(SYM("object-clan"), SYM("errnoa"), x);
        // The caller gets the report value through *clan and passes it on as its own result.
        return false;
    }
    return true;
}

// The class table's entry at a clan, () beyond the table.
Word entry_at(Word clan)
{
    Word t = static_value(st.class_table_cell);
    long c = ll_obj2int(clan);
    // Negative clans and clans at or past the table's length give (). For example, clan 40 with a
    // 32-entry table yields ().
    return c >= 0 && size_t(c) < ll_vector_length(t) ? get(t, c) : 0;
}

Word class_of(Word x)
{
    Word clan;
    // For a word that is not a Velk object, the report value is returned in place of a class.
    if (!clan_of(x, &clan)) return clan;
    Word c = entry_at(clan);
    // A clan with no class in the table counts as an instance of <object>.
    return c ? c : st.object_class;
}

// Whether the class object has the layout of <class> (its metaclass is one of
// the three bootstrap metaclasses), so its slots are read by position.
bool fast_class_p(Word klass) { return ll_rowp(klass) && memq(Word(ll_row_clan_word(klass)), st.fast_clans); }

// x is a class when metaclassp accepts the class registered for x's clan. An unregistered clan
// passes () to metaclassp.
bool classp(Word x)
{
    Word clan;
    if (!clan_of(x, &clan)) return false;
    return call(SYM("metaclassp"), entry_at(clan)) != 0;
}

bool finalized_p(Word klass)
{
    // Fast classes answer from the CLASS_FINALIZEDP word. Other classes answer through
    // class-finalized-p.
    return fast_class_p(klass) ? get(klass, CLASS_FINALIZEDP) != 0 : call(SYM("class-finalized-p"), klass) != 0;
}
void ensure_finalized(Word klass)
{
    // The three readers below call this first, so they never return the fields of an unfinalized
    // class.
    if (!finalized_p(klass)) call(SYM("finalize-inheritance"), klass);
}
Word precedence_list(Word klass)
{
    ensure_finalized(klass);
    return fast_class_p(klass) ? get(klass, CLASS_PRECEDENCE_LIST) : call(SYM("telos.class-precedence-list"), klass);
}
Word effective_slots(Word klass)
{
    ensure_finalized(klass);
    return fast_class_p(klass) ? get(klass, CLASS_SLOTS) : call(SYM("telos.class-slots"), klass);
}
Word instance_size(Word klass)
{
    ensure_finalized(klass);
    // For a class that is not fast, st.instance_size_reader must already be set. top_level sets it
    // in bind_metaobject_accessors, before instance creation is defined.
    return fast_class_p(klass) ? get(klass, CLASS_INSTANCE_SIZE) : funcall(st.instance_size_reader, klass);
}

// class1 when it is class2 or one of its subclasses; a value that is no
// class is a subclass of nothing but itself and <object>.
Word subclassp(Word c1, Word c2)
{
    // These tests come first, so any value, even one that is not a class, is a subclass of
    // <object> and of itself.
    if (c1 == c2 || c2 == st.object_class) return c1;
    // <object> was only a subclass of itself, which the previous line handles.
    if (c1 == st.object_class || !classp(c1)) return 0;
    Word cpl = precedence_list(c1);
    // The precedence list begins with c1 itself. When it has no second element, or the second is
    // <object>, c1 is treated as having no superclass other than <object>, which has already been
    // answered.
    if (!is_cons(cpl) || !is_cons(ll_cdr(cpl)) || ll_car(ll_cdr(cpl)) == st.object_class) return 0;
    // Searching the tail skips c1. For example, precedence list (A B <object>) with c2 = B returns
    // A.
    return memq(c2, ll_cdr(cpl)) ? c1 : 0;
}

VLK_ENTRY(class_of_fn, "class-of", Word object) { return class_of(object); }

VLK_ENTRY(the_class, "the-class", Word x, Opt no_error_p)
{
    // A symbol is resolved by name, and whatever telos.find-class returns, including (), is passed
    // back unchecked.
    if (is_symbol(x)) return call(SYM("telos.find-class"), x);
    if (classp(x)) return x;
    // () comes back only when the optional flag is both given and true. Otherwise the value is
    // reported with errclass.
    if (no_error_p.given && no_error_p.value) return 0;
    return raise(SELF, SYM("errclass"), x);
}

VLK_ENTRY(subclassp_fn, "subclassp", Word c1, Word c2) { return subclassp(c1, c2); }

VLK_ENTRY(instancep, "instancep", Word object, Word klass)
{
    Word clan;
    if (!clan_of(object, &clan)) return clan;
    Word c = entry_at(clan);
    // Unlike class_of, an unregistered clan gives () here rather than counting as <object>. So
    // instancep of such a value and <object> is ().
    return c && subclassp(c, klass) ? ll_t() : 0;
}

VLK_ENTRY(classp_fn, "classp", Word object)
{
    Word clan;
    if (!clan_of(object, &clan)) return clan;
    // Unlike classp, this passes on the report for a non-object and returns metaclassp's own value
    // rather than a boolean.
    return call(SYM("metaclassp"), entry_at(clan));
}

VLK_ENTRY(earlier_in_cpl_p, "telos.earlier-in-cpl-p", Word class1, Word class2, Word klass)
{
    // The answer depends on which class appears first in the list. For example, with precedence
    // list (C A B <object>), class1 = B and class2 = A give (). When neither class appears, the
    // result is ().
    for (Word l = precedence_list(klass); is_cons(l); l = ll_cdr(l)) {
        if (ll_car(l) == class1) return ll_t();
        if (ll_car(l) == class2) return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Slots by name.

Word slot_reader(Word slot) { return get(slot, EFFECTIVE_SLOT_READER); }
// Both functions read an effective slot row by position, so slot must be an effective slot, as
// find-slot returns.
Word slot_writer(Word slot) { return get(slot, EFFECTIVE_SLOT_WRITER); }

// The effective slot of the object's class, () when there is none; false
// with the report in *slot when the object is no Velk object.
bool slot_of(Word object, Word name, Word *slot)
{
    // class_of runs first so that, for a word that is not a Velk object, klass already holds the
    // report from clan_of, which is then handed back.
    Word klass = class_of(object);
    // These are exactly the cases clan_of accepts; any other word fails.
    if (!ll_pred_objectp(object) && !ll_fixnump(object) && !ll_charp(object) && object) {
        *slot = klass;
        return false;
    }
    *slot = call(SYM("find-slot"), klass, name);
    return true;
}

VLK_ENTRY(slot_value, "slot-value", Word object, Word name, Opt no_unbound_check)
{
    Word slot;
    if (!slot_of(object, name, &slot)) return slot;
    if (!slot) return call(SYM("slot-missing"), object, name);
    Word value = funcall(slot_reader(slot), object);
    // When the optional flag is given and true, the unbound marker itself is returned, without
    // calling slot-unbound.
    if ((no_unbound_check.given && no_unbound_check.value) || value != st.unbound) return value;
    return call(SYM("slot-unbound"), object, slot);
}

VLK_ENTRY(slot_value_set, "internal.slot-value-set", Word object, Word name, Word value)
{
    Word slot;
    if (!slot_of(object, name, &slot)) return slot;
    if (!slot) return call(SYM("slot-missing"), object, name);
    // The writer's result is discarded; the stored value is returned.
    funcall(slot_writer(slot), object, value);
    return value;
}

VLK_ENTRY(slot_bound_p, "slot-bound-p", Word object, Word name)
{
    Word slot;
    if (!slot_of(object, name, &slot)) return slot;
    if (!slot) return call(SYM("slot-missing"), object, name);
    // This calls the slot's reader, so a reader that signals never reaches the comparison.
    return funcall(slot_reader(slot), object) != st.unbound ? ll_t() : 0;
}

// Every slot gets (), whatever is passed.
VLK_ENTRY(shared_slot_p, "shared-slot-p", Word slot) { return 0; }

VLK_ENTRY(slot_lt, "telos.slot-lt", Word s1, Word s2)
{
    // Positions come from the slot-position function. For example, positions 3 and 5 give t, and 5
    // and 5 give ().
    Word p1 = call(VLK_NAMED("slot-position"), s1), p2 = call(VLK_NAMED("slot-position"), s2);
    // A position that is not a fixnum is reported with the name of the argument it came from.
    if (!ll_fixnump(p1)) return not_int(SELF, VLK_NAMED("slot1"), p1);
    if (!ll_fixnump(p2)) return not_int(SELF, VLK_NAMED("slot2"), p2);
    return ll_obj2int(p1) < ll_obj2int(p2) ? ll_t() : 0;
}

// The initfunction of the slot class's own slot telos.initfunction, called.
VLK_ENTRY(default_initfunction, "telos.default-initfunction", Word slot_class)
{
    // This looks up the metaobject slot telos.initfunction in slot_class's own layout, not in an
    // instance's.
    Word slot = call(SYM("find-slot"), slot_class, VLK_NAMED("telos.initfunction"));
    if (!slot) return call(SYM("slot-missing"), slot_class, VLK_NAMED("telos.initfunction"));
    // The stored initfunction is called with no arguments, and its value is the default.
    return funcall(get(slot, SLOT_INITFUNCTION));
}

// ---------------------------------------------------------------------------
// Finalizing accessors of classes and the direct methods.

VLK_ENTRY(class_precedence_list, "class-precedence-list", Word klass) { return precedence_list(klass); }
VLK_ENTRY(class_slots, "class-slots", Word klass) { return effective_slots(klass); }
// These three finalize the class first; the setters below never finalize.
VLK_ENTRY(class_instance_size, "class-instance-size", Word klass) { return instance_size(klass); }

// The setters store without finalizing.
Word store_class_slot(Word klass, long position, Word writer_name, Word value)
{
    // Fast classes are written by position. Others have no named writer for the instance size, so
    // that slot goes through st.instance_size_writer, and every other slot through the named
    // function.
    if (fast_class_p(klass)) put(klass, position, value);
    else if (position == CLASS_INSTANCE_SIZE) funcall(st.instance_size_writer, klass, value);
    else call(writer_name, klass, value);
    return value;
}
VLK_ENTRY(set_class_precedence_list, "telos._setf_for_class-precedence-list", Word klass, Word value)
{
    return store_class_slot(klass, CLASS_PRECEDENCE_LIST, VLK_NAMED("telos.telos._setf_for_class-precedence-list"),
                            value);
}
VLK_ENTRY(set_class_slots, "telos._setf_for_class-slots", Word klass, Word value)
{
    return store_class_slot(klass, CLASS_SLOTS, VLK_NAMED("telos.telos._setf_for_class-slots"), value);
}
VLK_ENTRY(set_class_instance_size, "telos._setf_for_class-instance-size", Word klass, Word value)
{
    // The writer name 0 is never used, because CLASS_INSTANCE_SIZE always takes the
    // st.instance_size_writer branch.
    return store_class_slot(klass, CLASS_INSTANCE_SIZE, 0, value);
}

// Pushes each method it is given on the list in its system field 0's car.
VLK_ENTRY(push_method, "class-direct-methods", Self self, Word method)
{
    // System field 0 is the cell made by class_direct_methods. Each push conses onto its car, so
    // the list ends up in the reverse of the order methods are visited.
    Word cell = self.system_field(0);
    ll_rplaca(cell, cons(method, ll_car(cell)));
    return 0;
}
VLK_ENTRY(class_direct_methods, "class-direct-methods", Word klass)
{
    // This one-element list is a mutable cell shared with the closure. Its car accumulates the
    // methods.
    Word cell = list1(0);
    // The closure is called once per direct method; the cell's car then holds all of them.
    call(SYM("telos.map-class-direct-methods"), klass, closure(&entry<push_method>, cell));
    return ll_car(cell);
}
VLK_ENTRY(set_class_direct_methods, "telos._setf_for_class-direct-methods", Word klass, Word methods)
{
    Word set = 0;
    // An empty list stores () rather than an empty hash set.
    if (methods) {
        set = call(SYM("make-hash-set"));
        for (Word l = methods; is_cons(l); l = ll_cdr(l)) call(SYM("hsset"), set, ll_car(l));
    }
    // The methods are stored as a hash set, while the value returned is the list as given.
    call(SYM("telos.telos._setf_for_class-direct-methods"), klass, set);
    return methods;
}

// ---------------------------------------------------------------------------
// The metaobject readers and writers.

struct Accessor {
    // These are symbol names: the class, its slot, and the names its reader and writer are bound
    // to. inverse says whether the writer is registered as the reader's setf inverse.
    const char *klass, *slot, *reader, *writer;
    bool inverse;
};
// Four rows have inverse false: direct-methods, function-prototyper, smallp and
// discriminating-function. The <class> slots and precedence-list rows bind telos.-prefixed reader
// names, leaving class-slots and class-precedence-list for the finalizing entries that top_level
// binds later.
constexpr Accessor kAccessors[] = {
    {"<class>", "telos.name", "class-name", "telos._setf_for_class-name", true},
    {"<class>", "telos.class-number", "class-number", "telos._setf_for_class-number", true},
    {"<class>", "telos.direct-superclasses", "class-direct-superclasses", "telos._setf_for_class-direct-superclasses", true},
    {"<class>", "telos.direct-subclasses", "class-direct-subclasses", "telos._setf_for_class-direct-subclasses", true},
    {"<class>", "telos.finalizedp", "class-finalized-p", "telos._setf_for_class-finalized-p", true},
    {"<class>", "telos.direct-slots", "class-direct-slots", "telos._setf_for_class-direct-slots", true},
    {"<class>", "telos.slots", "telos.class-slots", "telos.telos._setf_for_class-slots", true},
    {"<class>", "telos.direct-methods", "telos.class-direct-methods", "telos.telos._setf_for_class-direct-methods", false},
    {"<class>", "telos.precedence-list", "telos.class-precedence-list", "telos.telos._setf_for_class-precedence-list", true},
    {"<function-class>", "telos.function-prototyper", "function-class-function-prototyper",
     "telos._setf_for_function-class-function-prototyper", false},
    {"<function-class>", "telos.smallp", "telos.function-class-smallp", "telos._setf_for_function-class-smallp", false},
    {"<generic-function>", "telos.discriminating-function", "generic-function-discriminating-function",
     "telos._setf_for_generic-function-discriminating-function", false},
    {"<generic-function>", "telos.method-cache", "telos.generic-function-method-cache",
     "telos.telos._setf_for_generic-function-method-cache", true},
    {"<generic-function>", "telos.name", "generic-function-name", "telos._setf_for_generic-function-name", true},
    {"<generic-function>", "telos.method-class", "generic-function-method-class",
     "telos._setf_for_generic-function-method-class", true},
    {"<generic-function>", "telos.methods", "generic-function-methods", "telos._setf_for_generic-function-methods", true},
    {"<method>", "telos.generic-function", "method-generic-function", "telos._setf_for_method-generic-function", true},
    {"<method>", "telos.signature", "method-signature", "telos._setf_for_method-signature", true},
    {"<method>", "telos.function", "method-function", "telos._setf_for_method-function", true},
    {"<accessor-method>", "telos.slot", "accessor-method-slot", "telos._setf_for_accessor-method-slot", true},
    {"<slot>", "telos.name", "slot-name", "telos._setf_for_slot-name", true},
    {"<slot>", "telos.initfunction", "slot-initfunction", "telos._setf_for_slot-initfunction", true},
    {"<slot>", "telos.keywords", "slot-keywords", "telos._setf_for_slot-keywords", true},
    {"<effective-slot>", "telos.reader", "slot-reader", "telos._setf_for_slot-reader", true},
    {"<effective-slot>", "telos.writer", "slot-writer", "telos._setf_for_slot-writer", true},
    {"<effective-slot>", "telos.position", "slot-position", "telos._setf_for_slot-position", true},
    {"<direct-slot>", "telos.slot-class", "direct-slot-slot-class", "telos._setf_for_direct-slot-slot-class", true},
    {"<direct-slot>", "telos.slot-initargs", "direct-slot-slot-initargs", "telos._setf_for_direct-slot-slot-initargs",
     true},
};

void bind_metaobject_accessors()
{
    for (const Accessor &a : kAccessors) {
        Word klass = vlk_string2symbol(a.klass), slot = vlk_string2symbol(a.slot);
        Word reader = vlk_string2symbol(a.reader), writer = vlk_string2symbol(a.writer);
        // Each name is bound to the function telos.find-slot-reader or telos.find-slot-writer
        // returns for that class and slot. The reader's name is passed along as well.
        bind_symbol(reader, call(SYM("telos.find-slot-reader"), klass, slot, reader));
        bind_symbol(writer, call(SYM("telos.find-slot-writer"), klass, slot, writer));
        // The pair is registered only for rows marked inverse.
        if (a.inverse) call(SYM("internal.put-setf-inverse"), reader, writer);
    }
    Word size = VLK_NAMED("telos.instance-size");
    // The instance-size accessors are kept in st rather than bound here. This leaves
    // class-instance-size free for the finalizing entry.
    st.instance_size_reader = call(SYM("telos.find-slot-reader"), SYM("<class>"), size, SYM("telos.class-instance-size"));
    st.instance_size_writer = call(SYM("telos.find-slot-writer"), SYM("<class>"), size,
                                   SYM("telos.telos._setf_for_class-instance-size"));
    // This function only registers these two names as a setf pair; it binds neither of them.
    call(SYM("internal.put-setf-inverse"), SYM("telos.class-instance-size"),
         SYM("telos.telos._setf_for_class-instance-size"));
}

// ---------------------------------------------------------------------------
// The kernel operations as generic functions.

// Until the dispatch modules bind the final one, the cache of a generic
// function is the early dispatch's: it is cleared by the function that
// cleared it before this module.
VLK_ENTRY(clear_gf_cache_cache, "telos.clear-generic-function-cache-cache", Word gf)
{
    // st.early_clear_cache is read in top_level just before this entry is bound, so it holds the
    // earlier function and not a generic that calls back here.
    funcall(st.early_clear_cache, gf);
    return 0;
}

// The method functions below take next and zero ahead of their specialized arguments. Each one
// forwards to a telos. function called by symbol.
VLK_ENTRY(clear_gf_cache_method, "clear-generic-function-cache", Word next, Word zero, Word gf)
{
    return call(SYM("telos.clear-generic-function-cache-cache"), gf);
}
VLK_ENTRY(find_method_method, "find-method", Word next, Word zero, Word gf, Word signature)
{
    return call(SYM("telos.find-method-gf"), gf, signature);
}
VLK_ENTRY(add_method_method, "add-method", Word next, Word zero, Word gf, Word method)
{
    return call(SYM("telos.add-method-gf-method"), gf, method);
}
VLK_ENTRY(remove_method_method, "remove-method", Word next, Word zero, Word gf, Word method)
{
    return call(SYM("telos.remove-method-gf-method"), gf, method);
}
VLK_ENTRY(add_direct_method_method, "add-direct-method", Word next, Word zero, Word klass, Word method)
{
    return call(SYM("telos.add-direct-method-class-method"), klass, method);
}
VLK_ENTRY(remove_direct_method_method, "remove-direct-method", Word next, Word zero, Word klass, Word method)
{
    return call(SYM("telos.remove-direct-method-class-method"), klass, method);
}
VLK_ENTRY(redefine_gf_method, "redefine-generic-function", Word next, Word zero, Word gf)
{
    return call(SYM("telos.redefine-generic-function"), gf);
}
VLK_ENTRY(compute_df_method, "compute-discriminating-function", Word next, Word zero, Word gf)
{
    // The discriminating function is still computed by the early procedure.
    return call(SYM("telos.early-compute-discriminating-function"), gf);
}
VLK_ENTRY(camuc_method, "compute-applicable-methods-using-classes", Word next, Word zero, Word gf, Word classes)
{
    return call(SYM("telos.camuc-gf"), gf, classes);
}
VLK_ENTRY(cam_method, "compute-applicable-methods", Word next, Word zero, Word gf, Word arguments)
{
    return call(SYM("telos.compute-applicable-methods-gf"), gf, arguments);
}
VLK_ENTRY(frf_symbol_method, "find-real-function", Word next, Word zero, Word symbol)
{
    Word f = ll_symbol_function(symbol);
    // An unbound symbol, or one whose function row carries the undefined-function clan word, gives
    // (). Otherwise the generic runs again on the function found.
    if (!f || ll_row_clan_word(f) == LL_CW_UNDEFINED_FUNCTION) return 0;
    return call(SYM("find-real-function"), f);
}
VLK_ENTRY(no_method_method, "no-applicable-method", Word next, Word zero, Word gf, Word arguments)
{
    // This reports through the kernel's no-applicable-method function, captured before its symbol
    // was rebound to the generic.
    return funcall(st.no_method_error, gf, arguments);
}
VLK_ENTRY(frf_function_method, "find-real-function", Word next, Word zero, Word f) { return f; }
// Any value that is neither a symbol nor a function lands here and gives ().
VLK_ENTRY(frf_object_method, "find-real-function", Word next, Word zero, Word x) { return 0; }

// A generic function of that many required arguments (max -1: any number
// more) with its methods, each (specializers . function), bound to its name.
Word define_generic(const char *name, long min, long max, std::initializer_list<std::pair<Word, LL_code>> methods)
{
    Word symbol = vlk_string2symbol(name);
    // The arity is packed as min + 256 × max into one fixnum. For example, 2 and 2 give 514;
    // make-instance's 1 and -1 give 1 − 256 = −255.
    Word spec = fix(min + 256 * max);
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), symbol, spec, SYM("<method>"), 0);
    for (const auto &m : methods)
        call(SYM("telos.make-defined-method"), gf, 0, spec, m.first, lli_make_function(m.second, 0, 0), SYM("<method>"));
    // The generic function is returned unbound; each caller binds it.
    return gf;
}
Word classes(std::initializer_list<const char *> names)
{
    Word r = 0;
    // Consing from the back keeps the given order, so {"A", "B"} gives the list (A B).
    for (auto it = std::rbegin(names); it != std::rend(names); ++it) r = cons(vlk_string2symbol(*it), r);
    return r;
}

void define_kernel_generics()
{
    Word gf = define_generic("clear-generic-function-cache", 1, 1,
                             {{classes({"<generic-function>"}), &entry<clear_gf_cache_method>}});
    // The same generic is bound to both clear-generic-function-cache and telos.clear-gf-cache.
    bind_symbol(SYM("clear-generic-function-cache"), gf);
    bind_symbol(VLK_NAMED("telos.clear-gf-cache"), gf);
    struct One {
        const char *name;
        long n;
        std::initializer_list<const char *> specializers;
        LL_code code;
    };
    const One ones[] = {
        {"find-method", 2, {"<generic-function>", "<object>"}, &entry<find_method_method>},
        {"add-method", 2, {"<generic-function>", "<method>"}, &entry<add_method_method>},
        {"remove-method", 2, {"<generic-function>", "<method>"}, &entry<remove_method_method>},
        {"add-direct-method", 2, {"<class>", "<method>"}, &entry<add_direct_method_method>},
        {"remove-direct-method", 2, {"<class>", "<method>"}, &entry<remove_direct_method_method>},
        {"redefine-generic-function", 1, {"<generic-function>"}, &entry<redefine_gf_method>},
        {"compute-discriminating-function", 1, {"<generic-function>"}, &entry<compute_df_method>},
        {"compute-applicable-methods-using-classes", 2, {"<generic-function>", "<object>"}, &entry<camuc_method>},
        {"compute-applicable-methods", 2, {"<generic-function>", "<object>"}, &entry<cam_method>},
        {"no-applicable-method", 2, {"<generic-function>", "<object>"}, &entry<no_method_method>},
    };
    // This must run before the loop rebinds no-applicable-method to a generic. Otherwise
    // no_method_method would call the generic itself.
    st.no_method_error = ll_symbol_function(VLK_NAMED("no-applicable-method"));
    for (const One &o : ones)
        bind_symbol(vlk_string2symbol(o.name),
                               define_generic(o.name, o.n, o.n, {{classes(o.specializers), o.code}}));
    // This generic has three methods, one per specializer class: <symbol>, <function> and
    // <object>.
    gf = define_generic("find-real-function", 1, 1,
                        {{classes({"<symbol>"}), &entry<frf_symbol_method>},
                         {classes({"<function>"}), &entry<frf_function_method>},
                         {classes({"<object>"}), &entry<frf_object_method>}});
    bind_symbol(SYM("find-real-function"), gf);
    // This builds the predicate generic-function-p for <generic-function> through
    // telos.make-predicate-generic-function, passing t as well, and binds it below.
    gf = call(SYM("telos.make-predicate-generic-function"), SYM("generic-function-p"), SYM("<generic-function>"), ll_t());
    bind_symbol(SYM("generic-function-p"), gf);
}

// find is defined with the other helpers after this point, but initialize_function_class needs it
// first.
Word find(Word name);

// ---------------------------------------------------------------------------
// Instance creation.

Word plref(Word list, Word key) { return call(SYM("telos.plref"), list, key); }

// make-instance of a class: allocate, then initialise with the same list.
VLK_ENTRY(make_instance_class, "make-instance", Word next, Word zero, Word klass, Rest initargs)
{
    // The initargs become one list, passed unchanged to both calls, so allocate-instance also sees
    // them.
    Word list = list_of(initargs);
    Word object = call(SYM("allocate-instance"), klass, list);
    return call(SYM("initialize-instance"), object, list);
}
// make-instance of a name: again with the class of that name.
VLK_ENTRY(make_instance_symbol, "make-instance", Word next, Word zero, Word name, Rest initargs)
{
    Word klass = call(SYM("find-class"), name);
    // An unknown name is reported together with the initargs.
    if (!klass) return raise(SYM("make-instance"), SYM("telos.no-class"), name, list_of(initargs));
    Word a[LL_MAX_SPREAD_ARGS];
    // The class takes slot 0 and the initargs follow, at most LL_MAX_SPREAD_ARGS words in all. For
    // example, 3 initargs give n = 4.
    long n = initargs.n + 1 < LL_MAX_SPREAD_ARGS ? initargs.n + 1 : LL_MAX_SPREAD_ARGS;
    a[0] = klass;
    for (long i = 1; i < n; i++) a[i] = initargs[i - 1];
    // make-instance is called again, this time dispatching to the <class> method.
    return call_array(SYM("make-instance"), n, a);
}

// A pointer row of the class's instance size, every word unbound.
VLK_ENTRY(allocate_class, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    long size = ll_obj2int(instance_size(klass));
    // The row holds size words, and its header word is the class number × 4 + 3. For example,
    // class number 12 gives 51.
    Word r = lli_make_array(size * VLK_WORD_BYTES, Word(ll_obj2int(call(SYM("class-number"), klass)) * 4 + 3));
    // Every word starts unbound, so initialize_object's unbound test applies defaults to each
    // slot.
    for (long i = 0; i < size; i++) put(r, i, st.unbound);
    return r;
}

// A copy of the prototype the class's prototyper makes for the list: a small
// function's row with the class's clan, or a function with the slots added as
// user fields, all unbound. internal.copy-function points word 1 of the copy
// at its own user fields.
VLK_ENTRY(allocate_function_class, "allocate-instance", Word next, Word zero, Word klass, Word list)
{
    Word size = instance_size(klass), clan = call(SYM("class-number"), klass);
    Word prototype = funcall(call(SYM("function-class-function-prototyper"), klass), list);
    // Any value other than () from telos.function-class-smallp selects the small-row branch.
    if (call(SYM("telos.function-class-smallp"), klass)) {
        Word copy = call(SYM("internal.copy-row"), prototype);
        // The copied row keeps its length and takes the class's header word, class number × 4 + 3.
        ll_set_row_header(copy, ll_row_length(copy), int32_t(ll_obj2int(clan) * 4 + 3));
        return copy;
    }
    Word copy = call(SYM("internal.copy-function"), prototype, size, Word(ll_obj2int(clan) * 4 + 3));
    // User fields 0 to size − 1 are set unbound, one field per instance slot.
    for (long i = 0; i < ll_obj2int(size); i++)
        call(SYM("internal.function-user-field-set"), copy, fix(i), st.unbound);
    return copy;
}
VLK_ENTRY(allocate_object, "allocate-instance", Word next, Word zero, Word x, Word list)
{
    // A value that is no class reaches this method and is reported with errclass.
    return raise(SYM("allocate-instance"), SYM("errclass"), x);
}

// The value of the first pair of the list whose key is the keyword, or
// st.no_value; a symbol key stands for the keyword of its package and name.
Word initialisation_value(Word list, Word keyword)
{
    // Pairs are read two words at a time, stopping when fewer than two remain. So in (:a 1 :b),
    // the trailing :b is ignored.
    for (Word l = list; is_cons(l) && is_cons(ll_cdr(l)); l = ll_cdr(ll_cdr(l))) {
        Word key = ll_car(l);
        if (is_symbol(key)) key = vlk_keyword(ll_symbol_package(key), call(SYM("id-name"), key));
        // A key that converts to () never matches.
        if (key && key == keyword) return ll_car(ll_cdr(l));
    }
    // no_value differs from (), so a pair whose value is () still counts as found.
    return st.no_value;
}

// Each slot takes the value of the first of its keywords found in the list,
// else, when unbound, its default.
VLK_ENTRY(initialize_object, "initialize-instance", Word next, Word zero, Word object, Word list)
{
    Word clan;
    if (!clan_of(object, &clan)) return clan;
    Word klass = entry_at(clan);
    // An object whose clan has no class is returned unchanged.
    if (!klass) return object;
    // Only the first () key triggers a warning, and the list is still used afterwards.
    for (Word l = list; is_cons(l) && is_cons(ll_cdr(l)); l = ll_cdr(ll_cdr(l)))
        if (!ll_car(l)) {
            call(SYM("warn"), SYM("telos.find-slotd-keyword"), SYM("telos.nil-in-initlist"), list, object);
            break;
        }
    // A slot whose initfunction is this function is left unbound.
    Word unbound_fn = ll_symbol_function(SYM("unbound-slot-value"));
    for (Word s = effective_slots(klass); is_cons(s); s = ll_cdr(s)) {
        Word slot = ll_car(s), value = st.no_value;
        // Keywords are tried in the slot's order, and the first one found wins. For example,
        // keywords (:a :b) with the list (:b 2 :a 1) give 1.
        for (Word k = get(slot, SLOT_KEYWORDS); is_cons(k) && value == st.no_value; k = ll_cdr(k))
            value = initialisation_value(list, ll_car(k));
        if (value != st.no_value) {
            funcall(slot_writer(slot), object, value);
            continue;
        }
        // A slot that is already bound keeps its value; its initfunction is not called.
        if (funcall(slot_reader(slot), object) != st.unbound) continue;
        Word f = get(slot, SLOT_INITFUNCTION);
        if (f && f != unbound_fn) funcall(slot_writer(slot), object, funcall(f));
    }
    return object;
}

VLK_ENTRY(initialize_class, "initialize-instance", Word next, Word zero, Word klass, Word list)
{
    // The next method runs first, so the class's slots are filled before it is entered as a type
    // and its inheritance is initialised.
    call_next(next, klass, list);
    call(SYM("telos.enter-class-as-type"), klass);
    call(SYM("initialize-inheritance"), klass);
    return klass;
}

// Whether a key position of the list holds the keyword or the symbol.
bool key_given(Word list, Word keyword, Word symbol)
{
    // This steps two words at a time but, unlike initialisation_value, also tests a trailing key
    // that has no value.
    for (Word l = list; is_cons(l); l = is_cons(ll_cdr(l)) ? ll_cdr(ll_cdr(l)) : 0)
        if (ll_car(l) == keyword || ll_car(l) == symbol) return true;
    return false;
}

VLK_ENTRY(initialize_function_class, "initialize-instance", Word next, Word zero, Word klass, Word list)
{
    call_next(next, klass, list);
    // The plain symbol counts as well as the keyword.
    if (!key_given(list, KEY("function-prototyper"), SYM("function-prototyper"))) {
        // A superclass that is no function class has no prototyper: the
        // class keeps its slot's default.
        Word supers = call(SYM("class-direct-superclasses"), klass);
        // Only the first direct superclass is consulted. Its prototyper is copied when that
        // superclass's class is <function-class> or a subclass of it.
        if (is_cons(supers) && subclassp(class_of(ll_car(supers)), find(SYM("<function-class>"))))
            call(VLK_NAMED("telos._setf_for_function-class-function-prototyper"), klass,
                 call(SYM("function-class-function-prototyper"), ll_car(supers)));
    }
    return klass;
}

// The number of system fields of a function object: the words between its
// two header words and its first user field.
long system_fields(Word f) { return long((ll_row_ref(f, 1) - f) / VLK_WORD_BYTES) - 2; }

// A generic function defined again gets the body of a new prototype in
// place; its user fields (its slots) stay.
Word set_prototype(Word gf, Word list)
{
    Word prototype = funcall(call(SYM("function-class-function-prototyper"), class_of(gf)), list);
    // system_fields reads word 1, which points at the user fields. For example, if word 1 is 5
    // words past the object, there are 5 − 2 = 3 system fields.
    long n = system_fields(gf);
    // A prototype that is not a function, or has a different number of system fields, is refused,
    // since its words would not line up with gf's.
    if (!call(SYM("functionp"), prototype) || system_fields(prototype) != n)
        return raise(SYM("telos.set-gf-prototype"), SYM("telos.function-prototype-mismatch"), gf, prototype);
    // This copies word 0 and system fields 2 to n + 1. Word 1, which points at gf's own user
    // fields, is left as it was.
    put(gf, 0, get(prototype, 0));
    for (long i = 0; i < n; i++) put(gf, 2 + i, get(prototype, 2 + i));
    return gf;
}

// The methods of the list are added oldest (last) first, so that the
// generic function's list keeps their order.
VLK_ENTRY(initialize_generic_function, "initialize-instance", Word next, Word zero, Word gf, Word list)
{
    call_next(next, gf, list);
    // A new prototype is installed only when :reinitialize is given with a value other than ().
    if (plref(list, KEY("reinitialize"))) set_prototype(gf, list);
    call(VLK_NAMED("telos._setf_for_generic-function-discriminating-function"), gf,
         call(SYM("compute-discriminating-function"), gf));
    Word methods = plref(list, KEY("methods")), reversed = 0;
    // The method list is emptied first, so only methods passed in :methods remain. For example,
    // (m3 m2 m1) is added as m1, then m2, then m3.
    call(VLK_NAMED("telos._setf_for_generic-function-methods"), gf, 0);
    for (Word l = methods; is_cons(l); l = ll_cdr(l)) reversed = cons(ll_car(l), reversed);
    for (Word l = reversed; is_cons(l); l = ll_cdr(l)) call(SYM("add-method"), gf, ll_car(l));
    // The cache is cleared after all methods are added.
    call(SYM("clear-generic-function-cache"), gf);
    return gf;
}

void define_instance_creation()
{
    // initialize-instance has four methods: for <object>, <class>, <generic-function> and
    // <function-class>, each paired with <object> for the list.
    Word initialize = define_generic(
        "initialize-instance", 2, 2,
        {{classes({"<object>", "<object>"}), &entry<initialize_object>},
         {classes({"<class>", "<object>"}), &entry<initialize_class>},
         {classes({"<generic-function>", "<object>"}), &entry<initialize_generic_function>},
         {classes({"<function-class>", "<object>"}), &entry<initialize_function_class>}});
    Word allocate = define_generic("allocate-instance", 2, 2,
                                   {{classes({"<class>", "<object>"}), &entry<allocate_class>},
                                    {classes({"<function-class>", "<object>"}), &entry<allocate_function_class>},
                                    {classes({"<object>", "<object>"}), &entry<allocate_object>}});
    // Arity 1 and −1 means one required argument followed by any number more, which
    // make_instance_symbol and make_instance_class collect as Rest.
    Word make = define_generic("make-instance", 1, -1,
                               {{classes({"<class>"}), &entry<make_instance_class>},
                                {classes({"<symbol>"}), &entry<make_instance_symbol>}});
    // The three generics are bound only after all of them are built.
    bind_symbol(SYM("initialize-instance"), initialize);
    bind_symbol(SYM("allocate-instance"), allocate);
    bind_symbol(SYM("make-instance"), make);
}

// ---------------------------------------------------------------------------

void bind(const char *name, LL_code code) { bind_symbol(vlk_string2symbol(name), lli_make_function(code, 0, 0)); }
// This writes the static value cell of the symbol, not its function binding.
void set_global(Word name, Word value) { set_static_value(ll_static_addr(name), value); }
Word find(Word name) { return call(SYM("telos.find-class"), name); }

void top_level()
{
    // The whole st record, all ten Word fields counted from its first, is registered as roots
    // before any field holds an object.
    ll_check_in_roots(&st.class_table_cell, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // Structures and methods are converted before any class is looked up.
    call(SYM("telos.convert-structure-classes"));
    call(SYM("telos.convert-methods"));
    st.class_table_cell = ll_static_addr(SYM("telos.class-table"));
    st.object_class = find(SYM("<object>"));
    set_global(SYM("telos.object"), st.object_class);
    set_global(SYM("telos.generic-function"), find(SYM("<generic-function>")));
    set_global(SYM("telos.method"), find(SYM("<method>")));
    set_global(SYM("telos.slot"), find(SYM("<slot>")));
    set_global(SYM("telos.direct-slot"), find(SYM("<direct-slot>")));
    set_global(SYM("telos.local-slot"), find(SYM("<local-slot>")));
    set_global(SYM("telos.generic-function-clan"), call(SYM("type-clan"), SYM("<generic-function>")));
    // These are the clans of the three metaclasses whose instances are read by position in
    // fast_class_p.
    st.fast_clans = cons(call(SYM("type-clan"), SYM("<class>")),
                         list2(call(SYM("type-clan"), SYM("<structure-class>")),
                               call(SYM("type-clan"), SYM("<function-class>"))));
    // Both markers must be set before any slot access or instance creation runs.
    st.unbound = call(SYM("unbound-slot-value"));
    st.no_value = lli_make_array(0, LL_CW_UNDEF);
    // find-class is bound to the function telos.find-class has now.
    bind_symbol(SYM("find-class"), ll_symbol_function(SYM("telos.find-class")));
    bind("the-class", &entry<the_class>);
    bind("class-of", &entry<class_of_fn>);
    bind("slot-value", &entry<slot_value>);
    bind("internal.slot-value-set", &entry<slot_value_set>);
    bind("telos.earlier-in-cpl-p", &entry<earlier_in_cpl_p>);
    bind("subclassp", &entry<subclassp_fn>);
    bind("instancep", &entry<instancep>);
    bind("classp", &entry<classp_fn>);
    bind("class-direct-methods", &entry<class_direct_methods>);
    bind("telos._setf_for_class-direct-methods", &entry<set_class_direct_methods>);
    // This also sets st.instance_size_reader and st.instance_size_writer, which instance_size and
    // store_class_slot need for classes that are not fast.
    bind_metaobject_accessors();
    // This is captured before clear-generic-function-cache is rebound to a generic in
    // define_kernel_generics.
    st.early_clear_cache = ll_symbol_function(SYM("clear-generic-function-cache"));
    bind("telos.clear-generic-function-cache-cache", &entry<clear_gf_cache_cache>);
    define_kernel_generics();
    bind("class-precedence-list", &entry<class_precedence_list>);
    bind("class-slots", &entry<class_slots>);
    bind("class-instance-size", &entry<class_instance_size>);
    bind("telos._setf_for_class-precedence-list", &entry<set_class_precedence_list>);
    bind("telos._setf_for_class-slots", &entry<set_class_slots>);
    bind("telos._setf_for_class-instance-size", &entry<set_class_instance_size>);
    bind("shared-slot-p", &entry<shared_slot_p>);
    // Instance creation relies on st.unbound, st.no_value and the instance-size accessors, all of
    // which are set above.
    define_instance_creation();
    bind("telos.slot-lt", &entry<slot_lt>);
    bind("slot-bound-p", &entry<slot_bound_p>);
    bind("telos.default-initfunction", &entry<default_initfunction>);
}

}  // namespace

VLK_MODULE(vlktlsmaine, "standard", top_level)
