// Part of module vlkwlke: the walker's bookkeeping of the module being walked
// (definitions registered by define forms, uses of definitions it does not
// hold), the primitive and constant tables, the walker's signalling of its
// conditions with their default printing, the handler that ends a walk after
// an error, and the counter of generated C names.
#include "io/io_kit.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::io::is_string;
using vlk::io::is_symbol;

// SYM, KEY and STR in this part name entries of this table. The group marked elaboration only
// holds the symbols that the set-up code below uses: top_level, define_predicates and
// define_handler.
VLK_LITERALS(
    // slots and variables
    sym("slot-value"), sym("internal.slot-value-set"), sym("walk.name"), sym("walk.type"), sym("walk.used-p"),
    sym("walk.node-source"), sym("walk.module"), sym("walk.module-definitions"),
    sym("walk.module-dynamic-definitions"), sym("walk.module-consistent-p"), sym("walk.module-level"),
    sym("walk.module-unknown-execution-definitions"), sym("walk.module-unknown-compilation-definitions"),
    sym("walk.literal-object"), sym("walk.context"), sym("walk.node-p"), sym("walk.condition"),
    sym("walk.*current-module*"), sym("walk.*module*"),
    sym("walk.*current-definition*"), sym("walk.*stream-region*"), sym("walk.*toplevel-form*"),
    sym("walk.*current-form*"), sym("walk.*read-hash-table*"), sym("walk.*current-node*"),
    sym("internal.*next-handlers*"), sym("system.gensym-counter"), sym("interactive"),
    // definitions
    sym("definition-class"), sym("walk.definition-class-subtypes"), sym("walk.definition-class-name"),
    sym("walk.find-definition"), sym("walk.find-dynamic-definition"), sym("walk.add-definition"),
    sym("walk.definition-p"), sym("walk.use-compilation-definition"),
    sym("walk.add-unknown-compilation-definition"), sym("walk.add-unknown-execution-definition"),
    sym("walk.dynamic-definition-p"), sym("walk.incremental-definition-type-p"), sym("walk.stream-region-p"),
    sym("walk.reader-read-error-p"), sym("walk.walk-read-error-p"), sym("walk.read-error-condition"),
    sym("walk.<class-definition>"), sym("walk.<primitive-definition>"), sym("class"), sym("literal"), sym("function"),
    sym("primitive"), sym("&nobind"), sym("walk.make-literal-node"),
    // conditions and messages
    sym("make-instance"), sym("signal"), sym("internal.find-class-or-error"), sym("internal.find-message-error"),
    sym("internal.message-translation"), sym("internal.default-handle-error"), sym("internal.print-error"),
    sym("condition-caller"), sym("condition-message"), sym("condition-message-arguments"),
    sym("walk.condition-message"), sym("walk.condition-message-arguments"), sym("walk.condition-definition"),
    sym("walk.condition-location"), sym("internal.stream-region-start-line"),
    sym("internal.stream-region-end-line"), sym("internal.read-error-line"), sym("internal.read-error-column"),
    sym("walk.<syntax-error>"), sym("walk.<message>"), sym("walk.<module-consistency-warning>"),
    sym("walk.<module-consistency-error>"), sym("walk.<no-definition-class>"), sym("walk.<redefinition-warning>"),
    sym("walk.<value-context>"), sym("errsym"), sym("errnia"), sym("errnsa"), sym("walk.nested-definition"),
    sym("walk.error-inconsistant-defs"), sym("walk.error-repeat-definition"), sym("walk.walking"),
    sym("walk.error-no-definition-class"), sym("walk.primitive-redefined"), sym("walk.constant-redefined"),
    sym("walk.bad-verbosity-level"), sym("walk.at-line"), sym("walk.at-lines"), sym("walk.at-toplevel"),
    sym("walk.in-definition"), sym("internal.called-outside-handlers"), sym("rizadez.throw-tag-not-found"),
    sym("walk.handler"), sym("walk.result"), sym("walk.error-site"), sym("symbolp"), sym("walk.add-primitive"),
    sym("internal.defprimitive"), sym("internal.verification-failed-1"),
    sym("<string>"), sym("name"), sym("stderr"), sym("efprintf"), sym("sprintf"), sym("newline"), sym("htref"),
    sym("internal.htref-set"), sym("htrem"), sym("symbol"), sym("id-package"), sym("id-name"), sym("catenate"),
    sym("walk.walk-keyword-list"), sym("telos.prepare-gf-cache"), sym("generic-function-p"),
    sym("interpreter.warmup"), sym("rizadez.warmup"), kw("module"), kw("definition"), kw("location"),
    kw("message"), kw("message-arguments"), kw("caller"), kw("definition-type"), kw("name"), kw("target-name"),
    kw("type"), kw("primitive-signature"), kw("primitive-multilevel-p"), kw("primitive-predicatep"),
    kw("primitive-predicate"), str("%s %s (%s)"), str("%s %d, %s"), str("%s %d, %s %A `%A'"), str("%s %d"),
    str("%s (%s %d-%d)"), str("%s %d-%d, %s %A `%A'"), str("%s %A `%A'"), str(";;; "), str("%s_%03d"),
    str("walk"), str("<"), str("-definition>"), str("walk.location-tag"),
    // elaboration only
    elab(sym("make-hash-table")), elab(sym("default-handler")), elab(sym("telos.make-generic-function")),
    elab(sym("telos.make-defined-method")), elab(sym("telos.make-predicate-generic-function")),
    elab(sym("telos.find-class")), elab(sym("<handler-function>")), elab(sym("<method>")),
    elab(sym("condition")), elab(sym("walk.<error>")), elab(sym("walk.<pulse>")), elab(sym("walk.interactive-lambdas")),
    elab(sym("walk.module-levels")), elab(sym("default-verbose-level")), elab(sym("debug")),
    elab(sym("standard")), elab(sym("delivery")), elab(sym("add-feature")), elab(sym("walker")),
    elab(sym("internal.add-message")))

// The verbosity level a fresh walker prints at.
constexpr long kDefaultVerbosity = 2;

// top_level registers the whole struct as a root, starting at &st.constants and counting sizeof st
// / VLK_WORD_BYTES words. Every field must therefore stay a Word, and constants must stay the
// first field.
struct State {
    // Filled by walk.add-constant. Each stored node carries a fresh walk.<value-context>, and
    // walk.constant-value makes a new node when it is asked for a different context.
    Word constants;         // eq hash table: constant name -> literal node of its value
    // Filled by walk.make-primitive through walk.add-primitive. Only the main definition is keyed
    // here. Its predicate variant, if any, sits in that definition's primitive-predicate slot.
    Word primitives;        // eq hash table: primitive name -> walk.<primitive-definition>
    // Made once in top_level, so each signal from walk.pulse passes the same instance.
    Word pulse;             // the one walk.<pulse> signalled by walk.pulse
    // Set by compiler-verbose-p: t gives 2, () gives 1, and any other fixnum is stored as it is.
    Word verbosity;         // fixnum: what the default handling prints (see print levels below)
    // uniquify adds one before formatting, so after a reset to 0 the first name ends in _001.
    Word uniquify_counter;  // fixnum: the last number rizadez.uniquify gave
    // A fresh cons, so it is eq to no other catch tag, and a throw to it reaches only the catch in
    // error_location.
    Word location_tag;      // the private catch tag that ends the search of the error location
    // dynamic() reads these cells, and ll_map_dynamic_values walks their bindings. top_level fills
    // current_module and most of the others with static addresses, but stores module and
    // next_handlers as the symbols themselves.
    Word current_module, module, current_definition, stream_region, toplevel_form, current_form,
        read_hash_table, current_node, next_handlers;  // static cells of the dynamic variables read here
} st;

// ---- Small helpers ----

Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }

// The value of a dynamic variable; () while it is unbound.
Word dynamic(Word cell)
{
    // An unbound variable reads as ll_undef. It is mapped to () so that callers can test with a
    // plain truth check.
    Word v = static_value(cell);
    return v == ll_undef() ? Word(0) : v;
}

// Slot access by name: the walked tree's classes are read through TELOS here,
// the walker's speed being in the forms, not in its bookkeeping.
Word get(Word object, Word slot) { return call(SYM("slot-value"), object, slot, ll_t()); }
// Writes through internal.slot-value-set. The value is never checked here.
void put(Word object, Word slot, Word value) { call(SYM("internal.slot-value-set"), object, slot, value); }

// Looks up the message record by its name. get, text and error_site all reach the message tables
// through this.
Word message(Word name) { return call(SYM("internal.find-message-error"), name); }
// The text of a message in the current language.
Word text(Word name) { return call(SYM("internal.message-translation"), message(name)); }

// Compares with ==, that is by identity. The walk stops at the first non-cons tail, so a dotted
// list is scanned only up to its dot.
bool memq(Word x, Word list)
{
    for (; ll_consp(list); list = ll_cdr(list))
        if (ll_car(list) == x) return true;
    return false;
}

// Gives () instead of failing when the list is shorter. For example, second of (define) is (), and
// third of (define foo function) is function.
Word second(Word l) { return ll_consp(l) && ll_consp(ll_cdr(l)) ? ll_car(ll_cdr(l)) : Word(0); }
Word third(Word l) { return ll_consp(l) ? second(ll_cdr(l)) : Word(0); }

// A () module counts as not interactive, so report_consistency then raises errors rather than
// warnings.
bool interactive_p(Word module) { return module && get(module, SYM("walk.module-level")) == SYM("interactive"); }

// ---- Signalling ----

// The first form of walk.*current-form* (innermost binding first) that has a
// region in the read hash table ends the search by a throw.
VLK_ENTRY(form_region_probe, "walk.error-location", Self self, Word form)
{
    // System field 0 is the read hash table and field 1 the catch tag, in the order error_location
    // passes them to closure.
    Word region = call(SYM("htref"), self.system_field(0), form);
    // Throwing ends ll_map_dynamic_values at the first form that has a region. Returning 0 lets
    // the map go on to the next binding.
    if (region) ll_throw(ll_lookup_catch_tag(self.system_field(1)), region);
    return 0;
}

// The same for the nodes of walk.*current-node* that have a source region.
VLK_ENTRY(node_region_probe, "walk.error-location", Self self, Word node)
{
    // Bindings of walk.*current-node* that are () or are not nodes are skipped rather than
    // refused.
    if (!node || !call(SYM("walk.node-p"), node)) return 0;
    Word source = get(node, SYM("walk.node-source"));
    // A node's source is (region . toplevel-form), as register_definition writes it. The car can
    // be t when no stream region was bound, so it is checked with walk.stream-region-p before it
    // is thrown.
    if (ll_consp(source) && call(SYM("walk.stream-region-p"), ll_car(source)))
        ll_throw(ll_lookup_catch_tag(self.system_field(1)), ll_car(source));
    return 0;
}

// The current error location: a stream region, or ().
Word error_location()
{
    // A () table means no read hash table is bound. The form probe, which needs the table, is then
    // skipped, and only the nodes are searched.
    Word table = dynamic(st.read_hash_table);
    bool found = false;
    // Forms are searched before nodes. The first region found ends both searches through the
    // throw.
    Word region = catch_throw(
        st.location_tag,
        [table] {
            if (table)
                ll_map_dynamic_values(st.current_form, closure(&entry<form_region_probe>, table, st.location_tag));
            ll_map_dynamic_values(st.current_node, closure(&entry<node_region_probe>, table, st.location_tag));
            return Word(0);
        },
        &found);
    // found tells a throw from a normal return, so a region is returned only when a probe threw
    // one, and () when neither search found one.
    return found ? region : Word(0);
}

// A symbol is resolved to its class through internal.find-class-or-error. Any other value is taken
// to be the class object itself.
Word condition_class(Word klass) { return is_symbol(klass) ? call(SYM("internal.find-class-or-error"), klass) : klass; }
// Raisers pass a message record; a message name is looked up.
Word message_record(Word m) { return is_symbol(m) && m ? message(m) : m; }

// Signals an instance of the class first in a, made with the k words of a
// (the class and initargs) and then the n initargs of the raiser.
Word signal_instance(Word *a, long k, long n, const Word *initargs)
{
    // a[0] is always the class, whether the caller passed a name or a class object.
    a[0] = condition_class(a[0]);
    // The raiser's initargs go after the k fixed words. Any that would pass LL_MAX_SPREAD_ARGS are
    // dropped. For example, k = 11 with two initargs gives a make-instance call of 13 words.
    for (long i = 0; i < n && k < LL_MAX_SPREAD_ARGS; i++) a[k++] = initargs[i];
    return call(SYM("signal"), call_array(SYM("make-instance"), k, a));
}

// Signals an instance of klass with the walker's five initargs and the
// others.
Word signal_walker_condition(Word klass, Word msg, Word arguments, long n, const Word *initargs)
{
    // The condition's definition is the current definition when one is bound, else the stream
    // region. error_site uses this to tell a top-level form from a definition.
    Word place = dynamic(st.current_definition);
    if (!place) place = dynamic(st.stream_region);
    // Eleven fixed words: the class, then the module, definition, location, message and
    // message-arguments pairs. signal_instance is told k = 11 to match.
    Word a[LL_MAX_SPREAD_ARGS] = {klass,
                                  KEY("module"), dynamic(st.current_module),
                                  KEY("definition"), place,
                                  KEY("location"), error_location(),
                                  KEY("message"), message_record(msg),
                                  KEY("message-arguments"), arguments};
    return signal_instance(a, 11, n, initargs);
}

// arguments is the message argument list as one value, and initargs are extra key and value pairs
// for make-instance.
VLK_DEFUN(walk_signal, "walk.signal", Word klass, Word msg, Word arguments, Rest initargs)
{
    return signal_walker_condition(klass, msg, arguments, initargs.n, initargs.v);
}

// The message arguments come spread and are gathered into a list, with no extra initargs. So
// (walk.ssignal c m a b) gives the same condition as (walk.signal c m (list a b)).
VLK_DEFUN(walk_ssignal, "walk.ssignal", Word klass, Word msg, Rest arguments)
{
    return signal_walker_condition(klass, msg, list_of(arguments), 0, nullptr);
}

// For the error classes outside the walker's family, which carry a caller.
VLK_DEFUN(walk_error, "walk.error", Word klass, Word caller, Word msg, Word arguments, Rest initargs)
{
    // Seven fixed words, with no module, definition or location. These classes carry a caller
    // instead.
    Word a[LL_MAX_SPREAD_ARGS] = {klass, KEY("caller"), caller, KEY("message"), message_record(msg),
                                  KEY("message-arguments"), arguments};
    return signal_instance(a, 7, initargs.n, initargs.v);
}

// Signals the single walk.<pulse> made in top_level, and returns whatever signal returns.
VLK_DEFUN(pulse, "walk.pulse") { return call(SYM("signal"), st.pulse); }

// The method of walk.handler on walk.<error>: the module is marked
// inconsistent, the next handler sees the condition, and the walk ends.
VLK_ENTRY(handle_walk_error, "walk.handler", Word next, Word zero, Word condition)
{
    // The module is marked inconsistent first, so the mark holds even when a later handler throws
    // out of this method.
    Word module = dynamic(st.module);
    if (module) put(module, SYM("walk.module-consistent-p"), 0);
    // The handler list is consulted before this method throws, so outer handlers still see the
    // condition.
    Word handlers = dynamic(st.next_handlers);
    if (!ll_consp(handlers)) {
        call(SYM("internal.default-handle-error"), SYM("walk.handler"),
             message(SYM("internal.called-outside-handlers")), list1(condition));
    } else {
        // While the next handler runs, the variable is rebound to the rest of the list. A
        // condition that handler signals in turn therefore reaches only the handlers outside it.
        // The binding is popped once it returns.
        ll_push_dynamic_binding(st.next_handlers, ll_cdr(handlers));
        funcall(ll_car(handlers), condition);
        ll_pop_dynamic_binding();
    }
    // A walk is expected to be running inside a catch of walk.result. The throw gives 0 as the
    // walk's result. With no such catch, the method ends in a user error instead, so it never
    // returns normally.
    if (Word frame = ll_lookup_catch_tag(SYM("walk.result"))) ll_throw(frame, 0);
    return ll_user_error(SYM("walk.handler"), message(SYM("rizadez.throw-tag-not-found")), SYM("walk.result"));
}

// ---- Where a condition happened ----

template <class... A> Word format(Word fmt, A... args) { return call(SYM("sprintf"), Word(0), fmt, Word(args)...); }

// Both region helpers return line numbers, which the %d directives below print.
Word region_start(Word region) { return call(SYM("internal.stream-region-start-line"), region); }
Word region_end(Word region) { return call(SYM("internal.stream-region-end-line"), region); }
// () counts as no region, so the predicate is never called on ().
bool region_p(Word x) { return x && call(SYM("walk.stream-region-p"), x); }
bool definition_p(Word x) { return x && call(SYM("walk.definition-p"), x); }
Word source_region(Word definition)
{
    Word source = get(definition, SYM("walk.node-source"));
    // Only a real stream region is returned. The t that register_definition stores when no region
    // was bound gives ().
    return ll_consp(source) && region_p(ll_car(source)) ? ll_car(source) : Word(0);
}

VLK_DEFUN(error_site, "walk.error-site", Word condition)
{
    // An error of the reader is located by its own line and column, "line L (C)", before any other
    // case is tried.
    if (call(SYM("walk.walk-read-error-p"), condition)) {
        Word inner = call(SYM("walk.read-error-condition"), condition);
        if (inner && call(SYM("walk.reader-read-error-p"), inner))
            return format(STR("%s %s (%s)"), text(SYM("walk.at-line")), call(SYM("internal.read-error-line"), inner),
                          call(SYM("internal.read-error-column"), inner));
    }
    Word d = call(SYM("walk.condition-definition"), condition);
    Word location = call(SYM("walk.condition-location"), condition);
    if (region_p(location)) {
        Word line = region_start(location);
        if (region_p(d))
            return format(STR("%s %d, %s"), text(SYM("walk.at-line")), line, text(SYM("walk.at-toplevel")));
        if (definition_p(d))
            return format(STR("%s %d, %s %A `%A'"), text(SYM("walk.at-line")), line, text(SYM("walk.in-definition")),
                          get(d, SYM("walk.type")), get(d, SYM("walk.name")));
        // A location region together with a definition that is neither (), a region nor a
        // definition gives ().
        if (!d) return format(STR("%s %d"), text(SYM("walk.at-line")), line);
        return 0;
    }
    if (!d) return text(SYM("walk.at-toplevel"));
    if (region_p(d))
        return format(STR("%s (%s %d-%d)"), text(SYM("walk.at-toplevel")), text(SYM("walk.at-lines")), region_start(d),
                      region_end(d));
    // A definition that is neither a region nor a definition object is returned unchanged as the
    // site.
    if (!definition_p(d)) return d;
    if (Word r = source_region(d))
        return format(STR("%s %d-%d, %s %A `%A'"), text(SYM("walk.at-lines")), region_start(r), region_end(r),
                      text(SYM("walk.in-definition")), get(d, SYM("walk.type")), get(d, SYM("walk.name")));
    return format(STR("%s %A `%A'"), text(SYM("walk.in-definition")), get(d, SYM("walk.type")),
                  get(d, SYM("walk.name")));
}

// ---- Default handling and the verbosity level ----
//
// Print levels: errors are printed from level 1, warnings and important
// messages from 2 (the default), every message from 3.

long verbosity() { return ll_obj2int(st.verbosity); }

// With no argument, this only reads the level. t sets the default 2, and () sets 1, not 0, so
// errors still print. A fixnum such as 3 is stored as given. Any other value raises
// walk.bad-verbosity-level. The result is always the current level as a fixnum.
VLK_DEFUN(compiler_verbose_p, "compiler-verbose-p", Opt level)
{
    if (level.given) {
        Word l = level.value;
        if (l == ll_t()) st.verbosity = ll_int2obj(kDefaultVerbosity);
        else if (!l) st.verbosity = ll_int2obj(1);
        else if (ll_fixnump(l)) st.verbosity = l;
        else return raise(SELF, SYM("walk.bad-verbosity-level"), l);
    }
    return st.verbosity;
}

Word print_walker_report(Word condition, bool warning)
{
    // Five words: the stream, the site, the message, its arguments, and a trailing t.
    Word a[] = {call(SYM("stderr")), call(SYM("walk.error-site"), condition),
                call(SYM("walk.condition-message"), condition),
                call(SYM("walk.condition-message-arguments"), condition),
                ll_t()};
    // Only a warning passes the trailing t. An error passes the first four words alone.
    return call_array(SYM("internal.print-error"), warning ? 5 : 4, a);
}

// Errors print from level 1 up, so they are silent only at level 0 or below.
Word print_walker_error(Word condition) { return verbosity() >= 1 ? print_walker_report(condition, false) : 0; }

// ";;; " and the message with its arguments, on a line.
Word print_walker_message(Word condition, long from_level)
{
    // Nothing at all is printed below from_level, not even the prefix.
    if (verbosity() < from_level) return 0;
    Word a[LL_MAX_SPREAD_ARGS];
    long n = 0;
    a[n++] = call(SYM("stderr"));
    // The ";;; " prefix goes out before the message. At level 3, walk.walking with (function foo)
    // prints ";;; Walking function `foo'" followed by a newline.
    call(SYM("efprintf"), a[0], STR(";;; "));
    a[n++] = call(SYM("walk.condition-message"), condition);
    // Message arguments beyond LL_MAX_SPREAD_ARGS words, counting the stream and the message, are
    // dropped.
    for (Word l = call(SYM("walk.condition-message-arguments"), condition); ll_consp(l) && n < LL_MAX_SPREAD_ARGS;
         l = ll_cdr(l))
        a[n++] = ll_car(l);
    call_array(SYM("efprintf"), n, a);
    return call(SYM("newline"), a[0]);
}

// Installed on walk.<condition> and walk.<redefinition-warning>, so these print nothing at any
// level.
VLK_ENTRY(default_silent, "default-handler", Word next, Word zero, Word condition) { return 0; }
VLK_ENTRY(default_error, "default-handler", Word next, Word zero, Word condition)
{
    return print_walker_error(condition);
}
// Warnings print from level 2 up.
VLK_ENTRY(default_warning, "default-handler", Word next, Word zero, Word condition)
{
    return verbosity() >= 2 ? print_walker_report(condition, true) : 0;
}
// The walker's error line, then the error of the expander or the reader,
// whatever the level.
VLK_ENTRY(default_wrapped_error, "default-handler", Word next, Word zero, Word condition)
{
    print_walker_error(condition);
    // The inner condition is the walk.condition slot, the error of the expander or the reader. Its
    // own caller, message and arguments are printed with no level test.
    Word inner = get(condition, SYM("walk.condition"));
    return call(SYM("internal.print-error"), call(SYM("stderr")), call(SYM("condition-caller"), inner),
                call(SYM("condition-message"), inner), call(SYM("condition-message-arguments"), inner));
}
// Plain messages print only at level 3 and above.
VLK_ENTRY(default_message, "default-handler", Word next, Word zero, Word condition)
{
    return print_walker_message(condition, 3);
}
// Important messages print from level 2 up, so they show at the default level.
VLK_ENTRY(default_important_message, "default-handler", Word next, Word zero, Word condition)
{
    return print_walker_message(condition, 2);
}

// ---- Definitions ----

// "<" type "-definition>" in the package designated by the symbol walk of the
// type's package: the package walk for a type without package, which gives
// the built-in types their classes (function: walk.<function-definition>).
VLK_DEFUN(definition_class_name, "walk.definition-class-name", Word type)
{
    // Raises errsym for a type that is not a symbol, before any name is built.
    if (!is_symbol(type)) return raise(SELF, SYM("errsym"), type);
    // The package is the one that the symbol walk designates in the type's package, so a type
    // defined in another package gets its class name there.
    Word package = call(SYM("symbol"), call(SYM("id-package"), type), STR("walk"));
    Word name = call(SYM("catenate"), STR("<"), call(SYM("id-name"), type), STR("-definition>"));
    return call(SYM("symbol"), package, name);
}

// The class registered for type, after a missing one has been reported.
Word checked_definition_class(Word name, Word type)
{
    // The use of the class definition is recorded before the lookup, so a missing class is still
    // entered as an unknown compilation definition of the module.
    call(SYM("walk.use-compilation-definition"), call(SYM("walk.definition-class-name"), type), SYM("class"));
    Word klass = call(SYM("definition-class"), type);
    // The condition is signalled, and if a handler returns, klass stays (). search then matches
    // the given type only.
    if (!klass) {
        Word initargs[] = {KEY("definition-type"), type};
        signal_walker_condition(SYM("walk.<no-definition-class>"), SYM("walk.error-no-definition-class"),
                                list2(type, name), 2, initargs);
    }
    return klass;
}

// The first definition of the list named name whose type is type or one of
// its subtypes.
Word search(Word name, Word type, Word klass, Word definitions)
{
    // With no class, only the exact type matches. With a class, every subtype it lists matches, so
    // a search for a general type can find a definition of a narrower one.
    Word types = klass ? call(SYM("walk.definition-class-subtypes"), klass) : list1(type);
    for (Word l = definitions; ll_consp(l); l = ll_cdr(l)) {
        Word d = ll_car(l);
        // Both name and type are compared by identity. The first match in list order wins.
        if (get(d, SYM("walk.name")) == name && memq(get(d, SYM("walk.type")), types)) return d;
    }
    return 0;
}

VLK_DEFUN(find_definition, "walk.find-definition", Word name, Word type, Word module)
{
    // A missing definition class is reported here. walk.find-dynamic-definition searches without
    // that report.
    Word klass = checked_definition_class(name, type);
    return search(name, type, klass, get(module, SYM("walk.module-definitions")));
}

VLK_DEFUN(find_dynamic_definition, "walk.find-dynamic-definition", Word name, Word type, Word module)
{
    return search(name, type, call(SYM("definition-class"), type), get(module, SYM("walk.module-dynamic-definitions")));
}

// The new element goes in front, so the searches above meet the most recently added definition
// first.
void push_onto(Word object, Word slot, Word x) { put(object, slot, ll_make_cons(x, get(object, slot))); }

VLK_DEFUN(add_definition, "walk.add-definition", Word definition, Word module)
{
    // The definition is not checked for duplicates here. register_definition decides whether to
    // call this.
    push_onto(module, SYM("walk.module-definitions"), definition);
    return definition;
}

// Enters (place . location) under (name type) in the module's table of
// unknown definitions, for the first use only; a module without that table
// records nothing.
Word add_unknown(Word table_slot, Word name, Word type, Word module)
{
    // A () module, or one without that table, records nothing and gives ().
    Word table = module ? get(module, table_slot) : Word(0);
    // Keyed by the pair (name, type). Once an entry exists, later uses leave the first use's place
    // and location in place.
    if (!table || call(SYM("htref"), table, name, type)) return 0;
    Word place = dynamic(st.current_definition);
    if (!place) place = dynamic(st.stream_region);
    // The use is (place . location): the current definition or the stream region, then the error
    // location at this point.
    Word use = ll_make_cons(place, error_location());
    call(SYM("internal.htref-set"), table, name, type, use);
    return use;
}

VLK_DEFUN(add_unknown_compilation_definition, "walk.add-unknown-compilation-definition", Word name, Word type,
          Word module)
{
    return add_unknown(SYM("walk.module-unknown-compilation-definitions"), name, type, module);
}

VLK_DEFUN(add_unknown_execution_definition, "walk.add-unknown-execution-definition", Word name, Word type,
          Word module)
{
    return add_unknown(SYM("walk.module-unknown-execution-definitions"), name, type, module);
}

VLK_DEFUN(use_compilation_definition, "walk.use-compilation-definition", Word name, Word type)
{
    // This check ends the recursion of the next line. For type function, the class name
    // walk.<function-definition> is recorded with type class. That nested call then records
    // walk.<class-definition>, which stops here and returns ().
    if (name == SYM("walk.<class-definition>")) return 0;
    call(SYM("walk.use-compilation-definition"), call(SYM("walk.definition-class-name"), type), SYM("class"));
    // A missing class is reported but does not stop the use from being recorded.
    if (!call(SYM("definition-class"), type)) {
        Word initargs[] = {KEY("definition-type"), type};
        signal_walker_condition(SYM("walk.<no-definition-class>"), SYM("walk.error-no-definition-class"),
                                list2(type, name), 2, initargs);
    }
    // A use is only recorded while walk.*module* is bound.
    if (Word module = dynamic(st.module)) call(SYM("walk.add-unknown-compilation-definition"), name, type, module);
    return 0;
}

VLK_DEFUN(use_execution_definition, "walk.use-execution-definition", Word x, Word type, Word module)
{
    // An argument that is already a definition is returned unchanged.
    if (definition_p(x)) return x;
    if (Word d = call(SYM("walk.find-definition"), x, type, module)) {
        // A static definition found here is marked used, which the checks for unused definitions
        // can read.
        put(d, SYM("walk.used-p"), ll_t());
        return d;
    }
    // A name with a dynamic definition gives () without being recorded as unknown.
    if (!call(SYM("walk.find-dynamic-definition"), x, type, module))
        call(SYM("walk.add-unknown-execution-definition"), x, type, module);
    return 0;
}

// The static function of that name a dynamic definition conflicts with: the
// search by type sees only the dynamic types, which no static definition
// has. Incremental definitions (prototypes) do not conflict.
Word static_function(Word name, Word module)
{
    Word types = call(SYM("walk.definition-class-subtypes"), call(SYM("definition-class"), SYM("function")));
    for (Word l = get(module, SYM("walk.module-definitions")); ll_consp(l); l = ll_cdr(l)) {
        Word d = ll_car(l), type = get(d, SYM("walk.type"));
        if (get(d, SYM("walk.name")) == name && memq(type, types) &&
            !call(SYM("walk.incremental-definition-type-p"), type))
            return d;
    }
    return 0;
}

// Reports two definitions of one name that cannot both stand: a warning in
// an interactive module, else an error.
void report_consistency(Word module, Word msg, Word arguments)
{
    // An interactive module gets a warning, so its walk can go on. Any other module gets an error,
    // which walk.handler answers by ending the walk.
    Word klass = interactive_p(module) ? SYM("walk.<module-consistency-warning>")
                                       : SYM("walk.<module-consistency-error>");
    signal_walker_condition(klass, msg, arguments, 0, nullptr);
}

// The first step of walking (define NAME TYPE ...) into node: the name and
// type checked and stored, and the definition entered in the module unless
// it is nested, repeated or inconsistent with another.
VLK_DEFUN(register_definition, "walk.register-definition", Word node, Word form, Word environment)
{
    // The source is set only once, as (region . toplevel-form), with t in place of the region when
    // none is bound. A node whose source is already set keeps it.
    if (!get(node, SYM("walk.node-source"))) {
        Word region = dynamic(st.stream_region);
        put(node, SYM("walk.node-source"), ll_make_cons(region ? region : ll_t(), dynamic(st.toplevel_form)));
    }
    // second and third give () for a short form, so (define foo) stores type ().
    Word name = second(form), type = third(form);
    // A name that is not a symbol is signalled as a syntax error. If a handler returns,
    // registration goes on with that name.
    if (!call(SYM("symbolp"), name))
        signal_walker_condition(SYM("walk.<syntax-error>"), SYM("errsym"), list1(name), 0, nullptr);
    put(node, SYM("walk.name"), name);
    put(node, SYM("walk.type"), type);
    // A definition met while another is current is reported as nested, but it is still checked and
    // entered below.
    if (dynamic(st.current_definition))
        signal_walker_condition(SYM("walk.<syntax-error>"), SYM("walk.nested-definition"), list2(type, name), 0,
                                nullptr);
    Word module = get(environment, SYM("walk.module"));
    Word s = call(SYM("walk.find-definition"), name, type, module);
    Word d = call(SYM("walk.find-dynamic-definition"), name, type, module);
    auto inconsistent = [&](Word other) {
        Word arguments = list3(name, type, get(other, SYM("walk.type")));
        report_consistency(module, SYM("walk.error-inconsistant-defs"), arguments);
    };
    // A dynamic definition conflicts with any static one of its name, including a static function.
    // It is pushed only when no dynamic one of that name exists. An existing one of the same type
    // is kept, and one of another type is reported.
    if (call(SYM("walk.dynamic-definition-p"), node)) {
        if (!s) s = static_function(name, module);
        if (s) inconsistent(s);
        else if (!d) push_onto(module, SYM("walk.module-dynamic-definitions"), node);
        else if (get(d, SYM("walk.type")) != type) inconsistent(d);
    } else if (d) {
        inconsistent(d);
    } else if (s && !call(SYM("walk.incremental-definition-type-p"), type) &&
               !call(SYM("walk.incremental-definition-type-p"), get(s, SYM("walk.type")))) {
        report_consistency(module, SYM("walk.error-repeat-definition"), list2(type, name));
    } else {
        call(SYM("walk.add-definition"), node, module);
    }
    // The walking message is signalled in every case, even after a conflict was reported.
    signal_walker_condition(SYM("walk.<message>"), SYM("walk.walking"), list2(type, name), 0, nullptr);
    return node;
}

// ---- Primitives ----

bool string_or_nil(Word x) { return !x || is_string(x); }

Word new_primitive(Word name, Word target_name, Word signature, Word multilevel_p, Word predicatep, Word predicate)
{
    // Fifteen words: the class, then seven key and value pairs. The type is always primitive.
    Word a[] = {call(SYM("internal.find-class-or-error"), SYM("walk.<primitive-definition>")),
                KEY("name"), name, KEY("target-name"), target_name, KEY("type"), SYM("primitive"),
                KEY("primitive-signature"), signature, KEY("primitive-multilevel-p"), multilevel_p,
                KEY("primitive-predicatep"), predicatep, KEY("primitive-predicate"), predicate};
    return call_array(SYM("make-instance"), long(sizeof a / sizeof *a), a);
}

VLK_DEFUN(make_primitive, "walk.make-primitive", Word name, Word signature, Word target_name,
          Word predicate_target_name, Opt multilevel_p)
{
    Word caller = SYM("internal.defprimitive");
    // All three checks raise under internal.defprimitive, the form that users write.
    if (!ll_fixnump(signature) && signature != SYM("&nobind")) return raise(caller, SYM("errnia"), signature);
    if (!string_or_nil(target_name)) return raise(caller, SYM("errnsa"), target_name);
    if (!string_or_nil(predicate_target_name)) return raise(caller, SYM("errnsa"), predicate_target_name);
    // multilevel_p defaults to () when it is not given.
    Word multilevel = multilevel_p.or_else(0);
    // A predicate variant exists only when a predicate target name is given. It has predicatep t
    // and no variant of its own.
    Word variant = predicate_target_name
                       ? new_primitive(name, predicate_target_name, signature, multilevel, ll_t(), 0)
                       : Word(0);
    // Only the main definition goes into the table, with the variant hung on it.
    call(SYM("walk.add-primitive"), name, new_primitive(name, target_name, signature, multilevel, 0, variant));
    return name;
}

VLK_DEFUN(add_primitive, "walk.add-primitive", Word name, Word definition)
{
    // A redefinition is warned about and then replaces the old entry. The new definition always
    // wins.
    if (call(SYM("htref"), st.primitives, name))
        signal_walker_condition(SYM("walk.<redefinition-warning>"), SYM("walk.primitive-redefined"), list1(name), 0,
                                nullptr);
    call(SYM("internal.htref-set"), st.primitives, name, definition);
    return name;
}

VLK_DEFUN(remove_primitive, "walk.remove-primitive", Word name)
{
    call(SYM("htrem"), st.primitives, name);
    return name;
}

// Returns the stored definition, or () for a name that is not in the table.
VLK_DEFUN(primitive_function, "primitive-function", Word name) { return call(SYM("htref"), st.primitives, name); }

// ---- Constants ----

Word literal_node(Word object, Word context, Word environment)
{
    // The node is made first, and then its literal object is filled in.
    Word node = call(SYM("walk.make-literal-node"), context, environment);
    put(node, SYM("walk.literal-object"), object);
    return node;
}

VLK_DEFUN(add_constant, "walk.add-constant", Word name, Word value)
{
    if (call(SYM("htref"), st.constants, name))
        signal_walker_condition(SYM("walk.<redefinition-warning>"), SYM("walk.constant-redefined"), list1(name), 0,
                                nullptr);
    // Each constant gets its own fresh value context, and no environment.
    Word context = call(SYM("make-instance"), call(SYM("internal.find-class-or-error"), SYM("walk.<value-context>")));
    call(SYM("internal.htref-set"), st.constants, name, literal_node(value, context, 0));
    return name;
}

VLK_DEFUN(literalp, "internal.literalp", Word name) { return call(SYM("htref"), st.constants, name); }

// A stored node is returned only when its context is the same object as the one asked for.
// Otherwise a new node is made with the same literal object. An unknown name gives ().
VLK_DEFUN(constant_value, "walk.constant-value", Word name, Word context, Word environment)
{
    Word node = call(SYM("htref"), st.constants, name);
    if (!node) return 0;
    // With an environment, the constant's use is recorded as a compilation definition of type
    // literal in that environment's module.
    if (environment)
        call(SYM("walk.add-unknown-compilation-definition"), name, SYM("literal"),
             get(environment, SYM("walk.module")));
    if (get(node, SYM("walk.context")) == context) return node;
    return literal_node(get(node, SYM("walk.literal-object")), context, environment);
}

// ---- Generated names ----

VLK_DEFUN(initialize_uniquify, "rizadez.initialize-uniquify")
{
    ll_global_set(SYM("system.gensym-counter"), ll_int2obj(-1));
    // Both counters are reset together, so the generated names start again from _001.
    st.uniquify_counter = ll_int2obj(0);
    return 0;
}

// string "_" and the counter, at least three digits.
VLK_DEFUN(uniquify, "rizadez.uniquify", Word string)
{
    // Raises through not_a for anything that is not a string. The counter is not advanced then.
    if (!is_string(string)) return not_a(SELF, SYM("<string>"), SYM("name"), string);
    st.uniquify_counter = ll_int2obj(ll_obj2int(st.uniquify_counter) + 1);
    // At least three digits: "foo" gives foo_001, then foo_002, and a thousandth name gives
    // foo_1000.
    return format(STR("%s_%03d"), string, st.uniquify_counter);
}

// ---- Warm-up ----

VLK_DEFUN(warmup, "walk.warmup")
{
    Word gf = SYM("walk.walk-keyword-list");
    // Each step runs only when its function is bound, so a walker without the interpreter or the
    // generator still warms up.
    if (fbound(gf) && call(SYM("generic-function-p"), ll_symbol_function(gf)))
        call(SYM("telos.prepare-gf-cache"), ll_symbol_function(gf));
    if (fbound(SYM("interpreter.warmup"))) call(SYM("interpreter.warmup"));
    if (fbound(SYM("rizadez.warmup"))) call(SYM("rizadez.warmup"));
    return 0;
}

// ---- Elaboration ----

// Predicate generic functions of the walker: (name class).
constexpr const char *kPredicates[][2] = {
    {"walk.definition-p", "walk.<object-definition>"},
    {"walk.node-p", "walk.<node>"},
    {"walk.stream-region-p", "internal.<stream-region>"},
    {"walk.function-class-p", "<function-class>"},
    {"walk.lexical-binding-p", "walk.<lexical-binding>"},
    {"walk.predicate-context-p", "walk.<predicate-context>"},
    {"walk.multiple-binding-p", "walk.<multiple-binding>"},
    {"walk.effect-context-p", "walk.<effect-context>"},
    {"walk.object-definition-p", "walk.<object-definition>"},
    {"walk.walk-read-error-p", "walk.<read-error>"},
    {"walk.reader-read-error-p", "internal.<read-error>"},
};

// The walker's messages that this part raises itself.
constexpr MessageText kMessages[] = {
    {"walk.in-definition", "in", "dans"},
    {"walk.at-toplevel", "at top level", "au top level"},
    {"walk.at-lines", "lines", "lignes"},
    {"walk.at-line", "line", "ligne"},
};

// The default-handler methods, on the walker's condition classes.
struct DefaultMethod {
    // The condition class name, turned into a symbol when the method is defined.
    const char *klass;
    LL_code code;
};
// Each row adds one method to default-handler. Subclasses not listed inherit the method of the
// nearest listed class.
const DefaultMethod kDefaultMethods[] = {
    {"walk.<condition>", &entry<default_silent>},
    {"walk.<redefinition-warning>", &entry<default_silent>},
    {"walk.<error>", &entry<default_error>},
    {"walk.<warning>", &entry<default_warning>},
    {"walk.<macroexpansion-error>", &entry<default_wrapped_error>},
    {"walk.<read-error>", &entry<default_wrapped_error>},
    {"walk.<message>", &entry<default_message>},
    {"walk.<important-message>", &entry<default_important_message>},
};

// A bound name is left untouched, so a second elaboration keeps the functions already made.
void define_predicates()
{
    for (const auto &p : kPredicates) {
        Word name = vlk_string2symbol(p[0]), klass = vlk_string2symbol(p[1]);
        if (!fbound(name) && call(SYM("telos.find-class"), klass))
            ll_set_symbol_function(name, call(SYM("telos.make-predicate-generic-function"), name, klass, ll_t()));
    }
}

void define_handler()
{
    // walk.handler is a new generic function each time this runs. Its one method, on walk.<error>,
    // is handle_walk_error.
    Word gf = call(SYM("telos.make-generic-function"), SYM("<handler-function>"), SYM("walk.handler"),
                   list1(SYM("condition")), SYM("<method>"), 0);
    ll_set_symbol_function(SYM("walk.handler"), gf);
    vlk::io::define_method(gf, vlk::io::kOne, list1(SYM("walk.<error>")), &entry<handle_walk_error>);
    // default-handler must already be bound when this runs.
    Word default_handler = ll_symbol_function(SYM("default-handler"));
    for (const DefaultMethod &m : kDefaultMethods)
        vlk::io::define_method(default_handler, vlk::io::kOne, list1(vlk_string2symbol(m.klass)), m.code);
}

// The walker's special variables: () outside a walk.
constexpr const char *kSpecialVariables[] = {
    "walk.*interpret-p*",   "walk.*record-source-p*",    "walk.*read-hash-table*",
    "walk.*toplevel-form*", "walk.*stream-region*",      "walk.*source-set*",
    "walk.*non-closable-bindings*", "walk.*level*",      "walk.*current-form*",
    "walk.*current-operator*", "walk.*current-definition*", "walk.*macroexpand-form*",
    "walk.*current-node*",  "walk.*warn-when-primitive-not-used*",
};

// A module static set at its first elaboration only.
void define_static(Word name, Word value)
{
    // A cell that is already bound keeps its value, so a re-elaborated module does not reset these
    // variables.
    Word cell = ll_static_addr(name);
    if (!ll_global_boundp(cell)) ll_global_set(cell, value);
}

void top_level()
{
    // The roots are registered before any field holds a heap object.
    ll_check_in_roots(&st.constants, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.current_module = ll_static_addr(SYM("walk.*current-module*"));
    st.module = SYM("walk.*module*");
    st.current_definition = ll_static_addr(SYM("walk.*current-definition*"));
    st.stream_region = ll_static_addr(SYM("walk.*stream-region*"));
    st.toplevel_form = ll_static_addr(SYM("walk.*toplevel-form*"));
    st.current_form = ll_static_addr(SYM("walk.*current-form*"));
    st.read_hash_table = ll_static_addr(SYM("walk.*read-hash-table*"));
    st.current_node = ll_static_addr(SYM("walk.*current-node*"));
    st.next_handlers = SYM("internal.*next-handlers*");
    // Unlike the variables set through define_static, these two are reset to () at every
    // elaboration.
    ll_global_set(st.current_module, 0);
    ll_global_set(st.module, 0);
    for (const char *name : kSpecialVariables) define_static(vlk_string2symbol(name), 0);
    // A new cons is allocated at each elaboration, so the tag is always a fresh object.
    st.location_tag = ll_make_cons(STR("walk.location-tag"), 0);
    st.verbosity = ll_int2obj(kDefaultVerbosity);
    st.uniquify_counter = ll_int2obj(0);
    // The predicates come before the handler and the messages, and walk.<pulse> must exist when
    // the pulse is made below.
    define_predicates();
    define_handler();
    // Adds the four location words that error_site builds its text from.
    add_messages(kMessages);
    st.constants = call(SYM("make-hash-table"));
    st.primitives = call(SYM("make-hash-table"));
    st.pulse = call(SYM("make-instance"), call(SYM("telos.find-class"), SYM("walk.<pulse>")));
    define_static(SYM("walk.interactive-lambdas"), 0);
    // The list is (interactive debug standard delivery). It is set only at the first elaboration.
    define_static(SYM("walk.module-levels"),
                  ll_make_cons(SYM("interactive"), list3(SYM("debug"), SYM("standard"), SYM("delivery"))));
    define_static(SYM("default-verbose-level"), ll_int2obj(kDefaultVerbosity));
    // Announces the walker as a feature once its set-up is done.
    call(SYM("add-feature"), SYM("walker"));
}

}  // namespace

// Adds top_level to the module as one of its parts, to run when the module is set up.
VLK_MODULE_PART(walker_modules, top_level)
