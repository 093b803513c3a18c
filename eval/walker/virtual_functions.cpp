// Module vlkvirfune: virtual functions. Every instance of the base class holds
// in one slot the method function that applies to it; a call fetches it from
// there, with no lookup. Each class resolves its method once, at its first
// instance, and caches it; one instance can be given another function alone.
#include "telos/lists.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::telos::names;

// Every SYM(...) in this file names one of these symbols.
VLK_LITERALS(sym("error"), sym("internal.find-message-error"), sym("telos.no-attached-virtual-method"),
             sym("slot-name"), sym("telos.virtual-method-slot-initfunction"),
             sym("telos._setf_for_virtual-method-slot-initfunction"), sym("compute-applicable-methods-using-classes"),
             sym("method-function"), sym("method-signature"), sym("generic-function-methods"),
             sym("telos.virtual-method-function-next-method-function"),
             sym("telos._setf_for_virtual-method-function-next-method-function"), sym("telos.ll-arg-spec"),
             sym("telos.arg-spec-min-args"), sym("find-class"), sym("find-slot"), sym("virtual-method-slot-p"),
             sym("slot-position"), sym("make-instance"), sym("class-direct-subclasses"),
             sym("telos.setup-virtual-initfunction"), sym("telos.make-virtual-function"),
             sym("telos.make-virtual-method"), sym("telos.no-base-class"), sym("telos.no-slot-found"),
             sym("telos.not-a-virtual-method-slot"), sym("telos.slot-moved"), sym("telos.no-specializer"),
             sym("telos.no-applicable-virtual-methods"), sym("generic-function-name"), sym("telos.make-method"),
             sym("add-method"), sym("slot-reader"), sym("slot-writer"), sym("internal.find-class-or-error"),
             sym("class-of"), sym("subclassp"), sym("telos.make-generic-function"), sym("telos.make-defined-method"),
             sym("slot-initfunction"), sym("telos._setf_for_slot-initfunction"), sym("keyword"),
             sym("<virtual-function>"), sym("<virtual-method-function>"), sym("<method>"), sym("<object>"),
             sym("<generic-function>"), elab(sym("internal.add-message")))

Word key(const char *name) { return call(SYM("keyword"), Word(0), ll_make_string_copying_c(name)); }
Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
// Returns whatever find-class gives. The callers test for 0 before using the result.
Word find_class(Word name) { return call(SYM("find-class"), name); }

struct State {
    // Created in top_level. add_method and remove_method call it after each change to a virtual
    // function's methods.
    Word below;  // the generic function telos.compute-virtual-methods-below
} st;

// Runs the next method of a method function of any fixed arity.
template <class... A> Word call_next(Word next, A... args)
{
    // next is a cons whose cdr is the rest of the chain. The car of that rest is the next
    // function, called with the rest as its own next, 0 as its zero, then the arguments, matching
    // the two leading parameters of every method entry here.
    Word rest = ll_cdr(next);
    return funcall(ll_car(rest), rest, ll_int2obj(0), args...);
}

// The function of a slot no virtual function uses yet. Field 0: the slot.
VLK_ENTRY(no_attached, "telos.no-attached-virtual-method-function", Self self, Rest args)
{
    // The first argument of error is the name of the slot stored in field 0.
    return call(SYM("error"), call(SYM("slot-name"), self.system_field(0)),
                call(SYM("internal.find-message-error"), SYM("telos.no-attached-virtual-method")), list_of(args));
}

// The initfunction of a virtual method slot. Field 0: the slot.
VLK_ENTRY(slot_initfunction, "telos.virtual-slot-initfunction", Self self)
{
    Word slot = self.system_field(0);
    // The resolver is present once setup_initfunction, or inherited_slot, has put one on this
    // slot.
    Word resolver = call(SYM("telos.virtual-method-slot-initfunction"), slot);
    // The slot's initial value is what the resolver returns: the class's method function, or 0
    // when no method applies.
    if (resolver) return funcall(resolver);
    // With no resolver, each instance instead gets a closure that signals
    // no-attached-virtual-method with its arguments whenever it is called.
    return closure(&entry<no_attached>, slot);
}

// The resolver of a class. Fields: the class, the virtual function, the
// cache cell.
VLK_ENTRY(resolver, "telos.virtual-function-resolver", Self self)
{
    Word cell = self.system_field(2);
    // The cell is a cons whose car holds the cached function. 0 means the method is not resolved
    // yet.
    if (ll_car(cell)) return ll_car(cell);
    // Methods are computed for a one-element class list holding this resolver's class, and the
    // first applicable method is taken.
    Word methods = call(SYM("compute-applicable-methods-using-classes"), self.system_field(1),
                        ll_make_cons(self.system_field(0), 0));
    // Nothing is cached when no method applies, so the next instance of the class tries again.
    if (!ll_consp(methods)) return 0;
    Word f = call(SYM("method-function"), ll_car(methods));
    ll_rplaca(cell, f);
    return f;
}

// The next method of a method of the virtual function, or ().
Word next_method(Word vf, Word method)
{
    // The method's own signature is used as the class list.
    Word methods = call(SYM("compute-applicable-methods-using-classes"), vf, call(SYM("method-signature"), method));
    // The second applicable method is taken as the next one. For methods mB and mA where B is
    // under A, B's signature gives (mB mA), so the result is mA. Fewer than two applicable methods
    // give 0.
    return ll_consp(methods) && ll_consp(ll_cdr(methods)) ? ll_car(ll_cdr(methods)) : Word(0);
}

void set_next(Word method, Word next_function)
{
    call(SYM("telos._setf_for_virtual-method-function-next-method-function"), call(SYM("method-function"), method),
         next_function);
}

// Links m's function to the function of its next method, or to 0 when there is none. Every other
// method whose next method is now m then gets m's function as its next. For example, with mA and
// mC present, adding mB sets mB's next to mA's function and mC's next to mB's function.
VLK_ENTRY(below_method, "telos.compute-virtual-methods-below", Word next, Word zero, Word vf, Word m)
{
    Word n = next_method(vf, m);
    set_next(m, n ? call(SYM("method-function"), n) : Word(0));
    Word mf = call(SYM("method-function"), m);
    for (Word l = call(SYM("generic-function-methods"), vf); ll_consp(l); l = ll_cdr(l))
        if (ll_car(l) != m && next_method(vf, ll_car(l)) == m) set_next(ll_car(l), mf);
    return m;
}
// Reached when remove_method found no next method (n is 0), so there is nothing to relink.
VLK_ENTRY(below_null, "telos.compute-virtual-methods-below", Word next, Word zero, Word vf, Word m) { return 0; }

VLK_DEFUN(setup_initfunction, "telos.setup-virtual-initfunction", Word klass, Word vf, Word slot_name)
{
    // The slot is looked up in each class separately, because every class needs its own effective
    // slot.
    Word slot = call(SYM("find-slot"), klass, slot_name);
    // A subclass whose slot fails this check raises too, partway through the recursion.
    if (!slot || !call(SYM("virtual-method-slot-p"), slot))
        return raise(SELF, SYM("telos.not-a-virtual-method-slot"), klass, slot_name);
    // Each class gets a resolver over a new cache cell, so each class resolves its own method, and
    // does so only once.
    call(SYM("telos._setf_for_virtual-method-slot-initfunction"), slot,
         closure(&entry<resolver>, klass, vf, ll_make_cons(0, 0)));
    // SELF recurses over the direct subclasses, so the whole subtree under the base class gets
    // resolvers.
    for (Word l = call(SYM("class-direct-subclasses"), klass); ll_consp(l); l = ll_cdr(l))
        call(SELF, ll_car(l), vf, slot_name);
    return 0;
}

// Fixnum specs pass through unchanged. Any other spec goes through telos.ll-arg-spec.
Word arg_spec(Word spec) { return ll_fixnump(spec) ? spec : call(SYM("telos.ll-arg-spec"), spec); }

VLK_DEFUN(make_virtual_function, "telos.make-virtual-function", Word prototype, Word spec, Word base_name,
          Word slot_name, Word position, Opt given_name)
{
    // With a given name, that name is both the new function's name and the name errors are raised
    // under. Without one, the name is 0 and errors are raised under this function's own name.
    Word vf_name = given_name.given ? given_name.value : Word(0), caller = given_name.given ? vf_name : SELF;
    spec = arg_spec(spec);
    Word base = find_class(base_name);
    if (!base) return raise(caller, SYM("telos.no-base-class"), base_name, spec);
    Word slot = call(SYM("find-slot"), base, slot_name);
    if (!slot) return raise(caller, SYM("telos.no-slot-found"), base_name, slot_name);
    if (!call(SYM("virtual-method-slot-p"), slot))
        return raise(caller, SYM("telos.not-a-virtual-method-slot"), base_name, slot_name);
    // The position passed in must equal the slot's current position; otherwise slot-moved reports
    // both positions.
    Word actual = call(SYM("slot-position"), slot);
    if (actual != position) return raise(caller, SYM("telos.slot-moved"), base_name, slot_name, position, actual);
    // After the class, the initargs alternate keyword and value. The method list starts empty, and
    // base-class and table-slot fill the two slots of <virtual-function>.
    Word a[] = {find_class(SYM("<virtual-function>")),
                key("name"), vf_name,
                key("arg-spec"), spec,
                key("method-class"), find_class(SYM("<method>")),
                key("methods"), 0,
                key("prototype"), prototype,
                key("base-class"), base,
                key("table-slot"), slot_name};
    // The count comes from the array: the class plus seven pairs gives 15.
    Word vf = call_array(SYM("make-instance"), long(sizeof a / sizeof *a), a);
    // Resolvers are installed only after the instance exists, because each resolver's closure
    // holds vf.
    call(SYM("telos.setup-virtual-initfunction"), base, vf, slot_name);
    return vf;
}

VLK_DEFUN(make_virtual_method, "telos.make-virtual-method", Word vf, Word spec, Word class_name, Word function)
{
    spec = arg_spec(spec);
    // A virtual function with no name reports errors under this function's own name.
    Word caller = call(SYM("generic-function-name"), vf);
    if (!caller) caller = SELF;
    Word klass = find_class(class_name);
    if (!klass) return raise(caller, SYM("telos.no-specializer"), class_name);
    Word signature = 0, object = find_class(SYM("<object>"));
    // The signature is the class followed by <object> once per minimum argument. For example, a
    // minimum of 2 with class <point> gives (<point> <object> <object>).
    for (long i = ll_obj2int(call(SYM("telos.arg-spec-min-args"), spec)); i > 0; i--)
        signature = ll_make_cons(object, signature);
    signature = ll_make_cons(klass, signature);
    // The method function is a <virtual-method-function> built from function through the prototype
    // keyword. Its next-method slot starts with a no-next-method function.
    Word mf = call(SYM("make-instance"), find_class(SYM("<virtual-method-function>")), key("prototype"), function);
    Word method = call(SYM("telos.make-method"), 0, signature, spec, mf, find_class(SYM("<method>")));
    // The add-method method below runs for virtual functions and links the new method into the
    // chains.
    call(SYM("add-method"), vf, method);
    return method;
}

VLK_DEFUN(replace_function, "telos.replace-virtual-method-function", Word instance, Word slot, Word function)
{
    // Only this instance's slot changes. The previous function is returned.
    Word old = funcall(call(SYM("slot-reader"), slot), instance);
    funcall(call(SYM("slot-writer"), slot), instance, function);
    return old;
}

VLK_DEFUN(verify_funcall, "telos.verify-virtual-funcall", Word name, Word class_name, Word object)
{
    Word klass = call(SYM("internal.find-class-or-error"), class_name);
    // Returns 0 when the object's class is the named class or a subclass of it. Otherwise the
    // error is raised under name.
    if (call(SYM("subclassp"), call(SYM("class-of"), object), klass)) return 0;
    return raise(name, SYM("telos.no-applicable-virtual-methods"), class_name, object);
}

// Protocol methods.
VLK_ENTRY(initialize_slot, "initialize-instance", Word next, Word zero, Word slot, Word list)
{
    // The next method runs first. Only after it does the initfunction here replace whatever it
    // set.
    call_next(next, slot, list);
    // From here on, every instance's value for this slot comes through slot_initfunction, and so
    // through the class resolver.
    call(SYM("telos._setf_for_slot-initfunction"), slot, closure(&entry<slot_initfunction>, slot));
    return slot;
}
VLK_ENTRY(inherited_slot, "compute-effective-slot", Word next, Word zero, Word klass, Word s, Word i1, Word others)
{
    Word e = call_next(next, klass, s, i1, others);
    // The effective slot takes the resolver of the direct slot s it was computed from.
    call(SYM("telos._setf_for_virtual-method-slot-initfunction"), e,
         call(SYM("telos.virtual-method-slot-initfunction"), s));
    return e;
}
VLK_ENTRY(add_method, "add-method", Word next, Word zero, Word vf, Word method)
{
    call_next(next, vf, method);
    // Relinking has to run after the standard method, because below_method needs the new method
    // among the virtual function's methods.
    funcall(st.below, vf, method);
    return method;
}
VLK_ENTRY(remove_method, "remove-method", Word next, Word zero, Word vf, Word method)
{
    // The next method is found before removal, since the removed method is needed in the
    // applicable list to find its successor.
    Word n = next_method(vf, method);
    call_next(next, vf, method);
    // Relinking n gives n's function to each method whose next method was the removed one. When n
    // is 0, the <null> method does nothing.
    funcall(st.below, vf, n);
    return method;
}
// The next method is not called, so the resolvers' cache cells are left as they are.
VLK_ENTRY(clear_cache, "clear-generic-function-cache", Word next, Word zero, Word vf) { return 0; }

void method(Word gf, Word specializers, LL_code code)
{
    long n = 0;
    for (Word l = specializers; ll_consp(l); l = ll_cdr(l)) n++;
    // The arg spec is n + 256 * n; for two specializers that is 514.
    call(SYM("telos.make-defined-method"), gf, 0, ll_int2obj(n + 256 * n), specializers,
         lli_make_function(code, 0, 0), SYM("<method>"));
}

// Each entry holds a message name, an English text and a French text. The %A marks are filled in
// order from the arguments of raise. For example, slot-moved takes base_name, slot_name, position
// and actual.
constexpr MessageText kMessages[] = {
    {"telos.no-next-method", "no next method with arguments", "pas de prochaine méthode avec les arguments"},
    {"telos.no-attached-virtual-method", "no attached virtual method with arguments",
     "pas de méthode virtuelle attachée avec les arguments"},
    {"telos.no-base-class", "the base class `%A' is not defined: %A", "la classe de base `%A' n'est pas définie : %A"},
    {"telos.not-a-virtual-method-slot", "in class `%A', `%A' is not a virtual method slot",
     "dans la classe `%A', `%A' n'est pas un slot de méthode virtuelle"},
    {"telos.slot-moved", "in class `%A', slot `%A' moved from position %A to position %A",
     "dans la classe `%A', slot `%A' a changé de position : %A avant, %A maintenant"},
    {"telos.no-specializer", "`%A' is not a specializer class", "`%A` n'est pas une classe specialisante"},
    {"telos.no-applicable-virtual-methods", "no applicable virtual methods for the %A `%A'",
     "pas de méthode virtuelle applicable pour le %A `%A'"},
};

void top_level()
{
    // st is registered as a root before st.below is stored.
    ll_check_in_roots(&st.below, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    add_messages(kMessages);
    // The spec 2 + 256 * 2 matches the one that method() gives to the two-specializer methods
    // defined next.
    st.below = call(SYM("telos.make-generic-function"), SYM("<generic-function>"),
                    symbol("telos.compute-virtual-methods-below"), ll_int2obj(2 + 256 * 2), SYM("<method>"), 0);
    // Dispatch is on the second argument: a method gets relinked, and () goes to below_null.
    method(st.below, names({"<virtual-function>", "<method>"}), &entry<below_method>);
    method(st.below, names({"<virtual-function>", "<null>"}), &entry<below_null>);
    method(symbol("initialize-instance"), names({"<virtual-method-slot>", "<object>"}), &entry<initialize_slot>);
    // This method applies to virtual method slots computed from a single direct slot (<null> in
    // third place).
    method(symbol("compute-effective-slot"), names({"<class>", "<virtual-method-slot>", "<null>", "<object>"}),
           &entry<inherited_slot>);
    method(symbol("add-method"), names({"<virtual-function>", "<method>"}), &entry<add_method>);
    method(symbol("remove-method"), names({"<virtual-function>", "<method>"}), &entry<remove_method>);
    method(symbol("clear-generic-function-cache"), names({"<virtual-function>"}), &entry<clear_cache>);
}

}  // namespace

// Registers vlkvirfune under "standard", with top_level run to initialize it.
VLK_MODULE(vlkvirfune, "standard", top_level)
