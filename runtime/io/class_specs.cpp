// Classes of the stream modules made from their tables (class_specs.h).
#include "class_specs.h"

#include "telos/lists.h"
#include "vlk/files.h"

namespace vlk::io {
namespace {
using namespace vlk::kit;

using telos::cons;
using telos::list1;
// Builds the stream modules' classes from ClassSpec tables. Each slot spec becomes a property list
// holding its name, an optional initarg keyword and an optional initfunction closure.
// make_spec_class passes these lists to telos.make-class, finalizes inheritance, then binds the
// predicate and the constructor. The default values the closures share are kept in a root
// structure that init_shared fills, and make_spec_class runs init_shared first. Every name bound
// here is also kept on bound_names so that its symbol stays reachable. Accessors become either
// macros or reader functions, and check_class_positions compares a table of slot positions with
// the class as it was built.
Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
Word keyword(const char *name) { return vlk_keyword(0, ll_make_string_copying_c(name)); }

// The values the defaults share, from a root.
struct Shared {
    Word buffer_size;     // fixnum, read from the kernel once
    Word default_prompt;  // "? ", shared by all new streams
    Word package_cell;    // static cell of internal.default-stream-package
    Word bound_names;     // the names bound here: a symbol nothing refers to may vanish
} sh;

void bind(Word name, Word function) { telos::bind_kept(&sh.bound_names, name, function); }

void init_shared()
{
    // A filled buffer_size is a fixnum word and never 0, so every call after the first returns
    // here.
    if (sh.buffer_size) return;
    // The whole structure is registered as roots before any heap word is stored in it, so the
    // collector sees each value from the start.
    ll_check_in_roots(&sh.buffer_size, sizeof sh / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    sh.buffer_size = ll_int2obj(vlk_bufsiz());
    sh.default_prompt = ll_make_string_copying_c("? ");
    sh.package_cell = ll_static_addr(symbol("internal.default-stream-package"));
}

// Answers the value that default_function captured in the closure's first system field.
VLK_ENTRY(constant_default, "internal.slot-default", Self self) { return self.system_field(0); }
VLK_ENTRY(spaces_default, "internal.slot-default", Self self)
{
    // Makes a fresh string on each call, so no two instances share one buffer.
    return lli_make_string(ll_obj2int(self.system_field(0)), ' ');
}
VLK_ENTRY(package_default, "internal.slot-default")
{
    // Reads the global when an instance is made, not when the class is made; answers () while the
    // global is unbound.
    return ll_global_boundp(sh.package_cell) ? static_value(sh.package_cell) : 0;
}

Word default_function(const SlotSpec &s)
{
    // NO_DEFAULT answers 0, so slot_spec adds no initfunction entry and the slot stays unbound.
    switch (s.kind) {
    case NO_DEFAULT: return 0;
    case NIL: return closure(&entry<constant_default>, Word(0));
    case FIXNUM: return closure(&entry<constant_default>, ll_int2obj(s.n));
    case BUFFER_SIZE: return closure(&entry<constant_default>, sh.buffer_size);
    case SPACES: return closure(&entry<spaces_default>, ll_int2obj(s.n));
    case BUFFER_SPACES: return closure(&entry<spaces_default>, sh.buffer_size);
    case PACKAGE: return closure(&entry<package_default>);
    case PROMPT: return closure(&entry<constant_default>, sh.default_prompt);
    }
    return 0;
}

// (name: slot [initfunction: f] [keywords: (k:)])
Word slot_spec(const SlotSpec &s)
{
    Word spec = 0;
    // The list is built back to front. A slot with keyword "buffer" and kind FIXNUM yields (name:
    // sym initfunction: f keywords: (buffer:)). A keyword whose first character is NUL adds no
    // keywords entry.
    if (*s.keyword) spec = cons(keyword("keywords"), cons(list1(keyword(s.keyword)), spec));
    if (Word f = default_function(s)) spec = cons(keyword("initfunction"), cons(f, spec));
    return cons(keyword("name"), cons(symbol(s.name), spec));
}


VLK_ENTRY(position_of, "internal.stream-slot-position", Word klass, Word name)
{
    return call(VLK_NAMED("slot-position"), call(VLK_NAMED("find-slot"), klass, name));
}

}  // namespace

Word make_spec_class(const ClassSpec &c)
{
    init_shared();
    Word super = symbol(c.super), specs = 0;
    // Consing from the last slot to the first keeps the specs in table order.
    for (long i = c.slot_count; i-- > 0;) specs = cons(slot_spec(c.slots[i]), specs);
    Word name = symbol(c.name);
    Word klass =
        call(VLK_NAMED("telos.make-class"), symbol("<structure-class>"), name, list1(super), specs, Word(0));
    call(VLK_NAMED("finalize-inheritance"), klass);
    if (*c.predicate) {
        Word p = symbol(c.predicate);
        bind(p, call(VLK_NAMED("telos.make-predicate-generic-function"), p, name));
    }
    if (*c.constructor) {
        Word keywords = 0;
        // The keywords are also consed in reverse, so the constructor's positional order matches
        // the table.
        for (long i = c.keyword_count; i-- > 0;) keywords = cons(keyword(c.keywords[i]), keywords);
        Word k = symbol(c.constructor);
        bind(k, call(VLK_NAMED("make-constructor"), klass, keywords, k));
    }
    return klass;
}

void define_accessor_macros(const Accessor *accessors, long n)
{
    // Does nothing until the object system defines telos.add-accessor-macro.
    if (!fbound(VLK_NAMED("telos.add-accessor-macro"))) return;
    for (long i = 0; i < n; i++) {
        Word name = symbol(accessors[i].name);
        call(VLK_NAMED("telos.add-accessor-macro"), name, symbol(accessors[i].klass), symbol(accessors[i].slot));
        // Each accessor name is registered as its own setf inverse.
        call(VLK_NAMED("internal.put-setf-inverse"), name, name);
        // The name is kept without being bound, because no function is bound to a macro's name.
        sh.bound_names = cons(name, sh.bound_names);
    }
}

void bind_reader(const Accessor &a)
{
    Word name = symbol(a.name);
    bind(name, call(VLK_NAMED("telos.find-slot-reader"), symbol(a.klass), symbol(a.slot), name));
}

void check_class_positions(const char *klass, const SlotPosition *table, long n)
{
    // position_of is handed over as a closure, so every lookup goes through find-slot and then
    // slot-position on the class.
    check_slot_positions(call(VLK_NAMED("telos.find-class"), symbol(klass)), closure(&entry<position_of>), table, n);
}

}  // namespace vlk::io
