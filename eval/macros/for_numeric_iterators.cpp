// The counting kinds of `for` (a part of module vlkform): from: and
// downfrom: step a number between bounds; in-vector:, in-string:,
// in-ptr-row: and in-multiple: step an index over a row's positions and read
// the element there. The interval class handles the bound and step
// prepositions; five private generic functions choose the operators by type
// and direction.
#include "for_iterators.h"

namespace {
using namespace vlk::kit;
using namespace vlk::for_iterators;

// The SYM, KEY and FLT lookups below name entries of this list, so a new symbol, keyword or float
// used in this file needs an entry here as well.
VLK_LITERALS(sym("for"), sym("verify"), kw("debug"), kw("to"), kw("by"), kw("below"), kw("above"), kw("type"),
             kw("from"), flt(1.0), flt(0.0), sym("<int>"), sym("<float>"), sym("<number>"), sym("i+"), sym("f+"),
             sym("+"), sym("i-"),
             sym("f-"), sym("-"), sym("i>"), sym("f>"), sym(">"), sym("i>="), sym("f>="), sym(">="), sym("i<"),
             sym("f<"), sym("<"), sym("i<="), sym("f<="), sym("<="), sym("i1-"), sym("progn"), sym("row"),
             sym("<vector>"), sym("<string>"), sym("vlen"), sym("slen"), sym("internal.ptr-row-length"),
             sym("internal.expand-verify-len"), sym("errsym"), sym("internal.inconsistent-prepositions"),
             sym("internal.illegal-type"), sym("internal.for-iterator-to-temp"), sym("internal.for-iterator-by-temp"),
             sym("internal.for-iterator-type"), sym("internal.for-iterator-exclusivep"),
             sym("internal.for-iterator-val-temp"), sym("internal.for-iterator-from-temp"),
             sym("internal.for-iterator-from"), sym("internal.for-iterator-len-finder"),
             sym("internal.for-iterator-verifier"), sym("internal.for-iterator-accessor"),
             sym("telos.internal._setf_for_for-iterator-to-temp"), sym("telos.internal._setf_for_for-iterator-by-temp"),
             sym("telos.internal._setf_for_for-iterator-type"),
             sym("telos.internal._setf_for_for-iterator-exclusivep"),
             sym("telos.internal._setf_for_for-iterator-val-temp"),
             sym("telos.internal._setf_for_for-iterator-from-temp"), sym("telos.internal._setf_for_for-iterator-from"),
             elab(sym("telos.make-generic-function")),
             elab(sym("<generic-function>")), elab(sym("<method>")), elab(sym("<object>")),
             elab(sym("internal.compute-to-default")), elab(sym("internal.compute-adder")),
             elab(sym("internal.compute-one")), elab(sym("internal.compute-zero")),
             elab(sym("internal.compute-comparator")), elab(kw("downfrom")), elab(kw("in-ptr-row")),
             elab(kw("in-vector")),
             elab(kw("in-string")), elab(kw("in-multiple")))

// The private generic functions, kept here and bound to no symbol.
struct State {
    // These five generic functions are created at elaboration time and dispatch on the iterator's
    // class. to_default is made in top_level with a fallback on <object>, and the other four are
    // made in make_interval. make_counters and make_rows add methods to these fields, so the
    // fields must already be filled when those functions run.
    Word to_default, adder, one, zero, comparator;
} st;

// Reads a slot by calling its reader generic function on the iterator. The readers below each wrap
// one slot name.
Word slot(Word reader, Word it) { return call(reader, it); }
Word to_temp(Word it) { return slot(SYM("internal.for-iterator-to-temp"), it); }
Word by_temp(Word it) { return slot(SYM("internal.for-iterator-by-temp"), it); }
Word type_of(Word it) { return slot(SYM("internal.for-iterator-type"), it); }
Word val_temp(Word it) { return slot(SYM("internal.for-iterator-val-temp"), it); }
Word from_temp(Word it) { return slot(SYM("internal.for-iterator-from-temp"), it); }
Word from_of(Word it) { return slot(SYM("internal.for-iterator-from"), it); }
// Calls a setf function with the iterator and the new value. The methods store 0 through this to
// mark a temporary as absent.
void set(Word writer, Word it, Word v) { call(writer, it, v); }

// The row read by a row kind: VAL when it exists, else the value form.
Word row_of(Word it)
{
    // val_temp is cleared by initialize_multiple. That kind therefore reads its value form in
    // place rather than through a bound temporary.
    Word v = val_temp(it);
    return v ? v : value_of(it);
}

// 0, 1 or 2 for the types <int>, <float> and <number>; -1 for any other.
int type_index(Word type)
{
    // The order 0, 1, 2 matches the ops array in by_type. initialize_counter rejects any type that
    // maps to -1.
    if (type == SYM("<int>")) return 0;
    if (type == SYM("<float>")) return 1;
    if (type == SYM("<number>")) return 2;
    return -1;
}

// ---------------------------------------------------------------------------
// The interval: bounds and step.

VLK_FOR_METHOD(no_default_bound) { return 0; }

// Takes the next method's prepositions and appends to:, by: and below:. For example, a next answer
// of (a: b:) becomes (a: b: to: by: below:).
VLK_FOR_METHOD(interval_preps)
{
    Tail r;
    for (Word l = next_answer(next, it); l; l = ll_cdr(l)) r.add(ll_car(l));
    return r.then(list(KEY("to"), KEY("by"), KEY("below")));
}

// Binds the end bound and the step once; fixes TO, BY and the exclusivity,
// which the later answers read.
VLK_FOR_METHOD(interval_temp_bindings)
{
    // plfind reports presence and writes the found value through its pointer, so step, last and
    // limit stay 0 when their key is absent.
    Word p = prepositions_of(it), step = 0, last = 0, limit = 0;
    bool has_step = plfind(p, KEY("by"), &step), has_last = plfind(p, KEY("to"), &last);
    Word limit_key = KEY("below");
    // below: is tried first and above: only when below: is missing. limit_key remembers which one
    // was found, so the error names the preposition actually given.
    bool has_limit = plfind(p, limit_key, &limit);
    if (!has_limit) has_limit = plfind(p, limit_key = KEY("above"), &limit);
    if (has_last && has_limit)
        return expansion_error(SYM("internal.inconsistent-prepositions"), limit_key, KEY("to"), p);
    // Choosing the bound: to: is inclusive; below: or above: is used as it is and marks the
    // iterator exclusive. With none of them, the to_default generic decides, giving 0 for plain
    // objects and (i1- (LEN R)) for row kinds.
    Word bound = last;
    if (has_limit) {
        bound = limit;
        set(SYM("telos.internal._setf_for_for-iterator-exclusivep"), it, ll_t());
    } else if (!has_last) {
        bound = funcall(st.to_default, it);
    }
    Tail r;
    // When there is no bound, to-temp is cleared, so end_tests and interval_verifs later produce
    // no end test and no check on it.
    if (has_last || has_limit || bound) r.add(list(to_temp(it), bound));
    else set(SYM("telos.internal._setf_for_for-iterator-to-temp"), it, 0);
    // A fresh _by_ temporary is made only for an explicit by: form. This evaluates the step once
    // and lets step_setters tell an explicit step from the default one.
    if (has_step) {
        set(SYM("telos.internal._setf_for_for-iterator-by-temp"), it, fresh("_by_"));
        r.add(list(by_temp(it), step));
    }
    return r.head;
}

// When at least one of to-temp and by-temp is set, this yields a single (verify for (debug: TYPE
// TO) (debug: TYPE BY)), leaving out whichever is absent.
VLK_FOR_METHOD(interval_verifs)
{
    Word to = to_temp(it), by = by_temp(it), type = type_of(it);
    if (!to && !by) return 0;
    Tail specs;
    if (to) specs.add(list(KEY("debug"), type, to));
    if (by) specs.add(list(KEY("debug"), type, by));
    return list(cons(SYM("verify"), cons(SYM("for"), specs.head)));
}

// ((CMP V TO)) when there is an end bound.
Word end_tests(Word it, Word v)
{
    // The comparator follows exclusivity. With to: 10 the test is (i> V 10), so V reaches 10; with
    // below: 10 it is (i>= V 10), so V stops at 9.
    Word to = to_temp(it);
    return to ? list(list(funcall(st.comparator, it), v, to)) : 0;
}
// (V (ADD V STEP)).
Word step_setters(Word it, Word v)
{
    // Without by:, the step comes from the one generic. For example, a <float> downfrom: gives (X
    // (f- X 1.0)).
    Word by = by_temp(it);
    return list(v, list(funcall(st.adder, it), v, by ? by : funcall(st.one, it)));
}

// Interval kinds step their index variable I, while from: and downfrom: step X itself through
// from_tests and from_index_setters.
VLK_FOR_METHOD(interval_tests) { return end_tests(it, ivar_of(it)); }
VLK_FOR_METHOD(interval_index_setters) { return step_setters(it, ivar_of(it)); }
VLK_FOR_METHOD(interval_adder) { return SYM("i+"); }
VLK_FOR_METHOD(interval_one) { return ll_int2obj(1); }
VLK_FOR_METHOD(interval_zero) { return ll_int2obj(0); }
VLK_FOR_METHOD(interval_comparator)
{
    // These are the integer defaults for the interval class. from: and downfrom: override them
    // with type-specific operators.
    return slot(SYM("internal.for-iterator-exclusivep"), it) ? SYM("i>=") : SYM("i>");
}

// ---------------------------------------------------------------------------
// from: and downfrom:, which count with X itself.

VLK_FOR_INITIALIZE(initialize_counter)
{
    // The next initialization runs first, because the prepositions read here must already be in
    // place. type: defaults to <int>.
    call_next(next, it, initlist);
    Word p = prepositions_of(it), type = SYM("<int>");
    plfind(p, KEY("type"), &type);
    // A type outside <int>, <float> and <number>, such as type: <string>, stops the expansion with
    // internal.illegal-type, naming the type and the prepositions.
    if (type_index(type) < 0) return expansion_error(SYM("internal.illegal-type"), type, p);
    set(SYM("telos.internal._setf_for_for-iterator-type"), it, type);
    return it;
}
// Prepends type: to the next method's prepositions.
VLK_FOR_METHOD(from_preps) { return cons(KEY("type"), next_answer(next, it)); }
// Keeps every preposition of the next answer except below: and puts above: first. As a result,
// downfrom: 10 above: 0 is exclusive and tests (i<= X 0).
VLK_FOR_METHOD(downfrom_preps)
{
    Tail r;
    for (Word l = next_answer(next, it); l; l = ll_cdr(l))
        if (ll_car(l) != KEY("below")) r.add(ll_car(l));
    return cons(KEY("above"), r.head);
}
// Registered for BINDINGS and SETTERS of from:, because X is bound by from_ivar_bindings and
// changed only by the step.
VLK_FOR_METHOD(nothing) { return 0; }
// X starts at the value form, for example 5 for from: 5.
VLK_FOR_METHOD(from_ivar_bindings) { return list(list(var_of(it), value_of(it))); }
VLK_FOR_METHOD(from_verifs)
{
    // The check of X against its type comes before the checks the next method gives.
    Word own = list(SYM("verify"), SYM("for"), list(KEY("debug"), type_of(it), var_of(it)));
    return cons(own, next_answer(next, it));
}
VLK_FOR_METHOD(from_tests) { return end_tests(it, var_of(it)); }
VLK_FOR_METHOD(from_index_setters) { return step_setters(it, var_of(it)); }

// The operator of the counter's type (() for a type outside the three).
Word by_type(Word it, Word int_op, Word float_op, Word number_op)
{
    // The ops array follows type_index order. An unknown type yields (), which initialize_counter
    // has already excluded.
    const Word ops[] = {int_op, float_op, number_op};
    int i = type_index(type_of(it));
    return i < 0 ? 0 : ops[i];
}
bool exclusive(Word it) { return slot(SYM("internal.for-iterator-exclusivep"), it); }

// Each of these picks from the counter's type. For example, type: <float> gives f+ and 1.0, while
// <number> gives + and the fixnum 1.
VLK_FOR_METHOD(from_one) { return by_type(it, ll_int2obj(1), FLT(1.0), ll_int2obj(1)); }
VLK_FOR_METHOD(from_zero) { return by_type(it, ll_int2obj(0), FLT(0.0), ll_int2obj(0)); }
VLK_FOR_METHOD(from_adder) { return by_type(it, SYM("i+"), SYM("f+"), SYM("+")); }
VLK_FOR_METHOD(downfrom_adder) { return by_type(it, SYM("i-"), SYM("f-"), SYM("-")); }
VLK_FOR_METHOD(from_comparator)
{
    return exclusive(it) ? by_type(it, SYM("i>="), SYM("f>="), SYM(">=")) : by_type(it, SYM("i>"), SYM("f>"), SYM(">"));
}
VLK_FOR_METHOD(downfrom_comparator)
{
    // Counting down reverses the comparisons: inclusive uses <, and exclusive (above:) uses <=.
    return exclusive(it) ? by_type(it, SYM("i<="), SYM("f<="), SYM("<=")) : by_type(it, SYM("i<"), SYM("f<"), SYM("<"));
}

// ---------------------------------------------------------------------------
// The row kinds: I steps over the positions, X reads the element.

VLK_FOR_INITIALIZE(initialize_row)
{
    call_next(next, it, initlist);
    need_index_symbol(it);
    Word first = ll_int2obj(0);
    plfind(prepositions_of(it), KEY("from"), &first);
    if (ll_fixnump(first)) set(SYM("telos.internal._setf_for_for-iterator-from-temp"), it, 0);
    set(SYM("telos.internal._setf_for_for-iterator-from"), it, first);
    return it;
}
// The value form names a multiple: parameter, used as it is.
VLK_FOR_INITIALIZE(initialize_multiple)
{
    // With val-temp cleared, no row temporary is bound or verified, and every access names the
    // value form itself.
    call_next(next, it, initlist);
    set(SYM("telos.internal._setf_for_for-iterator-val-temp"), it, 0);
    return it;
}
VLK_FOR_METHOD(row_preps) { return cons(KEY("from"), next_answer(next, it)); }
VLK_FOR_METHOD(row_temp_bindings)
{
    Tail r;
    // The row and from temporaries come before the next method's temps. This order matters because
    // the default bound, (i1- (LEN R)), refers to the row temporary R, which must already be
    // bound.
    if (Word v = val_temp(it)) r.add(list(v, value_of(it)));
    if (Word f = from_temp(it)) r.add(list(f, from_of(it)));
    return r.then(next_answer(next, it));
}
// X starts empty and receives each element from row_iteration_setters.
VLK_FOR_METHOD(row_bindings) { return list(list(var_of(it), Word(0))); }
VLK_FOR_METHOD(row_ivar_bindings)
{
    Word f = from_temp(it);
    return list(list(ivar_of(it), f ? f : from_of(it)));
}
VLK_FOR_METHOD(row_verifs)
{
    Word v = val_temp(it);
    // A row without its own temporary (in-multiple:) gets no check here.
    if (!v) return 0;
    Word verifier = slot(SYM("internal.for-iterator-verifier"), it);
    return list(list(SYM("verify"), SYM("for"), list(KEY("debug"), verifier, v)));
}
VLK_FOR_METHOD(row_iteration_setters)
{
    // Each iteration sets (X (ACCESSOR R I)), where the accessor comes from the kind's slot.
    return list(var_of(it), list(slot(SYM("internal.for-iterator-accessor"), it), row_of(it), ivar_of(it)));
}
// The last index: (i1- (LEN-FINDER R)).
VLK_FOR_METHOD(row_default_bound)
{
    return list(SYM("i1-"), list(slot(SYM("internal.for-iterator-len-finder"), it), row_of(it)));
}

// ---------------------------------------------------------------------------
// The length macros of the row kinds: (progn (verify for (debug: TYPE S))
// (LENGTH S)), S a symbol.

Word length_form(Word type, Word length, Word s)
{
    // S appears twice in the expansion, so only a symbol is accepted. Any other form raises
    // internal.expand-verify-len with errsym. For example, (internal.verify-vlen v) expands to
    // (progn (verify for (debug: <vector> v)) (vlen v)).
    if (!vlk::macros::is_symbol(s)) return raise(SYM("internal.expand-verify-len"), SYM("errsym"), s);
    return list(SYM("progn"), list(SYM("verify"), SYM("for"), list(KEY("debug"), type, s)), list(length, s));
}
VLK_ENTRY(verified_ptr_row_length, "internal.verified-ptr-row-length", Word s)
{
    return length_form(SYM("row"), SYM("internal.ptr-row-length"), s);
}
VLK_ENTRY(verify_vlen, "internal.verify-vlen", Word s) { return length_form(SYM("<vector>"), SYM("vlen"), s); }
VLK_ENTRY(verify_slen, "internal.verify-slen", Word s) { return length_form(SYM("<string>"), SYM("slen"), s); }

// ---------------------------------------------------------------------------
// The elaboration.

Word private_generic(Word name)
{
    // The generic function is named but bound to no symbol; it is reachable only through the field
    // of st that holds it.
    return call(SYM("telos.make-generic-function"), SYM("<generic-function>"), name, ll_int2obj(vlk::io::kOne),
                SYM("<method>"), Word(0));
}
// Adds a method specialized on the class whose name is given as a string.
void private_method(Word gf, const char *klass, LL_code code) { add_method(gf, vlk_string2symbol(klass), code); }

// Registers the interval kind and its per-phase methods, then creates the adder, one, zero and
// comparator generics with the interval's integer answers. This must precede make_counters, which
// adds methods to them.
void make_interval()
{
    const char *interval = "internal.<for-iterator-interval>";
    add_kind(internal_keyword("interval"), interval);
    add_methods(interval, {{PREPOSITIONS, &entry<interval_preps>}, {TEMPS, &entry<interval_temp_bindings>},
                {CHECKS, &entry<interval_verifs>}, {TESTS, &entry<interval_tests>},
                {STEPS, &entry<interval_index_setters>}});
    st.adder = private_generic(SYM("internal.compute-adder"));
    private_method(st.adder, interval, &entry<interval_adder>);
    st.one = private_generic(SYM("internal.compute-one"));
    private_method(st.one, interval, &entry<interval_one>);
    st.zero = private_generic(SYM("internal.compute-zero"));
    private_method(st.zero, interval, &entry<interval_zero>);
    st.comparator = private_generic(SYM("internal.compute-comparator"));
    private_method(st.comparator, interval, &entry<interval_comparator>);
}

void make_counters()
{
    const char *from = "internal.<for-iterator-from>";
    add_kind(KEY("from"), from);
    add_initialize_method(from, &entry<initialize_counter>);
    add_methods(from, {{PREPOSITIONS, &entry<from_preps>}, {BINDINGS, &entry<nothing>},
                {INDEX_BINDINGS, &entry<from_ivar_bindings>}, {CHECKS, &entry<from_verifs>},
                {TESTS, &entry<from_tests>}, {SETTERS, &entry<nothing>}, {STEPS, &entry<from_index_setters>}});
    // from: overrides all four private generics.
    private_method(st.one, from, &entry<from_one>);
    private_method(st.zero, from, &entry<from_zero>);
    private_method(st.adder, from, &entry<from_adder>);
    private_method(st.comparator, from, &entry<from_comparator>);

    const char *downfrom = "internal.<for-iterator-downfrom>";
    add_kind(KEY("downfrom"), downfrom);
    // downfrom: defines only its prepositions, adder and comparator here.
    add_methods(downfrom, {{PREPOSITIONS, &entry<downfrom_preps>}});
    private_method(st.adder, downfrom, &entry<downfrom_adder>);
    private_method(st.comparator, downfrom, &entry<downfrom_comparator>);
}

void make_rows()
{
    const char *row = "internal.<for-iterator-in-ptr-row>";
    add_kind(KEY("in-ptr-row"), row);
    add_initialize_method(row, &entry<initialize_row>);
    add_methods(row, {{PREPOSITIONS, &entry<row_preps>}, {TEMPS, &entry<row_temp_bindings>},
                {BINDINGS, &entry<row_bindings>}, {INDEX_BINDINGS, &entry<row_ivar_bindings>},
                {CHECKS, &entry<row_verifs>}, {SETTERS, &entry<row_iteration_setters>}});
    // Only the in-ptr-row class gets a to_default method here, which supplies the last index when
    // no bound preposition is given.
    private_method(st.to_default, row, &entry<row_default_bound>);
    add_kind(KEY("in-vector"), "internal.<for-iterator-in-vector>");
    add_kind(KEY("in-string"), "internal.<for-iterator-in-string>");
    add_kind(KEY("in-multiple"), "internal.<for-iterator-in-multiple>");
    // Only in-multiple: receives the initialization that clears val-temp.
    add_initialize_method("internal.<for-iterator-in-multiple>", &entry<initialize_multiple>);
}

void top_level()
{
    // The five words of st are registered as roots before any generic function is stored in them.
    ll_check_in_roots(&st.to_default, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // The <object> method returning 0 is the fallback whenever no other class defines a default
    // bound.
    st.to_default = private_generic(SYM("internal.compute-to-default"));
    private_method(st.to_default, "<object>", &entry<no_default_bound>);
    make_interval();
    make_counters();
    make_rows();
    // These length macros expand to a type check followed by the length call, as length_form
    // shows.
    vlk::definers::define_macro(vlk_string2symbol("internal.verified-ptr-row-length"),
                                &entry<verified_ptr_row_length>);
    vlk::definers::define_macro(vlk_string2symbol("internal.verify-vlen"), &entry<verify_vlen>);
    vlk::definers::define_macro(vlk_string2symbol("internal.verify-slen"), &entry<verify_slen>);
}
}  // namespace

VLK_MODULE_PART(for_iterators_numeric, top_level)
