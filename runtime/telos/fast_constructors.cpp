// Module vlktlsconse: fast constructors of structure classes. The defining
// form of a fast constructor is generated for the class's layout at that
// moment: one row allocation and one store per slot, no keyword search and
// no generic function. At the development level debug the constructor first
// checks that the class still has that layout (same name, metaclass, slots
// and positions), and a difference is reported by a class-change notice.
#include "telos/layouts.h"
#include "telos/lists.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("telos.make-generic-function"), sym("telos.make-defined-method"), sym("class-slots"), sym("class-name"),
    sym("class-of"), sym("find-slot"), sym("slot-position"), sym("slot-keywords"), sym("slot-initfunction"),
    sym("slot-name"), sym("gensym"), sym("id-name"), sym("catenate"), sym("unbound-slot-value"), sym("true"),
    sym("false"), sym("zero"), sym("internal.add-message"),
    // Names of the generated code.
    sym("let*"), sym("let"), sym("lambda"), sym("class"), sym("class-number"), sym("case-level"), sym("debug"),
    sym("quote"), sym("setf"), sym("internal.ptr-row-ref"), sym("internal.make-ptr-row"), sym("global"),
    sym("funcall"), sym("telos.unbound-slot-value"), sym("telos.coherent-constructor-state"), sym("internal"),
    str("_o_"), str("_c_"), str("_cln_"), str("-"), sym("define-fast-constructor"),
    // Classes and messages.
    sym("<structure-class>"), sym("<local-slot>"), sym("<object>"), sym("<generic-function>"), sym("<method>"),
    sym("telos.class-changed-name"), sym("telos.slot-position-changed"), sym("telos.no-slot-with-given-keyword"),
    sym("telos.cannot-change-metaclass"), sym("telos.slot-missing"), sym("errnid"),
    str("the class that was named `%A' is now named `%A'"), str("la classe qui s'appellait `%A' s'appelle maintenant `%A'"),
    str("in class `%A', the slot `%A' moved from %A to %A"), str("dans la classe `%A', le slot `%A' s'est deplacé de %A à %A"),
    str("no slot with keyword `%A'"), str("pas de slot avec le mot-clef `%A'"))

// The two generic functions kept inside the module.
struct State {
    // Generic function whose method makes the store form of a slot set from a keyword parameter;
    // kept in the module and registered as a root in top_level.
    Word keyword_setter;      // telos.compute-keyword-setter
    // Generic function answering, for a slot not set by a keyword, a store form and a let* binding
    // or ().
    Word initfunction_setter; // telos.compute-initfunction-setter-and-binding
} st;

Word fix(long n) { return ll_int2obj(n); }

// (quote x), so a name or list reaches the generated form literally.
Word quoted(Word x) { return list2(SYM("quote"), x); }
// A new list of a's elements followed by b.
Word append(Word a, Word b)
{
    // a is reversed, then pushed back onto b, so b itself is shared, not copied; e.g. a = (1 2)
    // and b = (3) give (1 2 3).
    Word reversed = 0;
    for (Word l = a; is_cons(l); l = ll_cdr(l)) reversed = cons(ll_car(l), reversed);
    for (; is_cons(reversed); reversed = ll_cdr(reversed)) b = cons(ll_car(reversed), b);
    return b;
}

// (setf (internal.ptr-row-ref O P) VALUE)
Word row_store(Word object, Word position, Word value)
{
    return list3(SYM("setf"), list3(SYM("internal.ptr-row-ref"), object, position), value);
}

VLK_ENTRY(keyword_setter_method, "telos.compute-keyword-setter", Word next, Word zero, Word slot, Word argument,
          Word object)
{
    // The slot's position is put into the form when it is generated, so the constructor stores the
    // parameter at that position with no lookup.
    return row_store(object, call(SYM("slot-position"), slot), argument);
}

// The default's form, with the binding that fetches an arbitrary initfunction
// once, when the defining form is evaluated.
VLK_ENTRY(initfunction_setter_method, "telos.compute-initfunction-setter-and-binding", Word next, Word zero,
          Word slot, Word object, Word klass)
{
    // Known initfunctions become constants: true gives t, false (), zero the fixnum 0, and
    // unbound-slot-value a read of the global marker. Any other initfunction gets a gensym, bound
    // once by the let* to the slot's initfunction and called in every construction.
    Word f = call(SYM("slot-initfunction"), slot), value, binding = 0;
    if (f == ll_symbol_function(SYM("true"))) value = ll_t();
    else if (f == ll_symbol_function(SYM("false"))) value = 0;
    else if (f == ll_symbol_function(SYM("zero"))) value = fix(0);
    else if (f == ll_symbol_function(SYM("unbound-slot-value")))
        value = list2(SYM("global"), SYM("telos.unbound-slot-value"));
    else {
        Word name = call(SYM("slot-name"), slot);
        // The gensym's prefix is the slot's name followed by a dash.
        Word v = call(SYM("gensym"), call(SYM("catenate"), call(SYM("id-name"), name), STR("-")));
        value = list2(SYM("funcall"), v);
        binding = list2(v, list2(SYM("slot-initfunction"), list3(SYM("find-slot"), klass, quoted(name))));
    }
    // Answers (store binding); binding is () for the constant cases, and generate_form_method
    // collects only a non-() binding.
    return list2(row_store(object, call(SYM("slot-position"), slot), value), binding);
}

// The parameter of a keyword: a symbol stays, a keyword becomes the symbol of
// its package and name; anything else is refused, naming the constructor.
Word parameter(Word name, Word k, bool *failed)
{
    *failed = false;
    // A symbol is taken as the parameter unchanged.
    if (is_symbol(k)) return k;
    if (is_keyword(k)) return ll_keyword_symbol(k);
    *failed = true;
    // *failed tells the caller to return this report instead of a parameter.
    return raise(name, SYM("errnid"), k);
}

// The first slot of the list whose keywords hold k, or ().
Word slot_with_keyword(Word slots, Word k)
{
    // Keywords are compared with memq, so k must be the same object as one in the slot's list; the
    // first matching slot wins.
    for (; is_cons(slots); slots = ll_cdr(slots))
        if (memq(k, call(SYM("slot-keywords"), ll_car(slots)))) return ll_car(slots);
    return 0;
}

VLK_ENTRY(generate_form_method, "telos.generate-fast-constructor-form", Word next, Word zero, Word klass,
          Word name, Word keywords)
{
    // Fresh names for the object, the class and the class number in the generated code, so they
    // cannot clash with the keyword parameters.
    Word o = call(SYM("gensym"), STR("_o_"), SYM("internal")), c = call(SYM("gensym"), STR("_c_"), SYM("internal"));
    Word cln = call(SYM("gensym"), STR("_cln_"), SYM("internal"));
    Word slots = call(SYM("class-slots"), klass);
    Word keyword_slots = 0, parameters = 0;
    // A bad keyword or one with no slot stops generation, and its report is returned as the
    // result. Both lists are consed backwards and put right by nreverse.
    for (Word l = keywords; is_cons(l); l = ll_cdr(l)) {
        bool failed;
        Word p = parameter(name, ll_car(l), &failed);
        if (failed) return p;
        Word s = slot_with_keyword(slots, ll_car(l));
        if (!s) return raise(SYM("define-fast-constructor"), SYM("telos.no-slot-with-given-keyword"), ll_car(l));
        keyword_slots = cons(s, keyword_slots);
        parameters = cons(p, parameters);
    }
    keyword_slots = nreverse(keyword_slots);
    parameters = nreverse(parameters);
    Word setters = 0, bindings = 0, pairs = 0;
    long n = 0;
    // Every slot gives a (name . position) pair for the debug check; a slot set by a keyword gets
    // no default store. n ends as the number of slots.
    for (Word l = slots; is_cons(l); l = ll_cdr(l), n++) {
        Word s = ll_car(l);
        pairs = cons(cons(call(SYM("slot-name"), s), call(SYM("slot-position"), s)), pairs);
        if (memq(s, keyword_slots)) continue;
        // The generic function is called with the slot, the object's variable and the class's
        // variable.
        Word sb = funcall(st.initfunction_setter, s, o, c);
        setters = cons(ll_car(sb), setters);
        if (ll_car(ll_cdr(sb))) bindings = cons(ll_car(ll_cdr(sb)), bindings);
    }
    Word keyword_setters = 0;
    for (Word s = keyword_slots, p = parameters; is_cons(s); s = ll_cdr(s), p = ll_cdr(p))
        keyword_setters = cons(funcall(st.keyword_setter, ll_car(s), ll_car(p), o), keyword_setters);
    // Builds (case-level (debug (telos.coherent-constructor-state 'name c 'class-name
    // 'metaclass-name 'pairs))), which compares the layout recorded now with the class on each
    // call at the debug level.
    Word check = list2(SYM("case-level"),
                       list2(SYM("debug"),
                             cons(SYM("telos.coherent-constructor-state"),
                                  cons(quoted(name),
                                       cons(c, list3(quoted(call(SYM("class-name"), klass)),
                                                     quoted(call(SYM("class-name"), call(SYM("class-of"), klass))),
                                                     quoted(nreverse(pairs))))))));
    // (let ((o (internal.make-ptr-row n cln))) keyword-stores default-stores o): one word per
    // slot. Keyword stores come first, then the defaults in slot order, and o is the value.
    Word body = cons(SYM("let"), cons(list1(list2(o, list3(SYM("internal.make-ptr-row"), fix(n), cln))),
                                      append(nreverse(keyword_setters), append(nreverse(setters), list1(o)))));
    // (lambda parameters check); the rplacd then appends the body after check, making it the
    // lambda's last form.
    Word lambda = list3(SYM("lambda"), parameters, check);
    ll_rplacd(ll_cdr(ll_cdr(lambda)), list1(body));
    // let* binds c to the class first, so the clan binding and the initfunction bindings, which
    // use c, can see it.
    Word head = cons(list2(c, list2(SYM("class"), call(SYM("class-name"), klass))),
                     cons(list2(cln, list2(SYM("class-number"), c)), nreverse(bindings)));
    // The whole form is (let* ((c ...) (cln ...) bindings...) (lambda ...)), so the class and the
    // initfunctions are fetched once, when the form is evaluated.
    return list3(SYM("let*"), head, lambda);
}

// The first difference between the class and the layout the constructor was
// generated for is signalled, naming the constructor.
VLK_DEFUN(coherent_constructor_state, "telos.coherent-constructor-state", Word name, Word klass, Word old_name,
          Word old_metaclass_name, Word pairs)
{
    // Checked in order: the name, the metaclass, then each recorded slot's presence and position.
    // The first difference is raised and its value returned; with none the answer is ().
    Word current = call(SYM("class-name"), klass);
    if (current != old_name) return raise(name, SYM("telos.class-changed-name"), old_name, current);
    Word metaclass_name = call(SYM("class-name"), call(SYM("class-of"), klass));
    if (metaclass_name != old_metaclass_name)
        return raise(name, SYM("telos.cannot-change-metaclass"), klass, old_metaclass_name, metaclass_name);
    for (Word l = pairs; is_cons(l); l = ll_cdr(l)) {
        Word slot_name = ll_car(ll_car(l)), position = ll_cdr(ll_car(l));
        Word slot = call(SYM("find-slot"), klass, slot_name);
        if (!slot) return raise(name, SYM("telos.slot-missing"), SYM("class"), klass, slot_name);
        Word now = call(SYM("slot-position"), slot);
        // Positions are fixnum words, so != compares their values.
        if (now != position)
            return raise(name, SYM("telos.slot-position-changed"), current, slot_name, position, now);
    }
    return 0;
}

// The spec n * 257 is n + 256 * n, the encoding of exactly n required arguments; e.g. 3 gives 771.
Word make_generic(Word name, long n)
{
    return call(SYM("telos.make-generic-function"), SYM("<generic-function>"), name, fix(n * 257), SYM("<method>"), 0);
}
void method(Word gf, Word specializers, LL_code code)
{
    // 3 * 257 encodes exactly three arguments, matching the three-class signatures given in
    // top_level.
    call(SYM("telos.make-defined-method"), gf, 0, fix(3 * 257), specializers, lli_make_function(code, 0, 0),
         SYM("<method>"));
}

void top_level()
{
    // Both State words are registered as roots before any generic function is stored in them.
    ll_check_in_roots(&st.keyword_setter, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // Bound to its symbol before its method is added.
    Word gf = make_generic(VLK_NAMED("telos.generate-fast-constructor-form"), 3);
    ll_set_symbol_function(VLK_NAMED("telos.generate-fast-constructor-form"), gf);
    method(gf, list3(SYM("<structure-class>"), SYM("<object>"), SYM("<object>")), &entry<generate_form_method>);
    st.keyword_setter = make_generic(VLK_NAMED("telos.compute-keyword-setter"), 3);
    method(st.keyword_setter, list3(SYM("<local-slot>"), SYM("<object>"), SYM("<object>")),
           &entry<keyword_setter_method>);
    st.initfunction_setter = make_generic(VLK_NAMED("telos.compute-initfunction-setter-and-binding"), 3);
    method(st.initfunction_setter, list3(SYM("<local-slot>"), SYM("<object>"), SYM("<object>")),
           &entry<initfunction_setter_method>);
    // The marker is fetched once, so the generated (global telos.unbound-slot-value) form reads it
    // with no call.
    set_static_value(ll_static_addr(SYM("telos.unbound-slot-value")), call(SYM("unbound-slot-value")));
    // Each message is registered with an English and a French text.
    call(SYM("internal.add-message"), SYM("telos.class-changed-name"), STR("the class that was named `%A' is now named `%A'"),
         STR("la classe qui s'appellait `%A' s'appelle maintenant `%A'"), 0);
    call(SYM("internal.add-message"), SYM("telos.slot-position-changed"),
         STR("in class `%A', the slot `%A' moved from %A to %A"),
         STR("dans la classe `%A', le slot `%A' s'est deplacé de %A à %A"), 0);
    call(SYM("internal.add-message"), SYM("telos.no-slot-with-given-keyword"), STR("no slot with keyword `%A'"),
         STR("pas de slot avec le mot-clef `%A'"), 0);
}

}  // namespace

VLK_MODULE(vlktlsconse, "standard", top_level)
