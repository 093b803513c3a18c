/*
 * Builds walker node classes at run time from static NodeClass and NodeSlot descriptions by
 * calling into the object system. make_node_class turns each slot into a property list, creates
 * and finalizes the class, then gives every named accessor a macro that is its own setf inverse.
 * make_definition_class does the same under the definition metaclass and adds a "%make-"
 * constructor registered with the walker. The remaining entry points define class-test and
 * predicate generic functions and check a table of slot positions against a built class. Every
 * symbol given a function goes through bind, which keeps it on one rooted list.
 */
#include "node_classes.h"

#include <algorithm>
#include <cstring>

namespace vlk::walk {
using kit::call;
using kit::Word;

namespace {

Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
// Turns the symbol into its bare name with id-name, then interns that name as a keyword.
Word keyword_of(Word slot)
{
    return call(VLK_NAMED("keyword"), Word(0), call(VLK_NAMED("id-name"), slot));
}

// The default of a procedure's function class, found by name each time.
LL_object function_class_code(LL_object self, long argc, ...)
{
    if (argc != 0) return kit::arity_fault("walk.procedure-functionclass", 0, 0, argc);
    return call(VLK_NAMED("internal.find-class-or-error"), VLK_NAMED("<function>"));
}

LL_object minus_one_code(LL_object self, long argc, ...)
{
    if (argc != 0) return kit::arity_fault("walk.minus-one", 0, 0, argc);
    return ll_int2obj(-1);
}

// A literal set's first chunk of literal text, all filler.
LL_object encoding_code(LL_object self, long argc, ...)
{
    if (argc != 0) return kit::arity_fault("rizadez.literal-set-encoding", 0, 0, argc);
    Word length = kit::static_value(ll_static_addr(VLK_NAMED("rizadez.encoding-length")));
    // A length that is not a fixnum gives an empty string; a length of 4 gives "zzzz".
    return lli_make_string(ll_fixnump(length) ? ll_obj2int(length) : 0, 'z');
}

// Gives the zero-argument function that computes a slot's default; any value not listed gets the
// function bound to false.
Word initfunction(SlotDefault initial)
{
    switch (initial) {
    case FUNCTION_CLASS: return lli_make_function(&function_class_code, 0, 0);
    case MINUS_ONE: return lli_make_function(&minus_one_code, 0, 0);
    case ENCODING: return lli_make_function(&encoding_code, 0, 0);
    case TRUE: return ll_symbol_function(VLK_NAMED("true"));
    default: return ll_symbol_function(VLK_NAMED("false"));
    }
}

// (name: slot keywords: (initarg) [initfunction: f]); the initarg is the
// slot's name without package.
Word slot_spec(const NodeSlot &s)
{
    // The list is built from its tail forward, starting empty, so the name pair ends up first.
    Word name = symbol(s.name), spec = 0;
    // A virtual-method slot gets a slot-class entry instead of an initfunction; an UNBOUND slot
    // gets neither.
    if (s.initial == VIRTUAL_METHOD) {
        spec = ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("slot-class")),
                            ll_make_cons(VLK_NAMED("<virtual-method-slot>"), spec));
    } else if (s.initial != UNBOUND) {
        Word f = initfunction(s.initial);
        spec = ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("initfunction")),
                            ll_make_cons(f, spec));
    }
    spec = ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("keywords")),
                        ll_make_cons(ll_make_cons(keyword_of(name), 0), spec));
    return ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("name")), ll_make_cons(name, spec));
}

LL_object position_code(LL_object self, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    // Reads two arguments without checking argc, so the caller must always pass the class and the
    // slot name.
    Word klass = va_arg(ap, Word), name = va_arg(ap, Word);
    va_end(ap);
    return call(VLK_NAMED("slot-position"), call(VLK_NAMED("find-slot"), klass, name));
}

// The methods of a class test: () for any object, the object itself for an
// instance of the class.
VLK_ENTRY(not_of_class, "gf", Word next, Word zero, Word object) { return 0; }
VLK_ENTRY(of_class, "gf", Word next, Word zero, Word object) { return object; }

// Binds a symbol to a function of the module, kept with the others: a symbol
// nothing refers to may vanish.
void bind(Word name, Word function)
{
    static LL_object bound_names;
    // The list is registered as a root only on the first call, while it is still empty.
    if (!bound_names) ll_check_in_roots(&bound_names, 1, VLK_SEG_PRIVATE_BSS);
    ll_set_symbol_function(name, function);
    bound_names = ll_make_cons(name, bound_names);
}

}  // namespace

void define_class_test(const char *name, const char *klass)
{
    Word gf = call(VLK_NAMED("telos.make-generic-function"), VLK_NAMED("<generic-function>"), symbol(name),
                   ll_int2obj(1 + 256 * 1), VLK_NAMED("<method>"), Word(0));
    // The function is bound before its methods are added.
    bind(symbol(name), gf);
    Word object_signature = ll_make_cons(VLK_NAMED("<object>"), 0);
    // The method on <object> is the fallback; the one on klass is more specific and wins for its
    // instances.
    call(VLK_NAMED("telos.make-defined-method"), gf, Word(0), ll_int2obj(1 + 256 * 1), object_signature,
         lli_make_function(&kit::entry<not_of_class>, 0, 0), VLK_NAMED("<method>"));
    call(VLK_NAMED("telos.make-defined-method"), gf, Word(0), ll_int2obj(1 + 256 * 1),
         ll_make_cons(symbol(klass), 0), lli_make_function(&kit::entry<of_class>, 0, 0), VLK_NAMED("<method>"));
}

void define_class_predicate(const char *name, const char *klass)
{
    bind(symbol(name), call(VLK_NAMED("telos.make-predicate-generic-function"), symbol(name),
                            call(VLK_NAMED("find-class"), symbol(klass)), ll_t()));
}

LL_object make_node_class(const char *metaclass, const NodeClass &c, LL_object options)
{
    Word specs = 0;
    // Walks the slots backwards so that consing onto the front leaves specs in declaration order.
    for (long i = c.slot_count; i-- > 0;) specs = ll_make_cons(slot_spec(c.slots[i]), specs);
    // A null keyword adds no option; an empty one adds the keyword option with an empty value.
    if (c.keyword) {
        Word kw = call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("keyword"));
        options = ll_make_cons(kw, ll_make_cons(*c.keyword ? symbol(c.keyword) : Word(0), options));
    }
    // An empty super name gives no superclasses.
    Word supers = *c.super ? ll_make_cons(symbol(c.super), 0) : Word(0);
    Word klass = call(VLK_NAMED("telos.make-class"), symbol(metaclass), symbol(c.name), supers, specs, options);
    // Inheritance is finalized before accessor macros are added.
    call(VLK_NAMED("finalize-inheritance"), klass);
    // Every accessor is a macro and its own setf inverse: a setf of an
    // accessor form is the form with the new value as one more argument.
    for (long i = 0; i < c.slot_count; i++) {
        // A null accessor falls back to the slot name; an empty one means no accessor.
        const char *accessor = c.slots[i].accessor ? c.slots[i].accessor : c.slots[i].name;
        if (!*accessor) continue;
        call(VLK_NAMED("telos.add-accessor-macro"), symbol(accessor), symbol(c.name), symbol(c.slots[i].name));
        call(VLK_NAMED("internal.put-setf-inverse"), symbol(accessor), symbol(accessor));
    }
    return klass;
}

LL_object make_definition_class(const NodeClass &c, const char *type)
{
    Word kw_type = call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("definition-class-definition-type"));
    Word klass = make_node_class("walk.<definition-class>", c, ll_make_cons(kw_type, ll_make_cons(symbol(type), 0)));
    // "walk.<module-definition>" gives "%make-module-definition".
    const char *bare = strchr(c.name, '<') + 1;
    size_t length = strlen(bare) - 1;  // without the closing '>'
    char name[128] = "%make-";
    // The rest of name is zero-filled, and the copy is capped at 121 characters, so byte 127
    // always stays zero and the result stays terminated.
    memcpy(name + 6, bare, std::min(length, sizeof name - 7));
    Word constructor_name = vlk_string2symbol(name);
    Word initargs = ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("context")),
                                 ll_make_cons(call(VLK_NAMED("keyword"), Word(0),
                                                   ll_make_string_copying_c("node-environment")),
                                              Word(0)));
    // The constructor takes exactly two initargs, context and node-environment.
    Word constructor = call(VLK_NAMED("make-constructor"), klass, initargs, constructor_name);
    // The constructor is bound to its name, then registered with the class, and the class is
    // recorded as a definition class.
    bind(constructor_name, constructor);
    call(VLK_NAMED("walk.add-constructor"), klass, constructor);
    call(VLK_NAMED("walk.add-definition-class"), klass);
    return klass;
}

void check_node_positions(const char *klass, const kit::SlotPosition *table, long n)
{
    // position_code lets the checker find each slot's position by class and slot name.
    kit::check_slot_positions(call(VLK_NAMED("telos.find-class"), symbol(klass)),
                              lli_make_function(&position_code, 0, 0), table, n);
}

}  // namespace vlk::walk
