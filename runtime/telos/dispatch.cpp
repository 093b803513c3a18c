// The shared pieces of method dispatch: argument clans, the method functions
// of a cache miss, and the calls that end a dispatch.
#include "telos/dispatch.h"

namespace vlk::telos {
using kit::call;
using kit::Word;

namespace {
// Wraps n as a fixnum word; run_methods passes fix(0) as the second argument of every method
// function it starts.
Word fix(long n) { return ll_int2obj(n); }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }

// Gives the temporary lists of a miss back to the memory manager (effective
// in free-row mode only). Only the lists of a plain generic function are
// known to be fresh: a method of the protocol may keep what it is given or
// answer a list it keeps.
void release_temporaries(Word methods, Word arguments)
{
    // Each list is tested for () first, so a miss that found no method, or a call with no
    // arguments, frees nothing for that list.
    if (methods) ll_free_list(methods);
    if (arguments) ll_free_list(arguments);
}

}  // namespace

bool generic_function_shaped(Word x)
{
    // The row and clan-word tests run first, so functionp is only called on a row that is not a
    // small function. The byte length of the user fields must then reach kGenericFunctionFields
    // words.
    return ll_rowp(x) && ll_row_clan_word(x) != LL_CW_SMALL_FUNCTION && call(VLK_NAMED("functionp"), x) &&
           llv_len_function_user_fields(x) >= kGenericFunctionFields * VLK_WORD_BYTES;
}

bool check_generic_function(Word caller, Word gf, Word *report)
{
    // On failure the raise's value goes into *report so the caller can answer it as its own
    // result.
    if (generic_function_shaped(gf)) return true;
    *report = kit::raise(caller, VLK_NAMED("telos.not-a-generic-function"), gf);
    return false;
}

Word argument_clan(Word x, bool *ok)
{
    Word clan;
    // fast_clan answers without a call for immediates, () and rows. Anything else is reported
    // under object-clan with errnoa, and that report is returned with *ok false.
    if (fast_clan(x, &clan)) {
        *ok = true;
        return clan;
    }
    *ok = false;
    return kit::raise(VLK_NAMED("object-clan"), VLK_NAMED("errnoa"), x);
}

// The unchecked reader serves while the object system has not bound the
// reader.
Word method_function(Word method)
{
    // fbound is tested on every call, so once method-function is bound it is used here without any
    // other change.
    Word reader = VLK_NAMED("method-function");
    return call(kit::fbound(reader) ? reader : VLK_NAMED("telos.low.method-function"), method);
}

Word method_functions(Word methods)
{
    // A dummy head cell lets each cell be appended at last with no special case for the first. The
    // head is freed after its tail is taken, so the result keeps the order of the methods.
    Word head = cons(0, 0), last = head;
    for (Word l = methods; ll_consp(l); l = ll_cdr(l)) {
        Word cell = cons(method_function(ll_car(l)), 0);
        ll_rplacd(last, cell);
        last = cell;
    }
    Word functions = ll_cdr(head);
    ll_free_row(head);
    return functions;
}

Word classes_of_arguments(long n, const Word *args)
{
    Word classes = 0;
    // Counting i down from n-1 and consing onto the front builds the list in argument order: for
    // args (a b) the result is ((class-of a) (class-of b)).
    for (long i = n; i-- > 0;) classes = cons(call(VLK_NAMED("class-of"), args[i]), classes);
    return classes;
}

Word method_functions_for_arguments(Word gf, Word gf_clan, long n, const Word *args)
{
    Word arguments = kit::list_of(n, args);
    // A plain generic function, whose clan equals gf_clan, takes the internal
    // telos.compute-applicable-methods-gf. Any other goes through the protocol function, so its
    // own methods can take part.
    bool plain = plain_gf_p(gf, gf_clan);
    Word methods = call(plain ? VLK_NAMED("telos.compute-applicable-methods-gf") : VLK_NAMED("compute-applicable-methods"),
                        gf, arguments);
    Word functions = method_functions(methods);
    // Freed only after method_functions has built its new list, and only in the plain case, where
    // both lists were made for this miss.
    if (plain) release_temporaries(methods, arguments);
    return functions;
}

Word method_functions_for_classes(Word gf, Word gf_clan, long n, const Word *args)
{
    Word classes = classes_of_arguments(n, args);
    bool plain = plain_gf_p(gf, gf_clan);
    // The same choice as for arguments: the internal telos.camuc-gf for a plain generic function,
    // else the protocol's compute-applicable-methods-using-classes.
    Word methods = call(plain ? VLK_NAMED("telos.camuc-gf") : VLK_NAMED("compute-applicable-methods-using-classes"),
                        gf, classes);
    Word functions = method_functions(methods);
    if (plain) release_temporaries(methods, classes);
    return functions;
}

Word no_applicable_method(Word gf, long n, const Word *args)
{
    return call(VLK_NAMED("no-applicable-method"), gf, kit::list_of(n, args));
}

Word run_methods(Word gf, Word functions, long n, const Word *args)
{
    // An empty list means no method applies, so the arguments go to no-applicable-method instead.
    if (!functions) return no_applicable_method(gf, n, args);
    Word a[LL_MAX_SPREAD_ARGS];
    // Two slots of a hold the list and 0, so at most LL_MAX_SPREAD_ARGS - 2 arguments fit; a
    // larger n is refused before the array is written.
    if (n > LL_MAX_SPREAD_ARGS - 2) return kit::arity_fault("generic-function", 0, LL_MAX_SPREAD_ARGS - 2, n);
    a[0] = functions;
    a[1] = fix(0);
    for (long i = 0; i < n; i++) a[2 + i] = args[i];
    // The first function receives the whole list and reaches its next method through the list's
    // tail.
    return ll_array_apply(ll_car(functions), n + 2, a);
}

Word specializer_class(Word s)
{
    // Anything other than a symbol row is taken as a class already; a symbol is looked up with
    // telos.find-class, which may answer () for a name of no class.
    if (!ll_rowp(s) || ll_row_clan_word(s) != LL_CW_SYMBOL) return s;
    return call(VLK_NAMED("telos.find-class"), s);
}

bool object_specializer_p(Word s)
{
    Word object = VLK_NAMED("<object>");
    // Matches the name <object> itself, or the class found for it; the s test keeps () from
    // matching when no class is found.
    return s == object || (s && s == call(VLK_NAMED("telos.find-class"), object));
}

Word specializer_clan(Word s)
{
    Word c = specializer_class(s);
    // With no class, the clan comes from type-clan of the name itself.
    return c ? call(VLK_NAMED("class-number"), c) : call(VLK_NAMED("type-clan"), s);
}

bool specializer_has_subclasses(Word s)
{
    Word c = specializer_class(s);
    // A name with no class counts as possibly having subclasses; a class counts only when its
    // direct subclass list is not ().
    return !c || call(VLK_NAMED("class-direct-subclasses"), c) != 0;
}

long discriminated_args(Word gf)
{
    long n = 0;
    // For each method, i counts signature positions from 1, and n keeps the highest position
    // holding a specializer other than <object>. E.g. signatures (<object> C) and (D) give n = 2;
    // only <object> everywhere gives 0.
    for (Word m = gf_fields(gf)[GF_METHODS]; ll_consp(m); m = ll_cdr(m)) {
        long i = 0;
        for (Word s = call(VLK_NAMED("telos.low.method-signature"), ll_car(m)); ll_consp(s); s = ll_cdr(s)) {
            i++;
            if (!object_specializer_p(ll_car(s)) && i > n) n = i;
        }
    }
    return n;
}

void define_dispatch_structure(Word name, const DispatchSlot *slots, long n, Word initfunction, Word constructor)
{
    // Two n-word vectors: the slot names as symbols, and for each slot the same initfunction.
    Word names = llv_make_vector(n * VLK_WORD_BYTES, 0), initfunctions = llv_make_vector(n * VLK_WORD_BYTES, 0);
    Word metaclass = VLK_NAMED("<structure-class>");
    for (long i = 0; i < n; i++) {
        ll_row_set(names, size_t(i), vlk_string2symbol(slots[i].slot));
        ll_row_set(initfunctions, size_t(i), initfunction);
    }
    // The structure is made with <object> as superclass and <structure-class> as metaclass before
    // any accessor; each accessor below is built from the structure's name and a field name.
    call(VLK_NAMED("internal.make-structure"), name, VLK_NAMED("<object>"), names, initfunctions, 0, metaclass);
    // Setf inverses and accessor macros are only registered when their functions and
    // make-hash-table are bound, so the structure can also be defined while they are not.
    bool macros = kit::fbound(VLK_NAMED("walk.add-macro")) && kit::fbound(VLK_NAMED("make-hash-table"));
    bool inverses = kit::fbound(VLK_NAMED("internal.put-setf-inverse")) && kit::fbound(VLK_NAMED("make-hash-table"));
    for (long i = 0; i < n; i++) {
        Word accessor = vlk_string2symbol(slots[i].accessor), field = ll_row_ref(names, size_t(i));
        // Each accessor symbol gets the unsafe accessor of its field; the field is read back from
        // names, so it is the symbol interned above.
        ll_set_symbol_function(accessor, call(VLK_NAMED("internal.make-accessor"), name, field, metaclass, accessor,
                                              VLK_NAMED("unsafe")));
        if (inverses) call(VLK_NAMED("internal.put-setf-inverse"), accessor, accessor);
        if (macros)
            call(VLK_NAMED("walk.add-macro"), accessor,
                 call(VLK_NAMED("internal.make-accessor-macro"), name, field, metaclass, accessor,
                      VLK_NAMED("unsafe")));
    }
    // The constructor symbol gets the function that internal.find-structure-constructor answers
    // for the structure's name.
    ll_set_symbol_function(constructor, call(VLK_NAMED("internal.find-structure-constructor"), name));
}

}  // namespace vlk::telos
