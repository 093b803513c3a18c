// Module vlksetf1e: the registries through which setf and the walker work: the
// setf tables, which tell for an accessor name how an assignment to it is
// performed, and the macro table, from macro names to their expanders.
//
// A name has at most one setf entry in the four tables together: a self-
// inverse set of the accessors registered as their own inverse, and one-key
// tables of inverses (setters), setf methods and setf expanders. The kind of
// an entry is named by inverse, method or expander. The macro table is the
// value of the global walk.macro-table.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("make-hash-table"), sym("make-hash-set"), sym("htref"), sym("internal.htref-set"), sym("htrem"),
             sym("hsref"), sym("hsset"), sym("hsrem"), sym("inverse"), sym("method"), sym("expander"),
             sym("internal.store-setfn"), sym("internal.retrieve-setfn"), sym("walk.add-macro"),
             sym("proper-list-p"), sym("internal.apply0"), sym("errbpa"),
             elab(sym("walk.macro-table")))

// The module's state, from a root.
struct State {
    Word expander_template;  // function object with one system field: the macro function
    Word self_inverses;      // hash set
    Word inverses;           // one-key hash tables
    Word methods;
    Word expanders;
    Word macro_table_cell;   // static cell of walk.macro-table
} st;

// ---- the setf tables

// The tables are made at elaboration; a library built without the hash-table
// module makes them at their first use, once its functions are defined.
void make_setf_tables()
{
    if (st.self_inverses) return;
    st.self_inverses = call(SYM("make-hash-set"));
    st.inverses = call(SYM("make-hash-table"), ll_int2obj(1));
    st.methods = call(SYM("make-hash-table"), ll_int2obj(1));
    st.expanders = call(SYM("make-hash-table"), ll_int2obj(1));
}

// The table of a kind other than inverse, or () for an unknown kind.
Word table_of(Word kind)
{
    if (kind == SYM("method")) return st.methods;
    if (kind == SYM("expander")) return st.expanders;
    return 0;
}

VLK_DEFUN(store_setfn, "internal.store-setfn", Word name, Word function, Word kind)
{
    make_setf_tables();
    call(SYM("hsrem"), st.self_inverses, name);
    call(SYM("htrem"), st.inverses, name);
    call(SYM("htrem"), st.methods, name);
    call(SYM("htrem"), st.expanders, name);
    if (kind == SYM("inverse")) {
        if (function == name) call(SYM("hsset"), st.self_inverses, name);
        else call(SYM("internal.htref-set"), st.inverses, name, function);
    } else if (Word table = table_of(kind)) {
        call(SYM("internal.htref-set"), table, name, function);
    }
    return function;
}

VLK_DEFUN(retrieve_setfn, "internal.retrieve-setfn", Word name, Word kind)
{
    make_setf_tables();
    if (kind == SYM("inverse")) {
        if (call(SYM("hsref"), st.self_inverses, name)) return name;
        return call(SYM("htref"), st.inverses, name);
    }
    Word table = table_of(kind);
    return table ? call(SYM("htref"), table, name) : 0;
}

VLK_DEFUN(setfp, "internal.setfp", Word name)
{
    const Word kinds[] = {SYM("inverse"), SYM("method"), SYM("expander")};
    for (Word kind : kinds)
        if (Word f = call(SYM("internal.retrieve-setfn"), name, kind)) return f;
    return 0;
}

VLK_DEFUN(put_setf_inverse, "internal.put-setf-inverse", Word accessor, Word setter)
{
    call(SYM("internal.store-setfn"), accessor, setter, SYM("inverse"));
    return setter;
}

// ---- the macro table

// The table in walk.macro-table; made there when the variable holds none yet
// (a library built without the hash-table module makes it at its first use).
Word macro_table()
{
    Word table = static_value(st.macro_table_cell);
    if (!table || table == ll_undef()) {
        table = call(SYM("make-hash-table"));
        set_static_value(st.macro_table_cell, table);
    }
    return table;
}

VLK_DEFUN(add_macro, "walk.add-macro", Word name, Word expander)
{
    call(SYM("internal.htref-set"), macro_table(), name, expander);
    return name;
}

// The code of the expanders of walk.define-macro: the macro function, system
// field 0, is applied to the elements of the form after its head. A form that
// is not a cons followed by a proper list is reported.
VLK_ENTRY(macro_expander, "internal.macro-expander", Self self, Word form)
{
    if (!ll_consp(form) || !call(SYM("proper-list-p"), ll_cdr(form))) return raise_symbol(SELF, SYM("errbpa"), form);
    return call(SYM("internal.apply0"), self.system_field(0), ll_cdr(form));
}

VLK_DEFUN(define_macro, "walk.define-macro", Word name, Word function)
{
    Word expander = abc_copy_function(st.expander_template);
    ll_row_set(expander, 2, function);
    call(SYM("walk.add-macro"), name, expander);
    return name;
}

// Binding happens before the top-level forms run; the tables and the template
// are in place before any module elaborated later registers an entry.
void top_level()
{
    ll_check_in_roots(&st.expander_template, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.expander_template = vlk_elab_make_initialized_function(&entry<macro_expander>, 1, 0);
    st.self_inverses = st.inverses = st.methods = st.expanders = 0;
    st.macro_table_cell = ll_static_addr(SYM("walk.macro-table"));
    set_static_value(st.macro_table_cell, 0);
    if (fbound(SYM("make-hash-table")) && fbound(SYM("make-hash-set"))) {
        make_setf_tables();
        macro_table();
    }
}

}  // namespace

VLK_MODULE(vlksetf1e, "standard", top_level)
