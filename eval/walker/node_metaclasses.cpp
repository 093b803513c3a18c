// Module vlkwlkmetas: the metaclasses of the walked tree's classes,
// walk.<node-class> (with the special-form keyword of its classes) and
// walk.<definition-class> (with a definition type, its subtypes and a
// prototype), and the constructor table from node class to the function that
// makes its instances.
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
             elab(kw("definition-class-subtypes")))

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
    st.constructors = call(SYM("make-hash-table"));
}

}  // namespace

VLK_MODULE(vlkwlkmetas, "standard", top_level)
