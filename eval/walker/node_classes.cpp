#include "node_classes.h"

#include <algorithm>
#include <cstring>

namespace vlk::walk {
using kit::call;
using kit::Word;

namespace {

Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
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

// (name: slot keywords: (initarg) [initfunction: f]); the initarg is the
// slot's name without package.
Word slot_spec(const NodeSlot &s)
{
    Word name = symbol(s.name), spec = 0;
    if (s.initial == VIRTUAL_METHOD) {
        spec = ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("slot-class")),
                            ll_make_cons(VLK_NAMED("<virtual-method-slot>"), spec));
    } else if (s.initial != UNBOUND) {
        Word f = s.initial == FUNCTION_CLASS ? lli_make_function(&function_class_code, 0, 0)
                 : ll_symbol_function(s.initial == NIL ? VLK_NAMED("false") : VLK_NAMED("true"));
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
    Word klass = va_arg(ap, Word), name = va_arg(ap, Word);
    va_end(ap);
    return call(VLK_NAMED("slot-position"), call(VLK_NAMED("find-slot"), klass, name));
}

}  // namespace

LL_object make_node_class(const char *metaclass, const NodeClass &c, LL_object options)
{
    Word specs = 0;
    for (long i = c.slot_count; i-- > 0;) specs = ll_make_cons(slot_spec(c.slots[i]), specs);
    if (c.keyword) {
        Word kw = call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("keyword"));
        options = ll_make_cons(kw, ll_make_cons(*c.keyword ? symbol(c.keyword) : Word(0), options));
    }
    Word supers = *c.super ? ll_make_cons(symbol(c.super), 0) : Word(0);
    Word klass = call(VLK_NAMED("telos.make-class"), symbol(metaclass), symbol(c.name), supers, specs, options);
    call(VLK_NAMED("finalize-inheritance"), klass);
    return klass;
}

LL_object make_definition_class(const NodeClass &c, const char *type)
{
    static LL_object bound_names;  // the constructors' symbols: a symbol nothing refers to may vanish
    if (!bound_names) ll_check_in_roots(&bound_names, 1, VLK_SEG_PRIVATE_BSS);
    Word kw_type = call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("definition-class-definition-type"));
    Word klass = make_node_class("walk.<definition-class>", c, ll_make_cons(kw_type, ll_make_cons(symbol(type), 0)));
    // "walk.<module-definition>" gives "%make-module-definition".
    const char *bare = strchr(c.name, '<') + 1;
    size_t length = strlen(bare) - 1;  // without the closing '>'
    char name[128] = "%make-";
    memcpy(name + 6, bare, std::min(length, sizeof name - 7));
    Word constructor_name = vlk_string2symbol(name);
    Word initargs = ll_make_cons(call(VLK_NAMED("keyword"), Word(0), ll_make_string_copying_c("context")),
                                 ll_make_cons(call(VLK_NAMED("keyword"), Word(0),
                                                   ll_make_string_copying_c("node-environment")),
                                              Word(0)));
    Word constructor = call(VLK_NAMED("make-constructor"), klass, initargs, constructor_name);
    ll_set_symbol_function(constructor_name, constructor);
    bound_names = ll_make_cons(constructor_name, bound_names);
    call(VLK_NAMED("walk.add-constructor"), klass, constructor);
    call(VLK_NAMED("walk.add-definition-class"), klass);
    return klass;
}

void check_node_positions(const char *klass, const kit::SlotPosition *table, long n)
{
    kit::check_slot_positions(call(VLK_NAMED("telos.find-class"), symbol(klass)),
                              lli_make_function(&position_code, 0, 0), table, n);
}

}  // namespace vlk::walk
