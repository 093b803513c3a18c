// The iterator protocol of `for` (a part of module vlkform): the eight
// generic functions through which the loop asks each iterator for its share
// of the code, their default methods, the rule that splits a clause's
// variables, the registry of kinds, and the kinds over lists, directories and
// streams. The numeric and table kinds are parts of their own, run from here
// at their places in the registration order.
#include "for_iterators.h"

namespace {
using namespace vlk::kit;
using namespace vlk::for_iterators;

VLK_LITERALS(sym("htref"), sym("internal.htref-set"), sym("internal.<for-iterator>"), sym("for"),
             sym("internal.compute-for-iterator-temp-bindings"), sym("internal.compute-for-iterator-bindings"),
             sym("internal.compute-for-iterator-ivar-bindings"), sym("internal.compute-for-iterator-verifs"),
             sym("internal.compute-for-tests"), sym("internal.compute-for-iteration-setters"),
             sym("internal.compute-for-index-setters"), sym("internal.for-iterator-legal-preps"), kw("to"), kw("by"),
             kw("using"), sym("car"), sym("cdr"), sym("caar"), sym("cdar"), sym("cadr"), sym("cddr"), sym("null"),
             sym("eq"), sym("setq"), sym("proper-list-p"), sym("internal.plistp"), sym("internal.errnpl"),
             sym("internal.not-plist"), sym("internal.not-iteration-type"),
             sym("internal.opendir"), sym("internal.readdir"), sym("internal.closedir"), sym("streamp"),
             sym("internal.errstrma"), sym("eos-default-value"), sym("equal"), sym("class-of"), sym("find-class"),
             sym("internal.<for-iterator-in-keyed-list>"), sym("internal.for-iterator-rest-temp"),
             sym("internal.for-iterator-dir-temp"), sym("internal.for-iterator-stream-temp"),
             sym("internal.for-iterator-eos-value"), sym("internal.for-iterator-element-reader"),
             sym("telos.internal._setf_for_for-iterator-protected-p"),
             sym("telos.internal._setf_for_for-iterator-protect-forms"), elab(sym("make-hash-table")), elab(kw("in")),
             elab(kw("on")), elab(kw("in-plist")),
             elab(kw("in-alist")), elab(kw("in-directory")), elab(kw("in-stream-lines")),
             elab(kw("in-stream-expressions")), elab(kw("in-stream-chars")))

struct State {
    Word registry;  // eq hash table: kind keyword to iterator class
} st;

}  // namespace

Word vlk::for_iterators::class_of_kind(Word kind) { return call(SYM("htref"), st.registry, kind); }

namespace {

VLK_DEFUN(add_for_iterator, "internal.add-for-iterator", Word kind, Word klass)
{
    call(SYM("internal.htref-set"), st.registry, kind, klass);
    return kind;
}

// ---------------------------------------------------------------------------
// The root class: the variable rule and the default answers.

// VARS a symbol: it is X, and I is fresh. VARS a list: X is its last element,
// I the one before it when there are exactly two, else the list of those
// before it (() for one variable).
VLK_FOR_INITIALIZE(initialize_iterator)
{
    call_next(next, it, initlist);
    Word vars = vars_of(it);
    if (!ll_consp(vars)) {
        set_var(it, vars);
        set_ivar(it, fresh("_ix_"));
        return it;
    }
    Tail before;
    for (Word l = vars; ll_consp(ll_cdr(l)); l = ll_cdr(l)) before.add(ll_car(l));
    set_var(it, last_of(vars));
    set_ivar(it, before.head && !ll_cdr(before.head) ? ll_car(before.head) : before.head);
    return it;
}

VLK_FOR_METHOD(nothing) { return 0; }
VLK_FOR_METHOD(default_bindings) { return list(list(var_of(it), Word(0))); }
VLK_FOR_METHOD(default_ivar_bindings)
{
    Word i = ivar_of(it);
    return i ? list(list(i, Word(0))) : 0;
}
VLK_FOR_METHOD(default_preps) { return list(KEY("to"), KEY("by"), KEY("using")); }

// ---------------------------------------------------------------------------
// in: and on:, over the elements or the tails of a proper list; I is the
// cursor.

VLK_FOR_INITIALIZE(initialize_in)
{
    call_next(next, it, initlist);
    need_index_symbol(it);
    return it;
}
VLK_FOR_METHOD(in_ivar_bindings) { return list(list(ivar_of(it), value_of(it)), list(var_of(it), Word(0))); }
VLK_FOR_METHOD(in_verifs) { return list(debug_check(SYM("proper-list-p"), ivar_of(it), SYM("internal.errnpl"))); }
VLK_FOR_METHOD(in_tests) { return list(list(SYM("null"), ivar_of(it))); }
VLK_FOR_METHOD(in_iteration_setters) { return list(var_of(it), list(SYM("car"), ivar_of(it))); }
VLK_FOR_METHOD(in_index_setters) { return list(ivar_of(it), list(SYM("cdr"), ivar_of(it))); }
VLK_FOR_METHOD(on_iteration_setters) { return list(var_of(it), ivar_of(it)); }

// ---------------------------------------------------------------------------
// The keyed lists: in-plist: and in-alist:, the key in I and the value in X,
// the list held in REST. The abstract kind has no stepping of its own, so a
// clause of it is refused rather than looping in place.

Word rest_temp(Word it) { return call(SYM("internal.for-iterator-rest-temp"), it); }

VLK_FOR_INITIALIZE(initialize_keyed_list)
{
    call_next(next, it, initlist);
    if (call(SYM("class-of"), it) == call(SYM("find-class"), SYM("internal.<for-iterator-in-keyed-list>")))
        return expansion_error(SYM("internal.not-iteration-type"), internal_keyword("in-keyed-list"));
    need_index_symbol(it);
    return it;
}
VLK_FOR_METHOD(keyed_temp_bindings) { return list(list(rest_temp(it), value_of(it))); }
VLK_FOR_METHOD(keyed_ivar_bindings) { return list(list(ivar_of(it), Word(0))); }
VLK_FOR_METHOD(keyed_verifs) { return list(debug_check(SYM("proper-list-p"), rest_temp(it), SYM("internal.errnpl"))); }
VLK_FOR_METHOD(keyed_tests) { return list(list(SYM("null"), rest_temp(it))); }
VLK_FOR_METHOD(plist_verifs)
{
    Word rest = rest_temp(it);
    return list(debug_check(SYM("proper-list-p"), rest, SYM("internal.errnpl")),
                debug_check(SYM("internal.plistp"), rest, SYM("internal.not-plist")));
}
VLK_FOR_METHOD(plist_iteration_setters)
{
    Word rest = rest_temp(it);
    return list(ivar_of(it), list(SYM("car"), rest), var_of(it), list(SYM("cadr"), rest));
}
VLK_FOR_METHOD(plist_index_setters) { return list(rest_temp(it), list(SYM("cddr"), rest_temp(it))); }
VLK_FOR_METHOD(alist_iteration_setters)
{
    Word rest = rest_temp(it);
    return list(ivar_of(it), list(SYM("caar"), rest), var_of(it), list(SYM("cdar"), rest));
}
VLK_FOR_METHOD(alist_index_setters) { return list(rest_temp(it), list(SYM("cdr"), rest_temp(it))); }

// ---------------------------------------------------------------------------
// in-directory:, over the entries of a directory; the loop closes it however
// it is left.

Word dir_temp(Word it) { return call(SYM("internal.for-iterator-dir-temp"), it); }

VLK_FOR_INITIALIZE(initialize_directory)
{
    call_next(next, it, initlist);
    set_ivar(it, 0);
    call(SYM("telos.internal._setf_for_for-iterator-protected-p"), it, ll_t());
    call(SYM("telos.internal._setf_for_for-iterator-protect-forms"), it,
         list(list(SYM("internal.closedir"), dir_temp(it))));
    return it;
}
VLK_FOR_METHOD(directory_temp_bindings)
{
    return list(list(dir_temp(it), list(SYM("internal.opendir"), value_of(it))));
}
VLK_FOR_METHOD(directory_bindings) { return list(list(var_of(it), list(SYM("internal.readdir"), dir_temp(it)))); }
VLK_FOR_METHOD(directory_tests) { return list(list(SYM("null"), var_of(it))); }
VLK_FOR_METHOD(directory_index_setters) { return list(var_of(it), list(SYM("internal.readdir"), dir_temp(it))); }

// ---------------------------------------------------------------------------
// The stream kinds: X takes each element read, the first one read once by
// the checks, until the end-of-stream value.

Word stream_temp(Word it) { return call(SYM("internal.for-iterator-stream-temp"), it); }

// (READER S ()) when the end value is (eos-default-value), which is what that
// form answers at the end; (READER S () ()) otherwise, which answers ().
Word get_form(Word it)
{
    Word reader = call(SYM("internal.for-iterator-element-reader"), it), s = stream_temp(it);
    if (call(SYM("equal"), call(SYM("internal.for-iterator-eos-value"), it), list(SYM("eos-default-value"))))
        return list(reader, s, Word(0));
    return list(reader, s, Word(0), Word(0));
}
VLK_DEFUN(in_stream_get_form, "internal.in-stream-get-form", Word it) { return get_form(it); }

VLK_FOR_INITIALIZE(initialize_stream)
{
    call_next(next, it, initlist);
    set_ivar(it, 0);
    return it;
}
VLK_FOR_METHOD(stream_temp_bindings) { return list(list(stream_temp(it), value_of(it))); }
VLK_FOR_METHOD(stream_verifs)
{
    return list(debug_check(SYM("streamp"), stream_temp(it), SYM("internal.errstrma")),
                list(SYM("setq"), var_of(it), get_form(it)));
}
VLK_FOR_METHOD(stream_tests)
{
    return list(list(SYM("eq"), var_of(it), call(SYM("internal.for-iterator-eos-value"), it)));
}
VLK_FOR_METHOD(stream_index_setters) { return list(var_of(it), get_form(it)); }

// ---------------------------------------------------------------------------
// The elaboration.


void make_protocol()
{
    add_initialize_method("internal.<for-iterator>", &entry<initialize_iterator>);
    const LL_code roots[QUESTIONS] = {&entry<nothing>, &entry<default_bindings>, &entry<default_ivar_bindings>,
                                      &entry<nothing>, &entry<nothing>,          &entry<nothing>,
                                      &entry<nothing>, &entry<default_preps>};
    for (int q = 0; q < QUESTIONS; q++) {
        Word gf = vlk::io::define_generic(vlk_string2symbol(question_name(Question(q))), vlk::io::kOne);
        add_method(gf, SYM("internal.<for-iterator>"), roots[q]);
    }
    st.registry = call(SYM("make-hash-table"));
}

void make_list_kinds()
{
    add_kind(KEY("in"), "internal.<for-iterator-in>");
    add_initialize_method("internal.<for-iterator-in>", &entry<initialize_in>);
    add_methods("internal.<for-iterator-in>", {{PREPOSITIONS, &entry<nothing>}, {BINDINGS, &entry<nothing>},
                {INDEX_BINDINGS, &entry<in_ivar_bindings>}, {CHECKS, &entry<in_verifs>}, {TESTS, &entry<in_tests>},
                {SETTERS, &entry<in_iteration_setters>}, {STEPS, &entry<in_index_setters>}});

    add_kind(KEY("on"), "internal.<for-iterator-on>");
    add_methods("internal.<for-iterator-on>", {{SETTERS, &entry<on_iteration_setters>}});

    const char *keyed = "internal.<for-iterator-in-keyed-list>";
    add_kind(internal_keyword("in-keyed-list"), keyed);
    add_initialize_method(keyed, &entry<initialize_keyed_list>);
    add_methods(keyed, {{TEMPS, &entry<keyed_temp_bindings>}, {INDEX_BINDINGS, &entry<keyed_ivar_bindings>},
                {CHECKS, &entry<keyed_verifs>}, {TESTS, &entry<keyed_tests>}});

    add_kind(KEY("in-plist"), "internal.<for-iterator-in-plist>");
    add_methods("internal.<for-iterator-in-plist>", {{CHECKS, &entry<plist_verifs>},
                {SETTERS, &entry<plist_iteration_setters>}, {STEPS, &entry<plist_index_setters>}});

    add_kind(KEY("in-alist"), "internal.<for-iterator-in-alist>");
    add_methods("internal.<for-iterator-in-alist>", {{SETTERS, &entry<alist_iteration_setters>},
                {STEPS, &entry<alist_index_setters>}});
}

void make_directory_kind()
{
    const char *directory = "internal.<for-iterator-in-directory>";
    add_kind(KEY("in-directory"), directory);
    add_initialize_method(directory, &entry<initialize_directory>);
    add_methods(directory, {{PREPOSITIONS, &entry<nothing>}, {TEMPS, &entry<directory_temp_bindings>},
                {BINDINGS, &entry<directory_bindings>}, {TESTS, &entry<directory_tests>},
                {STEPS, &entry<directory_index_setters>}});
}

void make_stream_kinds()
{
    const char *stream = "internal.<for-iterator-in-stream>";
    add_kind(internal_keyword("in-stream"), stream);
    add_initialize_method(stream, &entry<initialize_stream>);
    add_methods(stream, {{PREPOSITIONS, &entry<nothing>}, {TEMPS, &entry<stream_temp_bindings>},
                {CHECKS, &entry<stream_verifs>}, {TESTS, &entry<stream_tests>},
                {STEPS, &entry<stream_index_setters>}});
    add_kind(KEY("in-stream-lines"), "internal.<for-iterator-in-stream-lines>");
    add_kind(KEY("in-stream-expressions"), "internal.<for-iterator-in-stream-expressions>");
    add_kind(KEY("in-stream-chars"), "internal.<for-iterator-in-stream-chars>");
}

void top_level()
{
    ll_check_in_roots(&st.registry, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    make_protocol();
    make_list_kinds();
    vlk_part_for_iterators_numeric();
    make_directory_kind();
    make_stream_kinds();
    vlk_part_for_iterators_tables();
}
}  // namespace

VLK_MODULE_PART(for_iterators, top_level)
