// Module vlkwlkmetas: the metaclasses of the walked tree's classes,
// walk.<node-class> (with the special-form keyword of its classes) and
// walk.<definition-class> (with a definition type, its subtypes and a
// prototype), the accessor forms of their slots, and the constructor table from
// node class to the function that makes its instances.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("htref"), sym("internal.htref-set"), sym("walk.missing-constructor"),
             elab(sym("telos.make-class")), elab(sym("<structure-class>")), elab(sym("walk.<node-class>")),
             elab(sym("walk.<definition-class>")), sym("walk.keyword"),
             sym("walk.definition-class-definition-type"), sym("walk.definition-class-subtypes"),
             sym("walk.definition-class-prototype"), elab(sym("telos.find-slot-reader")),
             elab(sym("telos.find-slot-writer")), sym("telos.walk._setf_for_keyword"),
             sym("telos.walk._setf_for_definition-class-definition-type"),
             sym("telos.walk._setf_for_definition-class-subtypes"),
             sym("telos.walk._setf_for_definition-class-prototype"), elab(sym("internal.put-setf-inverse")),
             elab(sym("make-hash-table")), elab(sym("false")), elab(kw("name")), elab(kw("keywords")),
             elab(kw("initfunction")), elab(kw("keyword")), elab(kw("definition-class-definition-type")),
             elab(kw("definition-class-subtypes")), sym("slot-name"), sym("slot-position"), sym("quote"),
             sym("walk.leveled-slot-reader"), sym("walk.leveled-slot-writer"), sym("case-level"), sym("debug"),
             sym("interactive"), sym("t"), sym("slot-value"), sym("internal.slot-value-set"),
             sym("internal.ptr-row-ref"), sym("internal.ptr-row-ref-set"), elab(sym("telos.make-defined-method")),
             elab(sym("generate-reader-macro-using-class")), elab(sym("generate-writer-macro-using-class")),
             elab(sym("<local-slot>")), elab(sym("<object>")), elab(sym("<method>")), elab(sym("walk.define-macro")))

struct State {
    Word constructors;  // eq hash table: class to constructor
} st;

VLK_DEFUN(add_constructor, "walk.add-constructor", Word klass, Word constructor)
{
    call(SYM("internal.htref-set"), st.constructors, klass, constructor);
    return constructor;
}

VLK_DEFUN(find_constructor, "walk.find-constructor", Word klass) { return call(SYM("htref"), st.constructors, klass); }

// A class without a constructor is reported rather than called.
VLK_DEFUN(make_instance, "walk.make-instance", Word klass, Word context, Word environment)
{
    Word constructor = call(SYM("htref"), st.constructors, klass);
    if (!constructor) return raise(SELF, SYM("walk.missing-constructor"), klass);
    return funcall(constructor, context, environment);
}

Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }
Word list4(Word a, Word b, Word c, Word d) { return ll_make_cons(a, list3(b, c, d)); }

// Accessor forms of node and definition slots: (walk.leveled-slot-reader OBJ
// (quote SLOT) POSITION) and the writer's form with VALUE after it. The
// accessor's name is not used.
VLK_ENTRY(node_reader_macro, "generate-reader-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word object)
{
    return list4(SYM("walk.leveled-slot-reader"), object, list2(SYM("quote"), call(SYM("slot-name"), slot)),
                 call(SYM("slot-position"), slot));
}
VLK_ENTRY(node_writer_macro, "generate-writer-macro-using-class", Word next, Word zero, Word klass, Word slot,
          Word accessor, Word object, Word value)
{
    return ll_make_cons(SYM("walk.leveled-slot-writer"),
                        list4(object, list2(SYM("quote"), call(SYM("slot-name"), slot)),
                              call(SYM("slot-position"), slot), value));
}

// (case-level ((debug interactive) CHECKED) (t OPEN)): access by slot name,
// which checks, while a module is developed; the row word at its position
// otherwise.
Word leveled(Word checked, Word open)
{
    return list3(SYM("case-level"), list2(list2(SYM("debug"), SYM("interactive")), checked), list2(SYM("t"), open));
}
VLK_ENTRY(leveled_slot_reader, "walk.leveled-slot-reader", Word object, Word quoted_slot, Word position)
{
    return leveled(list3(SYM("slot-value"), object, quoted_slot), list3(SYM("internal.ptr-row-ref"), object, position));
}
VLK_ENTRY(leveled_slot_writer, "walk.leveled-slot-writer", Word object, Word quoted_slot, Word position, Word value)
{
    return leveled(list4(SYM("internal.slot-value-set"), object, quoted_slot, value),
                   list4(SYM("internal.ptr-row-ref-set"), object, position, value));
}

// A method of the generic function bound to gf_name on (walk.<node-class>
// <local-slot> <object> ...), n arguments in all.
void node_class_method(Word gf_name, long n, LL_code code)
{
    Word signature = 0;
    for (long i = 2; i < n; i++) signature = ll_make_cons(SYM("<object>"), signature);
    signature = ll_make_cons(SYM("walk.<node-class>"), ll_make_cons(SYM("<local-slot>"), signature));
    call(SYM("telos.make-defined-method"), ll_symbol_function(gf_name), Word(0), ll_int2obj(n + 256 * n), signature,
         lli_make_function(code, 0, 0), SYM("<method>"));
}

// (name: slot [keywords: (initarg)] [initfunction: false])
Word slot_spec(Word name, Word initarg, bool nil_default)
{
    Word spec = 0;
    if (nil_default) spec = ll_make_cons(KEY("initfunction"), ll_make_cons(ll_symbol_function(SYM("false")), spec));
    if (initarg) spec = ll_make_cons(KEY("keywords"), ll_make_cons(list1(initarg), spec));
    return ll_make_cons(KEY("name"), ll_make_cons(name, spec));
}

// Binds the slot's reader and writer, the writer registered as its inverse.
void bind_accessors(Word klass_name, Word slot, Word writer)
{
    ll_set_symbol_function(slot, call(SYM("telos.find-slot-reader"), klass_name, slot, slot));
    ll_set_symbol_function(writer, call(SYM("telos.find-slot-writer"), klass_name, slot, writer));
    call(SYM("internal.put-setf-inverse"), slot, writer);
}

void top_level()
{
    ll_check_in_roots(&st.constructors, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    call(SYM("telos.make-class"), SYM("<structure-class>"), SYM("walk.<node-class>"), list1(SYM("<structure-class>")),
         list1(slot_spec(SYM("walk.keyword"), KEY("keyword"), false)), Word(0));
    bind_accessors(SYM("walk.<node-class>"), SYM("walk.keyword"), SYM("telos.walk._setf_for_keyword"));
    Word specs = ll_make_cons(
        slot_spec(SYM("walk.definition-class-definition-type"), KEY("definition-class-definition-type"), false),
        ll_make_cons(slot_spec(SYM("walk.definition-class-subtypes"), KEY("definition-class-subtypes"), true),
                     list1(slot_spec(SYM("walk.definition-class-prototype"), 0, false))));
    call(SYM("telos.make-class"), SYM("<structure-class>"), SYM("walk.<definition-class>"),
         list1(SYM("walk.<node-class>")), specs, Word(0));
    bind_accessors(SYM("walk.<definition-class>"), SYM("walk.definition-class-definition-type"),
                   SYM("telos.walk._setf_for_definition-class-definition-type"));
    bind_accessors(SYM("walk.<definition-class>"), SYM("walk.definition-class-subtypes"),
                   SYM("telos.walk._setf_for_definition-class-subtypes"));
    bind_accessors(SYM("walk.<definition-class>"), SYM("walk.definition-class-prototype"),
                   SYM("telos.walk._setf_for_definition-class-prototype"));
    node_class_method(SYM("generate-reader-macro-using-class"), 4, &entry<node_reader_macro>);
    node_class_method(SYM("generate-writer-macro-using-class"), 5, &entry<node_writer_macro>);
    call(SYM("walk.define-macro"), SYM("walk.leveled-slot-reader"), lli_make_function(&entry<leveled_slot_reader>, 0, 0));
    call(SYM("walk.define-macro"), SYM("walk.leveled-slot-writer"), lli_make_function(&entry<leveled_slot_writer>, 0, 0));
    st.constructors = call(SYM("make-hash-table"));
}

}  // namespace

VLK_MODULE(vlkwlkmetas, "standard", top_level)
