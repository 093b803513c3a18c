// Module vlktlsgfe: the generic-function kernel of the object system and its
// bootstrap layer. Generic functions and their bodies, methods and the method
// lists of generic functions, congruence of argument counts, the
// applicable methods of a call and their order, the default functions of the
// metaobject slots, and the early definitions (make-instance, the metaobject
// readers, add-method and the others, and an early dispatch through
// per-generic-function caches) that stand in for the protocol until the later
// object-system modules rebind the same symbols.
//
// A method function is called with the list of the method functions still to
// run (its own first) and the fixnum 0 before the generic function's
// arguments; the next method is the first function of that list's tail.
#include <cstring>
#include <utility>

#include "telos/layouts.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::telos;

VLK_LITERALS(
    // Functions of other modules and of this one, called through their symbols.
    sym("type-of"), sym("type-clan"), sym("find-class"), sym("class-of"), sym("subclassp"), sym("nlsort"),
    sym("nremove"), sym("member"), sym("gensym"), sym("internal.copy-function"), sym("functionp"),
    sym("function-name"), sym("internal.find-class-or-error"), sym("internal.find-structure-description"),
    sym("internal.sd-field-names"), sym("internal.sd-initfunctions"), sym("internal.sd-metaclass"),
    sym("internal.sd-function-prototyper"), sym("keyword"), sym("id-name"), sym("sprin"), sym("internal.errorwna"),
    sym("make-hash-set"), sym("hsref"), sym("hsset"), sym("hsrem"), sym("false"), sym("internal.add-message"),
    sym("make-instance"), sym("allocate-instance"), sym("initialize-instance"), sym("the-class"), sym("classp"),
    sym("generic-function-p"), sym("telos.enter-class-as-type"), sym("initialize-inheritance"),
    sym("add-method"), sym("remove-method"), sym("find-method"), sym("add-direct-method"),
    sym("remove-direct-method"), sym("clear-generic-function-cache"), sym("redefine-generic-function"),
    sym("compute-applicable-methods-using-classes"), sym("compute-discriminating-function"),
    sym("find-real-function"), sym("no-applicable-method"), sym("telos.earlier-in-cpl-p"),
    sym("telos.camuc-gf"), sym("telos.ll-arg-spec"), sym("telos.verify-arg-spec-congruence"),
    sym("telos.make-method"), sym("telos.make-defined-method"), sym("telos.make-generic-function"),
    sym("telos.generate-generic-function-body"), sym("method-signature"), sym("method-generic-function"),
    sym("telos._setf_for_method-generic-function"), sym("generic-function-methods"),
    sym("telos._setf_for_generic-function-methods"), sym("generic-function-name"),
    sym("generic-function-method-class"), sym("class-name"), sym("telos.low.class-name"),
    sym("telos.low.method-arg-spec"), sym("telos.low.method-function"),
    // Names the module gives or compares.
    sym("<generic-function>"), sym("<reader-generic-function>"), sym("<writer-generic-function>"),
    sym("<class>"), sym("<structure-class>"), sym("<function-class>"), sym("<object>"), sym("<method>"),
    sym("<collection>"), sym("<sequence>"), sym("<list>"), sym("<null>"), sym("<slot>"), sym("<direct-slot>"),
    sym("<local-slot>"), sym("<reader-method>"), sym("<writer-method>"), sym("<undefined-function>"),
    sym("internal"), sym("unknown-method"), sym("object-clan"), sym("defmethod"), sym("generic-function"),
    sym("early-discriminating-function-1"), sym("early-discriminating-function-n"),
    sym("early-discriminating-function-2"), sym("early-clear-generic-function-cache"), sym("call-method"),
    sym("allocate-instance"),
    kw("optional"), kw("rest"), kw("multiple"), kw("name"), kw("arg-spec"), kw("method-class"), kw("methods"),
    kw("prototype"), kw("lambda-list"), kw("reinitialize"), kw("signature"), kw("function"),
    str("anonymous-class-"), str(""), sym("unbound-slot-value"), str("Anonymous generic function"),
    // Messages.
    sym("no-discriminating-function"), sym("telos.no-function-prototyper"), sym("telos.illegal-method-function"),
    sym("telos.unknown-lambda-list-keyword"), sym("telos.illegal-lambda-list"), sym("telos.no-lambda-list"),
    sym("telos.invalid-specializer"), sym("telos.not-a-generic-function"), sym("telos.incongruent-lambda-lists"),
    sym("telos.identical-methods"), sym("telos.no-applicable-methods"), sym("telos.function-prototype-mismatch"),
    sym("errnyi"), sym("errnoa"), sym("errnht"), sym("errclass"), sym("errstc"), sym("errfun"),
    str("the methods for %A and %A are identical"), str("les methodes pour %A et %A sont identiques"),
    str("unknown lambda list keyword %A"), str("mot clef illégal dans la liste de paramètres"),
    // Global variables.
    sym("telos.generic-function-clan"), sym("telos.generic-function"), sym("telos.method"), sym("telos.object"),
    sym("telos.slot"), sym("telos.direct-slot"), sym("telos.local-slot"), sym("telos.direct-method-table"),
    sym("telos.*debugp*"))

// ---------------------------------------------------------------------------
// Module state, in registered roots.

struct State {
    // Returned by unbound-slot-value: a fresh zero-length array of clan LL_CW_UNDEF made in
    // top_level, so it is eq to no other value.
    Word unbound_marker;        // the unbound-slot marker
    // Initial discriminating function of each generic function; it reports
    // no-discriminating-function with the call's arguments.
    Word missing_df;            // the missing discriminating function
    // Initial method function; it reports telos.illegal-method-function with its arguments.
    Word illegal_method_fn;     // the illegal method function
    // Initial function prototyper; it answers a function that reports the :name it was given.
    Word default_prototyper;    // the default function prototyper
    // Eq table from generic function to the cache of its early discriminating function, so
    // clear-generic-function-cache can find and empty it.
    Word early_caches;          // generic function -> its early cache
    // Each class that has had early direct methods, once, newest first.
    Word direct_method_classes; // the keys of the direct-method table, in a list
    // The cell is read through static_value at each use, so a later value stored in the global is
    // seen.
    Word direct_method_cell;    // static cell of telos.direct-method-table
    // Holds the clan direct_gf_p compares against; top_level stores the fixnum 0 there.
    Word gf_clan_cell;          // static cell of telos.generic-function-clan
    // Three method functions, indexed by PredicateFn.
    Word predicate_fns;         // vector: returns (), t, its argument
    // Captured in top_level before this module rebinds make-instance, so names of no structure can
    // still be passed on.
    Word previous_make_instance; // make-instance as bound before this module
} st;

Word fix(long n) { return ll_int2obj(n); }
bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
bool is_keyword(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }
bool is_cons(Word x) { return ll_consp(x) != 0; }
bool is_table(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_HASH_TABLE; }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }
Word list1(Word a) { return cons(a, 0); }

Word reverse(Word l)
{
    // Answers a fresh reversed list; reverse(reverse(l)) is how this module copies a list before
    // changing the original.
    Word r = 0;
    for (; is_cons(l); l = ll_cdr(l)) r = cons(ll_car(l), r);
    return r;
}

// A one-key eq table whose missing keys give ().
Word make_table() { return vlk_make_row_hash(fix(1), 0, 1, 33, 3); }
// Both use the one-key eq variant of the row hash, matching the single key given to make_table.
Word table_get(Word table, Word key) { return vlk_get_hash_table_eq_1_fn(table, key); }
void table_put(Word table, Word key, Word value) { vlk_put_hash_table_eq_1_fn(table, key, value); }

// error with the values spread from an array.
Word raise_array(Word caller, Word message_name, long n, const Word *v)
{
    // Fills a as (caller, message error, values...) and applies the error function; values beyond
    // LL_MAX_SPREAD_ARGS - 2 are not passed.
    Word a[LL_MAX_SPREAD_ARGS];
    if (n > LL_MAX_SPREAD_ARGS - 2) n = LL_MAX_SPREAD_ARGS - 2;
    a[0] = caller;
    // The message name is turned into its error object by internal.find-message-error before the
    // call.
    a[1] = call(VLK_NAMED("internal.find-message-error"), message_name);
    for (long i = 0; i < n; i++) a[2 + i] = v[i];
    return ll_array_apply(ll_symbol_function(vlkcrtbss[VLK_BSS_ERROR]), n + 2, a);
}

// User field i of a function object with user fields.
Word *user_fields(Word f) { return reinterpret_cast<Word *>(ll_row_ref(f, 1)); }
// The GF_* constants index the words of the user fields.
Word gf_field(Word gf, long i) { return user_fields(gf)[i]; }
void gf_field_set(Word gf, long i, Word v) { user_fields(gf)[i] = v; }

// ---------------------------------------------------------------------------
// Argument counts of a lambda list, as one fixnum: min + 256 * max, max -1
// for any number.

long spec_min(long spec) { return ((spec % 256) + 256) % 256; }
// Decodes min + 256 * max with floor division, since C++ division truncates toward zero. For 515
// (3 + 256 * 2): min 3, max 2. For -253 (3 - 256): min 3, max -1.
long spec_max(long spec) { return spec >= 0 ? spec / 256 : -((-spec + 255) / 256); }

VLK_DEFUN(ll_arg_spec, "telos.ll-arg-spec", Word lambda_list, Opt caller_arg)
{
    Word caller = caller_arg.or_else(SELF);
    // A non-list, () included, gives -256: min 0 and max -1, so any count.
    if (!is_cons(lambda_list)) return fix(-256);
    long min = 0, max = 0;
    bool optional = false;
    Word l = lambda_list;
    for (; is_cons(l); l = ll_cdr(l)) {
        Word x = ll_car(l);
        // After :optional each parameter raises max but not min; :rest or :multiple ends the scan
        // at min - 256. E.g. (a :optional b :rest c) gives 1 - 256 = -255, decoded as min 1, max
        // -1.
        if (x == KEY("optional")) optional = true;
        else if (x == KEY("rest") || x == KEY("multiple")) return fix(min - 256);
        else if (is_keyword(x)) return raise(caller, SYM("telos.unknown-lambda-list-keyword"), x);
        else if (is_symbol(x) || is_cons(x)) {
            max++;
            if (!optional) min++;
        } else {
            return raise(caller, SYM("telos.illegal-lambda-list"), caller, lambda_list);
        }
    }
    // A dotted tail such as (a b . c) leaves l not () and makes max -1, so any extra count is
    // allowed.
    if (l) max = -1;
    return fix(min + 256 * max);
}

VLK_DEFUN(arg_spec_min_args, "telos.arg-spec-min-args", Word spec) { return fix(spec_min(ll_obj2int(spec))); }
VLK_DEFUN(arg_spec_max_args, "telos.arg-spec-max-args", Word spec) { return fix(spec_max(ll_obj2int(spec))); }

// The argument counts given as that fixnum, or those of a lambda list.
Word arg_spec_of(Word spec_or_list, Word caller)
{
    // A fixnum is taken as an already encoded spec; anything else is parsed as a lambda list, with
    // caller named in any report.
    return ll_fixnump(spec_or_list) ? spec_or_list : call(SYM("telos.ll-arg-spec"), spec_or_list, caller);
}

// ---------------------------------------------------------------------------
// Property lists of initialization arguments.

Word *plist_place(Word plist, Word key)
{
    // Steps two cells at a time over key/value pairs, so a trailing key with no value never
    // matches. The value's cell is returned as a word pointer, and its first word is read and
    // written as the value.
    for (Word l = plist; is_cons(l) && is_cons(ll_cdr(l)); l = ll_cdr(ll_cdr(l)))
        if (ll_car(l) == key) return reinterpret_cast<Word *>(ll_cdr(l));
    return nullptr;
}

VLK_DEFUN(plref, "telos.plref", Word plist, Word key, Opt default_value)
{
    Word *place = plist_place(plist, key);
    // A missing key gives the default, or () when none is passed; a key present with value ()
    // gives ().
    return place ? place[0] : default_value.or_else(0);
}

VLK_DEFUN(plref_set, "telos.plref-set", Word plist, Word key, Word value)
{
    // A missing key is not added; the list is answered unchanged either way.
    if (Word *place = plist_place(plist, key)) place[0] = value;
    return plist;
}

Word plget(Word plist, Word key)
{
    Word *place = plist_place(plist, key);
    return place ? place[0] : 0;
}

// ---------------------------------------------------------------------------
// The default functions of the metaobject slots.

VLK_DEFUN(unbound_slot_value, "unbound-slot-value") { return st.unbound_marker; }

VLK_ENTRY(missing_df, "no-discriminating-function", Self self, Rest args)
{
    // Reports under the called function itself (self.f), passing every argument on.
    return raise_array(self.f, SYM("no-discriminating-function"), args.n, args.v);
}

VLK_ENTRY(illegal_method_fn, "unknown-method", Rest args)
{
    return raise_array(SYM("unknown-method"), SYM("telos.illegal-method-function"), args.n, args.v);
}

// What the default prototyper makes: a function that reports the name given.
VLK_ENTRY(unprototyped_fn, "telos.no-function-prototyper", Self self, Rest args)
{
    // System field 0 holds the name captured by default_prototyper.
    return raise_array(self.system_field(0), SYM("telos.no-function-prototyper"), args.n, args.v);
}

VLK_ENTRY(default_prototyper, "telos.default-function-prototyper", Word initlist)
{
    // The closure's one system field is the :name of the initialization list, () when absent.
    return closure(&entry<unprototyped_fn>, plget(initlist, KEY("name")));
}

// The initial values of the metaobject slots that hold more than ().
VLK_DEFUN(initial_class_name, "telos.initial-class-name")
{
    // Each call makes a new name with the prefix anonymous-class- in the internal package.
    return call(SYM("gensym"), STR("anonymous-class-"), SYM("internal"));
}
VLK_DEFUN(initial_slot_initfunction, "telos.initial-slot-initfunction")
{
    return ll_symbol_function(SYM("unbound-slot-value"));
}
VLK_DEFUN(initial_method_function, "telos.initial-method-function") { return st.illegal_method_fn; }
VLK_DEFUN(initial_function_prototyper, "telos.initial-function-prototyper") { return st.default_prototyper; }
VLK_DEFUN(initial_discriminating_function, "telos.initial-discriminating-function") { return st.missing_df; }
// A fresh cell (()) for each call, so no two generic functions share a cache.
VLK_DEFUN(initial_method_cache, "telos.initial-method-cache") { return list1(0); }
VLK_DEFUN(initial_method_class, "telos.initial-method-class") { return call(SYM("find-class"), SYM("<method>")); }
VLK_DEFUN(initial_reader_method_class, "telos.initial-reader-method-class")
{
    return call(SYM("internal.find-class-or-error"), SYM("<reader-method>"));
}
VLK_DEFUN(initial_writer_method_class, "telos.initial-writer-method-class")
{
    return call(SYM("internal.find-class-or-error"), SYM("<writer-method>"));
}
// The prototyper of <function>: its direct instances do nothing.
VLK_DEFUN(function_prototyper, "telos.function-prototyper", Word initlist) { return ll_symbol_function(SYM("false")); }

// ---------------------------------------------------------------------------
// Bodies of generic functions. A body remembers the minimum, the maximum and
// the name; it checks the count and passes the arguments on to the
// discriminating function in user field 0 of the generic function called.

enum BodyField { BF_MIN, BF_MAX, BF_NAME, kBodyFields };

VLK_ENTRY(gf_body, "generic-function", Self self, Rest args)
{
    // System fields as set by generate_gf_body: min, max and name; a max of -1 sets no upper
    // bound.
    long min = ll_obj2int(self.system_field(BF_MIN)), max = ll_obj2int(self.system_field(BF_MAX));
    if (args.n < min || (max >= 0 && args.n > max)) {
        // Fixed counts of 1 to 5 use the kit's arity_fault; any other range is reported through
        // internal.errorwna with the name and the three counts.
        if (min == max && min >= 1 && min <= 5) return arity_fault("generic-function", min, max, args.n);
        return call(SYM("internal.errorwna"), self.system_field(BF_NAME), fix(min), fix(max), fix(args.n));
    }
    // The discriminating function is read from the generic function's user field on each call, so
    // replacing it there takes effect at once.
    return ll_array_apply(gf_field(self.f, GF_DISCRIMINATING_FUNCTION), args.n, args.v);
}

// The body of a generic function of one to five required arguments and no
// other: the kit's entry checks the count, and the arguments go on without a
// copy into an array.
template <size_t> using WordAt = Word;
template <class Seq> struct FixedBody;
// Instantiated for N = 1 to 5: the body takes exactly N words and calls the discriminating
// function's code directly with the function, N and the words, with no array apply.
template <size_t... I> struct FixedBody<std::index_sequence<I...>> {
    static constexpr const char *name = "generic-function";
    static Word body(Self self, WordAt<I>... a)
    {
        Word df = gf_field(self.f, GF_DISCRIMINATING_FUNCTION);
        return ll_function_code(df)(df, long(sizeof...(I)), a...);
    }
};
// Indexed by min - 1, so entry 0 is the one-argument body.
constexpr LL_code kFixedBodies[] = {
    &entry<FixedBody<std::make_index_sequence<1>>>, &entry<FixedBody<std::make_index_sequence<2>>>,
    &entry<FixedBody<std::make_index_sequence<3>>>, &entry<FixedBody<std::make_index_sequence<4>>>,
    &entry<FixedBody<std::make_index_sequence<5>>>};

VLK_DEFUN(generate_gf_body, "telos.generate-generic-function-body", Word initlist)
{
    // A given :prototype is answered as the body unchanged, with no count check built.
    if (Word prototype = plget(initlist, KEY("prototype"))) return prototype;
    Word gf_name = plget(initlist, KEY("name"));
    Word spec = plget(initlist, KEY("arg-spec"));
    // Without :arg-spec the :lambda-list key must be present, even with value (); it is parsed
    // with the generic function's name as caller.
    if (!spec) {
        Word *lambda_list = plist_place(initlist, KEY("lambda-list"));
        if (!lambda_list) return raise(SELF, SYM("telos.no-lambda-list"), gf_name, initlist);
        spec = call(SYM("telos.ll-arg-spec"), *lambda_list, gf_name);
    }
    long s = ll_obj2int(spec);
    long min = spec_min(s), max = spec_max(s);
    // E.g. a spec of 514 (2 + 256 * 2) gives min = max = 2 and the two-argument fixed body; -255
    // (min 1, any count) takes gf_body.
    LL_code code = min == max && min >= 1 && min <= 5 ? kFixedBodies[min - 1] : &entry<gf_body>;
    // The closure's system fields are min, max and name, in BodyField order.
    return closure(code, fix(min), fix(max), gf_name);
}

// ---------------------------------------------------------------------------
// Making generic functions.

bool class_is(Word gf, Word klass) { return call(SYM("class-of"), gf) == klass; }

Word make_gf_instance(Word klass, Word name, Word spec, Word method_class, Word methods, Word prototype,
                      bool with_prototype)
{
    // Eleven words: class, then :name, :arg-spec, :method-class and :methods with their values
    // make the first nine, and :prototype with its value is passed only when with_prototype.
    Word a[12] = {klass, KEY("name"), name, KEY("arg-spec"), spec, KEY("method-class"),
                  call(SYM("the-class"), method_class, ll_t()), KEY("methods"), methods, KEY("prototype"), prototype};
    return call_array(SYM("make-instance"), with_prototype ? 11 : 9, a);
}

Word redefine_gf(Word gf, Word klass, Word name, Word spec, Word method_class, Word methods, Opt prototype)
{
    Word the_method_class = call(SYM("the-class"), method_class, ll_t());
    // changed is true when the name, spec, class or method class differ, or when new methods are
    // given.
    bool changed = name != call(SYM("generic-function-name"), gf) || spec != gf_field(gf, GF_ARG_SPEC) ||
                   !class_is(gf, klass) || call(SYM("generic-function-method-class"), gf) != the_method_class;
    if (!changed) changed = methods != 0;
    Word install = methods;
    // Unchanged means methods is (): the current methods are copied and () appended, so install is
    // a fresh copy of them and the methods stay.
    if (!changed) {
        Word copy = reverse(reverse(call(SYM("generic-function-methods"), gf)));
        Word tail = copy;
        if (!copy) install = methods;
        else {
            while (ll_cdr(tail)) tail = ll_cdr(tail);
            ll_rplacd(tail, methods);
            install = copy;
        }
    } else {
        // Otherwise every method is removed first, and install holds only the new methods.
        call(SYM("redefine-generic-function"), gf);
    }
    bool with_prototype = prototype.given && prototype.value;
    // A generic function of another class is not reinitialized; a new instance of klass is made
    // and answered.
    if (!class_is(gf, klass))
        return make_gf_instance(klass, name, spec, method_class, install, prototype.value, with_prototype);
    // a[0] is the generic function; a + 1 gives the init list, 10 words without :prototype or 12
    // with it. :reinitialize t makes initialize-instance rewrite the fields and the body in place.
    Word a[14] = {gf, KEY("name"), name, KEY("arg-spec"), spec, KEY("method-class"), the_method_class,
                  KEY("methods"), install, KEY("reinitialize"), ll_t(), KEY("prototype"), prototype.value};
    call(SYM("initialize-instance"), gf, list_of(with_prototype ? 12 : 10, a + 1));
    return gf;
}

VLK_DEFUN(make_generic_function, "telos.make-generic-function", Word gf_class, Word name, Word spec_or_list,
          Word method_class, Word methods, Opt prototype)
{
    Word klass = call(SYM("the-class"), gf_class);
    Word spec = arg_spec_of(spec_or_list, SYM("telos.ll-arg-spec"));
    // A generic function already bound to the name is redefined and answered; an unnamed name or
    // one bound to anything else gets a new instance.
    if (name) {
        Word f = ll_symbol_function(name);
        if (fbound(name) && call(SYM("generic-function-p"), f))
            return redefine_gf(f, klass, name, spec, method_class, methods, prototype);
    }
    return make_gf_instance(klass, name, spec, method_class, methods, prototype.value, prototype.given);
}

VLK_DEFUN(redefine_generic_function_work, "telos.redefine-generic-function", Word gf)
{
    // Copied first, since remove-method changes the generic function's method list during the
    // loop.
    Word methods = reverse(reverse(call(SYM("generic-function-methods"), gf)));
    for (Word l = methods; is_cons(l); l = ll_cdr(l)) call(SYM("remove-method"), gf, ll_car(l));
    return gf;
}

// ---------------------------------------------------------------------------
// Methods.

VLK_DEFUN(make_method, "telos.make-method", Word ignored, Word signature, Word spec_or_list, Word function,
          Word method_class, Rest more)
{
    // The make-instance arguments are the method class, then :signature, :arg-spec and :function
    // with their values.
    Word spec = arg_spec_of(spec_or_list, SELF);
    Word a[LL_MAX_SPREAD_ARGS];
    a[0] = call(SYM("the-class"), method_class, ll_t());
    Word head[] = {KEY("signature"), signature, KEY("arg-spec"), spec, KEY("function"), function};
    long n = 1;
    for (Word w : head) a[n++] = w;
    // Extra initialization arguments follow the fixed ones, up to the array's size.
    for (long i = 0; i < more.n && n < LL_MAX_SPREAD_ARGS; i++) a[n++] = more[i];
    return call_array(SYM("make-instance"), n, a);
}

// The signature of specializers: each class for itself, each name replaced by
// its class; the first that is neither is reported.
Word signature_of(Word caller, Word specializers, bool *failed)
{
    *failed = false;
    // Each specializer becomes a class: a class stays, a symbol is looked up with find-class. The
    // first that is neither, or a symbol of no class, is reported and its report answered.
    Word head = cons(0, 0), last = head;
    for (Word l = specializers; is_cons(l); l = ll_cdr(l)) {
        Word s = ll_car(l), c = call(SYM("classp"), s) ? s : (is_symbol(s) ? call(SYM("find-class"), s) : 0);
        if (!c) {
            *failed = true;
            return raise(caller, SYM("telos.invalid-specializer"), s);
        }
        Word cell = list1(c);
        ll_rplacd(last, cell);
        last = cell;
    }
    return ll_cdr(head);
}

// The message argument of telos.not-a-generic-function for x.
Word not_a_gf_argument(Word x)
{
    // Chooses what the report shows: a non-function itself, an undefined function as
    // <undefined-function>, else its name when it has one.
    if (!call(SYM("functionp"), x)) return x;
    if (ll_row_clan_word(x) == LL_CW_UNDEFINED_FUNCTION) return SYM("<undefined-function>");
    Word name = call(SYM("function-name"), x);
    return name ? name : x;
}

VLK_DEFUN(make_defined_method, "telos.make-defined-method", Word gf_or_name, Word ignored, Word spec_or_list,
          Word specializers, Word function, Word method_class, Opt unattached)
{
    Word spec = arg_spec_of(spec_or_list, gf_or_name);
    bool failed;
    Word signature = signature_of(gf_or_name, specializers, &failed);
    if (failed) return signature;
    // find-real-function follows a symbol to its function, so a name or a function may be passed.
    Word gf = call(SYM("find-real-function"), gf_or_name);
    if (gf && call(SYM("generic-function-p"), gf)) {
        // The method's counts are checked against the generic function's stored spec, and the
        // method is made with that function's method class.
        call(SYM("telos.verify-arg-spec-congruence"), gf_or_name, spec, gf_field(gf, GF_ARG_SPEC));
        Word method = call(SYM("telos.make-method"), 0, signature, spec, function,
                           call(SYM("generic-function-method-class"), gf));
        call(SYM("add-method"), gf, method);
        return method;
    }
    // With no generic function, a true unattached argument still makes a method of the given
    // class, attached to nothing.
    if (unattached.given && unattached.value)
        return call(SYM("telos.make-method"), 0, signature, spec, function, method_class);
    // An fbound symbol is reported by its function, anything else by itself.
    Word x = is_symbol(gf_or_name) && fbound(gf_or_name) ? ll_symbol_function(gf_or_name) : gf_or_name;
    return raise(SYM("defmethod"), SYM("telos.not-a-generic-function"), not_a_gf_argument(x));
}

// A max of -1 is shown as t.
Word shown_max(long spec) { return spec_max(spec) < 0 ? ll_t() : fix(spec_max(spec)); }

VLK_DEFUN(verify_congruence, "telos.verify-arg-spec-congruence", Word gf_or_name, Word method_spec, Word gf_spec)
{
    // Specs are fixnum words, so eq means identical counts and no report.
    if (method_spec == gf_spec) return 0;
    // The report names a symbol, or the generic function's name; a caller that is no symbol
    // becomes the fixed string. E.g. method spec -255 against 514 reports 1, t, 2, 2.
    Word caller = is_symbol(gf_or_name) || !gf_or_name ? gf_or_name
                  : call(SYM("generic-function-p"), gf_or_name) ? call(SYM("generic-function-name"), gf_or_name)
                                                                 : 0;
    if (!is_symbol(caller)) caller = STR("Anonymous generic function");
    long m = ll_obj2int(method_spec), g = ll_obj2int(gf_spec);
    return raise(caller, SYM("telos.incongruent-lambda-lists"), fix(spec_min(m)), shown_max(m), fix(spec_min(g)),
                 shown_max(g));
}

// Signatures agree while both have elements.
bool signatures_agree(Word s1, Word s2)
{
    // Stops at the shorter signature, so one that is a prefix of the other agrees.
    for (; is_cons(s1) && is_cons(s2); s1 = ll_cdr(s1), s2 = ll_cdr(s2))
        if (ll_car(s1) != ll_car(s2)) return false;
    return true;
}

VLK_DEFUN(find_method_gf, "telos.find-method-gf", Word gf, Word signature)
{
    // The first method in the list whose signature agrees is answered, else ().
    for (Word l = call(SYM("generic-function-methods"), gf); is_cons(l); l = ll_cdr(l))
        if (signatures_agree(call(SYM("method-signature"), ll_car(l)), signature)) return ll_car(l);
    return 0;
}

VLK_DEFUN(add_method_gf_method, "telos.add-method-gf-method", Word gf, Word method)
{
    // Congruence is checked first, with the generic function's name as caller.
    call(SYM("telos.verify-arg-spec-congruence"), call(SYM("generic-function-name"), gf),
         call(SYM("telos.low.method-arg-spec"), method), gf_field(gf, GF_ARG_SPEC));
    Word signature = call(SYM("method-signature"), method);
    // A method of the same signature is removed, and a method owned by another generic function is
    // detached from it, before the method is added.
    Word old = call(SYM("find-method"), gf, signature);
    Word owner = call(SYM("method-generic-function"), method);
    if (old) call(SYM("remove-method"), gf, old);
    if (owner) call(SYM("remove-method"), owner, method);
    // New methods go on the front of the list.
    call(SYM("telos._setf_for_generic-function-methods"), gf,
         cons(method, call(SYM("generic-function-methods"), gf)));
    call(SYM("telos._setf_for_method-generic-function"), method, gf);
    // Each class of the signature records the method as one of its direct methods.
    for (Word l = signature; is_cons(l); l = ll_cdr(l)) call(SYM("add-direct-method"), ll_car(l), method);
    // The cache is cleared last, after the method list and the owner are set.
    call(SYM("clear-generic-function-cache"), gf);
    return method;
}

VLK_DEFUN(remove_method_gf_method, "telos.remove-method-gf-method", Word gf, Word method)
{
    Word methods = call(SYM("generic-function-methods"), gf);
    // A method not in the list leaves everything unchanged and clears no cache.
    if (!call(SYM("member"), method, methods)) return gf;
    call(SYM("telos._setf_for_generic-function-methods"), gf, call(SYM("nremove"), method, methods));
    call(SYM("telos._setf_for_method-generic-function"), method, 0);
    for (Word l = call(SYM("method-signature"), method); is_cons(l); l = ll_cdr(l))
        call(SYM("remove-direct-method"), ll_car(l), method);
    call(SYM("clear-generic-function-cache"), gf);
    return gf;
}

// Final direct methods: an eq hash set in the class's slot.
VLK_DEFUN(add_direct_method_class_method, "telos.add-direct-method-class-method", Word klass, Word method)
{
    // The set is made on the first direct method of a class; the hsref test keeps a method from
    // being set twice.
    Word set = ll_row_ref(klass, CLASS_DIRECT_METHODS);
    if (!set) ll_row_set(klass, CLASS_DIRECT_METHODS, set = call(SYM("make-hash-set")));
    if (!call(SYM("hsref"), set, method)) call(SYM("hsset"), set, method);
    return method;
}

VLK_DEFUN(remove_direct_method_class_method, "telos.remove-direct-method-class-method", Word klass, Word method)
{
    // A class with no set yet is left unchanged.
    if (Word set = ll_row_ref(klass, CLASS_DIRECT_METHODS)) call(SYM("hsrem"), set, method);
    return method;
}

// Every call is reported with errnyi and its three arguments.
VLK_DEFUN(call_method, "call-method", Word a, Word b, Word c) { return raise(SELF, SYM("errnyi"), a, b, c); }

// ---------------------------------------------------------------------------
// Applicable methods and their order.

bool specializer_applies(Word specializer, Word klass)
{
    // A specializer applies to its own class and to any subclass.
    return klass == specializer || call(SYM("subclassp"), klass, specializer);
}

bool method_applies(Word signature, Word classes)
{
    // Stops at the shorter list, so positions beyond the given classes are not tested.
    for (; is_cons(signature) && is_cons(classes); signature = ll_cdr(signature), classes = ll_cdr(classes))
        if (!specializer_applies(ll_car(signature), ll_car(classes))) return false;
    return true;
}

// The sort predicate, over the generic function and the classes.
enum OrderField { OF_GF, OF_CLASSES };

VLK_ENTRY(method_order, "telos.method-order", Self self, Word m1, Word m2)
{
    // Methods are ordered by the first position where their signatures differ, using
    // telos.earlier-in-cpl-p with the argument's class there. Signatures equal over all compared
    // positions are reported as identical.
    Word s1 = call(SYM("method-signature"), m1), s2 = call(SYM("method-signature"), m2);
    Word classes = self.system_field(OF_CLASSES);
    for (Word a = s1, b = s2; is_cons(a) && is_cons(b) && is_cons(classes);
         a = ll_cdr(a), b = ll_cdr(b), classes = ll_cdr(classes))
        if (ll_car(a) != ll_car(b)) return call(SYM("telos.earlier-in-cpl-p"), ll_car(a), ll_car(b), ll_car(classes));
    return raise(call(SYM("generic-function-name"), self.system_field(OF_GF)), SYM("telos.identical-methods"), s1,
                 s2);
}

VLK_DEFUN(camuc_gf, "telos.camuc-gf", Word gf, Word classes)
{
    // Collects, in the generic function's order, the methods whose signatures apply to the
    // classes.
    Word head = cons(0, 0), last = head;
    for (Word l = call(SYM("generic-function-methods"), gf); is_cons(l); l = ll_cdr(l)) {
        if (!method_applies(call(SYM("method-signature"), ll_car(l)), classes)) continue;
        Word cell = list1(ll_car(l));
        ll_rplacd(last, cell);
        last = cell;
    }
    Word applicable = ll_cdr(head);
    // Zero or one applicable method needs no sort.
    if (!is_cons(applicable) || !is_cons(ll_cdr(applicable))) return applicable;
    // The predicate closure holds gf and classes in OrderField order.
    return call(SYM("nlsort"), applicable, closure(&entry<method_order>, gf, classes));
}

Word classes_of(Word arguments)
{
    Word head = cons(0, 0), last = head;
    for (Word l = arguments; is_cons(l); l = ll_cdr(l)) {
        Word cell = list1(call(SYM("class-of"), ll_car(l)));
        ll_rplacd(last, cell);
        last = cell;
    }
    return ll_cdr(head);
}

// Compares against the clan in the static cell telos.generic-function-clan.
bool direct_gf_p(Word gf) { return ll_object_clan(gf) == static_value(st.gf_clan_cell); }

Word applicable_using_classes(Word gf, Word classes)
{
    // The internal method search serves a generic function of that clan; any other goes through
    // the protocol function.
    return call(direct_gf_p(gf) ? SYM("telos.camuc-gf") : SYM("compute-applicable-methods-using-classes"), gf,
                classes);
}

VLK_DEFUN(compute_applicable_methods_gf, "telos.compute-applicable-methods-gf", Word gf, Word arguments)
{
    // The classes come from class-of of each argument, in order.
    return applicable_using_classes(gf, classes_of(arguments));
}

VLK_DEFUN(early_earlier_in_cpl_p, "telos.earlier-in-cpl-p", Word class1, Word class2, Word klass)
{
    // The early ordering ignores klass and uses subclassp alone.
    return call(SYM("subclassp"), class1, class2);
}

// The printed names of the classes of each method's signature, one line per
// method.
Word alternatives(Word gf)
{
    // Builds pieces backwards: for each method an empty marker, then each class name's text.
    // length counts one newline per method, plus one space and the text per name.
    Word pieces = 0;
    long length = 0;
    for (Word l = call(SYM("generic-function-methods"), gf); is_cons(l); l = ll_cdr(l)) {
        pieces = cons(STR(""), pieces);
        length++;
        for (Word s = call(SYM("method-signature"), ll_car(l)); is_cons(s); s = ll_cdr(s)) {
            Word name = call(SYM("class-name"), ll_car(s));
            Word text = fbound(SYM("sprin")) ? call(SYM("sprin"), name) : call(SYM("id-name"), name);
            pieces = cons(text, pieces);
            length += 1 + long(ll_string_length(text));
        }
    }
    // Filled from the end while walking pieces newest first, so the text comes out in order: each
    // name after a space, each method's line after a newline. E.g. signatures (A) then (B C) give
    // "\n A\n B C", 8 characters.
    Word result = lli_make_raw_string(length);
    char *out = ll_string_chars(result) + length;
    for (Word l = pieces; is_cons(l); l = ll_cdr(l)) {
        Word text = ll_car(l);
        long n = long(ll_string_length(text));
        if (n == 0) {
            *--out = '\n';
            continue;
        }
        out -= n;
        memcpy(out, ll_string_chars(text), size_t(n));
        *--out = ' ';
    }
    return result;
}

VLK_DEFUN(no_applicable_method, "no-applicable-method", Word gf, Word arguments)
{
    // The reported name is the generic function's name, else the function's name, else the object
    // itself.
    Word name = call(SYM("generic-function-p"), gf) ? call(SYM("generic-function-name"), gf) : 0;
    if (!name && fbound(SYM("function-name")) && call(SYM("functionp"), gf)) name = call(SYM("function-name"), gf);
    if (!name) name = gf;
    Word head = cons(0, 0), last = head;
    for (Word l = arguments; is_cons(l); l = ll_cdr(l)) {
        // The report lists type-of of each argument, in order.
        Word cell = list1(call(SYM("type-of"), ll_car(l)));
        ll_rplacd(last, cell);
        last = cell;
    }
    // The report carries the name, the arguments, their types and the text of the methods'
    // signatures.
    return raise(name, SYM("telos.no-applicable-methods"), name, arguments, ll_cdr(head), alternatives(gf));
}

// Runs a method-function list on the arguments: its first function gets the
// list itself and 0 before them.
Word run_methods(Word functions, long n, const Word *args)
{
    // Two slots of a hold the list and 0, so at most LL_MAX_SPREAD_ARGS - 2 arguments fit.
    Word a[LL_MAX_SPREAD_ARGS];
    if (n > LL_MAX_SPREAD_ARGS - 2) return arity_fault("generic-function", 0, LL_MAX_SPREAD_ARGS - 2, n);
    a[0] = functions;
    a[1] = fix(0);
    for (long i = 0; i < n; i++) a[2 + i] = args[i];
    return ll_array_apply(ll_car(functions), n + 2, a);
}

Word method_functions(Word methods)
{
    Word head = cons(0, 0), last = head;
    for (Word l = methods; is_cons(l); l = ll_cdr(l)) {
        // Read with the low accessor, so no generic function is called during an early dispatch.
        Word cell = list1(call(SYM("telos.low.method-function"), ll_car(l)));
        ll_rplacd(last, cell);
        last = cell;
    }
    return ll_cdr(head);
}

// ---------------------------------------------------------------------------
// Early dispatch. An early discriminating function holds its generic
// function, the generic function's clan and its cache: an eq table by the
// first argument's clan when exactly one argument is required, else a cell
// whose car is an association list from the list of the clans of the
// required arguments; the two-argument variant keys an eq table of two keys.

enum EarlyField { EF_GF, EF_CLAN, EF_CACHE };

// The clan of an argument, which must be a Velk object.
bool clan_of_argument(Word x, Word *clan)
{
    // ll_pred_objectp is tested before the clan is read; a non-object is reported, its report
    // stored in *clan, and false answered.
    if (!ll_pred_objectp(x)) {
        *clan = raise(SYM("object-clan"), SYM("errnoa"), x);
        return false;
    }
    *clan = ll_object_clan(x);
    return true;
}

// The method functions for the arguments, or () after the report.
Word compute_functions(Word gf, Word caller, long n, const Word *args)
{
    // The classes come from a fresh list of the first n arguments. When none applies the report's
    // value is dropped and () answered, which the callers return.
    Word methods = applicable_using_classes(gf, classes_of(list_of(n, args)));
    if (!methods) {
        Word arguments = list_of(n, args);
        raise(caller, SYM("telos.no-applicable-methods"), call(SYM("generic-function-name"), gf), arguments);
        return 0;
    }
    return method_functions(methods);
}

VLK_ENTRY(early_df_1, "early-discriminating-function-1", Self self, Rest args)
{
    Word clan;
    // At least one argument; more may be passed on to the methods, but only the first keys the
    // cache.
    if (args.n < 1) return arity_fault("early-discriminating-function-1", 1, -1, args.n);
    if (!clan_of_argument(args[0], &clan)) return clan;
    Word cache = self.system_field(EF_CACHE);
    // An uncached clan computes the method functions once and stores them, so later calls with a
    // first argument of that clan skip the method search.
    Word functions = table_get(cache, clan);
    if (!functions) {
        functions = compute_functions(self.system_field(EF_GF), SYM("early-discriminating-function-1"), 1, args.v);
        // () after the report: nothing is stored, so the next call searches again.
        if (!functions) return 0;
        table_put(cache, clan, functions);
    }
    return run_methods(functions, args.n, args.v);
}

VLK_ENTRY(early_df_2, "early-discriminating-function-2", Self self, Rest args)
{
    Word c1, c2;
    if (args.n < 2) return arity_fault("early-discriminating-function-2", 2, -1, args.n);
    if (!clan_of_argument(args[0], &c1)) return c1;
    if (!clan_of_argument(args[1], &c2)) return c2;
    Word cache = self.system_field(EF_CACHE);
    // Keyed by the clans of the first two arguments together.
    Word functions = vlk_get_hash_table_eq_2_fn(cache, c1, c2);
    if (!functions) {
        functions = compute_functions(self.system_field(EF_GF), SYM("early-discriminating-function-2"), 2, args.v);
        if (!functions) return 0;
        vlk_put_hash_table_eq_2_fn(cache, c1, c2, functions);
    }
    return run_methods(functions, args.n, args.v);
}

VLK_DEFUN(hash_clans, "telos.hash-clans", Word clans)
{
    long sum = 0;
    // Sums the fixnum clans and skips anything else; ll_wrap30 keeps the sum a fixnum.
    for (Word l = clans; is_cons(l); l = ll_cdr(l))
        if (ll_fixnump(ll_car(l))) sum += ll_obj2int(ll_car(l));
    return fix(ll_wrap30(sum));
}

bool eq_clans(Word a, Word b)
{
    for (; is_cons(a) && is_cons(b); a = ll_cdr(a), b = ll_cdr(b))
        if (ll_car(a) != ll_car(b)) return false;
    // Equal only when both lists end together, unlike signatures_agree.
    return !is_cons(a) && !is_cons(b);
}

VLK_DEFUN(eq_clans_fn, "telos.eq-clans", Word a, Word b) { return eq_clans(a, b) ? ll_t() : 0; }

VLK_ENTRY(early_df_n, "early-discriminating-function-n", Self self, Rest args)
{
    Word gf = self.system_field(EF_GF);
    // Only the min required arguments key the cache, and compute_functions sees only those too.
    long min = spec_min(ll_obj2int(gf_field(gf, GF_ARG_SPEC)));
    if (args.n < min) return arity_fault("early-discriminating-function-n", min, -1, args.n);
    Word key = 0;
    // Counting down conses the key in argument order.
    for (long i = min; i-- > 0;) {
        Word clan;
        if (!clan_of_argument(args[i], &clan)) return clan;
        key = cons(clan, key);
    }
    Word cache = self.system_field(EF_CACHE), functions = 0;
    // A linear search of the association list in the cache cell's car.
    for (Word l = ll_car(cache); is_cons(l); l = ll_cdr(l))
        if (eq_clans(ll_car(ll_car(l)), key)) {
            functions = ll_cdr(ll_car(l));
            break;
        }
    if (!functions) {
        functions = compute_functions(gf, SYM("early-discriminating-function-n"), min, args.v);
        if (!functions) return 0;
        // New entries go on the front of the association list.
        ll_rplaca(cache, cons(cons(key, functions), ll_car(cache)));
    }
    return run_methods(functions, args.n, args.v);
}

Word early_df(Word gf, bool two_keys)
{
    long min = spec_min(ll_obj2int(gf_field(gf, GF_ARG_SPEC)));
    Word cache, df, clan = ll_object_clan(gf);
    // Two keys: a two-key eq table; min 1: a one-key table; otherwise an association-list cell.
    // Each closure holds gf, clan and cache in EarlyField order.
    if (two_keys) {
        cache = vlk_make_row_hash(fix(2), 0, 1, 33, 3);
        df = closure(&entry<early_df_2>, gf, clan, cache);
    } else if (min == 1) {
        cache = make_table();
        df = closure(&entry<early_df_1>, gf, clan, cache);
    } else {
        cache = list1(0);
        df = closure(&entry<early_df_n>, gf, clan, cache);
    }
    // Recorded so clear-generic-function-cache can find the cache; a second call for the same
    // generic function replaces the entry.
    table_put(st.early_caches, gf, cache);
    return df;
}

VLK_DEFUN(early_compute_df, "telos.early-compute-discriminating-function", Word gf) { return early_df(gf, false); }
VLK_DEFUN(early_gf_2, "telos.early-gf-2", Word gf) { return early_df(gf, true); }

VLK_DEFUN(early_clear_gf_cache, "clear-generic-function-cache", Word gf)
{
    Word cache = table_get(st.early_caches, gf);
    // A table is emptied and a cell gets its list reset; anything else not () is reported, and a
    // generic function with no early cache is left as it is.
    if (is_table(cache)) vlk_clr_hash_table_eq(cache);
    else if (is_cons(cache)) ll_rplaca(cache, 0);
    else if (cache) return raise(SYM("early-clear-generic-function-cache"), SYM("errnht"), cache, gf);
    return 0;
}

// ---------------------------------------------------------------------------
// Early bookkeeping of direct methods: the table of telos.direct-method-table
// and the list of its keys.

Word direct_method_table() { return static_value(st.direct_method_cell); }

VLK_DEFUN(early_add_direct_method, "add-direct-method", Word klass, Word method)
{
    Word table = direct_method_table();
    Word methods = table_get(table, klass);
    // A class joins the key list when it has no methods and is not yet listed; a class whose
    // methods were all removed stays listed once.
    if (!methods && !call(SYM("member"), klass, st.direct_method_classes))
        st.direct_method_classes = cons(klass, st.direct_method_classes);
    // Methods go on the front of the class's list.
    table_put(table, klass, cons(method, methods));
    return method;
}

VLK_DEFUN(early_remove_direct_method, "remove-direct-method", Word klass, Word method)
{
    Word table = direct_method_table();
    // Replaces the class's list with the list nremove answers.
    table_put(table, klass, call(SYM("nremove"), method, table_get(table, klass)));
    return method;
}

VLK_DEFUN(map_early_methods, "telos.map-early-methods", Word function)
{
    // Calls function with each class and each of its methods, classes newest first.
    for (Word c = st.direct_method_classes; is_cons(c); c = ll_cdr(c))
        for (Word m = table_get(direct_method_table(), ll_car(c)); is_cons(m); m = ll_cdr(m))
            funcall(function, ll_car(c), ll_car(m));
    return 0;
}

Word adjoin(Word x, Word list) { return call(SYM("member"), x, list) ? list : cons(x, list); }

VLK_DEFUN(early_methods, "telos.early-methods")
{
    // adjoin keeps each method once, even when it is a direct method of several classes.
    Word result = 0;
    for (Word c = st.direct_method_classes; is_cons(c); c = ll_cdr(c))
        for (Word m = table_get(direct_method_table(), ll_car(c)); is_cons(m); m = ll_cdr(m))
            result = adjoin(ll_car(m), result);
    return result;
}

VLK_DEFUN(early_gfs, "telos.early-gfs")
{
    Word result = 0;
    // Called through the symbol, so a rebound telos.early-methods is used; methods with no generic
    // function are skipped.
    for (Word m = call(VLK_NAMED("telos.early-methods")); is_cons(m); m = ll_cdr(m))
        if (Word gf = call(SYM("method-generic-function"), ll_car(m))) result = adjoin(gf, result);
    return result;
}

VLK_DEFUN(clear_early_methods, "telos.clear-early-methods") { return 0; }

// ---------------------------------------------------------------------------
// Early definitions of the protocol.

VLK_DEFUN(early_add_method, "add-method", Word gf, Word method)
{
    // Each early protocol function calls the internal function bound to the corresponding telos
    // name.
    return call(VLK_NAMED("telos.add-method-gf-method"), gf, method);
}
VLK_DEFUN(early_remove_method, "remove-method", Word gf, Word method)
{
    return call(VLK_NAMED("telos.remove-method-gf-method"), gf, method);
}
VLK_DEFUN(early_find_method, "find-method", Word gf, Word signature)
{
    return call(VLK_NAMED("telos.find-method-gf"), gf, signature);
}
VLK_DEFUN(early_redefine_gf, "redefine-generic-function", Word gf)
{
    return call(VLK_NAMED("telos.redefine-generic-function"), gf);
}
VLK_DEFUN(early_compute_applicable_methods, "compute-applicable-methods", Word gf, Word arguments)
{
    return call(VLK_NAMED("telos.compute-applicable-methods-gf"), gf, arguments);
}
VLK_DEFUN(early_camuc, "compute-applicable-methods-using-classes", Word gf, Word classes)
{
    return call(SYM("telos.camuc-gf"), gf, classes);
}
VLK_DEFUN(early_compute_df_protocol, "compute-discriminating-function", Word gf)
{
    return call(VLK_NAMED("telos.early-compute-discriminating-function"), gf);
}

VLK_DEFUN(early_find_real_function, "find-real-function", Word x)
{
    // A symbol is followed to its function, recursively; an unbound symbol gives ().
    if (is_symbol(x)) return fbound(x) ? call(SYM("find-real-function"), ll_symbol_function(x)) : 0;
    return x && call(SYM("functionp"), x) ? x : 0;
}

bool gf_type_p(Word type)
{
    return type == SYM("<generic-function>") || type == SYM("<reader-generic-function>") ||
           type == SYM("<writer-generic-function>");
}

VLK_DEFUN(early_generic_function_p, "generic-function-p", Word x)
{
    // An early test by type name only: the three generic-function classes answer t.
    return gf_type_p(call(SYM("type-of"), x)) ? ll_t() : 0;
}

VLK_DEFUN(early_the_class, "the-class", Word x, Opt flag)
{
    // Early classes are symbols with a type clan; the flag is not read.
    return is_symbol(x) && call(SYM("type-clan"), x) ? x : 0;
}
VLK_DEFUN(early_classp, "classp", Word x) { return is_symbol(x) && call(SYM("type-clan"), x) ? x : 0; }

VLK_DEFUN(early_class_name, "class-name", Word x)
{
    // A symbol is its own name; () is reported with errclass.
    if (is_symbol(x)) return x;
    if (!x) return raise(SELF, SYM("errclass"), x);
    return call(SYM("telos.low.class-name"), x);
}

VLK_DEFUN(early_slot_bound_p, "slot-bound-p", Word object, Word slot) { return ll_t(); }
VLK_DEFUN(early_enter_class_as_type, "telos.enter-class-as-type", Word klass) { return klass; }

// The value of a field for an initialization list: its keyword's value when
// given, else its initfunction's.
Word field_value(Word initlist, Word field, Word initfunction)
{
    // The keyword has the field's name: a field name is looked up as :name. A value in the
    // initlist is used; else a function initfunction is called; else the initfunction itself is
    // the value.
    Word key = call(SYM("keyword"), 0, call(SYM("id-name"), field));
    if (Word *place = plist_place(initlist, key)) return place[0];
    if (initfunction && call(SYM("functionp"), initfunction)) return funcall(initfunction);
    return initfunction;
}

// A new instance of the structure of that name: a row of its fields, or, for
// a function class, a copy of the prototype its prototyper makes for the
// initialization list, with its fields as user fields. A generic function's
// methods are installed by initialize-instance, not stored here.
VLK_DEFUN(early_allocate_instance, "allocate-instance", Word class_or_name, Word initlist)
{
    Word type_name = is_symbol(class_or_name) ? class_or_name : call(SYM("telos.low.class-name"), class_or_name);
    Word d = call(SYM("internal.find-structure-description"), type_name);
    if (!d) return raise(type_name, SYM("errstc"), type_name);
    Word names = call(SYM("internal.sd-field-names"), d), initfunctions = call(SYM("internal.sd-initfunctions"), d);
    // n fields, counted from the structure description's field names.
    long n = long(ll_vector_length(names));
    Word clan = call(SYM("type-clan"), type_name);
    Word object;
    Word *fields;
    // A function class gets a copy of the prototype with n user fields and the class's clan; any
    // other class a row of n words set to ().
    if (call(SYM("internal.sd-metaclass"), d) == SYM("<function-class>")) {
        Word prototype = funcall(call(SYM("internal.sd-function-prototyper"), d), initlist);
        if (!call(SYM("functionp"), prototype)) return raise(SELF, SYM("errfun"), prototype);
        object = call(SYM("internal.copy-function"), prototype, fix(n), clan);
        fields = user_fields(object);
    } else {
        // The header word is clan * 4 + 3; e.g. clan 12 gives 51.
        object = lli_make_array(n * VLK_WORD_BYTES, ll_obj2int(clan) * 4 + 3);
        for (long i = 0; i < n; i++) ll_row_set(object, size_t(i), 0);
        fields = ll_row_words(object);
    }
    bool gf = gf_type_p(type_name);
    for (long i = 0; i < n; i++) {
        Word field = ll_row_ref(names, size_t(i));
        // A generic function's methods field starts as (); initialize-instance adds the :methods
        // through add-method.
        Word value = gf && i == GF_METHODS ? 0 : field_value(initlist, field, ll_row_ref(initfunctions, size_t(i)));
        fields[i] = value;
    }
    return object;
}

// Reinitializing a generic function in place: its fields and its body follow
// the new initialization list.
Word reinitialize_gf(Word gf, Word initlist)
{
    // The name, arg-spec and method class of the initlist replace the stored ones.
    gf_field_set(gf, GF_NAME, plget(initlist, KEY("name")));
    gf_field_set(gf, GF_ARG_SPEC, plget(initlist, KEY("arg-spec")));
    gf_field_set(gf, GF_METHOD_CLASS, plget(initlist, KEY("method-class")));
    Word body = call(SYM("telos.generate-generic-function-body"), initlist);
    // System fields lie from word 2 up to the user fields, so their count is the user fields' word
    // offset less 2. The new body must have as many as the generic function.
    long body_system = (reinterpret_cast<Word>(user_fields(body)) - body) / VLK_WORD_BYTES - 2;
    long gf_system = (reinterpret_cast<Word>(user_fields(gf)) - gf) / VLK_WORD_BYTES - 2;
    if (body_system != gf_system)
        return raise(SYM("initialize-instance"), SYM("telos.function-prototype-mismatch"), body, gf);
    // Word 0 takes the body's code and words 2 up its system fields, so the generic function runs
    // as the new body while keeping its own user fields.
    ll_row_set(gf, 0, reinterpret_cast<Word>(ll_function_code(body)));
    for (long i = 0; i < body_system; i++) ll_row_set(gf, size_t(2 + i), ll_row_ref(body, size_t(2 + i)));
    return gf;
}

VLK_DEFUN(early_initialize_instance, "initialize-instance", Word object, Word initlist)
{
    Word type = call(SYM("type-of"), object);
    if (gf_type_p(type)) {
        if (plget(initlist, KEY("reinitialize"))) reinitialize_gf(object, initlist);
        // The discriminating function is recomputed at every initialization, before the methods
        // are added.
        gf_field_set(object, GF_DISCRIMINATING_FUNCTION, call(SYM("compute-discriminating-function"), object));
        // Added oldest first, so that the list keeps its order.
        for (Word l = reverse(plget(initlist, KEY("methods"))); is_cons(l); l = ll_cdr(l))
            call(SYM("add-method"), object, ll_car(l));
        return object;
    }
    // Class metaobjects are entered as types; initialize-inheritance runs only when bound.
    if (type == SYM("<class>") || type == SYM("<structure-class>") || type == SYM("<function-class>")) {
        call(SYM("telos.enter-class-as-type"), object);
        return fbound(SYM("initialize-inheritance")) ? call(SYM("initialize-inheritance"), object, initlist) : object;
    }
    return object;
}

// A name of no structure goes to the make-instance bound before this module
// (the error module's, for conditions), while there is one.
VLK_ENTRY(early_make_instance, "make-instance", Word class_or_name, Rest initargs)
{
    Word previous = st.previous_make_instance;
    // Passed on when the name is a symbol or (), an earlier make-instance exists and is defined,
    // and the name has no structure description.
    if ((is_symbol(class_or_name) || !class_or_name) && previous &&
        ll_row_clan_word(previous) != LL_CW_UNDEFINED_FUNCTION &&
        !(class_or_name && call(SYM("internal.find-structure-description"), class_or_name))) {
        Word a[LL_MAX_SPREAD_ARGS];
        a[0] = class_or_name;
        for (long i = 0; i < initargs.n && i + 1 < LL_MAX_SPREAD_ARGS; i++) a[i + 1] = initargs[i];
        // The count is capped at the array size, as in the copy above.
        return ll_array_apply(previous, initargs.n + 1 < LL_MAX_SPREAD_ARGS ? initargs.n + 1 : LL_MAX_SPREAD_ARGS, a);
    }
    // Otherwise the same initlist goes to allocate-instance and then to initialize-instance.
    Word initlist = list_of(initargs.n, initargs.v);
    Word object = call(SYM("allocate-instance"), class_or_name, initlist);
    return call(SYM("initialize-instance"), object, initlist);
}

// Early readers and writers of the metaobject slots: the unchecked accessors.
#define VLK_EARLY_READER(c_name, velk_name, low_name)                                                    \
    VLK_DEFUN(c_name, velk_name, Word object) { return call(VLK_NAMED(low_name), object); }
#define VLK_EARLY_WRITER(c_name, velk_name, low_name)                                                    \
    VLK_DEFUN(c_name, velk_name, Word object, Word value) { return call(VLK_NAMED(low_name), object, value); }
#define VLK_EARLY_ACCESSORS(c_name, reader, writer, low_name)                                            \
    VLK_EARLY_READER(c_name##_r, reader, low_name)                                                       \
    VLK_EARLY_WRITER(c_name##_w, writer, low_name)

// Each reader calls the low accessor with the object; the writer calls the same low accessor with
// the object and the value.
VLK_EARLY_ACCESSORS(method_signature, "method-signature", "telos._setf_for_method-signature", "telos.low.method-signature")
VLK_EARLY_ACCESSORS(method_gf, "method-generic-function", "telos._setf_for_method-generic-function",
                    "telos.low.method-generic-function")
VLK_EARLY_ACCESSORS(accessor_method_slot, "accessor-method-slot", "telos._setf_for_accessor-method-slot",
                    "telos.low.accessor-method-slot")
VLK_EARLY_ACCESSORS(class_number, "class-number", "telos._setf_for_class-number", "telos.low.class-number")
VLK_EARLY_ACCESSORS(class_direct_superclasses, "class-direct-superclasses",
                    "telos._setf_for_class-direct-superclasses", "telos.low.class-direct-superclasses")
VLK_EARLY_ACCESSORS(class_direct_subclasses, "class-direct-subclasses", "telos._setf_for_class-direct-subclasses",
                    "telos.low.class-direct-subclasses")
VLK_EARLY_ACCESSORS(class_finalized_p, "class-finalized-p", "telos._setf_for_class-finalized-p",
                    "telos.low.class-finalized-p")
VLK_EARLY_ACCESSORS(class_direct_slots, "class-direct-slots", "telos._setf_for_class-direct-slots",
                    "telos.low.class-direct-slots")
VLK_EARLY_ACCESSORS(class_slots, "class-slots", "telos._setf_for_class-slots", "telos.low.class-slots")
VLK_EARLY_ACCESSORS(class_direct_methods, "telos.class-direct-methods", "telos.telos._setf_for_class-direct-methods",
                    "telos.low.class-direct-methods")
VLK_EARLY_ACCESSORS(class_precedence_list, "class-precedence-list", "telos._setf_for_class-precedence-list",
                    "telos.low.class-precedence-list")
VLK_EARLY_ACCESSORS(class_instance_size, "class-instance-size", "telos._setf_for_class-instance-size",
                    "telos.low.class-instance-size")
VLK_EARLY_ACCESSORS(slot_name, "slot-name", "telos._setf_for_slot-name", "telos.low.slot-name")
VLK_EARLY_ACCESSORS(slot_initfunction, "slot-initfunction", "telos._setf_for_slot-initfunction",
                    "telos.low.slot-initfunction")
VLK_EARLY_READER(slot_keywords, "slot-keywords", "telos.low.slot-keywords")
VLK_EARLY_ACCESSORS(slot_reader, "slot-reader", "telos._setf_for_slot-reader", "telos.low.slot-reader")
VLK_EARLY_ACCESSORS(slot_writer, "slot-writer", "telos._setf_for_slot-writer", "telos.low.slot-writer")
VLK_EARLY_ACCESSORS(slot_position, "slot-position", "telos._setf_for_slot-position", "telos.low.slot-position")
VLK_EARLY_ACCESSORS(direct_slot_slot_class, "direct-slot-slot-class", "telos._setf_for_direct-slot-slot-class",
                    "telos.low.direct-slot-slot-class")
VLK_EARLY_ACCESSORS(direct_slot_slot_initargs, "direct-slot-slot-initargs",
                    "telos._setf_for_direct-slot-slot-initargs", "telos.low.direct-slot-slot-initargs")
#undef VLK_EARLY_ACCESSORS
#undef VLK_EARLY_WRITER
#undef VLK_EARLY_READER

// The generic function's own fields, read and written by position.
#define VLK_GF_ACCESSORS(c_name, reader, writer, field)                                                  \
    VLK_DEFUN(c_name##_r, reader, Word gf) { return gf_field(gf, field); }                               \
    VLK_DEFUN(c_name##_w, writer, Word gf, Word value)                                                   \
    {                                                                                                    \
        gf_field_set(gf, field, value);                                                                  \
        return value;                                                                                    \
    }
VLK_GF_ACCESSORS(gf_methods, "generic-function-methods", "telos._setf_for_generic-function-methods", GF_METHODS)
VLK_GF_ACCESSORS(gf_name, "generic-function-name", "telos._setf_for_generic-function-name", GF_NAME)
VLK_GF_ACCESSORS(gf_method_class, "generic-function-method-class", "telos._setf_for_generic-function-method-class",
                 GF_METHOD_CLASS)
#undef VLK_GF_ACCESSORS

// ---------------------------------------------------------------------------
// Predicate generic functions.

enum PredicateFn { PF_FALSE, PF_TRUE, PF_SELF };

// All three share one name; each takes the next-method list, 0 and the argument, and answers (), t
// or the argument.
VLK_ENTRY(predicate_false, "telos.predicate-method", Word next, Word zero, Word x) { return 0; }
VLK_ENTRY(predicate_true, "telos.predicate-method", Word next, Word zero, Word x) { return ll_t(); }
VLK_ENTRY(predicate_self, "telos.predicate-method", Word next, Word zero, Word x) { return x; }

VLK_DEFUN(make_predicate_method, "telos.make-predicate-method", Word gf, Word klass, Word value, Word return_t_p)
{
    // A () value gives the function answering (); else t when return_t_p, else the argument
    // itself.
    long which = !value ? PF_FALSE : return_t_p ? PF_TRUE : PF_SELF;
    // (<object>) is parsed as one required argument; the final t makes a method of no generic
    // function when gf is not one.
    return call(SYM("telos.make-defined-method"), gf, 0, list1(SYM("<object>")), list1(klass),
                ll_row_ref(st.predicate_fns, size_t(which)), SYM("<method>"), ll_t());
}

VLK_DEFUN(make_predicate_gf, "telos.make-predicate-generic-function", Word name, Word klass, Opt return_t_p_arg)
{
    Word return_t_p = return_t_p_arg.or_else(0);
    // For these classes the method answers t rather than the argument, unless return_t_p is given.
    if (!return_t_p && (klass == SYM("<object>") || klass == SYM("<collection>") || klass == SYM("<sequence>") ||
                        klass == SYM("<list>") || klass == SYM("<null>")))
        return_t_p = ll_t();
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), name, list1(SYM("<object>")),
                   SYM("<method>"), 0);
    call(VLK_NAMED("telos.make-predicate-method"), gf, klass, ll_t(), return_t_p);
    // A second method on <object> answers () for everything else; for <object> itself only the
    // first method exists.
    if (klass != SYM("<object>")) call(VLK_NAMED("telos.make-predicate-method"), gf, SYM("<object>"), 0, 0);
    return gf;
}

// ---------------------------------------------------------------------------
// Diagnostics.

bool debugging() { return ll_symbol_value(SYM("telos.*debugp*")) != 0 && ll_symbol_value(SYM("telos.*debugp*")) != ll_undef(); }

// Both answer what ll_global_set answers.
VLK_DEFUN(debug_on, "telos.debug-on") { return ll_global_set(SYM("telos.*debugp*"), ll_t()); }
VLK_DEFUN(debug_off, "telos.debug-off") { return ll_global_set(SYM("telos.*debugp*"), 0); }

Word debug_print(Rest args, bool prefix, bool newline)
{
    // Prints nothing unless telos.*debugp* is neither () nor unbound.
    if (!debugging()) return 0;
    if (prefix) vlk_errprintf(";;; ");
    for (Word x : args) {
        ll_prin_object(vlkstderr, x);
        vlk_errprintf(" ");
    }
    if (newline) vlk_errprintf("\n");
    return 0;
}

// Each variant chooses the ";;; " prefix and the final newline; dprin and drprin pass the same
// flags.
VLK_DEFUN(dprint, "telos.dprint", Rest args) { return debug_print(args, true, true); }
VLK_DEFUN(dprin, "telos.dprin", Rest args) { return debug_print(args, true, false); }
VLK_DEFUN(drprin, "telos.drprin", Rest args) { return debug_print(args, true, false); }
VLK_DEFUN(drprint, "telos.drprint", Rest args) { return debug_print(args, false, true); }

// ---------------------------------------------------------------------------

void set_global(Word name, Word value) { set_static_value(ll_static_addr(name), value); }

void top_level()
{
    // The ten State words are registered as roots first, before any object is stored in them.
    ll_check_in_roots(&st.unbound_marker, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // Read before the rebinding, so early_make_instance can pass names of no structure on to it.
    st.previous_make_instance = ll_symbol_function(SYM("make-instance"));
    ll_set_symbol_function(SYM("make-instance"), closure(&entry<early_make_instance>));
    st.unbound_marker = lli_make_array(0, LL_CW_UNDEF);
    st.missing_df = closure(&entry<missing_df>);
    st.illegal_method_fn = closure(&entry<illegal_method_fn>);
    st.default_prototyper = closure(&entry<default_prototyper>);
    st.early_caches = make_table();
    st.direct_method_classes = 0;
    st.predicate_fns = llv_make_vector(3 * VLK_WORD_BYTES, 0);
    ll_row_set(st.predicate_fns, PF_FALSE, closure(&entry<predicate_false>));
    ll_row_set(st.predicate_fns, PF_TRUE, closure(&entry<predicate_true>));
    ll_row_set(st.predicate_fns, PF_SELF, closure(&entry<predicate_self>));
    // telos.clear-gf-cache gets the function bound to clear-generic-function-cache at this moment.
    ll_set_symbol_function(VLK_NAMED("telos.clear-gf-cache"), ll_symbol_function(SYM("clear-generic-function-cache")));

    st.gf_clan_cell = ll_static_addr(SYM("telos.generic-function-clan"));
    // direct_gf_p compares clans against this value.
    set_static_value(st.gf_clan_cell, fix(0));
    set_global(SYM("telos.generic-function"), SYM("<generic-function>"));
    set_global(SYM("telos.method"), SYM("<method>"));
    set_global(SYM("telos.object"), SYM("<object>"));
    set_global(SYM("telos.slot"), SYM("<slot>"));
    set_global(SYM("telos.direct-slot"), SYM("<direct-slot>"));
    set_global(SYM("telos.local-slot"), SYM("<local-slot>"));
    st.direct_method_cell = ll_static_addr(SYM("telos.direct-method-table"));
    // The direct-method table lives in the static cell and is read through it at each use.
    set_static_value(st.direct_method_cell, make_table());
    ll_global_set(SYM("telos.*debugp*"), 0);

    // Messages are added only when internal.add-message is bound.
    if (fbound(SYM("internal.add-message"))) {
        call(SYM("internal.add-message"), SYM("telos.identical-methods"), STR("the methods for %A and %A are identical"),
             STR("les methodes pour %A et %A sont identiques"), 0);
        call(SYM("internal.add-message"), SYM("telos.unknown-lambda-list-keyword"),
             STR("unknown lambda list keyword %A"), STR("mot clef illégal dans la liste de paramètres"), 0);
    }
}

}  // namespace

VLK_MODULE(vlktlsgfe, "standard", top_level)
