// Module vlkwlkprnt: the short printed forms of bindings, wrapper nodes,
// procedures, definitions and node classes, which name the object's type, its
// name and its identity. Other nodes print through the general methods.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("sprintf"), sym("prin-string"), sym("fprintf"), sym("type-of"), sym("slot-value"),
             sym("class-name"), sym("walk.binding-name"), sym("walk.wrapper-object"), sym("walk.procedure-name"),
             sym("walk.procedure-closure-p"), sym("walk.name"), str("#<%A %A #p%08lp>"), str("#<wrap %A #p%08lp>"),
             str("#<%s %A %A #p%08lp>"), str("closed "), str(""), str("%s"), elab(sym("telos.make-defined-method")),
             elab(sym("<method>")), elab(sym("prin-object")), elab(sym("<object>")), elab(sym("walk.<binding>")),
             elab(sym("walk.<wrapper-node>")), elab(sym("walk.<procedure>")), elab(sym("walk.<object-definition>")),
             elab(sym("walk.<function-definition>")), elab(sym("walk.<node-class>")))

// Writes the text to the stream and releases its row at once: nothing else
// holds it.
Word write_text(Word text, Word stream, Word object)
{
    // The text goes out through prin-string, and the object, not the text, is the method's result.
    call(SYM("prin-string"), text, stream);
    ll_free_row(text);
    return object;
}

// Prints as #<TYPE NAME #pADDRESS>: the type from type-of, the name read from name_slot with
// slot-value, and the object itself filling the address field.
Word typed(Word object, Word name_slot, Word stream)
{
    Word text = call(SYM("sprintf"), Word(0), STR("#<%A %A #p%08lp>"), call(SYM("type-of"), object),
                     call(SYM("slot-value"), object, name_slot), object);
    return write_text(text, stream, object);
}

VLK_ENTRY(prin_binding, "prin-object", Word next, Word zero, Word binding, Word stream)
{
    return typed(binding, SYM("walk.binding-name"), stream);
}
// A wrapper prints the object it wraps in place of a type and a name.
VLK_ENTRY(prin_wrapper, "prin-object", Word next, Word zero, Word node, Word stream)
{
    Word text = call(SYM("sprintf"), Word(0), STR("#<wrap %A #p%08lp>"),
                     call(SYM("slot-value"), node, SYM("walk.wrapper-object")), node);
    return write_text(text, stream, node);
}
VLK_ENTRY(prin_procedure, "prin-object", Word next, Word zero, Word procedure, Word stream)
{
    // The closure test belongs to the closure analysis, elaborated later.
    bool closed = fbound(SYM("walk.procedure-closure-p")) && call(SYM("walk.procedure-closure-p"), procedure);
    // The %s field is "closed " only when walk.procedure-closure-p is bound and answers true;
    // otherwise it is empty.
    Word text = call(SYM("sprintf"), Word(0), STR("#<%s %A %A #p%08lp>"), closed ? STR("closed ") : STR(""),
                     call(SYM("type-of"), procedure), call(SYM("slot-value"), procedure, SYM("walk.procedure-name")),
                     procedure);
    return write_text(text, stream, procedure);
}
// Shared by walk.<object-definition> and walk.<function-definition>, which both print their
// walk.name slot.
VLK_ENTRY(prin_definition, "prin-object", Word next, Word zero, Word definition, Word stream)
{
    return typed(definition, SYM("walk.name"), stream);
}
VLK_ENTRY(prin_node_class, "prin-object", Word next, Word zero, Word klass, Word stream)
{
    Word text = call(SYM("sprintf"), Word(0), STR("#<%A %A #p%08lp>"), call(SYM("type-of"), klass),
                     call(SYM("class-name"), klass), klass);
    // A node class goes out through fprintf with "%s" rather than prin-string. Its text row is
    // freed afterwards in the same way.
    call(SYM("fprintf"), stream, STR("%s"), text);
    ll_free_row(text);
    return klass;
}

// Adds a prin-object method specialized on (klass <object>): the printed object's class and any
// stream.
void method(Word klass, LL_code code)
{
    Word specializers = ll_make_cons(klass, ll_make_cons(SYM("<object>"), 0));
    call(SYM("telos.make-defined-method"), SYM("prin-object"), 0, ll_int2obj(2 + 256 * 2), specializers,
         lli_make_function(code, 0, 0), SYM("<method>"));
}

// Each method is specialized on one class. prin_definition is installed twice, once per definition
// class.
void top_level()
{
    method(SYM("walk.<binding>"), &entry<prin_binding>);
    method(SYM("walk.<wrapper-node>"), &entry<prin_wrapper>);
    method(SYM("walk.<procedure>"), &entry<prin_procedure>);
    method(SYM("walk.<object-definition>"), &entry<prin_definition>);
    method(SYM("walk.<function-definition>"), &entry<prin_definition>);
    method(SYM("walk.<node-class>"), &entry<prin_node_class>);
}

}  // namespace

VLK_MODULE(vlkwlkprnt, "standard", top_level)
