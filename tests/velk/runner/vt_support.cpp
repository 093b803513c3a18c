// Module vtsupport: what the test-file runner puts in place of the parts of
// the system that do not exist yet, and the test-support functions the test
// files call. It is elaborated after the libraries, so its definitions win.
//
// - test.stand-in-eval: a small evaluator (self-evaluating atoms, global
//   values of symbols, quote, function, progn, setq, if, and calls through
//   function cells) that the runner puts in place of `eval` under
//   -stand-in-eval, for files that test what the evaluator itself stands on.
//   The symbols its setq sets are kept alive, as a compiled module's
//   literals keep its globals' symbols.
// - error: records the call (caller message . values) and throws it to the
//   runner's trap, as the error module's handlers would end a test. The
//   runner puts the library's own `error` back under -library-errors; its
//   trap then also catches the library's throw to internal.*error-tag*.
// - recorded errors name their message by symbol: a <message> record in the
//   message position becomes the name it is registered under (a message given
//   as a symbol or a string stays as it is). The runner keeps the rows
//   module's boot internal.find-message-error as test.boot-find-message-error.
// - test.error-of: (test.error-of 'form) is the recorded error call of form,
//   or (test.no-error value); under -library-errors, (test.unwound value)
//   when form unwound to internal.*error-tag* with value. Without that flag,
//   form runs under the trap pattern of the handler chain too, so that an
//   error condition signalled without `error` is recorded alike, as
//   (caller message . message-arguments).
// - test.unwinding: (test.unwinding 'form) evaluates form under a catch of
//   internal.*error-tag*: (test.unwound value) when form unwound there with
//   value, else (test.no-error value).
// - test.note-error: a function of no argument for internal.handle-debug; it
//   notes the values of internal.*error-level* and internal.*error-message*
//   when the error module enters the debugger; (test.notes) answers the list
//   of the notes (level message) since the last call, in order. Under
//   -library-errors, the error of a test or of test.error-of that unwound to
//   internal.*error-tag* after a note is the message noted first: the error
//   call (caller message . values) as the debugger received it.
// - test.eq: t when its two arguments are the same word, else (), for the
//   tests of identity until eq exists.
// - test.list: a new list of its arguments, so that an evaluated expected
//   value (eval-result-p:) can hold computed words, such as raw ones.
// - test.less: (test.less a b) is t when the fixnum a is below b, else (): a
//   test function whose answer shows the order of its arguments.
// - test streams: test.make-stream makes one, which streamp accepts besides
//   the library's streams;
//   test.stream-print (object stream) records the object on a test stream (a
//   test puts it in print's function cell to see what a module prints), and
//   test.stream-contents answers the objects recorded, in order.
// - test.repeat: (test.repeat n f a...) calls (f a...) n times and answers
//   the list of the results, in order; test.map-range: (test.map-range n f)
//   answers the list of (f i) for i from 0 below n. The stand-in evaluator
//   has no loop.
// - test.count: adds one to a counter and answers it, and test.counted
//   answers it: a function of no argument whose calls can be counted.
// - test.prototype: a new function object (calling it counts as test.count)
//   for any arguments: a function prototyper.
// - test.trapping: (test.trapping 'form) evaluates form under the trap
//   pattern of the handler chain: (test.trapped ()) when an error of form
//   was trapped, else (test.no-error value).
// - test.static-value: (test.static-value 'name) is the value of the global
//   variable name, held in its static cell, which the stand-in evaluator does
//   not read; (test.static-value-set 'name value) sets it, and
//   (test.let-static-value 'name value 'form) evaluates form with the variable
//   bound to value. (test.let-dynamic-value 'name value 'form) does the same
//   with a dynamic variable, held in its symbol.
// - the kernel's module table: (test.module-record name) is the record
//   registered under name, or (); (test.map-modules f...) answers, for every
//   registered module in the order of the names, the list of its name and
//   the values of each f on its record.
// - descriptors for stream tests: (test.pipe) is a new pipe's (read . write)
//   descriptors; (test.temporary-file) the name of a new empty file of the
//   process's own in TMPDIR.
#include "vt_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "vlk/module_kit.h"
#include "vlk/select.h"
#include "vlk/reader.h"

static LL_object message_by_name(LL_object report);

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("eval"), sym("lambda"), sym("test.lambda"), sym("quote"), sym("function"), sym("progn"), sym("setq"), sym("if"),
             sym("internal.*error-tag*"), sym("test.unwound"), sym("internal.*error-level*"),
             sym("internal.*error-message*"), sym("test.no-error"), sym("test.error-tag"), sym("test.read-error"), sym("internal.read-error"), sym("test.read-error-handler"),
             sym("errudv"), sym("errudf"), sym("errbpa"), sym("messagep"), sym("internal.message-name"),
             elab(sym("test.boot-find-message-error")), sym("test.stream"), elab(sym("streamp")),
             elab(sym("test.streamp")), elab(sym("internal.fill-buffer")), elab(sym("test.fill-buffer")),
             sym("internal.*trap-error-tag*"), sym("internal.*current-handlers*"), sym("internal.trap-error-handler"),
             sym("test.trapped"), sym("internal.*trap-error-p*"), sym("condition-caller"), sym("condition-message"),
             sym("condition-message-arguments"), sym("walk.conditionp"), sym("walk.condition-message"),
             sym("walk.condition-message-arguments"), sym("walk.<error>"), sym("walk.result"), sym("class-name"),
             sym("class-of"), sym("subclassp"), sym("find-class"), sym("internal.*next-handlers*"))

// The last error call, kept from a root while it is thrown to the trap.
Word last_error;
// The notes of test.note-error, the newest first, from a root.
Word notes;
// The symbols setq has set, kept from a root: a symbol that nothing
// references may vanish at a collection, and its value with it.
Word set_symbols;

void keep_symbol(Word symbol)
{
    for (Word l = set_symbols; l; l = ll_cdr(l))
        if (ll_car(l) == symbol) return;
    set_symbols = ll_make_cons(symbol, set_symbols);
}

bool undefined(Word f) { return ll_row_clan_word(f) == LL_CW_UNDEFINED_FUNCTION; }
Word eval_form(Word form);

Word eval_call(Word head, Word args)
{
    if (!ll_rowp(head) || ll_row_clan_word(head) != LL_CW_SYMBOL) return raise(SYM("eval"), SYM("errbpa"), head);
    Word f = ll_symbol_function(head);
    if (undefined(f)) return raise(SYM("eval"), SYM("errudf"), head);
    Word a[LL_MAX_SPREAD_ARGS + 1];
    long n = 0;
    for (; ll_consp(args); args = ll_cdr(args)) {
        if (n > LL_MAX_SPREAD_ARGS) break;
        a[n++] = eval_form(ll_car(args));
    }
    return ll_array_apply(f, n, a);
}

Word eval_progn(Word body)
{
    Word value = 0;
    for (; ll_consp(body); body = ll_cdr(body)) value = eval_form(ll_car(body));
    return value;
}

// A lambda function: its parameters and its body in system fields.
VLK_ENTRY(lambda_function, "test.lambda", Self self, Rest args)
{
    Word params = self.system_field(0);
    long n = 0;
    for (Word l = params; ll_consp(l); l = ll_cdr(l)) n++;
    if (args.n != n) return arity_fault("test.lambda", n, n, args.n);
    Word saved = 0;
    long i = 0;
    for (Word l = params; ll_consp(l); l = ll_cdr(l), i++) {
        keep_symbol(ll_car(l));
        saved = ll_make_cons(ll_symbol_value(ll_car(l)), saved);
    }
    i = 0;
    for (Word l = params; ll_consp(l); l = ll_cdr(l), i++) ll_global_set(ll_car(l), args[i]);
    Word body = self.system_field(1);
    return protect([body] { return eval_progn(body); },
                   [params, saved] {
                       Word old = saved;
                       Word reversed = 0;
                       for (Word l = params; ll_consp(l); l = ll_cdr(l)) reversed = ll_make_cons(ll_car(l), reversed);
                       for (Word l = reversed; ll_consp(l); l = ll_cdr(l), old = ll_cdr(old))
                           ll_global_set(ll_car(l), ll_car(old));
                   });
}

Word eval_special(Word head, Word args, bool *special)
{
    *special = true;
    if (head == SYM("lambda")) return closure(&entry<lambda_function>, ll_car(args), ll_cdr(args));
    if (head == SYM("quote")) return ll_car(args);
    if (head == SYM("function")) return ll_symbol_function(ll_car(args));
    if (head == SYM("progn")) {
        Word value = 0;
        for (; ll_consp(args); args = ll_cdr(args)) value = eval_form(ll_car(args));
        return value;
    }
    if (head == SYM("setq")) {
        keep_symbol(ll_car(args));
        return ll_global_set(ll_car(args), eval_form(ll_car(ll_cdr(args))));
    }
    if (head == SYM("if")) {
        Word rest = ll_cdr(args);
        if (eval_form(ll_car(args))) return eval_form(ll_car(rest));
        Word value = 0;
        for (rest = ll_cdr(rest); ll_consp(rest); rest = ll_cdr(rest)) value = eval_form(ll_car(rest));
        return value;
    }
    *special = false;
    return 0;
}

Word eval_form(Word form)
{
    VLK_CHECK_NATIVE_STACK();
    if (!ll_rowp(form)) return form;
    int32_t clan = ll_row_clan_word(form);
    if (clan == LL_CW_SYMBOL) {
        Word value = ll_symbol_value(form);
        return value == ll_undef() ? raise(SYM("eval"), SYM("errudv"), form) : value;
    }
    if (clan != LL_CW_CONS) return form;
    bool special;
    Word value = eval_special(ll_car(form), ll_cdr(form), &special);
    return special ? value : eval_call(ll_car(form), ll_cdr(form));
}

VLK_DEFUN(stand_in_eval, "test.stand-in-eval", Word form) { return eval_form(form); }

VLK_DEFUN(record_error, "error", Word caller, Word message, Rest values)
{
    last_error = ll_make_cons(caller, ll_make_cons(message, list_of(values.n, values.v)));
    ll_throw(ll_lookup_catch_tag(SYM("test.error-tag")), 0);
}


VLK_DEFUN(same_word, "test.eq", Word a, Word b) { return a == b ? ll_t() : 0; }

// vt_trap with internal.trap-error-handler first in the handler chain, when
// there is one; *trapped tells whether an error condition was trapped.
Word trap_conditions(Word form, bool *thrown, bool *trapped)
{
    Word handler = ll_symbol_function(SYM("internal.trap-error-handler"));
    if (vt_catch_error_tag || !fbound(SYM("internal.trap-error-handler"))) {
        *trapped = false;
        return vt_trap(form, thrown);
    }
    return catch_throw(
        SYM("internal.*trap-error-tag*"),
        [form, thrown, handler] {
            Word chain = SYM("internal.*current-handlers*");
            ll_push_dynamic_binding(chain, ll_make_cons(handler, static_value(chain)));
            Word value = vt_trap(form, thrown);
            ll_pop_dynamic_binding();
            return value;
        },
        trapped);
}

VLK_DEFUN(error_of, "test.error-of", Word form)
{
    bool thrown, trapped;
    Word value = trap_conditions(form, &thrown, &trapped);
    if (trapped) {
        Word c = static_value(SYM("internal.*trap-error-p*"));
        Word report = ll_make_cons(call(SYM("condition-message"), c), call(SYM("condition-message-arguments"), c));
        return message_by_name(ll_make_cons(call(SYM("condition-caller"), c), report));
    }
    return thrown ? value : ll_make_cons(SYM("test.no-error"), ll_make_cons(value, 0));
}

// Evaluates form under a catch of internal.*error-tag*; *unwound tells whether
// it unwound there.
Word eval_catching_error_tag(Word form, bool *unwound)
{
    return catch_throw(SYM("internal.*error-tag*"), [form] { return call(SYM("eval"), form); }, unwound);
}

VLK_DEFUN(unwinding, "test.unwinding", Word form)
{
    bool unwound;
    Word value = eval_catching_error_tag(form, &unwound);
    return ll_make_cons(unwound ? SYM("test.unwound") : SYM("test.no-error"), ll_make_cons(value, 0));
}

// The trap pattern around the evaluation of form: a catch of
// internal.*trap-error-tag* and internal.trap-error-handler pushed on the
// chain, its cons given back when form completes.
VLK_DEFUN(trapping, "test.trapping", Word form)
{
    bool trapped;
    Word value = catch_throw(
        SYM("internal.*trap-error-tag*"),
        [form] {
            Word chain = SYM("internal.*current-handlers*");
            Word cell = ll_make_cons(ll_symbol_function(SYM("internal.trap-error-handler")), static_value(chain));
            ll_push_dynamic_binding(chain, cell);
            Word result = call(SYM("eval"), form);
            ll_free_row(cell);
            ll_pop_dynamic_binding();
            return result;
        },
        &trapped);
    return ll_make_cons(trapped ? SYM("test.trapped") : SYM("test.no-error"), ll_make_cons(value, 0));
}

VLK_DEFUN(static_value_set, "test.static-value-set", Word name, Word value)
{
    set_static_value(ll_static_addr(name), value);
    return value;
}

VLK_DEFUN(let_static_value, "test.let-static-value", Word name, Word value, Word form)
{
    ll_push_dynamic_binding(ll_static_addr(name), value);
    Word result = call(SYM("eval"), form);
    ll_pop_dynamic_binding();
    return result;
}

VLK_DEFUN(let_dynamic_value, "test.let-dynamic-value", Word name, Word value, Word form)
{
    ll_push_dynamic_binding(name, value);
    Word result = call(SYM("eval"), form);
    ll_pop_dynamic_binding();
    return result;
}

VLK_DEFUN(note_error, "test.note-error")
{
    Word level = static_value(ll_static_addr(SYM("internal.*error-level*")));
    Word message = static_value(ll_static_addr(SYM("internal.*error-message*")));
    notes = ll_make_cons(ll_make_cons(level, ll_make_cons(message, 0)), notes);
    return 0;
}

VLK_DEFUN(take_notes, "test.notes")
{
    Word list = 0;
    for (Word l = notes; l; l = ll_cdr(l)) list = ll_make_cons(ll_car(l), list);
    notes = 0;
    return list;
}

// The conditions test.walk-reports recorded, the newest first, from a root.
Word walk_reports;

// Records a walker condition as (class-name message . arguments); after a
// walker error it ends the walk as the walker's handler does, by a throw of
// () to walk.result. Other conditions go on to the next handler.
VLK_ENTRY(record_report, "test.report-recorder", Word condition)
{
    if (!call(SYM("walk.conditionp"), condition)) {
        Word cell = SYM("internal.*next-handlers*");
        Word next = static_value(cell);
        if (!ll_consp(next)) return 0;
        ll_push_dynamic_binding(cell, ll_cdr(next));
        Word value = funcall(ll_car(next), condition);
        ll_pop_dynamic_binding();
        return value;
    }
    Word message = call(SYM("walk.condition-message"), condition);
    if (call(SYM("messagep"), message)) message = call(SYM("internal.message-name"), message);
    Word arguments = call(SYM("walk.condition-message-arguments"), condition);
    Word klass = call(SYM("class-of"), condition);
    walk_reports = ll_make_cons(ll_make_cons(call(SYM("class-name"), klass), ll_make_cons(message, arguments)),
                                walk_reports);
    if (call(SYM("subclassp"), klass, call(SYM("find-class"), SYM("walk.<error>"))) &&
        ll_lookup_catch_tag(SYM("walk.result")))
        ll_throw(ll_lookup_catch_tag(SYM("walk.result")), 0);
    return 0;
}

// (test.walk-reports form): form evaluated with the recorder first in the
// handler chain; answers (value . reports), the reports in order.
VLK_DEFUN(walk_reports_of, "test.walk-reports", Word form)
{
    Word chain = SYM("internal.*current-handlers*");
    walk_reports = 0;
    ll_push_dynamic_binding(chain, ll_make_cons(lli_make_function(&entry<record_report>, 0, 0), static_value(chain)));
    Word value = call(SYM("eval"), form);
    ll_pop_dynamic_binding();
    Word reports = 0;
    for (Word l = walk_reports; l; l = ll_cdr(l)) reports = ll_make_cons(ll_car(l), reports);
    walk_reports = 0;
    return ll_make_cons(value, reports);
}

VLK_DEFUN(test_list, "test.list", Rest values) { return list_of(values.n, values.v); }

VLK_DEFUN(less, "test.less", Word a, Word b)
{
    return ll_fixnump(a) && ll_fixnump(b) && ll_obj2int(a) < ll_obj2int(b) ? ll_t() : 0;
}

// Builds the list of the results of n calls, in order: result(i) for i below n.
template <class Result> Word collect(Word caller, Word count, Result result)
{
    if (!ll_fixnump(count)) return not_int(caller, VLK_NAMED("n"), count);
    Word head = ll_make_cons(0, 0), last = head;
    for (long i = 0; i < ll_obj2int(count); i++) {
        Word cell = ll_make_cons(result(i), 0);
        ll_rplacd(last, cell);
        last = cell;
    }
    return ll_cdr(head);
}

VLK_DEFUN(test_repeat, "test.repeat", Word n, Word f, Rest arguments)
{
    return collect(SELF, n, [&](long) { return ll_array_apply(f, arguments.n, arguments.v); });
}

VLK_DEFUN(test_map_range, "test.map-range", Word n, Word f)
{
    return collect(SELF, n, [&](long i) { return funcall(f, ll_int2obj(i)); });
}

// A test stream: (test.stream . objects), the last recorded first.
bool test_stream_p(Word x) { return ll_consp(x) && ll_car(x) == SYM("test.stream"); }

VLK_DEFUN(make_stream, "test.make-stream") { return ll_make_cons(SYM("test.stream"), 0); }

// The library's streamp, when it has one: test streams are streams too.
Word library_streamp;
VLK_DEFUN(streamp, "test.streamp", Word object)
{
    if (test_stream_p(object)) return object;
    return library_streamp ? funcall(library_streamp, object) : 0;
}

VLK_DEFUN(stream_print, "test.stream-print", Word object, Opt stream)
{
    if (test_stream_p(stream.value)) ll_rplacd(stream.value, ll_make_cons(object, ll_cdr(stream.value)));
    return object;
}

VLK_DEFUN(stream_contents, "test.stream-contents", Word stream)
{
    Word list = 0;
    if (test_stream_p(stream))
        for (Word l = ll_cdr(stream); l; l = ll_cdr(l)) list = ll_make_cons(ll_car(l), list);
    return list;
}

long counter;
VLK_DEFUN(count, "test.count") { return ll_int2obj(++counter); }
VLK_DEFUN(counted, "test.counted") { return ll_int2obj(counter); }
VLK_DEFUN(prototype, "test.prototype", Rest ignored) { return lli_make_function(&entry<count>, 0, 0); }
VLK_DEFUN(static_value_of, "test.static-value", Word name) { return static_value(ll_static_addr(name)); }

// The library's internal.fill-buffer, from a root, for the streams of the
// library: the runner's own stream is a vector.
Word library_fill_buffer;

// The whole file is the runner's stream's one buffer: a refill means the end.
VLK_DEFUN(fill_buffer, "test.fill-buffer", Word stream, Opt in_read)
{
    bool runner_stream = ll_rowp(stream) && ll_row_clan_word(stream) == LL_CW_VECTOR;
    if (runner_stream || !library_fill_buffer) return ll_t();
    return funcall(library_fill_buffer, stream, in_read.or_else(0));
}

// The name of a new empty file of this process's own, for tests that write
// files while others run beside them.
VLK_DEFUN(temporary_file, "test.temporary-file")
{
    const char *dir = getenv("TMPDIR");
    char path[4096];
    snprintf(path, sizeof path, "%s/vlktestXXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
    return ll_make_string_copying_c(path);
}

// A pipe's two descriptors: (read . write).
VLK_DEFUN(pipe, "test.pipe") { return vlk_pipe(); }

// The handler of read errors in test files: the error as a datum
// (test.read-error line column code), so that the runner reports it.
VLK_DEFUN(read_error, "test.read-error-handler", Word stream, Word line, Word column, Word code, Rest)
{
    Word a[] = {SYM("test.read-error"), line, column, code};
    return list_of(4, a);
}

VLK_DEFUN(module_record, "test.module-record", Word name) { return ll_module_loaded_p(name); }

// The (name . record) pairs of the module table, while test.map-modules runs.
Word module_pairs;

VLK_DEFUN(gather_module, "test.gather-module", Word name, Word record)
{
    module_pairs = ll_make_cons(ll_make_cons(name, record), module_pairs);
    return 0;
}

// Whether the name of symbol a comes before the name of symbol b.
bool name_before(Word a, Word b)
{
    size_t na = ll_symbol_name_length(a), nb = ll_symbol_name_length(b);
    int c = memcmp(ll_symbol_name_chars(a), ll_symbol_name_chars(b), na < nb ? na : nb);
    return c < 0 || (c == 0 && na < nb);
}

// The pairs sorted by name, in a new list.
Word sorted_pairs(Word pairs)
{
    Word sorted = 0;
    for (; pairs; pairs = ll_cdr(pairs)) {
        Word p = ll_car(pairs), *slot = &sorted;
        while (*slot && name_before(ll_car(ll_car(*slot)), ll_car(p))) slot = &ll_row_words(*slot)[1];
        *slot = ll_make_cons(p, *slot);
    }
    return sorted;
}

VLK_DEFUN(map_modules, "test.map-modules", Rest functions)
{
    module_pairs = 0;
    ll_map_modules(ll_symbol_function(VLK_NAMED("test.gather-module")));
    module_pairs = sorted_pairs(module_pairs);
    Word rows = 0;
    for (Word l = module_pairs; l; l = ll_cdr(l)) {
        Word record = ll_cdr(ll_car(l)), values = 0;
        for (long i = functions.n; i-- > 0;) values = ll_make_cons(funcall(functions[i], record), values);
        rows = ll_make_cons(ll_make_cons(ll_car(ll_car(l)), values), rows);
    }
    module_pairs = 0;
    Word in_order = 0;
    for (; rows; rows = ll_cdr(rows)) in_order = ll_make_cons(ll_car(rows), in_order);
    return in_order;
}

void top_level()
{
    ll_check_in_roots(&module_pairs, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&last_error, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&notes, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&walk_reports, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&set_symbols, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&library_fill_buffer, 1, VLK_SEG_PRIVATE_BSS);
    if (fbound(SYM("internal.fill-buffer"))) library_fill_buffer = ll_symbol_function(SYM("internal.fill-buffer"));
    ll_set_symbol_function(SYM("internal.fill-buffer"), ll_symbol_function(SYM("test.fill-buffer")));
    ll_check_in_roots(&library_streamp, 1, VLK_SEG_PRIVATE_BSS);
    if (fbound(SYM("streamp"))) library_streamp = ll_symbol_function(SYM("streamp"));
    ll_set_symbol_function(SYM("streamp"), ll_symbol_function(SYM("test.streamp")));
}

}  // namespace

Word vt_eval(Word form) { return call(SYM("eval"), form); }

bool vt_catch_error_tag;

// The message of the first note taken since the notes were before.
Word first_note_since(Word before)
{
    Word first = 0;
    for (Word l = notes; l && l != before; l = ll_cdr(l)) first = ll_car(l);
    return first ? ll_car(ll_cdr(first)) : 0;
}

// An error call (caller message . values) with a <message> record in the
// message position replaced by its name, in a new first cell and second cell.
static Word message_by_name(Word report)
{
    if (!ll_consp(report) || !ll_consp(ll_cdr(report))) return report;
    Word message = ll_car(ll_cdr(report));
    if (!fbound(SYM("messagep")) || !call(SYM("messagep"), message)) return report;
    Word name = call(SYM("internal.message-name"), message);
    return ll_make_cons(ll_car(report), ll_make_cons(name, ll_cdr(ll_cdr(report))));
}

Word vt_trap(Word form, bool *thrown)
{
    Word notes_before = notes;
    bool unwound = false;
    Word value = catch_throw(
        SYM("test.error-tag"),
        [form, &unwound] {
            if (!vt_catch_error_tag) return call(SYM("eval"), form);
            return eval_catching_error_tag(form, &unwound);
        },
        thrown);
    if (*thrown) return message_by_name(last_error);
    if (!unwound) return value;
    *thrown = true;
    Word noted = first_note_since(notes_before);
    return noted ? message_by_name(noted) : ll_make_cons(SYM("test.unwound"), ll_make_cons(value, 0));
}

// The next datum of a test file, read with the runner's own handler of read
// errors in place of the library's for the time of the read only.
Word vt_read_test_datum(Word stream)
{
    Word library_handler = ll_symbol_function(SYM("internal.read-error"));
    ll_set_symbol_function(SYM("internal.read-error"), ll_symbol_function(SYM("test.read-error-handler")));
    Word x = vlk_read(stream, stream, 0, 0);
    ll_set_symbol_function(SYM("internal.read-error"), library_handler);
    return x;
}

bool vt_read_error_p(Word x) { return ll_consp(x) && ll_car(x) == SYM("test.read-error"); }

VLK_MODULE(vtsupport, "test", top_level)
