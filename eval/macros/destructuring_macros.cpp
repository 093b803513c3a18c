// Module vlkbsm2: bindings that take conses apart (destructuring-let), and
// temporary changes of places (withf) and of states read and set by
// function calls (with), undone on every exit.
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;

VLK_LITERALS(sym("let"), sym("progn"), sym("car"), sym("cdr"), sym("setf"), sym("setq"), sym("unwind-protect"),
             sym("catenate"), sym("id-name"), sym("gensym"), sym("internal"), sym("errstx"), sym("errnla"), sym("errsym"))

// ---- destructuring-let

// One part of a pattern whose value is the variable value: a symbol is bound
// to (accessor value) now, a pattern to a fresh variable taken apart later.
void take_part(Word part, Word accessor, const char *prefix, Word value, Tail &now, Tail &later)
{
    // A () part binds nothing. For example, the pattern (a) binds only a, because its cdr is ().
    if (!part) return;
    Word access = list(accessor, value);
    if (!ll_consp(part)) {
        now.add(list(part, access));
        return;
    }
    // A nested pattern is bound to a fresh variable at this level and taken apart one let further
    // in.
    Word s = fresh(prefix);
    now.add(list(s, access));
    later.add(list(part, s));
}

// (let NOW INNER): this level's bindings, the patterns still to take apart
// in the levels inside.
Word destructure(Word caller, Word bindings, Word body)
{
    Tail now, later;
    Word b = bindings;
    for (; ll_consp(b); b = ll_cdr(b)) {
        Word binding = ll_car(b);
        // Each binding needs at least a pattern and a value form.
        if (!ll_consp(binding) || !ll_consp(ll_cdr(binding))) return raise(caller, SYM("errstx"), bindings);
        Word pattern = ll_car(binding), value = second(binding);
        if (!ll_consp(pattern)) {
            now.add(binding);
        } else if (ll_consp(value)) {
            Word temp = fresh("_temp_");
            now.add(list(temp, value));
            later.add(list(pattern, temp));
        } else {
            take_part(ll_car(pattern), SYM("car"), "car", value, now, later);
            take_part(ll_cdr(pattern), SYM("cdr"), "cdr", value, now, later);
        }
    }
    // A binding list that ends in a dotted tail is refused.
    if (b) return raise(caller, SYM("errstx"), bindings);
    Word inner = later.head ? destructure(caller, later.head, body) : cons(SYM("progn"), body);
    return list(SYM("let"), now.head, inner);
}

VLK_ENTRY(destructuring_let, "destructuring-let", Word bindings, Rest body)
{
    return destructure(SELF, bindings, list_of(body));
}

// ---- withf

VLK_ENTRY(withf, "withf", Word bindings, Rest body)
{
    Tail places, values;
    Word b = bindings;
    for (; ll_consp(b); b = ll_cdr(b)) {
        Word binding = ll_car(b);
        // A bare place gets () as its new value.
        if (!ll_consp(binding)) {
            places.add(binding);
            values.add(0);
        } else if (!ll_consp(ll_cdr(binding))) {
            return raise(SELF, SYM("errstx"), binding);
        } else {
            places.add(ll_car(binding));
            values.add(second(binding));
        }
    }
    if (b) return raise(SELF, SYM("errstx"), bindings);
    Tail saves, vals;
    // Two fresh variables per place: one saves the old value and one holds the new value.
    for (Word p = places.head; p; p = ll_cdr(p)) saves.add(fresh("_letfs_"));
    for (Word p = places.head; p; p = ll_cdr(p)) vals.add(fresh("_letfv_"));
    Tail lets, sets, restores;
    for (Word p = places.head, v = values.head, s = saves.head, n = vals.head; p;
         p = ll_cdr(p), v = ll_cdr(v), s = ll_cdr(s), n = ll_cdr(n)) {
        // All old values and all new value forms are evaluated in the let, before any place is
        // set.
        lets.add(list(ll_car(s), ll_car(p)));
        lets.add(list(ll_car(n), ll_car(v)));
        sets.add(list(SYM("setf"), ll_car(p), ll_car(n)));
        restores.add(list(SYM("setf"), ll_car(p), ll_car(s)));
    }
    // An empty body is replaced by (), so the protected form then yields ().
    Word protected_form = cons(SYM("progn"), sets.then(body.n ? list_of(body) : list(Word(0))));
    // The restoring setf forms are unwind-protect's cleanup forms, so places get their old values
    // back on any exit.
    return list(SYM("let"), lets.head, cons(SYM("unwind-protect"), cons(protected_form, restores.head)));
}

// ---- with

// The binding without its last element: the call that reads the state.
Word without_last(Word binding)
{
    Tail t;
    for (; ll_consp(ll_cdr(binding)); binding = ll_cdr(binding)) t.add(ll_car(binding));
    return t.head;
}

VLK_ENTRY(with, "with", Word bindings, Rest body)
{
    if (!proper_list_p(bindings)) return raise(SELF, SYM("errnla"), bindings);
    for (Word b = bindings; b; b = ll_cdr(b)) {
        Word binding = ll_car(b);
        if (!proper_list_p(binding)) return raise(SELF, SYM("errnla"), binding);
        if (!is_symbol(first(binding))) return raise(SELF, SYM("errsym"), first(binding));
    }
    Tail temps;
    for (Word b = bindings; b; b = ll_cdr(b)) {
        // Each temporary's name is built from the name of the binding's first symbol, for example
        // _with_foo_ for foo.
        Word name = call(SYM("id-name"), first(ll_car(b)));
        Word prefix = call(SYM("catenate"), ll_make_string_copying_c("_with_"), name, ll_make_string_copying_c("_"));
        temps.add(call(SYM("gensym"), prefix, SYM("internal")));
    }
    Word result = fresh("_with_result_");
    Tail lets, settings;
    lets.add(list(result, Word(0)));
    Word restores = list(result);  // consed in front: the last binding's first
    for (Word b = bindings, t = temps.head; b; b = ll_cdr(b), t = ll_cdr(t)) {
        // For a binding (f a v), the reading call is (f a), the binding itself is the setting
        // call, and the restore is (f a temp).
        Word binding = ll_car(b), read = without_last(binding);
        // A one-element binding leaves nothing to read the state with.
        if (!read) return raise(SELF, SYM("errnla"), binding);
        lets.add(list(ll_car(t), read));
        Tail restore;
        for (Word r = read; r; r = ll_cdr(r)) restore.add(ll_car(r));
        // Consing each restore in front makes the last binding restored first.
        restores = cons(restore.then(list(ll_car(t))), restores);
        settings.add(binding);
    }
    // The setting calls run first, and result takes the value of the body's last form.
    Word set_and_run = list(SYM("setq"), result, cons(SYM("progn"), settings.then(list_of(body))));
    return list(SYM("let"), lets.head, cons(SYM("unwind-protect"), cons(set_and_run, restores)));
}

void top_level()
{
    define_macro("destructuring-let", &entry<destructuring_let>);
    define_macro("withf", &entry<withf>);
    define_macro("with", &entry<with>);
}

}  // namespace

VLK_MODULE(vlkbsm2, "standard", top_level)
