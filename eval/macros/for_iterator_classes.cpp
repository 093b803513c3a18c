// Module vlkfors: the classes of the iterators of `for`, one structure class
// per iterator kind under internal.<for-iterator>, with their slot readers
// and writers (each writer the setf inverse of its reader).
#include <cstdio>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("telos.make-class")), elab(sym("<structure-class>")), elab(sym("finalize-inheritance")),
             elab(sym("telos.find-slot-reader")), elab(sym("telos.find-slot-writer")),
             elab(sym("internal.put-setf-inverse")), elab(sym("false")), elab(sym("zero")),
             elab(sym("eos-default-value")), elab(kw("name")), elab(kw("keywords")),
             elab(kw("initfunction")))

// How a slot gets its first value.
enum Default {
    INITARG,  // from its initarg, none otherwise
    NIL,      // ()
    FRESH,    // a fresh symbol of the package internal, the text its prefix
    SYMBOL,   // the symbol named by the text
    ZERO,     // 0
    EOS_FORM  // the form (eos-default-value)
};
// text is read according to kind; it is nullptr for NIL, ZERO and EOS_FORM, whose values need no
// text.
struct SlotDef {
    const char *slot;  // dotted name of the slot
    Default kind;
    const char *text;  // the initarg's name, the prefix or the symbol's name
};
// slots lists only the slots this entry itself adds; make_class hands the superclass, if any, to
// telos.make-class beside them.
struct ClassDef {
    const char *name, *super;  // super nullptr: no superclass given
    const SlotDef *slots;
    long slot_count;
};
// A reader, and its writer telos.internal._setf_for_<reader> when writer.
struct AccessorDef {
    const char *klass, *slot, *reader;
    bool writer;
};

// Each INITARG slot takes the keyword named by its text, such as vars: for internal.vars; the two
// NIL slots start as ().
constexpr SlotDef iterator_slots[] = {
    {"internal.vars", INITARG, "vars"},         {"internal.var", INITARG, "var"},
    {"internal.value", INITARG, "value"},       {"internal.ivar", INITARG, "ivar"},
    {"internal.prepositions", INITARG, "prepositions"},
    {"internal.protectedp", NIL, nullptr},      {"internal.protect-forms", NIL, nullptr},
};
constexpr SlotDef keyed_list_slots[] = {{"internal.rest-temp", FRESH, "_rest_"}};
// to-temp gets a new _to_ symbol for each instance, while type starts as the symbol <int>.
constexpr SlotDef interval_slots[] = {{"internal.to-temp", FRESH, "_to_"},
                                      {"internal.by-temp", NIL, nullptr},
                                      {"internal.type", SYMBOL, "<int>"},
                                      {"internal.exclusivep", NIL, nullptr}};
// len-finder, verifier and accessor hold symbols, not functions; the vector, string and multiple
// tables below list the same slot names with other symbols, and multiple_slots lists no verifier.
constexpr SlotDef ptr_row_slots[] = {
    {"internal.val-temp", FRESH, "_v_"},
    {"internal.from-temp", FRESH, "_f_"},
    {"internal.from", ZERO, nullptr},
    {"internal.len-finder", SYMBOL, "internal.verified-ptr-row-length"},
    {"internal.verifier", SYMBOL, "row"},
    {"internal.accessor", SYMBOL, "internal.ptr-row-ref"},
};
constexpr SlotDef vector_slots[] = {{"internal.len-finder", SYMBOL, "internal.verify-vlen"},
                                    {"internal.accessor", SYMBOL, "vref"},
                                    {"internal.verifier", SYMBOL, "<vector>"}};
constexpr SlotDef string_slots[] = {{"internal.len-finder", SYMBOL, "internal.verify-slen"},
                                    {"internal.accessor", SYMBOL, "sref"},
                                    {"internal.verifier", SYMBOL, "<string>"}};
constexpr SlotDef multiple_slots[] = {{"internal.len-finder", SYMBOL, "mlen"}, {"internal.accessor", SYMBOL, "mref"}};
constexpr SlotDef directory_slots[] = {{"internal.dir-temp", FRESH, "_dir_"}};
constexpr SlotDef stream_slots[] = {{"internal.stream-temp", FRESH, "_stream_"},
                                    {"internal.eos-value", NIL, nullptr},
                                    {"internal.element-reader", SYMBOL, "read-line"}};
constexpr SlotDef expressions_slots[] = {{"internal.eos-value", EOS_FORM, nullptr},
                                         {"internal.element-reader", SYMBOL, "read"}};
constexpr SlotDef chars_slots[] = {{"internal.element-reader", SYMBOL, "read-char"}};
constexpr SlotDef hash_slots[] = {{"internal.hash-temp", FRESH, "_ht_"}};
// These two slot names carry no internal. prefix, and the accessor table names them the same way.
constexpr SlotDef hash_table_slots[] = {{"arity-var", FRESH, "_arity_"}, {"arity-val", NIL, nullptr}};
constexpr SlotDef pattern_table_slots[] = {{"internal.pt-temp", FRESH, "_pt_"},
                                           {"internal.max-temp", FRESH, "_max_"},
                                           {"internal.key-var", FRESH, "_key_"}};

// Gives the array and its element count, so it works only on a real array, not a pointer;
// SLOTS(iterator_slots) gives a count of 7.
#define SLOTS(table) table, long(sizeof table / sizeof *table)
#define NO_SLOTS nullptr, 0
// In the order in which they are made.
constexpr ClassDef classes[] = {
    {"internal.<for-iterator>", nullptr, SLOTS(iterator_slots)},
    {"internal.<for-iterator-in>", "internal.<for-iterator>", NO_SLOTS},
    {"internal.<for-iterator-on>", "internal.<for-iterator-in>", NO_SLOTS},
    {"internal.<for-iterator-in-keyed-list>", "internal.<for-iterator>", SLOTS(keyed_list_slots)},
    {"internal.<for-iterator-in-plist>", "internal.<for-iterator-in-keyed-list>", NO_SLOTS},
    {"internal.<for-iterator-in-alist>", "internal.<for-iterator-in-keyed-list>", NO_SLOTS},
    {"internal.<for-iterator-interval>", "internal.<for-iterator>", SLOTS(interval_slots)},
    {"internal.<for-iterator-from>", "internal.<for-iterator-interval>", NO_SLOTS},
    {"internal.<for-iterator-downfrom>", "internal.<for-iterator-from>", NO_SLOTS},
    {"internal.<for-iterator-in-ptr-row>", "internal.<for-iterator-interval>", SLOTS(ptr_row_slots)},
    {"internal.<for-iterator-in-vector>", "internal.<for-iterator-in-ptr-row>", SLOTS(vector_slots)},
    {"internal.<for-iterator-in-string>", "internal.<for-iterator-in-ptr-row>", SLOTS(string_slots)},
    {"internal.<for-iterator-in-multiple>", "internal.<for-iterator-in-ptr-row>", SLOTS(multiple_slots)},
    {"internal.<for-iterator-in-directory>", "internal.<for-iterator>", SLOTS(directory_slots)},
    {"internal.<for-iterator-in-stream>", "internal.<for-iterator>", SLOTS(stream_slots)},
    {"internal.<for-iterator-in-stream-lines>", "internal.<for-iterator-in-stream>", NO_SLOTS},
    {"internal.<for-iterator-in-stream-expressions>", "internal.<for-iterator-in-stream>", SLOTS(expressions_slots)},
    {"internal.<for-iterator-in-stream-chars>", "internal.<for-iterator-in-stream>", SLOTS(chars_slots)},
    {"internal.<for-iterator-in-hash>", "internal.<for-iterator>", SLOTS(hash_slots)},
    {"internal.<for-iterator-in-hash-table>", "internal.<for-iterator-in-hash>", SLOTS(hash_table_slots)},
    {"internal.<for-iterator-in-hash-set>", "internal.<for-iterator-in-hash>", NO_SLOTS},
    {"internal.<for-iterator-in-pattern-table>", "internal.<for-iterator>", SLOTS(pattern_table_slots)},
    {"internal.<for-iterator-in-historic-hash-table>", "internal.<for-iterator>", NO_SLOTS},
};

// Entries whose writer is false get only a reader and no setf inverse.
constexpr AccessorDef accessors[] = {
    {"internal.<for-iterator>", "internal.vars", "vars", false},
    {"internal.<for-iterator>", "internal.var", "var", true},
    {"internal.<for-iterator>", "internal.value", "value", false},
    {"internal.<for-iterator>", "internal.ivar", "ivar", true},
    {"internal.<for-iterator>", "internal.prepositions", "prepositions", true},
    {"internal.<for-iterator>", "internal.protectedp", "protected-p", true},
    {"internal.<for-iterator>", "internal.protect-forms", "protect-forms", true},
    {"internal.<for-iterator-in-keyed-list>", "internal.rest-temp", "rest-temp", false},
    {"internal.<for-iterator-interval>", "internal.to-temp", "to-temp", true},
    {"internal.<for-iterator-interval>", "internal.by-temp", "by-temp", true},
    {"internal.<for-iterator-interval>", "internal.type", "type", true},
    {"internal.<for-iterator-interval>", "internal.exclusivep", "exclusivep", true},
    {"internal.<for-iterator-in-ptr-row>", "internal.val-temp", "val-temp", true},
    {"internal.<for-iterator-in-ptr-row>", "internal.from-temp", "from-temp", true},
    {"internal.<for-iterator-in-ptr-row>", "internal.from", "from", true},
    {"internal.<for-iterator-in-ptr-row>", "internal.len-finder", "len-finder", false},
    {"internal.<for-iterator-in-ptr-row>", "internal.verifier", "verifier", false},
    {"internal.<for-iterator-in-ptr-row>", "internal.accessor", "accessor", false},
    {"internal.<for-iterator-in-directory>", "internal.dir-temp", "dir-temp", false},
    {"internal.<for-iterator-in-stream>", "internal.stream-temp", "stream-temp", false},
    {"internal.<for-iterator-in-stream>", "internal.eos-value", "eos-value", false},
    {"internal.<for-iterator-in-stream>", "internal.element-reader", "element-reader", false},
    {"internal.<for-iterator-in-hash>", "internal.hash-temp", "hash-temp", true},
    {"internal.<for-iterator-in-hash-table>", "arity-var", "arity-var", true},
    {"internal.<for-iterator-in-hash-table>", "arity-val", "arity-val", true},
    {"internal.<for-iterator-in-pattern-table>", "internal.pt-temp", "pt-temp", true},
    {"internal.<for-iterator-in-pattern-table>", "internal.max-temp", "max-temp", true},
    {"internal.<for-iterator-in-pattern-table>", "internal.key-var", "key-var", true},
};

// top_level registers this struct as a root, so the list in bound_names stays reachable.
struct State {
    Word bound_names;  // the readers and writers bound here, which nothing else holds
} st;

// The symbol for a name written as the tables write it, such as "internal.vars".
Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
// The keyword whose name is a Velk string copied from the C string.
Word keyword(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }

// Returns the object stored in the closure's field 0, so every instance gets that same object: the
// symbol for SYMBOL slots, and the one list (eos-default-value) for EOS_FORM slots.
VLK_ENTRY(constant_default, "internal.slot-default", Self self) { return self.system_field(0); }
// A fresh symbol per instance; field 0 is the prefix.
VLK_ENTRY(fresh_default, "internal.slot-default", Self self)
{
    // A new symbol in the package internal on each call, with field 0 as its prefix, so two
    // iterators never share a temp.
    return call(VLK_NAMED("gensym"), self.system_field(0), VLK_NAMED("internal"));
}

// 0 means no initfunction, which is the case for INITARG slots. NIL and ZERO reuse the global
// functions of false and zero, and the other kinds make a closure over their text or form.
Word initfunction(const SlotDef &s)
{
    switch (s.kind) {
    case INITARG: return 0;
    case NIL: return ll_symbol_function(SYM("false"));
    case ZERO: return ll_symbol_function(SYM("zero"));
    case FRESH: return closure(&entry<fresh_default>, ll_make_string_copying_c(s.text));
    case SYMBOL: return closure(&entry<constant_default>, symbol(s.text));
    case EOS_FORM: return closure(&entry<constant_default>, cons(SYM("eos-default-value"), 0));
    }
    // Reached only by a kind value outside the enumeration.
    return 0;
}

// (name: SLOT [keywords: (INITARG)] [initfunction: F])
Word slot_spec(const SlotDef &s)
{
    // The plist is consed back to front, so the result reads name:, keywords:, initfunction:;
    // "vars" gives (name: internal.vars keywords: (vars:)), and the _to_ slot gives (name:
    // internal.to-temp initfunction: F).
    Word spec = 0;
    if (Word f = initfunction(s)) spec = cons(KEY("initfunction"), cons(f, spec));
    // An INITARG slot gets a one-element keyword list built from its text.
    if (s.kind == INITARG) spec = cons(KEY("keywords"), cons(cons(keyword(s.text), 0), spec));
    return cons(KEY("name"), cons(symbol(s.slot), spec));
}

void make_class(const ClassDef &c)
{
    Word specs = 0;
    // Walking the table backwards while consing leaves specs in table order.
    for (long i = c.slot_count; i-- > 0;) specs = cons(slot_spec(c.slots[i]), specs);
    // A superclass is named only by its symbol, so the classes table must list it earlier, and the
    // superclass must already be made and finalized when this call runs.
    Word supers = c.super ? cons(symbol(c.super), 0) : 0;
    Word klass = call(SYM("telos.make-class"), SYM("<structure-class>"), symbol(c.name), supers, specs, Word(0));
    // Each class is finalized as soon as it is made, before any subclass names it as a superclass.
    call(SYM("finalize-inheritance"), klass);
}

// Besides setting the function, this keeps the name on the rooted list st.bound_names.
void bind(Word name, Word function)
{
    ll_set_symbol_function(name, function);
    st.bound_names = cons(name, st.bound_names);
}

void make_accessors(const AccessorDef &a)
{
    // The longest name built here is "telos.internal._setf_for_for-iterator-" (38 characters) plus
    // "element-reader" (14), which is 52 characters; snprintf would truncate anything beyond 95.
    char name[96];
    snprintf(name, sizeof name, "internal.for-iterator-%s", a.reader);
    Word reader = symbol(name), klass = symbol(a.klass), slot = symbol(a.slot);
    // The reader found for the class and slot is bound to the reader symbol built above.
    bind(reader, call(SYM("telos.find-slot-reader"), klass, slot, reader));
    if (!a.writer) return;
    snprintf(name, sizeof name, "telos.internal._setf_for_for-iterator-%s", a.reader);
    Word writer = symbol(name);
    bind(writer, call(SYM("telos.find-slot-writer"), klass, slot, writer));
    // Registered only after both the reader and the writer are bound, so setf on the reader calls
    // this writer.
    call(SYM("internal.put-setf-inverse"), reader, writer);
}

void top_level()
{
    // The root is registered before the first bind call, and it covers one word: sizeof st divided
    // by the word size.
    ll_check_in_roots(&st.bound_names, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // Every class is made before any accessor is looked up, because each lookup names its class
    // and slot by symbol.
    for (const ClassDef &c : classes) make_class(c);
    for (const AccessorDef &a : accessors) make_accessors(a);
}
}  // namespace

VLK_MODULE(vlkfors, "standard", top_level)
