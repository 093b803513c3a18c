// Part of module vlktlsm: defgeneric, generic-lambda, defmethod and
// method-lambda, which turn generic-function and method definitions into
// calls of the object system's run time; the method functions with their two
// hidden leading parameters; call-next-method, next-method-p and
// call-method-function, which use those parameters; undefmethod. Everything
// computable from the source (argument specifications, specializers, the
// congruence check, the name of a method definition) is computed when the
// form is expanded.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;
using vlk::macros::cons;
using vlk::macros::first;
using vlk::macros::message_record;
using vlk::macros::second;

VLK_LITERALS(
    // the forms built
    sym("define"), sym("generic-function"), sym("method"), sym("class"), sym("quote"), sym("let"), sym("list"),
    sym("for"), sym("if"), sym("car"), sym("cdr"), sym("t"), sym("gf"), sym("arg"), sym("collect"),
    sym("collecting"), sym("funcall"), sym("%apply"), sym("mcons"), sym("function"), sym("mapcar"), sym("warn"),
    sym("message"), sym("ignore"), sym("old-method"), sym("add-method"), sym("find-method"), sym("remove-method"),
    sym("no-applicable-method"), sym("dynamic-compiler-let"), sym("internal.named-lambda"),
    sym("internal.function-self"), sym("internal.apply2"), sym("internal.find-class-or-error"),
    sym("telos.make-generic-function"), sym("telos.make-defined-method"), sym("telos.named-method-fn-lambda"),
    sym("telos._next_methods_"), sym("telos._full_arglist_"), sym("telos._rest_methods_"), sym("telos._args_"),
    sym("telos.*method-lambda-list*"), sym("telos.method-not-found"), sym("anonymous-method"),
    sym("anonymous-method-function"), sym("method-function-lambda"), sym("call-method-function"),
    sym("next-method-p"), sym("<object>"), sym("<generic-function>"), sym("<method>"),
    kw("class"), kw("method-class"), kw("method"), kw("methods"), kw("optional"), kw("rest"), kw("multiple"),
    kw("in"), kw("in-multiple"), sym("telos"), sym("methods-first-p"),
    // the functions called
    sym("telos.ll-arg-spec"), sym("telos.verify-arg-spec-congruence"), sym("telos.arg-spec-max-args"),
    sym("telos.make-funky-method-name"), sym("internal.plistp"), sym("sprin"), sym("catenate"), sym("symbol"),
    sym("string"), sym("gensym"), sym("internal"), str("_mptr_"), str("<object>"), str("@"),
    // the callers and messages of errors
    sym("defgeneric"), sym("generic-lambda"), sym("defmethod"), sym("method-lambda"), sym("call-next-method"),
    sym("undefmethod"), sym("errsym"), sym("errbpa"), sym("errstx"), sym("internal.not-plist"),
    sym("internal.errkey"), sym("telos.bad-generic-function-option"), sym("telos.illegal-generic-function-option"),
    sym("telos.illegal-lambda-list"), sym("telos.no-lambda-list"), sym("telos.method-lambda-list-not-a-list"),
    sym("telos.malformed-specialized-argument"), sym("telos.illegal-specialized-argument"),
    sym("telos.called-outside-method-function"), sym("telos.called-with-improper-args"))

const MessageText kMalformedSpecializedArgument[] = {
    {"telos.malformed-specialized-argument", "`%A' is not a well-formed specialized argument",
     "`%A' n'est pas un argument specialisé bien-formé"},
};
const MessageText kMessages[] = {
    {"telos.method-lambda-list-not-a-list", "method lambda list `%A' not a list.",
     "liste des paramètres de méthode `%A' n'est pas une liste."},
    {"telos.illegal-specialized-argument", "the specialized argument %A is badly formed.",
     "l'argument specialisé %A est malformé"},
    {"telos.called-outside-method-function", "called outside method function with arguments %A",
     "appelé hors d'une function de méthode avec les arguments %A"},
    {"telos.called-with-improper-args", "called with improper argument list: %A",
     "appelé avec une liste d'arguments impropre : %A"},
};

bool is_id(Word x) { return is_symbol(x) || is_keyword(x); }
// (a b) of two elements exactly.
bool pair_p(Word x) { return ll_consp(x) && ll_consp(ll_cdr(x)) && !ll_cdr(ll_cdr(x)); }
// The keyword methods-first-p: of the package telos.
Word methods_first_key() { return vlk_keyword(SYM("telos"), vlk_id_name(SYM("methods-first-p"))); }
bool lambda_list_end_p(Word x) { return x == KEY("optional") || x == KEY("rest") || x == KEY("multiple"); }

// (class NAME BEFORE ()): the reference to a class that yields its name.
Word class_reference(Word name, Word before) { return list(SYM("class"), name, before, Word(0)); }

// ---------------------------------------------------------------------------
// Method forms.

// How a method form is made: the generic function's reference R, its method
// class (when given), its argument specification (when given), the last
// argument of telos.make-defined-method, methods-first and the before flag.
struct MethodContext {
    Word reference;
    Word method_class;  // 0 when not given
    Word gf_spec;       // 0 when not given
    Word unattached;
    bool methods_first;
    Word before;
};

// A description split into its leading qualifiers, its lambda list and its
// body.
struct Description {
    Word qualifiers, lambda_list, body;
};

Description split(Word description)
{
    Tail qualifiers;
    Word d = description;
    for (; ll_consp(d) && is_id(ll_car(d)); d = ll_cdr(d)) qualifiers.add(ll_car(d));
    return {qualifiers.head, first(d), ll_consp(d) ? ll_cdr(d) : 0};
}

// One required parameter as (VAR CLASS): a symbol S (or, in a dotted list, a
// keyword) becomes (S <object>); a list of two elements stays.
Word normal_parameter(Word x, Word caller, bool keywords_too)
{
    if (is_symbol(x) || (keywords_too && is_keyword(x))) return list(x, SYM("<object>"));
    if (!pair_p(x)) raise(caller, SYM("telos.malformed-specialized-argument"), x);
    return x;
}

// The lambda list with every required parameter written (VAR CLASS): in a
// proper list those before the first keyword, in a dotted list every element
// before the tail.
Word normalise(Word lambda_list, Word caller)
{
    Tail out;
    bool proper = proper_list_p(lambda_list), seen_keyword = false;
    Word l = lambda_list;
    for (; ll_consp(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (proper && is_keyword(x)) seen_keyword = true;
        out.add(seen_keyword ? x : normal_parameter(x, caller, !proper));
    }
    return out.then(l);
}

// The variables of a normalised lambda list and the class references of its
// required parameters.
struct Parameters {
    Word vars, specializers;
};

Parameters parameters(Word normal, Word caller, Word before)
{
    Tail vars, specializers;
    Word l = normal;
    for (; ll_consp(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (lambda_list_end_p(x)) break;
        if (pair_p(x) && is_symbol(ll_car(x)) && is_symbol(second(x))) {
            vars.add(ll_car(x));
            specializers.add(class_reference(second(x), before));
        } else if (is_symbol(x)) {
            vars.add(x);
            specializers.add(class_reference(SYM("<object>"), before));
        } else {
            raise(caller, SYM("telos.illegal-specialized-argument"), x);
        }
    }
    // From optional:, rest: or multiple: on, or the dotted tail, as written.
    return {vars.then(l), specializers.head};
}

Word method_form(Word description, const MethodContext &c)
{
    Word r = c.reference, gf_spec = c.gf_spec;
    if (gf_spec && !ll_fixnump(gf_spec)) gf_spec = call(SYM("telos.ll-arg-spec"), gf_spec, r);
    if (c.method_class && !is_symbol(c.method_class)) return raise(r, SYM("errsym"), c.method_class);
    Description d = split(description);
    if (!d.lambda_list) return raise(r, SYM("telos.no-lambda-list"), Word(0));
    if (!ll_consp(d.lambda_list)) return raise(r, SYM("telos.method-lambda-list-not-a-list"), d.lambda_list);
    Parameters p = parameters(normalise(d.lambda_list, r), r, c.before);
    Word spec = call(SYM("telos.ll-arg-spec"), p.vars, r);
    if (gf_spec) call(SYM("telos.verify-arg-spec-congruence"), r, spec, gf_spec);
    Word ref = r && c.methods_first ? list(SYM("generic-function"), r, SYM("t")) : r;
    Word fn_name = is_symbol(r) ? r : SYM("anonymous-method");
    Word function = list_then(d.body, SYM("telos.named-method-fn-lambda"), fn_name, p.vars);
    Word class_form = c.method_class ? class_reference(c.method_class, c.before) : 0;
    return list(SYM("telos.make-defined-method"), ref, quoted(d.qualifiers), spec,
                cons(SYM("list"), p.specializers), function, class_form, c.unattached);
}

// ---------------------------------------------------------------------------
// Generic functions.

// The options of a generic function, checked pair by pair.
struct Options {
    Word gf_class, method_class;
    bool methods_first;
};

bool option_key_p(Word key)
{
    return key == KEY("class") || key == KEY("method-class") || key == KEY("method") || key == KEY("methods") ||
           key == methods_first_key();
}

bool check_options(Word name, Word options, Word caller, Options *o)
{
    if (!call(SYM("internal.plistp"), options)) {
        raise(caller, SYM("internal.not-plist"), options);
        return false;
    }
    *o = {SYM("<generic-function>"), SYM("<method>"), false};
    bool class_seen = false, method_class_seen = false, methods_first_seen = false;
    for (Word l = options; ll_consp(l); l = ll_cdr(ll_cdr(l))) {
        Word key = ll_car(l), value = second(l);
        if (!is_keyword(key)) {
            raise(caller, SYM("internal.errkey"), key);
            return false;
        }
        if ((key == KEY("class") || key == KEY("method-class")) && !is_symbol(value)) {
            raise(caller, SYM("telos.bad-generic-function-option"), name, value, key, message_record(SYM("errsym")));
            return false;
        }
        if (!option_key_p(key)) {
            raise(caller, SYM("telos.illegal-generic-function-option"), name, key, value);
            return false;
        }
        // The first occurrence of a single option counts.
        if (key == KEY("class") && !class_seen) class_seen = true, o->gf_class = value;
        if (key == KEY("method-class") && !method_class_seen) method_class_seen = true, o->method_class = value;
        if (key == methods_first_key() && !methods_first_seen) methods_first_seen = true, o->methods_first = value != 0;
    }
    return true;
}

// The method forms of the method: and methods: options, in option order.
Word option_methods(Word options, const MethodContext &c)
{
    Tail methods;
    for (Word l = options; ll_consp(l); l = ll_cdr(ll_cdr(l))) {
        Word key = ll_car(l), value = second(l);
        if (key == KEY("method")) methods.add(method_form(value, c));
        if (key == KEY("methods"))
            for (Word m = value; ll_consp(m); m = ll_cdr(m)) methods.add(method_form(ll_car(m), c));
    }
    return methods.head;
}

Word gf_form(Word name, Word lambda_list, Word options, Word before, Word caller)
{
    if (name && !is_symbol(name)) return raise(caller, SYM("errsym"), name);
    Options o;
    if (!check_options(name, options, caller, &o)) return 0;
    if (!ll_consp(lambda_list)) return raise(caller, SYM("telos.illegal-lambda-list"), name, lambda_list);
    Word spec = call(SYM("telos.ll-arg-spec"), lambda_list, caller);
    MethodContext c = {o.methods_first ? name : SYM("gf"), o.method_class, spec, SYM("t"), o.methods_first, before};
    Word methods = option_methods(options, c);
    Word make = list(SYM("telos.make-generic-function"), class_reference(o.gf_class, before), quoted(name), spec,
                     class_reference(o.method_class, before), methods && o.methods_first ? cons(SYM("list"), methods) : 0);
    if (!methods || o.methods_first) return make;
    // The generic function first, then each method added to it.
    Word loop = list(SYM("for"), list(list(SYM("method"), KEY("in"), cons(SYM("list"), methods))),
                     list(SYM("add-method"), SYM("gf"), SYM("method")));
    return list(SYM("let"), list(list(SYM("gf"), make)), loop, SYM("gf"));
}

VLK_ENTRY(defgeneric_expander, "defgeneric", Word gf_name, Word lambda_list, Rest options)
{
    Word form = gf_form(gf_name, lambda_list, list_of(options), SYM("t"), SELF);
    return list(SYM("define"), gf_name, SYM("generic-function"), form);
}

VLK_ENTRY(generic_lambda_expander, "generic-lambda", Word lambda_list, Rest options)
{
    return gf_form(0, lambda_list, list_of(options), 0, SELF);
}

// ---------------------------------------------------------------------------
// Methods and method functions.

VLK_ENTRY(defmethod_expander, "defmethod", Word gf_name, Rest description)
{
    Word d = list_of(description);
    Word form = method_form(d, {gf_name, 0, 0, 0, true, SYM("t")});
    Word funky = call(SYM("telos.make-funky-method-name"), gf_name, d);
    return list(SYM("define"), funky, SYM("method"), form);
}

VLK_ENTRY(method_lambda_expander, "method-lambda", Word head, Rest more)
{
    Word d = cons(head, list_of(more));
    return method_form(d, {0, SYM("<method>"), 0, SYM("t"), true, 0});
}

// The function of a method: its two hidden parameters first; the body is
// walked with telos.*method-lambda-list* bound to the lambda list, for
// call-next-method.
VLK_ENTRY(named_method_fn_lambda_expander, "telos.named-method-fn-lambda", Word gf_name, Word lambda_list, Rest body)
{
    Word fn_name = is_id(gf_name) ? gf_name : call(SYM("symbol"), Word(0), call(SYM("string"), gf_name));
    Word parameters = list_then(lambda_list, SYM("telos._next_methods_"), SYM("telos._full_arglist_"));
    Word hidden = list(SYM("ignore"), SYM("telos._next_methods_"), SYM("telos._full_arglist_"));
    Word bindings = list(list(SYM("telos.*method-lambda-list*"), lambda_list));
    Word walked = list_then(body.n ? list_of(body) : list(Word(0)), SYM("dynamic-compiler-let"), bindings, hidden);
    return list(SYM("internal.named-lambda"), fn_name, parameters, walked);
}

VLK_ENTRY(method_function_lambda_expander, "method-function-lambda", Word lambda_list, Rest body)
{
    return list_then(list_of(body), SYM("telos.named-method-fn-lambda"), SYM("anonymous-method-function"),
                      lambda_list);
}

VLK_ENTRY(call_method_function_expander, "call-method-function", Word function, Word next_methods, Rest args)
{
    if (!next_methods) return list_then(list_of(args), SYM("funcall"), function, Word(0), ll_int2obj(0));
    Word bindings = list(list(SYM("telos._args_"), cons(SYM("list"), list_of(args))));
    return list(SYM("let"), bindings,
                list(SYM("internal.apply2"), function, next_methods, SYM("telos._args_"), SYM("telos._args_")));
}

// The symbol naming a method definition: the generic function's name, then
// "@" and the class of each required parameter up to the last specialised
// one; the name alone when none is specialised.
VLK_DEFUN(make_funky_method_name, "telos.make-funky-method-name", Word gf_name, Word description)
{
    if (!is_symbol(gf_name)) return raise(SELF, SYM("errsym"), gf_name);
    Tail texts;
    for (Word l = first(description); ll_consp(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (is_symbol(x)) texts.add(STR("<object>"));
        else if (ll_consp(x) && is_symbol(second(x))) texts.add(call(SYM("sprin"), second(x)));
        else break;
    }
    // Unspecialised parameters after the last specialised one say nothing.
    Word last_kept = 0;
    for (Word l = texts.head; ll_consp(l); l = ll_cdr(l))
        if (ll_car(l) != STR("<object>")) last_kept = l;
    if (!last_kept) return gf_name;
    Word text = vlk_id_name(gf_name);
    for (Word l = texts.head; l != ll_cdr(last_kept); l = ll_cdr(l))
        text = call(SYM("catenate"), text, STR("@"), ll_car(l));
    return call(SYM("symbol"), vlk_id_package(gf_name), text);
}

// ---------------------------------------------------------------------------
// The next methods.

// What call-next-method passes on when it is given no argument: the
// parameters of the method's lambda list, spread by %apply after rest: or
// multiple:.
enum CallKind { FUNCALL, APPLY, MAPPLY };

// The call kind for a lambda list given no argument; false when it has none.
bool call_kind(Word mll, CallKind *kind)
{
    Word max = call(SYM("telos.arg-spec-max-args"), call(SYM("telos.ll-arg-spec"), mll, SYM("call-next-method")));
    if (ll_obj2int(max) != -1) return *kind = FUNCALL, true;
    if (memq(KEY("multiple"), mll)) return *kind = MAPPLY, true;
    if (memq(KEY("rest"), mll)) return *kind = APPLY, true;
    return false;
}

// The argument forms of the lambda list; *multiple gets the fresh variable
// of multiple:.
Word argument_forms(Word mll, Word *multiple)
{
    Tail forms;
    enum { REQUIRED, OPTIONAL } part = REQUIRED;
    Word l = mll;
    for (; ll_consp(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        if (x == KEY("optional")) part = OPTIONAL;
        else if (x == KEY("rest")) {
            forms.add(second(l));
            return forms.head;
        } else if (x == KEY("multiple")) {
            *multiple = call(SYM("gensym"), STR("_mptr_"), SYM("internal"));
            forms.add(*multiple);
            return forms.head;
        } else if (is_symbol(x)) forms.add(x);
        else if (ll_consp(x) && part == OPTIONAL) forms.add(ll_car(x));
        else return raise(SYM("call-next-method"), SYM("errbpa"), x, mll);
    }
    if (l && !is_symbol(l)) return raise(SYM("call-next-method"), SYM("errbpa"), l, mll);
    if (l) forms.add(l);
    return forms.head;
}

Word last_element(Word list)
{
    Word x = 0;
    for (; ll_consp(list); list = ll_cdr(list)) x = ll_car(list);
    return x;
}

VLK_ENTRY(call_next_method_expander, "call-next-method", Rest given)
{
    Word args = list_of(given);
    Word mll = ll_symbol_value(SYM("telos.*method-lambda-list*"));
    if (!ll_consp(mll)) return raise(SELF, SYM("telos.called-outside-method-function"), args);
    if (args && !proper_list_p(args)) return raise(SELF, SYM("telos.called-with-improper-args"), args);
    CallKind kind = FUNCALL;
    if (!args && !call_kind(mll, &kind)) return raise(SELF, SYM("errstx"), mll);
    Word multiple = 0;
    Word forms = args ? args : argument_forms(mll, &multiple);
    Tail bindings;
    bindings.add(list(SYM("telos._rest_methods_"), list(SYM("cdr"), SYM("telos._next_methods_"))));
    if (kind == MAPPLY) {
        Word loop = list(SYM("for"), list(list(SYM("arg"), KEY("in-multiple"), last_element(mll))),
                         list(SYM("collect"), SYM("arg")));
        bindings.add(list(multiple, list(SYM("collecting"), loop)));
    }
    Word op = kind == FUNCALL ? SYM("funcall") : SYM("%apply");
    Word next = list_then(forms, op, list(SYM("car"), SYM("telos._rest_methods_")), SYM("telos._rest_methods_"),
                          ll_int2obj(0));
    Word none = list(SYM("no-applicable-method"), list(SYM("internal.function-self")),
                     cons(kind == FUNCALL ? SYM("list") : SYM("mcons"), forms));
    return list(SYM("let"), bindings.head, list(SYM("if"), SYM("telos._rest_methods_"), next, none));
}

VLK_ENTRY(next_method_p_expander, "next-method-p")
{
    return list(SYM("if"), list(SYM("cdr"), SYM("telos._next_methods_")), SYM("t"), Word(0));
}

// Removes the method of exactly that signature, or warns when there is none.
VLK_ENTRY(undefmethod_expander, "undefmethod", Word gf_name, Word classes)
{
    for (Word l = classes; ll_consp(l); l = ll_cdr(l))
        if (!is_symbol(ll_car(l))) return raise(SELF, SYM("errsym"), ll_car(l));
    Word gf = list(SYM("generic-function"), gf_name);
    Word signature = list(SYM("mapcar"), list(SYM("function"), SYM("internal.find-class-or-error")), quoted(classes));
    Word missing = list(SYM("warn"), quoted(SELF), list(SYM("message"), SYM("telos.method-not-found")), quoted(gf_name),
                        quoted(classes));
    return list(SYM("let"), list(list(SYM("old-method"), list(SYM("find-method"), gf, signature))),
                list(SYM("if"), SYM("old-method"), list(SYM("remove-method"), gf, SYM("old-method")), missing),
                quoted(gf_name));
}

void top_level()
{
    define_macro(SYM("defgeneric"), &entry<defgeneric_expander>);
    define_macro(SYM("generic-lambda"), &entry<generic_lambda_expander>);
    define_macro(SYM("method-lambda"), &entry<method_lambda_expander>);
    ll_global_set(SYM("telos.*method-lambda-list*"), 0);
    define_macro(SYM("method-function-lambda"), &entry<method_function_lambda_expander>);
    define_macro(SYM("telos.named-method-fn-lambda"), &entry<named_method_fn_lambda_expander>);
    define_macro(SYM("call-method-function"), &entry<call_method_function_expander>);
    define_macro(SYM("defmethod"), &entry<defmethod_expander>);
    add_messages(kMalformedSpecializedArgument);
    define_macro(SYM("call-next-method"), &entry<call_next_method_expander>);
    define_macro(SYM("next-method-p"), &entry<next_method_p_expander>);
    define_macro(SYM("undefmethod"), &entry<undefmethod_expander>);
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE_PART(telos_generic, top_level)
