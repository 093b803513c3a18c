// Module vlksetf2e: the Velk-level interface to the macro table and the setf
// registry kept by the run-time library: setf methods of places, macro
// expansion outside the walker, macros with checked argument counts, the
// values of a dynamic variable down its bindings, and two early definitions
// that the walker's modules replace.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.store-setfn"), sym("internal.retrieve-setfn"), sym("method"), sym("inverse"),
             sym("expander"), sym("htref"), sym("htrem"), sym("internal.htref-set"), sym("walk.add-macro"),
             sym("walk.macroexpand-1"), sym("macroexpand-1"), sym("internal.find-setf-inverse"),
             sym("find-setf-expander"), sym("internal.get-setf-method"), sym("walk.use-compilation-definition"),
             sym("fboundp"), sym("setf"), sym("setq"), sym("gensym"), sym("internal"), sym("proper-list-p"),
             sym("internal.apply0"), sym("internal.verify-form"), sym("internal.no-setf-method"), sym("errbpa"),
             sym("errsym"), sym("errfun"), sym("internal.errnpl"), sym("macroexpand"), sym("macro-function"),
             str("_tmp_"), str("_temp_var_"), elab(sym("walk.macro-table")))

// The module's state, from a root.
struct State {
    Word macro_table_cell;  // static cell of walk.macro-table
    Word macro_template;    // the code of walk.make-macro's macro functions
} st;

Word macro_table() { return static_value(st.macro_table_cell); }

bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }

Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }

// ---- the setf registry

VLK_DEFUN(put_setf_method, "internal.put-setf-method", Word name, Word function)
{
    call(SYM("internal.store-setfn"), name, function, SYM("method"));
    return function;
}

VLK_DEFUN(put_setf_expander, "internal.put-setf-expander", Word name, Word function)
{
    call(SYM("internal.store-setfn"), name, function, SYM("expander"));
    return function;
}

VLK_DEFUN(find_setf_inverse, "internal.find-setf-inverse", Word name)
{
    return call(SYM("internal.retrieve-setfn"), name, SYM("inverse"));
}

VLK_DEFUN(find_setf_expander, "find-setf-expander", Word name)
{
    return call(SYM("internal.retrieve-setfn"), name, SYM("expander"));
}

// The use of op's setf definition, recorded once the walker defines how.
void use_setf_definition(Word op)
{
    if (call(SYM("fboundp"), SYM("walk.use-compilation-definition")))
        call(SYM("walk.use-compilation-definition"), op, SYM("setf"));
}

Word store_variable(bool in_internal)
{
    if (in_internal) return call(SYM("gensym"), STR("_temp_var_"), SYM("internal"));
    return call(SYM("gensym"), STR("_temp_var_"));
}

// One fresh temporary per element of args, in their order.
Word temporaries(Word args)
{
    Word head = 0, tail = 0;
    for (; ll_consp(args); args = ll_cdr(args)) {
        Word cell = ll_make_cons(call(SYM("gensym"), STR("_tmp_"), SYM("internal")), 0);
        if (tail) ll_rplacd(tail, cell);
        else head = cell;
        tail = cell;
    }
    return head;
}

// (op . rest) as a new list.
Word form_of(Word op, Word rest) { return ll_make_cons(op, rest); }
// A copy of list with value appended.
Word append1(Word list, Word value)
{
    Word head = ll_make_cons(0, 0), tail = head;
    for (; ll_consp(list); list = ll_cdr(list)) {
        Word cell = ll_make_cons(ll_car(list), 0);
        ll_rplacd(tail, cell);
        tail = cell;
    }
    ll_rplacd(tail, ll_make_cons(value, 0));
    return ll_cdr(head);
}

Word method_list(Word temps, Word values, Word stores, Word store_form, Word access_form)
{
    Word tail = ll_make_cons(store_form, ll_make_cons(access_form, 0));
    return ll_make_cons(temps, ll_make_cons(values, ll_make_cons(stores, tail)));
}

VLK_DEFUN(get_setf_method, "internal.get-setf-method", Word place, Opt value)
{
    if (is_symbol(place)) {
        if (value.given) return method_list(0, 0, 0, ll_make_cons(SYM("setq"), list2(place, value.value)), place);
        Word v = store_variable(false);
        return method_list(0, 0, ll_make_cons(v, 0), ll_make_cons(SYM("setq"), list2(place, v)), place);
    }
    if (!ll_consp(place) || !is_symbol(ll_car(place)) || !call(SYM("proper-list-p"), place))
        return raise(SELF, SYM("errbpa"), place);
    Word op = ll_car(place), args = ll_cdr(place);
    if (Word m = call(SYM("internal.retrieve-setfn"), op, SYM("method"))) {
        use_setf_definition(op);
        return call(SYM("internal.apply0"), m, value.given ? append1(args, value.value) : args);
    }
    if (Word inverse = call(SYM("internal.find-setf-inverse"), op)) {
        use_setf_definition(op);
        Word v = store_variable(true);
        Word temps = temporaries(args);
        return method_list(temps, args, ll_make_cons(v, 0), form_of(inverse, append1(temps, v)), form_of(op, temps));
    }
    if (Word expander = call(SYM("find-setf-expander"), op)) {
        use_setf_definition(op);
        Word temps = temporaries(args);
        Word v = store_variable(true);
        Word store = call(SYM("internal.apply0"), expander, ll_make_cons(v, temps));
        return method_list(temps, args, ll_make_cons(v, 0), store, form_of(op, temps));
    }
    if (call(SYM("htref"), macro_table(), op))
        return call(SYM("internal.get-setf-method"), ll_car(call(SYM("macroexpand-1"), place)));
    use_setf_definition(op);
    return raise(SELF, SYM("internal.no-setf-method"), place);
}

// ---- the macro table

VLK_DEFUN(macro_function, "macro-function", Word name) { return call(SYM("htref"), macro_table(), name); }

VLK_DEFUN(macro_function_set, "internal.macro-function-set", Word name, Word function)
{
    Word caller = list2(SYM("setf"), SYM("macro-function"));
    if (!is_symbol(name)) return raise(caller, SYM("errsym"), name);
    if (!ll_functionp(function)) return raise(caller, SYM("errfun"), function);
    call(SYM("internal.htref-set"), macro_table(), name, function);
    return function;
}

VLK_DEFUN(remove_macro, "internal.remove-macro", Word name)
{
    call(SYM("htrem"), macro_table(), name);
    return 0;
}

// A form whose head has a macro function is expanded once; the macro
// function checks the form itself (the table's expanders refuse an improper
// one before reading it).
VLK_DEFUN(macroexpand_1, "macroexpand-1", Word form)
{
    if (ll_consp(form) && is_symbol(ll_car(form)))
        if (Word m = call(SYM("htref"), macro_table(), ll_car(form))) return list2(funcall(m, form), ll_t());
    return list2(form, 0);
}

VLK_DEFUN(walk_macroexpand_1, "walk.macroexpand-1", Word form) { return ll_car(call(SYM("macroexpand-1"), form)); }

VLK_DEFUN(macroexpand, "macroexpand", Word form)
{
    if (ll_consp(form) && !call(SYM("proper-list-p"), form)) return raise(SELF, SYM("internal.errnpl"), form);
    long n = 0;
    for (;;) {
        Word next = call(SYM("walk.macroexpand-1"), form);
        if (next == form) break;
        form = next;
        n++;
    }
    return list2(form, n ? ll_int2obj(n) : 0);
}

// The macro functions of walk.make-macro: system fields function, name,
// count, restp and max. The form is checked, then function is applied to
// its arguments.
VLK_ENTRY(checked_macro, "walk.make-macro-lambda", Self self, Word form)
{
    call(SYM("internal.verify-form"), self.system_field(1), form, self.system_field(2), self.system_field(3),
         self.system_field(4));
    return call(SYM("internal.apply0"), self.system_field(0), ll_cdr(form));
}

VLK_DEFUN(make_macro, "walk.make-macro", Word function, Word name, Word count, Word restp, Word max)
{
    Word m = abc_copy_function(st.macro_template);
    ll_row_set(m, 2, function);
    ll_row_set(m, 3, name);
    ll_row_set(m, 4, count);
    ll_row_set(m, 5, restp);
    ll_row_set(m, 6, max);
    return call(SYM("walk.add-macro"), name, m);
}

VLK_DEFUN(add_constant, "walk.add-constant", Word name, Word value) { return 0; }

// The kernel walks the bindings of the variable's static cell.
VLK_DEFUN(map_dynamic_values, "internal.map-dynamic-values", Word variable, Word function)
{
    if (!ll_rowp(variable) || ll_row_clan_word(variable) != LL_CW_SYMBOL) return raise(SELF, SYM("errsym"), variable);
    ll_map_dynamic_values(ll_static_addr(variable), function);
    return 0;
}

void top_level()
{
    ll_check_in_roots(&st.macro_table_cell, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.macro_table_cell = ll_static_addr(SYM("walk.macro-table"));
    st.macro_template = vlk_elab_make_initialized_function(&entry<checked_macro>, 5, 0);
}

}  // namespace

VLK_MODULE(vlksetf2e, "standard", top_level)
