// Module vlkform: the loops for, while and repeat, and collecting with its
// collector macros. for parses its clauses into iterator objects (the kinds
// and their protocol are the part for_iterators of this module) and splices
// what each iterator answers into one loop skeleton.
#include "definers.h"
#include "for_iterators.h"
#include "forms.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;
using vlk::definers::is_keyword;
using vlk::definers::memq;

VLK_LITERALS(sym("for"), sym("let"), sym("let*"), sym("progn"), sym("tagbody"), sym("when"), sym("psetf"), sym("go"),
             sym("unwind-protect"), sym("internal.orp"), sym("block"), sym("if"), sym("return-from"), sym("setq"),
             sym("dynamic-compiler-let"), sym("verify"), sym("collecting"), sym("there-is"), sym("finish"),
             sym("internal.*collect-state*"), sym("internal.compute-collector-init"),
             sym("internal.compute-collector-value"), sym("internal.outside-collecting"),
             sym("internal.inconsistent-gatherers"), sym("internal.errnpl"), sym("internal.not-plist"),
             sym("internal.errkey"), sym("errsym"), sym("internal.missing-iterator-type"),
             sym("internal.missing-iterator-value"), sym("internal.not-iteration-type"),
             sym("internal.illegal-preposition"), sym("internal.plistp"), sym("make-instance"), kw("vars"),
             kw("value"), kw("prepositions"), kw("debug"), kw("from"), kw("to"), sym("internal.for-iterators"),
             sym("internal.for-loop-label"), sym("internal.for-end-label"), sym("internal.make-for-state"),
             sym("internal.compute-for-iterator-temp-bindings"), sym("internal.compute-for-iterator-bindings"),
             sym("internal.compute-for-iterator-ivar-bindings"), sym("internal.for-index-bindings"),
             sym("internal.compute-for-tests"), sym("internal.compute-for-iterator-verifs"),
             sym("internal.compute-for-iteration-setters"), sym("internal.compute-for-index-setters"),
             sym("internal.for-iterator-protected-p"), sym("internal.for-iterator-protect-forms"),
             sym("internal.for-iterator-legal-preps"), sym("internal.make-collect-state"),
             sym("internal.make-collector"), sym("internal.collect-cvar"), sym("internal.collect-collector"),
             sym("telos.internal._setf_for_collect-collector"), sym("internal.collect-block-name"),
             sym("internal.collect-init-label"), sym("internal.collect-end-label"),
             sym("internal.collect-start-label"), sym("internal.collector-name"), sym("internal.collector-type"),
             sym("internal.collector-init"), sym("internal.collector-return-fn"), sym("<list>"), sym("t"), elab(sym("telos.make-class")),
             elab(sym("telos.find-class")), elab(sym("<structure-class>")), elab(sym("finalize-inheritance")),
             elab(sym("telos.find-slot-reader")), elab(sym("telos.find-slot-writer")),
             elab(sym("internal.put-setf-inverse")), elab(sym("make-constructor")), elab(kw("name")),
             elab(kw("keywords")), elab(kw("initfunction")), elab(kw("iterators")), elab(kw("type")),
             elab(kw("init")), elab(kw("fn")), elab(kw("return-fn")), elab(kw("verifier")),
             elab(sym("internal.<for-state>")), elab(sym("internal.<collect-state>")),
             elab(sym("internal.<collector>")))

// ---- The states of an expansion: structure classes ----

// Slot defaults: () or a symbol (system field 0), or a fresh symbol of the
// package internal whose prefix is system field 0.
VLK_ENTRY(constant_default, "internal.slot-default", Self self) { return self.system_field(0); }
// Each instance made runs this default once per fresh slot, so every state gets its own gensyms;
// two nested for or collecting forms never share a label, block name or variable.
VLK_ENTRY(fresh_default, "internal.fresh-slot-default", Self self)
{
    return call(VLK_NAMED("gensym"), self.system_field(0), VLK_NAMED("internal"));
}

// (name: N [keywords: (K)] initfunction: F)
Word slot_spec(const char *name, Word initarg, Word initfunction)
{
    // The plist is built from its end, so the keywords entry comes before the initfunction entry;
    // for example slot_spec("internal.iterators", iterators:, F) gives (name: internal.iterators
    // keywords: (iterators:) initfunction: F). A null initfunction leaves the slot with no
    // default.
    Word spec = initfunction ? list(KEY("initfunction"), initfunction) : Word(0);
    if (initarg) spec = cons(KEY("keywords"), cons(list(initarg), spec));
    return cons(KEY("name"), cons(vlk_string2symbol(name), spec));
}
// With no initarg, such a slot can only be filled by its default, which answers a new symbol whose
// prefix is the copied string.
Word fresh_slot(const char *name, const char *prefix)
{
    return slot_spec(name, 0, closure(&entry<fresh_default>, ll_make_string_copying_c(prefix)));
}
// The value rides in the closure's system field 0; a value of 0 makes the default answer ().
Word constant_slot(const char *name, Word initarg, Word value)
{
    return slot_spec(name, initarg, closure(&entry<constant_default>, value));
}

// A structure class under <object>, unless the class module made it
// already; answers its name.
Word structure_class(Word name, Word slots)
{
    // An existing class is kept as it is and the slots given here are not used; the readers and
    // writers below still look up their slots by name in whichever class is found.
    if (call(SYM("telos.find-class"), name)) return name;
    call(SYM("finalize-inheritance"),
         call(SYM("telos.make-class"), SYM("<structure-class>"), name, Word(0), slots, Word(0)));
    return name;
}
void reader(Word klass, const char *slot, const char *name)
{
    Word r = vlk_string2symbol(name);
    ll_set_symbol_function(r, call(SYM("telos.find-slot-reader"), klass, vlk_string2symbol(slot), r));
}
void writer(Word klass, const char *slot, Word reader_name, Word writer_name)
{
    ll_set_symbol_function(writer_name,
                           call(SYM("telos.find-slot-writer"), klass, vlk_string2symbol(slot), writer_name));
    call(SYM("internal.put-setf-inverse"), reader_name, writer_name);
}
void constructor(Word klass, Word initargs, Word name)
{
    // The initargs list is handed to make-constructor as the keywords the constructor accepts; the
    // collect state passes (), so every one of its slots comes from its default.
    ll_set_symbol_function(name, call(SYM("make-constructor"), call(SYM("telos.find-class"), klass), initargs, name));
}

void make_state_classes()
{
    // The iterators slot defaults to () and is set from the iterators: keyword; the two labels are
    // fresh for each state, so each for expansion has its own tagbody tags.
    Word fs = structure_class(SYM("internal.<for-state>"),
                              list(slot_spec("internal.iterators", KEY("iterators"),
                                             closure(&entry<constant_default>, Word(0))),
                                   fresh_slot("internal.loop-label", "_floop_"),
                                   fresh_slot("internal.end-label", "_fend_")));
    reader(fs, "internal.iterators", "internal.for-iterators");
    reader(fs, "internal.loop-label", "internal.for-loop-label");
    reader(fs, "internal.end-label", "internal.for-end-label");
    constructor(fs, list(KEY("iterators")), SYM("internal.make-for-state"));

    // The collector slot starts as () and is filled by the first collector macro expanded inside
    // the body; every other slot is a fresh symbol for each collecting form.
    Word cs = structure_class(SYM("internal.<collect-state>"),
                              list(fresh_slot("internal.cvar", "_cv_"), constant_slot("internal.collector", 0, 0),
                                   fresh_slot("internal.block-name", "_cblk_"),
                                   fresh_slot("internal.init-label", "_cinit_"),
                                   fresh_slot("internal.end-label", "_cend_"),
                                   fresh_slot("internal.start-label", "_cstrt_")));
    reader(cs, "internal.cvar", "internal.collect-cvar");
    reader(cs, "internal.collector", "internal.collect-collector");
    // The setf inverse registered here is the writer that collect_into calls to record the chosen
    // collector.
    writer(cs, "internal.collector", SYM("internal.collect-collector"),
           SYM("telos.internal._setf_for_collect-collector"));
    reader(cs, "internal.block-name", "internal.collect-block-name");
    reader(cs, "internal.init-label", "internal.collect-init-label");
    reader(cs, "internal.end-label", "internal.collect-end-label");
    reader(cs, "internal.start-label", "internal.collect-start-label");
    constructor(cs, 0, SYM("internal.make-collect-state"));

    // A slot given no initfunction has no default, so name, init, fn, return-fn and verifier must
    // be supplied by make-collector; only type falls back to <list>.
    const Word unbound = 0;
    Word cl = structure_class(
        SYM("internal.<collector>"),
        list(slot_spec("internal.name", KEY("name"), unbound), constant_slot("internal.type", KEY("type"), SYM("<list>")),
             slot_spec("internal.init", KEY("init"), unbound), slot_spec("internal.fn", KEY("fn"), unbound),
             slot_spec("internal.return-fn", KEY("return-fn"), unbound),
             slot_spec("internal.verifier", KEY("verifier"), unbound)));
    reader(cl, "internal.name", "internal.collector-name");
    reader(cl, "internal.type", "internal.collector-type");
    reader(cl, "internal.init", "internal.collector-init");
    reader(cl, "internal.fn", "internal.collector-fn");
    reader(cl, "internal.return-fn", "internal.collector-return-fn");
    reader(cl, "internal.verifier", "internal.collector-verifier");
    // These keywords follow the order of the arguments collect_into passes to
    // internal.make-collector.
    constructor(cl, list(KEY("name"), KEY("type"), KEY("init"), KEY("fn"), KEY("return-fn"), KEY("verifier")),
                SYM("internal.make-collector"));
}

// ---- for ----

// The answers of one protocol function for every iterator, joined in order
// (copied, so that no iterator's list is changed).
Word gather(Word protocol_function, Word iterators)
{
    // An iterator answering () adds nothing; for example answers (a b), () and (c) join into (a b
    // c).
    Tail all;
    for (Word i = iterators; ll_consp(i); i = ll_cdr(i))
        for (Word l = call(protocol_function, ll_car(i)); ll_consp(l); l = ll_cdr(l)) all.add(ll_car(l));
    return all.head;
}

VLK_DEFUN(for_index_bindings, "internal.for-index-bindings", Word state)
{
    // expand_for calls this through its symbol to get the index bindings, rather than gathering
    // them itself.
    return gather(SYM("internal.compute-for-iterator-ivar-bindings"), call(SYM("internal.for-iterators"), state));
}

Word clause_fault(Word message, Word value) { return raise(SYM("for"), message, value); }

// Whether vars is a symbol or a proper list of symbols.
bool variables_p(Word vars)
{
    if (is_symbol(vars)) return true;
    // Properness is checked first, so an improper list such as (a . b) is refused instead of being
    // walked only up to its dotted tail.
    if (!proper_list_p(vars)) return false;
    for (; ll_consp(vars); vars = ll_cdr(vars))
        if (!is_symbol(ll_car(vars))) return false;
    return true;
}

// One clause (VARS KIND VALUE . PREPOSITIONS) made into its iterator, its
// faults reported in the order of the checks.
Word parse_clause(Word c)
{
    // Each check returns at the first problem; for example () and (x) give missing-iterator-type,
    // (x in:) gives missing-iterator-value.
    if (!proper_list_p(c)) return clause_fault(SYM("internal.errnpl"), c);
    if (!ll_consp(c) || !ll_consp(ll_cdr(c))) return clause_fault(SYM("internal.missing-iterator-type"), c);
    if (!ll_consp(ll_cdr(ll_cdr(c)))) return clause_fault(SYM("internal.missing-iterator-value"), c);
    Word vars = first(c), kind = second(c), value = third(c), preps = rest(rest(rest(c)));
    // For the clause (i from: 1 to: 10) the prepositions are (to: 10); after internal.plistp
    // accepts them, the loop steps by cddr, so only the keys (to:) are checked to be keywords.
    if (!call(SYM("internal.plistp"), preps)) return clause_fault(SYM("internal.not-plist"), preps);
    for (Word p = preps; ll_consp(p); p = ll_cdr(ll_cdr(p)))
        if (!is_keyword(ll_car(p))) return clause_fault(SYM("internal.errkey"), ll_car(p));
    // The variables are checked after the prepositions, so a clause bad in both places reports its
    // prepositions.
    if (!variables_p(vars)) return clause_fault(SYM("errsym"), vars);
    if (!is_keyword(kind)) return clause_fault(SYM("internal.errkey"), kind);
    Word klass = vlk::for_iterators::class_of_kind(kind);
    // class_of_kind answers () for a keyword with no registered iterator class.
    if (!klass) return clause_fault(SYM("internal.not-iteration-type"), kind);
    Word iterator = call(SYM("make-instance"), klass, KEY("vars"), vars, KEY("value"), value, KEY("prepositions"), preps);
    // The legal prepositions are asked of the new instance, so they follow its class: the root
    // answers to:, by: and using:, while in:, in-directory: and the stream kinds answer ().
    Word legal = call(SYM("internal.for-iterator-legal-preps"), iterator);
    for (Word p = preps; ll_consp(p); p = ll_cdr(ll_cdr(p)))
        if (!memq(ll_car(p), legal))
            return raise(SYM("for"), SYM("internal.illegal-preposition"), ll_car(p), kind, c);
    return iterator;
}

// The first true answer of the iterators, asked in order.
bool protected_p(Word iterators)
{
    for (Word i = iterators; ll_consp(i); i = ll_cdr(i))
        if (call(SYM("internal.for-iterator-protected-p"), ll_car(i))) return true;
    return false;
}

// (progn . PRE BODY POST), PRE and POST the parallel assignments when any.
Word iteration(Word sets, Word body, Word steps)
{
    Tail forms;
    // An empty group emits no psetf form at all.
    if (sets) forms.add(cons(SYM("psetf"), sets));
    for (Word b = body; ll_consp(b); b = ll_cdr(b)) forms.add(ll_car(b));
    if (steps) forms.add(cons(SYM("psetf"), steps));
    return cons(SYM("progn"), forms.head);
}

// The skeleton: (let* (TEMPS BINDS IVARS) OUTER); the pieces are asked for
// in this order, since interval kinds settle their bounds at the first one.
Word expand_for(Word state, Word body)
{
    Word iterators = call(SYM("internal.for-iterators"), state);
    // The temps come first in the let*, then the binds, then the index bindings, so a later
    // binding can read an earlier one, as the directory binding reads the handle its temp opened.
    Word temps = gather(SYM("internal.compute-for-iterator-temp-bindings"), iterators);
    Word binds = gather(SYM("internal.compute-for-iterator-bindings"), iterators);
    Word ivars = call(SYM("internal.for-index-bindings"), state);
    Word tests = gather(SYM("internal.compute-for-tests"), iterators);
    Word verifs = gather(SYM("internal.compute-for-iterator-verifs"), iterators);
    Word sets = gather(SYM("internal.compute-for-iteration-setters"), iterators);
    Word steps = gather(SYM("internal.compute-for-index-setters"), iterators);
    bool protect = protected_p(iterators);
    // Once any iterator is protected, the protect forms of every iterator are gathered to make the
    // cleanup.
    Word cleanup = protect ? gather(SYM("internal.for-iterator-protect-forms"), iterators) : 0;
    Word loop = call(SYM("internal.for-loop-label"), state), end = call(SYM("internal.for-end-label"), state);

    Tail statements;
    statements.add(loop);
    if (tests) {
        // A single test is used as it stands; several are passed together to internal.orp, and the
        // loop goes to its end label when that combined form is true.
        Word test = ll_cdr(tests) ? cons(SYM("internal.orp"), tests) : ll_car(tests);
        statements.add(list(SYM("when"), test, list(SYM("go"), end)));
    }
    statements.add(iteration(sets, body, steps));
    statements.add(list(SYM("go"), loop));
    statements.add(end);
    Tail main;
    main.add(SYM("progn"));
    // The checks run once, after all bindings and before the first pass; the stream checks also
    // read the first element here.
    for (Word v = verifs; ll_consp(v); v = ll_cdr(v)) main.add(ll_car(v));
    main.add(cons(SYM("tagbody"), statements.head));
    // The cleanup forms follow the protected form in unwind-protect, so they run however the loop
    // is left, for example closing a directory when the body returns early.
    Word outer = protect ? cons(SYM("unwind-protect"), cons(main.head, cleanup)) : main.head;

    Tail bindings;
    for (Word l : {temps, binds, ivars})
        for (; ll_consp(l); l = ll_cdr(l)) bindings.add(ll_car(l));
    return list(SYM("let*"), bindings.head, outer);
}

VLK_ENTRY(for_macro, "for", Word clauses, Rest body)
{
    // An empty clause list gives no iterators, hence no tests and no end jump: the tagbody repeats
    // the body until the body itself leaves.
    if (!proper_list_p(clauses)) return clause_fault(SYM("internal.errnpl"), clauses);
    Tail iterators;
    // Clauses are parsed left to right, and the first one that is refused raises before any later
    // one is looked at.
    for (Word c = clauses; ll_consp(c); c = ll_cdr(c)) iterators.add(parse_clause(ll_car(c)));
    Word state = call(SYM("internal.make-for-state"), iterators.head);
    return expand_for(state, list_of(body));
}

// ---- while and repeat ----

VLK_ENTRY(while_macro, "while", Word test, Rest body)
{
    Word start = fresh("_START_");
    Word pass = cons(SYM("progn"), list_of(body));
    // A test that is the symbol t itself needs no block: the result is a plain endless tagbody.
    // Any other test is evaluated before each pass, and when it is false, return-from makes the
    // block answer ().
    if (test == SYM("t")) return list(SYM("tagbody"), start, pass, list(SYM("go"), start));
    Word block = fresh("_while_");
    return list(SYM("block"), block,
                list(SYM("tagbody"), start, list(SYM("if"), test, pass, list(SYM("return-from"), block, Word(0))),
                     list(SYM("go"), start)));
}

VLK_ENTRY(repeat_macro, "repeat", Word count, Rest body)
{
    // The count becomes the to: bound of a from: clause starting at 1, so its handling is left to
    // the numeric from: kind that for dispatches to.
    Word clause = list(fresh("_rep_"), KEY("from"), ll_int2obj(1), KEY("to"), count);
    return cons(SYM("for"), cons(list(clause), list_of(body)));
}

// ---- collecting ----

// The state of the innermost collecting form being walked, or ().
Word collect_state()
{
    // dynamic-compiler-let binds the symbol's own value word.
    Word s = ll_symbol_value(SYM("internal.*collect-state*"));
    // The global value set in top_level is (), and an unbound word is treated the same way, so
    // both mean outside any collecting form.
    return s == ll_undef() ? 0 : s;
}

Word state_slot(Word reader, Word state) { return call(reader, state); }

VLK_ENTRY(collecting, "collecting", Rest body)
{
    // The init and value macros sit after the body in the tagbody, so they are expanded after the
    // body's collector macros have chosen the collector; the leading go still runs the init before
    // the body.
    Word s = call(SYM("internal.make-collect-state"));
    Word cv = state_slot(SYM("internal.collect-cvar"), s), blk = state_slot(SYM("internal.collect-block-name"), s);
    Word init = state_slot(SYM("internal.collect-init-label"), s);
    Word end = state_slot(SYM("internal.collect-end-label"), s);
    Word start = state_slot(SYM("internal.collect-start-label"), s);
    Word loop = list(SYM("tagbody"), list(SYM("go"), init), start, cons(SYM("progn"), list_of(body)),
                     list(SYM("go"), end), init, list(SYM("internal.compute-collector-init")),
                     list(SYM("go"), start), end,
                     list(SYM("return-from"), blk, list(SYM("internal.compute-collector-value"))));
    // dynamic-compiler-let makes this state the one every collector macro inside the loop finds
    // while it is expanded; an inner collecting form binds its own state over it.
    Word scoped = list(SYM("dynamic-compiler-let"), list(list(SYM("internal.*collect-state*"), s)), loop);
    // The collect variable is bound to () outside the block, and the init's setq assigns it before
    // the body starts.
    return list(SYM("let"), list(list(cv, Word(0))), list(SYM("block"), blk, scoped));
}

VLK_ENTRY(compute_init, "internal.compute-collector-init")
{
    Word s = collect_state();
    if (!s) return raise(SELF, SYM("internal.outside-collecting"), Word(0));
    Word c = state_slot(SYM("internal.collect-collector"), s);
    // With no collector macro in the body no collector was chosen, so no init form is made and the
    // variable stays ().
    if (!c) return 0;
    return list(SYM("setq"), state_slot(SYM("internal.collect-cvar"), s), call(SYM("internal.collector-init"), c));
}

VLK_ENTRY(compute_value, "internal.compute-collector-value")
{
    Word s = collect_state();
    if (!s) return raise(SELF, SYM("internal.outside-collecting"), Word(0));
    Word c = state_slot(SYM("internal.collect-collector"), s);
    if (!c) return 0;
    Word cv = state_slot(SYM("internal.collect-cvar"), s);
    Word r = call(SYM("internal.collector-return-fn"), c);
    // Rows without a return operator answer the variable itself; for example collect-sum answers
    // _cv_, while collect answers (internal.tail-value-cdr _cv_).
    return r ? list(r, cv) : cv;
}

VLK_ENTRY(finish_collecting, "internal.finish-collecting")
{
    Word s = collect_state();
    if (!s) return raise(SYM("finish"), SYM("internal.outside-collecting"), Word(0));
    // finish jumps to the end label, so the body is left early but the collected value is still
    // computed and returned.
    return list(SYM("go"), state_slot(SYM("internal.collect-end-label"), s));
}

// The collector macros, one row each: the name, the type, the init form's
// operator and argument (no operator: the argument itself), the operator that
// adds a value, the operator of the final value and the verifier.
struct Collector {
    // With init_fn set, init_call picks (OP ()) over (OP); without it, only the first character of
    // init_value is read.
    const char *name, *type, *init_fn;
    bool init_call;
    const char *init_value, *fn, *return_fn, *verifier;
};
// Only the first macro's row is stored as the collector, so in a mix of rows of one type (collect
// and collect-append, both <list>) the init and return of the first are used, while each macro
// still adds with its own operator.
constexpr Collector kCollectors[] = {
    {"collect", "<list>", "internal.tail-cons", true, nullptr, "internal.tail-conc1", "internal.tail-value-cdr",
     nullptr},
    {"collect-append", "<list>", "internal.tail-cons", true, nullptr, "internal.tail-append",
     "internal.tail-value-cdr", "<list>"},
    {"collect-nappend", "<list>", "internal.tail-cons", true, nullptr, "internal.tail-conc-last",
     "internal.tail-value-cdr", "<list>"},
    {"collect-sum", "<int>", nullptr, false, "0", "i+", nullptr, "<int>"},
    {"collect-product", "<int>", nullptr, false, "1", "i*", nullptr, "<int>"},
    {"collect-min", "<int>", "biggest-int", false, nullptr, "imin", nullptr, "<int>"},
    {"collect-max", "<int>", "smallest-int", false, nullptr, "imax", nullptr, "<int>"},
    {"collect-catenate", "<string>", "internal.tail-cons", true, nullptr, "internal.tail-conc1",
     "internal.catenate-tail-value-cdr", "<string>"},
    {"collect-and", "and", nullptr, false, "t", "internal.for-collect-and", nullptr, nullptr},
    {"collect-or", "or", nullptr, false, nullptr, "internal.for-collect-or", nullptr, nullptr},
};

Word symbol_or_nil(const char *name) { return name ? vlk_string2symbol(name) : Word(0); }

// The init form of a row: (OP ()) for the tail cells, (OP) for the integer
// bounds, else the constant (0, 1, t or ()).
Word init_form(const Collector &c)
{
    // For example collect gives (internal.tail-cons ()) and collect-min gives (biggest-int).
    if (c.init_fn) return c.init_call ? list(symbol_or_nil(c.init_fn), Word(0)) : list(symbol_or_nil(c.init_fn));
    if (!c.init_value) return 0;
    // 't' gives t, and a digit gives that number ("0" gives 0, "1" gives 1); collect-or has
    // neither an operator nor a value, so its init is ().
    if (c.init_value[0] == 't') return ll_t();
    return ll_int2obj(c.init_value[0] - '0');
}

// The expansion of collector macro c with argument a in the current state.
Word collect_into(const Collector &c, Word a)
{
    Word name = vlk_string2symbol(c.name), type = vlk_string2symbol(c.type);
    Word s = collect_state();
    if (!s) return raise(name, SYM("internal.outside-collecting"), a);
    Word chosen = state_slot(SYM("internal.collect-collector"), s);
    if (chosen) {
        // Types are compared as symbols, so mixing collect (<list>) with collect-sum (<int>)
        // raises inconsistent-gatherers naming both macros.
        if (call(SYM("internal.collector-type"), chosen) != type)
            return raise(SYM("collecting"), SYM("internal.inconsistent-gatherers"), name,
                         call(SYM("internal.collector-name"), chosen));
    } else {
        Word made = call(SYM("internal.make-collector"), name, type, init_form(c), symbol_or_nil(c.fn),
                         symbol_or_nil(c.return_fn), symbol_or_nil(c.verifier));
        call(SYM("telos.internal._setf_for_collect-collector"), s, made);
    }
    // The argument is bound once to tmp, so it is evaluated only once even though both the check
    // and the update use it.
    Word tmp = fresh("_ctmp_"), cv = state_slot(SYM("internal.collect-cvar"), s);
    Tail forms;
    if (c.verifier)
        forms.add(list(SYM("verify"), name, list(KEY("debug"), vlk_string2symbol(c.verifier), tmp)));
    // For example (collect-sum e) gives (let ((_ctmp_ e)) (verify collect-sum (debug: <int>
    // _ctmp_)) (setq _cv_ (i+ _cv_ _ctmp_))); for the and/or rows the operator is itself a macro
    // that receives the variable and tmp.
    forms.add(list(SYM("setq"), cv, list(vlk_string2symbol(c.fn), cv, tmp)));
    return cons(SYM("let"), cons(list(list(tmp, a)), forms.head));
}

// One expander per row, reporting a wrong count under the macro's name.
template <int I> struct CollectorMacro {
    // The macro name is a compile-time constant of the row, so argument-count errors are reported
    // under collect, collect-sum and the others.
    static constexpr const char *name = kCollectors[I].name;
    static Word body(Word a) { return collect_into(kCollectors[I], a); }
};
template <int... I> void define_collectors(std::integer_sequence<int, I...>)
{
    (define_macro(kCollectors[I].name, &entry<CollectorMacro<I>>), ...);
}

// The block the innermost collecting form returns from.
Word collect_block(Word caller, Word value)
{
    // The block name is only reachable through the state, so using these operators outside
    // collecting raises under the caller's name.
    Word s = collect_state();
    if (!s) return raise(caller, SYM("internal.outside-collecting"), value);
    return state_slot(SYM("internal.collect-block-name"), s);
}

VLK_ENTRY(for_collect_and, "internal.for-collect-and", Word acc, Word value)
{
    Word blk = collect_block(SELF, value);
    // Inside (setq cv (FN cv tmp)) a true value leaves cv as it is, initially t, while a false one
    // makes the whole collecting form answer () at once.
    return list(SYM("if"), value, acc, list(SYM("return-from"), blk, Word(0)));
}

VLK_ENTRY(for_collect_or, "internal.for-collect-or", Word acc, Word value)
{
    // acc must be a symbol because it is assigned; otherwise the error is raised under there-is.
    if (!is_symbol(acc)) return raise(SYM("there-is"), SYM("errsym"), acc, value);
    Word blk = collect_block(SELF, value);
    // The first true value is stored and returned from the collecting block at once; a false one
    // makes the if answer (), which the outer setq stores, so the form answers () when no value
    // was true.
    return list(SYM("progn"), list(SYM("setq"), acc, value),
                list(SYM("if"), acc, list(SYM("return-from"), blk, acc), Word(0)));
}

// Each entry gives a message symbol and its English and French text; each %A is filled from the
// raise arguments in order, as in illegal-preposition with the preposition and then the kind.
const MessageText kMessages[] = {
    {"internal.outside-for", "called outside 'for'", "appellé hors d'un 'for'"},
    {"internal.outside-collecting", "called outside 'collecting'", "appellé hors d'un 'collecting'"},
    {"internal.missing-iterator-type", "no iterator type specified", "pas de type d'itération spécifié"},
    {"internal.missing-iterator-value", "no iterator value specified", "pas de valeur d'itération spécifiée"},
    {"internal.not-iteration-type", "`%A' is not an iterator", "`%A' n'est pas une itérateur"},
    {"internal.illegal-preposition", "`%A' is not a legal preposition for `%A'",
     "`%A' n'est pas une préposition légale pour `%A'"},
    {"internal.inconsistent-prepositions", "`%A' cannot be used with `%A'", "`%A' ne peut pas être utilisé avec `%A'"},
    {"internal.illegal-type", "`%A' cannot be specified as a numeric type in a `for' loop",
     "`%A' ne peut pas être specifié comme type numérique dans une boucle `for'"},
    {"internal.inconsistent-gatherers", "`%A' cannot be used with `%A'", "`%A' ne peut pas être utilisé avec `%A'"},
    {"internal.missing-type", "no iteration type", "pas de type d'itération"},
    {"internal.missing-value", "no preposition value for `%A'", "pas de valeur de préposition pour `%A'"},
    {"internal.malformed-binding", "badly formed binding", "liaison malformée"},
    {"internal.missing-key-value", "no value for preposition `%A'", "pas de valeur pour la préposition `%A'"},
};

void top_level()
{
    // The state classes are made first, since the expanders call their constructors and readers
    // each time they run.
    make_state_classes();
    define_macro("for", &entry<for_macro>);
    define_macro("collecting", &entry<collecting>);
    // With a global value of (), compute-collector-init, finish-collecting and the collector
    // macros raise outside-collecting when no collecting form binds a state.
    ll_global_set(SYM("internal.*collect-state*"), 0);
    define_macro("internal.compute-collector-init", &entry<compute_init>);
    define_macro("internal.compute-collector-value", &entry<compute_value>);
    define_macro("internal.finish-collecting", &entry<finish_collecting>);
    define_macro("while", &entry<while_macro>);
    define_macro("repeat", &entry<repeat_macro>);
    // This runs the iterator part, which makes the protocol functions and fills the kind registry
    // that parse_clause reads.
    vlk_part_for_iterators();
    define_collectors(std::make_integer_sequence<int, int(sizeof kCollectors / sizeof *kCollectors)>{});
    define_macro("internal.for-collect-and", &entry<for_collect_and>);
    define_macro("internal.for-collect-or", &entry<for_collect_or>);
    add_messages(kMessages);
}

}  // namespace

VLK_MODULE(vlkform, "standard", top_level)
