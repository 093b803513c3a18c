// Part of module vlkwlke: the walking of the special forms, one method of
// walk.walk-keyword-list per node class, each reading its form part by part,
// reporting missing, dotted, extra and malformed parts, and filling its node.
#include "form_dispatch.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

// The symbols this file names through SYM: the walker functions, classes, slots and globals it
// calls or tests against, the message names it reports, and, in the two marked groups, the part
// names and form keywords that the messages cite.
VLK_LITERALS(sym("walk.walk-procedure"), sym("walk.lookup-variable-binding"), sym("walk.lookup-function-binding"),
             sym("walk.check-bindings-used"), sym("walk.mark-for-closure"), sym("walk.mark-closed"),
             sym("walk.use-compilation-definition"), sym("walk.register-definition"), sym("walk.node-procedure"),
             sym("walk.interactive-p"), sym("walk.effect-context-p"), sym("walk.make-context"), sym("walk.signal"),
             sym("internal.literalp"), sym("internal.can-interpret-extern-call-p"), sym("find-class"), sym("string"),
             sym("sprintf"), sym("catenate"), sym("id-name"), sym("errtype"), sym("walk.record-lambda"),
             sym("walk.walk-dynamic-let-bindings"), sym("walk.interactive-lambdas"), sym("walk.*current-definition*"),
             sym("walk.*interpret-p*"), sym("walk.make-literal-node"), sym("walk.make-tag-node"),
             sym("walk.make-local-procedure"), sym("walk.make-labels-procedure"), sym("walk.make-lambda-procedure"),
             sym("walk.make-defun-procedure"), sym("walk.make-static-setq-node"), sym("walk.%make-let-binding"),
             sym("walk.%make-dynamic-binding"), sym("walk.<syntax-error>"), sym("walk.<scope-error>"),
             sym("walk.<semantic-error>"), sym("walk.<fatal-error>"), sym("walk.<warning>"),
             sym("walk.<scope-warning>"), sym("walk.<module-consistency-warning>"),
             sym("walk.<module-semantic-warning>"), sym("walk.<no-function-class>"), sym("walk.<block-node>"),
             sym("walk.<tagbody-node>"), sym("walk.<procedure>"), sym("walk.<unwind-protect-node>"),
             sym("walk.<multiple-binding>"), sym("<function-class>"), sym("lambda"), sym("function"),
             sym("internal.named-lambda"), sym("internal.class-lambda"), sym("internal"), sym("telos"),
             sym("ignore"), sym("write"), sym("value"), sym("class"), sym("null"), sym("symbol"), sym("setf"),
             sym("global"), sym("walk.error-missing-syntax-unit"), sym("walk.error-dotted-pair-in-special-form"),
             sym("walk.error-extra-syntax-unit"), sym("walk.error-malformed-syntax-unit"),
             sym("walk.error-bad-variable"), sym("walk.error-constant-in-variable-position"),
             sym("walk.error-repeated-formal-parameter"), sym("walk.illegal-let-binding"),
             sym("walk.error-tag-not-symbol"), sym("walk.error-block-unused"), sym("walk.block-not-found"),
             sym("walk.tag-is-in-tag-list-but-not-body"), sym("walk.tag-target-not-symbol"),
             sym("walk.tag-not-found"), sym("walk.error-local-function-unused"),
             sym("walk.error-local-functions-unused"), sym("walk.error-illegal-function-specifier"),
             sym("walk.error-no-function-class"), sym("walk.used-ignored-variable"),
             sym("walk.error-no-lexical-binding"), sym("walk.ignore-used-for-value"), sym("walk.multiple-not-found"),
             sym("walk.extern-funcall-not-interpretable"), sym("walk.csym-ptr-not-interpretable"),
             // Part names of the messages.
             sym("let-bindings"), sym("bindings"), sym("binding-name"), sym("walk.block-tag"), sym("block-tag"),
             sym("go-tag"), sym("local-functions"), sym("name"), sym("function-specifier"),
             sym("function-class-name"), sym("condition"), sym("consequent"), sym("alternative"), sym("operator"),
             sym("catch-tag"), sym("tag"), sym("throw-value"), sym("protected-form"), sym("dynamic-let-bindings"),
             sym("binding-value"), sym("symbol-list"), sym("value-list"), sym("dynamic-variable-name"),
             sym("variable"), sym("binding"), sym("multiple-name"), sym("multiple-index"), sym("type"),
             sym("result-type"), sym("flet-local-function"), sym("labels-local-function"),
             // Keywords of the forms, as messages name them.
             sym("let"), sym("tagbody"), sym("progn"), sym("block"), sym("return-from"), sym("go"), sym("flet"), sym("labels"), sym("if"),
             sym("funcall"), sym("catch"), sym("throw"), sym("unwind-protect"), sym("dynamic-let"), sym("progv"),
             sym("dynamic"), sym("setq"), sym("compiler.setq"), sym("mref"), sym("mlen"), sym("internal.mptr"),
             sym("internal.function-self"), sym("internal.use-definition"), sym("internal.export-definition"),
             sym("extern-funcall"), sym("internal.csym-ptr"),
             elab(sym("telos.make-generic-function")), elab(sym("telos.make-defined-method")),
             elab(sym("telos.find-class")), elab(sym("<generic-function>")), elab(sym("<method>")),
             elab(sym("<object>")), elab(sym("walk.walk-keyword-list")))

bool stringp(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_STRING; }

// Each method passes a node's own context on only to the parts in its tail position: a let or flet
// body, the branches of if, the last form of progn and the closing form of tagbody.
Word context_of(Word node) { return SLOT(node, "walk.context"); }
Word module_of(Word environment) { return SLOT(environment, "walk.module"); }

// Both overloads report under walk.<syntax-error>; the extra words become the message's arguments,
// for example the part name and the form keyword.
Word syntax_error(Word message, Word a) { return report(SYM("walk.<syntax-error>"), message, a); }
Word syntax_error(Word message, Word a, Word b) { return report(SYM("walk.<syntax-error>"), message, a, b); }

// ---- Reading a form part by part ----

// The parts of a special form after its keyword; keyword is what messages
// name the form by.
struct Parts {
    // keyword is usually a symbol, but (setf global) passes a list so that its messages name the
    // whole head; rest is the unread tail of the form.
    Word keyword, rest;
    bool broken;  // a part was missing or the tail was not a list
};

// Reading starts just after the form's head; broken starts false, and once set, take and tail_ok
// make no further report, so a form yields at most one missing-part or dotted-tail error.
Parts parts_of(Word form, Word keyword) { return {keyword, ll_cdr(form), false}; }

// True when the unread tail is a cons or empty; any other atom is a dotted tail. Example: in
// (block x . 3), after x is taken rest is 3, so the dotted pair is reported once and the form is
// marked broken.
bool tail_ok(Parts &p)
{
    if (ll_consp(p.rest) || !p.rest) return true;
    if (!p.broken) syntax_error(SYM("walk.error-dotted-pair-in-special-form"), p.keyword);
    p.broken = true;
    return false;
}

// True only when a part remains and the tail read so far is a proper list.
bool more(Parts &p) { return tail_ok(p) && ll_consp(p.rest); }

// The next part; a missing one is reported under its name and read as ().
Word take(Parts &p, Word part_name)
{
    // A missing part reads as (), so callers still walk something in its place; for example (throw
    // tag) reports throw-value missing in throw, then walks () as the value.
    if (!more(p)) {
        if (!p.broken) syntax_error(SYM("walk.error-missing-syntax-unit"), part_name, p.keyword);
        p.broken = true;
        return 0;
    }
    Word x = ll_car(p.rest);
    p.rest = ll_cdr(p.rest);
    return x;
}

// The next part when there is one; present tells whether there was.
Word take_optional(Parts &p, bool *present = nullptr)
{
    // An absent optional part is not reported, but a dotted tail still is, through tail_ok.
    bool there = more(p);
    if (present) *present = there;
    if (!there) return 0;
    Word x = ll_car(p.rest);
    p.rest = ll_cdr(p.rest);
    return x;
}

// The parts left, checked to end as a list.
Word remaining(Parts &p) { return tail_ok(p) ? p.rest : 0; }

// The form ends here.
void finish(Parts &p)
{
    // Only a cons tail counts as extra; a dotted remainder is reported by tail_ok as a dotted pair
    // instead, and a form already broken by a missing part has an empty tail here.
    if (more(p)) syntax_error(SYM("walk.error-extra-syntax-unit"), p.keyword);
}

// Unlike a missing part, a malformed one does not set broken, so later checks of the same form
// still report.
void malformed(const Parts &p, Word part_name) { syntax_error(SYM("walk.error-malformed-syntax-unit"), part_name, p.keyword); }

// Every part whose result is needed is walked this way, in a fresh VALUE context rather than the
// enclosing node's.
Word walk_value(Word form, Word environment) { return walk_one(form, fresh_context(VALUE), environment); }

// Appends destructively by walking to the last cell, so building a list of n items costs time in n
// squared; an empty or atom list yields a new one-element list, so callers must store the result.
Word nconc1(Word list, Word x)
{
    Word cell = list1(x);
    if (!ll_consp(list)) return cell;
    Word l = list;
    while (ll_consp(ll_cdr(l))) l = ll_cdr(l);
    ll_rplacd(l, cell);
    return list;
}

// ---- Variable names ----

// A name bound by a form: a symbol, no declared constant, and none of the
// bindings made so far. False when it was reported.
bool check_variable_name(Word name, Word bindings)
{
    // The checks run in order and the first failure reports and stops: non-symbol, then a literal,
    // then a name already in bindings. Bindings holds binding objects compared by
    // walk.binding-name, so in (let ((x 1) (x 2)) ...) the second x gets
    // repeated-formal-parameter.
    if (!symbolp(name)) return syntax_error(SYM("walk.error-bad-variable"), abbreviated(name)), false;
    if (call_if_defined(SYM("internal.literalp"), name))
        return report(SYM("walk.<scope-error>"), SYM("walk.error-constant-in-variable-position"), name), false;
    for (Word l = bindings; ll_consp(l); l = ll_cdr(l))
        if (SLOT(ll_car(l), "walk.binding-name") == name)
            return syntax_error(SYM("walk.error-repeated-formal-parameter"), name), false;
    return true;
}

// The binding's use mark becomes mark; a binding declared ignored is
// reported as used first.
void mark_use(Word binding, Word name, Word mark)
{
    // The warning comes before the overwrite, since the ignore mark is lost once mark replaces it;
    // walk_ignore covers the opposite order, ignore after use.
    if (SLOT(binding, "walk.binding-used-p") == SYM("ignore"))
        report(SYM("walk.<module-consistency-warning>"), SYM("walk.used-ignored-variable"), name);
    SET_SLOT(binding, "walk.binding-used-p", mark);
}

// ---- Lookups of blocks, tags and multiple variables ----

// The innermost block named name; the procedure and unwind-protect levels
// crossed on the way close it. Found blocks are marked used.
Word lookup_block(Word environment, Word name)
{
    // crossed collects, innermost first, the procedure and unwind-protect levels passed between
    // the use and the block; only those found before the match are given to walk.mark-closed with
    // the block. Names compare with ==, so (block () ...) is found by (return-from ()).
    Word crossed = 0;
    for (Word e = environment; e; e = SLOT(e, "walk.parent")) {
        Word form = SLOT(e, "walk.binding-form");
        if (instance_of(form, SYM("walk.<block-node>")) && SLOT(form, "walk.block-tag") == name) {
            SET_SLOT(form, "walk.block-used-p", ll_t());
            for (Word l = crossed; ll_consp(l); l = ll_cdr(l)) call_if_defined(SYM("walk.mark-closed"), form, ll_car(l));
            return form;
        }
        if (instance_of(form, SYM("walk.<procedure>")) || instance_of(form, SYM("walk.<unwind-protect-node>")))
            crossed = nconc1(crossed, form);
    }
    return 0;
}

// The tag node of an enclosing tagbody of the same procedure.
Word lookup_tag(Word environment, Word name)
{
    // The search goes outward through nested tagbodies but stops at the first procedure level, so
    // tags of an outer procedure are unreachable and give a semantic error; with no tagbody or
    // procedure above at all, a scope error is reported instead.
    for (Word e = environment; e; e = SLOT(e, "walk.parent")) {
        Word form = SLOT(e, "walk.binding-form");
        if (instance_of(form, SYM("walk.<tagbody-node>"))) {
            for (Word l = SLOT(form, "walk.tags"); ll_consp(l); l = ll_cdr(l))
                if (SLOT(ll_car(l), "walk.tag") == name) return ll_car(l);
        } else if (instance_of(form, SYM("walk.<procedure>"))) {
            report(SYM("walk.<semantic-error>"), SYM("walk.tag-not-found"), name);
            return 0;
        }
    }
    report(SYM("walk.<scope-error>"), SYM("walk.tag-not-found"), name);
    return 0;
}

// The multiple parameter named name of an enclosing procedure, or ().
Word find_multiple(Word environment, Word name)
{
    // Unlike lookup_tag, the search does not stop at a procedure boundary: every enclosing
    // procedure's multiple parameter is tried, and the innermost match is returned.
    for (Word e = environment; e; e = SLOT(e, "walk.parent")) {
        Word form = SLOT(e, "walk.binding-form");
        if (!instance_of(form, SYM("walk.<procedure>"))) continue;
        Word m = SLOT(form, "walk.procedure-multiple-p");
        if (instance_of(m, SYM("walk.<multiple-binding>")) && SLOT(m, "walk.binding-name") == name) return m;
    }
    return 0;
}

// A found multiple parameter is marked used with t; a missing one is reported and () returned.
Word use_multiple(Word environment, Word name)
{
    Word m = find_multiple(environment, name);
    if (m) SET_SLOT(m, "walk.binding-used-p", ll_t());
    else report(SYM("walk.<scope-error>"), SYM("walk.multiple-not-found"), name);
    return m;
}

// ---- Procedures ----

// The name of a lambda without one: the current definition's, else
// "module-" and the module's, followed by "-lambda", in no package.
Word lambda_name(Word module)
{
    // Example: with the current definition named foo the result is foo-lambda; with no definition
    // and a module named m it is module-m-lambda. All unnamed lambdas of one definition get the
    // same name. A base that is neither symbol nor string raises errtype naming the accepted types
    // null, symbol and string.
    Word definition = static_value(ll_static_addr(SYM("walk.*current-definition*")));
    Word base = definition ? SLOT(definition, "walk.name") : module ? SLOT(module, "walk.name") : 0;
    if (symbolp(base)) base = call(SYM("id-name"), base);
    else if (!stringp(base))
        return raise(SYM("walk.record-lambda"), SYM("errtype"), base, ll_make_cons(SYM("null"), list2(SYM("symbol"), SYM("string"))));
    Word text = definition ? call(SYM("catenate"), base, ll_make_string_copying_c("-lambda"))
                           : call(SYM("catenate"), ll_make_string_copying_c("module-"), base,
                                  ll_make_string_copying_c("-lambda"));
    return ll_symbol_from_strings(nullptr, ll_string_chars(text));
}

// Recording needs a module: the procedure is appended to the module's lambdas and, in an
// interactive module, also to the global walk.interactive-lambdas, so both lists keep recording
// order. A given name wins over the one lambda_name builds.
VLK_DEFUN(record_lambda, "walk.record-lambda", Word procedure, Word module, Word name)
{
    if (module) {
        SET_SLOT(module, "walk.module-lambdas", nconc1(SLOT(module, "walk.module-lambdas"), procedure));
        if (call(SYM("walk.interactive-p"), module)) {
            Word cell = ll_static_addr(SYM("walk.interactive-lambdas"));
            set_static_value(cell, nconc1(static_value(cell), procedure));
        }
    }
    SET_SLOT(procedure, "walk.procedure-name", name ? name : lambda_name(module));
    return procedure;
}

// A procedure counts as a closure when its used-p slot holds the symbol function rather than some
// other use mark.
bool closure_p(Word procedure) { return SLOT(procedure, "walk.procedure-used-p") == SYM("function"); }

// The local procedures not used, reported in one warning.
void report_unused(Word procedures)
{
    // names keeps slots 0 and 1 for the first two sprintf arguments and the names from slot 2 on,
    // so at most LL_MAX_SPREAD_ARGS - 2 names fit; later unused procedures are left out of the
    // warning.
    Word names[LL_MAX_SPREAD_ARGS];
    long n = 0;
    for (Word l = procedures; ll_consp(l) && n < LL_MAX_SPREAD_ARGS - 2; l = ll_cdr(l))
        if (!SLOT(ll_car(l), "walk.procedure-used-p")) names[2 + n++] = SLOT(ll_car(l), "walk.procedure-name");
    if (n == 0) return;
    // A single unused procedure gets the singular message with its name alone, no format string.
    if (n == 1) {
        report(SYM("walk.<scope-warning>"), SYM("walk.error-local-function-unused"), names[2]);
        return;
    }
    // The format gets one quoted %A per name: for unused f, g and h it is `%A', `%A', `%A', and
    // sprintf is called with five arguments, 0, the format, f, g and h.
    Word format = ll_make_string_copying_c("`%A'");
    for (long i = 1; i < n; i++) format = call(SYM("catenate"), format, ll_make_string_copying_c(", `%A'"));
    names[0] = 0;
    names[1] = format;
    report(SYM("walk.<scope-warning>"), SYM("walk.error-local-functions-unused"), call_array(SYM("sprintf"), n + 2, names));
}

// ---- The methods ----

#define KEYWORD_METHOD(c_name) \
    VLK_ENTRY(c_name, "walk.walk-keyword-list", Word next, Word zero, Word node, Word form, Word environment)

// Each item may be (name value), (name) or a bare name; the latter two are warned as illegal but
// still bound to a walked (). Every item gets a binding object, even a badly named one. Initforms
// are walked in the outer environment, so no initform sees another binding of the same let.
KEYWORD_METHOD(walk_let)
{
    Parts p = parts_of(form, SYM("let"));
    Word items = take(p, SYM("let-bindings")), body = remaining(p);
    // A non-list binding part is reported once and treated as no bindings; the body is still
    // walked.
    if (!proper_list_p(items)) {
        malformed(p, SYM("bindings"));
        items = 0;
    }
    Word bindings = 0;
    for (Word l = items; ll_consp(l); l = ll_cdr(l)) {
        Word item = ll_car(l), name = item, value = 0;
        Word binding = call(SYM("walk.%make-let-binding"), node, fresh_context(VALUE), environment);
        if (ll_consp(item)) {
            name = ll_car(item);
            // The item's own tail is read with let as keyword: (x 1 2) reports an extra part, and
            // (x . 1) reports a dotted pair and sets q.broken, which suppresses the
            // illegal-binding warning.
            Parts q = {SYM("let"), ll_cdr(item), false};
            bool given;
            value = take_optional(q, &given);
            if (given) finish(q);
            else if (!q.broken) report(SYM("walk.<warning>"), SYM("walk.illegal-let-binding"), abbreviated(item));
        } else if (symbolp(item)) {
            report(SYM("walk.<warning>"), SYM("walk.illegal-let-binding"), abbreviated(item));
        }
        // An empty item reports the missing name and skips the variable checks; its binding is
        // still made with name ().
        if (!item) syntax_error(SYM("walk.error-missing-syntax-unit"), SYM("binding-name"), SYM("let"));
        else check_variable_name(name, bindings);
        SET_SLOT(binding, "walk.binding-name", name);
        SET_SLOT(binding, "binding-initform", walk_value(value, environment));
        record_source(binding, item);
        bindings = nconc1(bindings, binding);
    }
    SET_SLOT(node, "walk.let-bindings", bindings);
    // The body is walked in a new level with this node as binding form, and the use check runs
    // only afterwards so that every use in the body has been marked.
    SET_SLOT(node, "walk.let-body", walk_body(context_of(node), body, new_level(environment, node)));
    call_if_defined(SYM("walk.check-bindings-used"), bindings, node);
    return node;
}

// A block name is () or a symbol; () is accepted as an anonymous block.
bool block_name_p(Word name) { return !name || symbolp(name); }

KEYWORD_METHOD(walk_block)
{
    Parts p = parts_of(form, SYM("block"));
    // The name is read as a required part, so (block) reports it missing and walks the empty body
    // under name ().
    Word name = take(p, SYM("walk.block-tag")), body = remaining(p);
    if (!block_name_p(name)) syntax_error(SYM("walk.error-tag-not-symbol"), abbreviated(name));
    SET_SLOT(node, "walk.block-tag", name);
    SET_SLOT(node, "walk.block-body", walk_body(fresh_context(VALUE), body, new_level(environment, node)));
    // The unused check runs after the body, since return-from marks the block while the body is
    // walked. Anonymous blocks and names in the internal package are exempt; (block done 1) warns
    // that done is unused.
    if (!SLOT(node, "walk.block-used-p") && name && symbolp(name) && ll_symbol_package(name) != SYM("internal"))
        report(SYM("walk.<scope-warning>"), SYM("walk.error-block-unused"), name);
    return node;
}

KEYWORD_METHOD(walk_return_from)
{
    Parts p = parts_of(form, SYM("return-from"));
    // The block is looked up even after a bad name is reported, so a missing target also gets a
    // block-not-found scope error.
    Word name = take(p, SYM("block-tag"));
    if (!block_name_p(name)) syntax_error(SYM("walk.error-tag-not-symbol"), abbreviated(name));
    Word target = lookup_block(environment, name);
    if (!target) report(SYM("walk.<scope-error>"), SYM("walk.block-not-found"), name);
    SET_SLOT(node, "walk.return-from-target", target);
    // The value part is optional; (return-from b) walks () as the value.
    Word value = take_optional(p);
    finish(p);
    SET_SLOT(node, "walk.return-from-value", walk_value(value, environment));
    return node;
}

KEYWORD_METHOD(walk_tagbody)
{
    // Tag nodes are made for every symbol item before anything is walked, so a go may jump forward
    // to a later tag. They are consed onto the front, so tags lists them in reverse order.
    Parts p = parts_of(form, SYM("tagbody"));
    Word items = remaining(p);
    Word inner = new_level(environment, node);
    Word tags = 0;
    for (Word l = items; ll_consp(l); l = ll_cdr(l))
        if (symbolp(ll_car(l)))
            tags = ll_make_cons(call(SYM("walk.make-tag-node"), ll_car(l), fresh_context(EFFECT), inner), tags);
    SET_SLOT(node, "walk.tags", tags);
    Word body = 0;
    // Symbols in the body are replaced by their tag nodes through lookup_tag on the inner level,
    // which tries this tagbody's own tags first. With a duplicate tag both occurrences resolve to
    // the node made last, and the other node never appears in the body.
    for (Word l = items; ll_consp(l); l = ll_cdr(l)) {
        Word item = ll_car(l);
        body = nconc1(body, symbolp(item) ? lookup_tag(inner, item) : walk_one(item, fresh_context(EFFECT), inner));
    }
    // A closing () is walked in the node's own context, so every body ends with the tagbody's
    // result form.
    body = nconc1(body, walk_one(0, context_of(node), inner));
    SET_SLOT(node, "walk.tagbody-body", body);
    // Each tag's code is the body tail after its node, found by identity. For (tagbody a (f) b
    // (g)) the body is a, (f), b, (g), (); a's code starts at (f) and b's at (g). A tag node
    // absent from the body gets a fatal error.
    for (Word t = tags; ll_consp(t); t = ll_cdr(t)) {
        Word tail = body;
        while (ll_consp(tail) && ll_car(tail) != ll_car(t)) tail = ll_cdr(tail);
        if (ll_consp(tail)) SET_SLOT(ll_car(t), "walk.tag-code", ll_cdr(tail));
        else report(SYM("walk.<fatal-error>"), SYM("walk.tag-is-in-tag-list-but-not-body"), ll_car(t), body);
    }
    return node;
}

KEYWORD_METHOD(walk_go)
{
    Parts p = parts_of(form, SYM("go"));
    // The form takes exactly one part; the tag is looked up only when it is a symbol.
    Word tag = take(p, SYM("go-tag"));
    finish(p);
    Word target = 0;
    if (!symbolp(tag)) {
        // A non-symbol tag is reported only when the form was otherwise readable, and the target
        // stays ().
        if (!p.broken) syntax_error(SYM("walk.tag-target-not-symbol"), abbreviated(tag));
    } else {
        target = lookup_tag(environment, tag);
    }
    SET_SLOT(node, "walk.target-tag", target);
    return node;
}

// The definitions of flet and labels: their procedures made by make (a
// constructor symbol) in the level given, named, not yet walked.
Word local_procedures(Word node, Word definitions, Word make, Word level, Word message_keyword)
{
    // One procedure is made per definition before any body is walked; a definition that is not a
    // cons reports its name missing but still gets a procedure named (), so the procedures stay
    // position for position with definitions.
    Word procedures = 0;
    for (Word l = definitions; ll_consp(l); l = ll_cdr(l)) {
        Word procedure = call(make, node, fresh_context(EFFECT), level);
        Word definition = ll_car(l);
        Word name = ll_consp(definition) ? ll_car(definition) : 0;
        if (!ll_consp(definition)) syntax_error(SYM("walk.error-missing-syntax-unit"), SYM("name"), message_keyword);
        SET_SLOT(procedure, "walk.procedure-name", name);
        procedures = nconc1(procedures, procedure);
    }
    return procedures;
}

void walk_local_procedures(Word procedures, Word definitions, Word level)
{
    // Procedures and definitions are walked in step, relying on the one-to-one match above; each
    // procedure is walked over its definition's tail (parameters and body), and a non-cons
    // definition over ().
    for (Word l = procedures, d = definitions; ll_consp(l); l = ll_cdr(l), d = ll_cdr(d))
        call_if_defined(SYM("walk.walk-procedure"), ll_car(l), ll_consp(ll_car(d)) ? ll_cdr(ll_car(d)) : Word(0), level);
}

void record_local_procedures(Word procedures, Word environment)
{
    // Recording comes after all bodies have been walked, so each procedure's used-p mark already
    // reflects every use before the unused warning is built.
    Word module = module_of(environment);
    for (Word l = procedures; ll_consp(l); l = ll_cdr(l))
        call(SYM("walk.record-lambda"), ll_car(l), module, SLOT(ll_car(l), "walk.procedure-name"));
    report_unused(procedures);
}

// Definitions that are not a proper list are reported malformed and read as none, so the body is
// still walked with no local procedures.
Word definitions_of(Parts &p)
{
    Word definitions = take(p, SYM("local-functions"));
    if (!proper_list_p(definitions)) {
        malformed(p, SYM("local-functions"));
        return 0;
    }
    return definitions;
}

// flet makes and walks its procedures in the outer environment; the flet's own level is made only
// for the body. The local-functions slot is set after the procedures are walked.
KEYWORD_METHOD(walk_flet)
{
    Parts p = parts_of(form, SYM("flet"));
    Word definitions = definitions_of(p), body = remaining(p);
    Word procedures =
        local_procedures(node, definitions, SYM("walk.make-local-procedure"), environment, SYM("flet-local-function"));
    walk_local_procedures(procedures, definitions, environment);
    SET_SLOT(node, "walk.local-functions", procedures);
    SET_SLOT(node, "walk.flet-body", walk_body(context_of(node), body, new_level(environment, node)));
    record_local_procedures(procedures, environment);
    return node;
}

// labels makes its level first and builds, walks and uses everything in it, setting the
// local-functions slot before any procedure is walked, unlike flet.
KEYWORD_METHOD(walk_labels)
{
    Parts p = parts_of(form, SYM("labels"));
    Word definitions = definitions_of(p), body = remaining(p);
    Word inner = new_level(environment, node);
    Word procedures =
        local_procedures(node, definitions, SYM("walk.make-labels-procedure"), inner, SYM("labels-local-function"));
    SET_SLOT(node, "walk.local-functions", procedures);
    walk_local_procedures(procedures, definitions, inner);
    SET_SLOT(node, "walk.flet-body", walk_body(context_of(node), body, inner));
    // If any one procedure is a closure, every procedure of the form is marked for closure; with f
    // and g defined and only f taken as a function value, g is marked too.
    bool closures = false;
    for (Word l = procedures; ll_consp(l); l = ll_cdr(l)) closures = closures || closure_p(ll_car(l));
    if (closures)
        for (Word l = procedures; ll_consp(l); l = ll_cdr(l)) call_if_defined(SYM("walk.mark-for-closure"), ll_car(l));
    record_local_procedures(procedures, environment);
    return node;
}

// A lambda procedure of the function node, recorded under name and walked
// over the lambda tail.
Word lambda_procedure(Word node, Word name, Word tail, Word klass, Word environment)
{
    // The procedure is recorded, and so named, before its body is walked; a function class is set
    // only when one was found.
    Word procedure = call(SYM("walk.make-lambda-procedure"), SYM("function"), context_of(node), environment);
    call(SYM("walk.record-lambda"), procedure, module_of(environment), name);
    if (klass) SET_SLOT(procedure, "walk.procedure-functionclass", klass);
    call_if_defined(SYM("walk.walk-procedure"), procedure, tail, environment);
    return procedure;
}

// The operator of a function node for the specifier.
Word function_operator(Word node, Word spec, Word environment)
{
    // A symbol names a local function when walk.lookup-function-binding finds one, which is then
    // marked for closure; otherwise the symbol itself is the operator.
    if (symbolp(spec)) {
        Word local = call_if_defined(SYM("walk.lookup-function-binding"), environment, spec);
        if (!local) return spec;
        call_if_defined(SYM("walk.mark-for-closure"), local);
        return local;
    }
    // A lambda gets a name from lambda_name; internal.named-lambda takes its name as the first
    // part, a missing one reading as () and so also named by lambda_name.
    Word kind = ll_consp(spec) ? ll_car(spec) : 0;
    if (kind == SYM("lambda")) return lambda_procedure(node, 0, ll_cdr(spec), 0, environment);
    if (kind == SYM("internal.named-lambda")) {
        Parts p = parts_of(spec, SYM("internal.named-lambda"));
        Word name = take(p, SYM("name"));
        return lambda_procedure(node, name, p.rest, 0, environment);
    }
    if (kind == SYM("internal.class-lambda")) {
        Parts p = parts_of(spec, SYM("internal.class-lambda"));
        Word name = take(p, SYM("function-class-name"));
        // The class name is registered as used before the lookup. A name that is not a symbol, or
        // a class that is not a <function-class>, is signalled and the procedure is walked with no
        // function class.
        call_if_defined(SYM("walk.use-compilation-definition"), name, SYM("class"));
        Word klass = symbolp(name) ? call(SYM("find-class"), name) : 0;
        if (!instance_of(klass, SYM("<function-class>"))) {
            call(SYM("walk.signal"), class_named(SYM("walk.<no-function-class>")), SYM("walk.error-no-function-class"),
                 list1(name));
            klass = 0;
        }
        return lambda_procedure(node, 0, p.rest, klass, environment);
    }
    // Any other specifier is reported as illegal and leaves the operator ().
    syntax_error(SYM("walk.error-illegal-function-specifier"), abbreviated(spec));
    return 0;
}

KEYWORD_METHOD(walk_function)
{
    // The form is either (function spec) or the specifier itself, such as a (lambda (x) x)
    // reaching this method directly; (function f) gives spec f, and (function) reports the
    // specifier missing and reads ().
    Word spec = form;
    if (ll_car(form) == SYM("function")) {
        Parts p = parts_of(form, SYM("function"));
        spec = take(p, SYM("function-specifier"));
        finish(p);
    }
    SET_SLOT(node, "walk.function-operator", function_operator(node, spec, environment));
    return node;
}

// ---- define ----

// The definition registered in its module; then the value walked with the
// definition current, by how.
enum DefineValue { PLAIN_VALUE, STATIC_VALUE, FUNCTION_VALUE };

// The head is read leniently as (keyword name type ...): a missing name or type reads as () with
// no report, and registration follows with the whole form.
void register_definition(Word node, Word form, Word environment)
{
    Word rest = ll_cdr(form);
    SET_SLOT(node, "walk.name", ll_consp(rest) ? ll_car(rest) : 0);
    rest = ll_consp(rest) ? ll_cdr(rest) : 0;
    SET_SLOT(node, "walk.type", ll_consp(rest) ? ll_car(rest) : 0);
    call_if_defined(SYM("walk.register-definition"), node, form, environment);
}

// The lambda tail of a function value (lambda ...) or (function (lambda ...)), or ().
Word lambda_tail(Word value)
{
    // (lambda (x) x) and (function (lambda (x) x)) both give ((x) x); (function f), a symbol or ()
    // give ().
    if (ll_consp(value) && ll_car(value) == SYM("function") && ll_consp(ll_cdr(value))) value = ll_car(ll_cdr(value));
    return ll_consp(value) && ll_car(value) == SYM("lambda") ? ll_cdr(value) : 0;
}

// The value is the fourth element, after the head, name and type; (k n t v) gives v, and a shorter
// form gives (). The node is bound as the current definition while the value is walked, so lambdas
// inside it are named after it, and unbound afterwards.
Word walk_definition(Word node, Word form, Word environment, DefineValue how)
{
    register_definition(node, form, environment);
    Word rest = ll_cdr(form);
    for (int i = 0; i < 2 && ll_consp(rest); i++) rest = ll_cdr(rest);
    Word value = ll_consp(rest) ? ll_car(rest) : 0;
    Word cell = ll_static_addr(SYM("walk.*current-definition*"));
    ll_push_dynamic_binding(cell, node);
    Word body;
    Word tail = how == FUNCTION_VALUE ? lambda_tail(value) : 0;
    // Only a function definition whose value is a lambda becomes a named procedure; any other
    // function value is walked as a plain value.
    if (tail) {
        body = call(SYM("walk.make-defun-procedure"), node, fresh_context(EFFECT), environment);
        SET_SLOT(body, "walk.procedure-name", SLOT(node, "walk.name"));
        call_if_defined(SYM("walk.walk-procedure"), body, tail, environment);
    } else if (how == STATIC_VALUE) {
        // A static value is walked in a value context made with the definition node, rather than a
        // fresh VALUE context.
        body = walk_one(value, call(SYM("walk.make-context"), SYM("value"), node), environment);
    } else {
        body = walk_value(value, environment);
    }
    SET_SLOT(node, "walk.define-body", body);
    ll_pop_dynamic_binding();
    return node;
}

KEYWORD_METHOD(walk_object_definition) { return walk_definition(node, form, environment, PLAIN_VALUE); }
KEYWORD_METHOD(walk_static_definition) { return walk_definition(node, form, environment, STATIC_VALUE); }
KEYWORD_METHOD(walk_function_definition) { return walk_definition(node, form, environment, FUNCTION_VALUE); }

// Only registration happens: the value is not walked, and the result is a new literal node holding
// (), not the node given.
KEYWORD_METHOD(walk_dynamic_function_definition)
{
    register_definition(node, form, environment);
    Word literal = call(SYM("walk.make-literal-node"), fresh_context(VALUE), environment);
    SET_SLOT(literal, "walk.literal-object", 0);
    return literal;
}

// ---- The forms of the table ----

KEYWORD_METHOD(walk_if)
{
    // Condition and consequent are required; a two-armed if is only warned about, and its
    // alternative walks as ().
    Parts p = parts_of(form, SYM("if"));
    Word condition = take(p, SYM("condition")), consequent = take(p, SYM("consequent"));
    bool given;
    Word alternative = take_optional(p, &given);
    if (given) finish(p);
    else if (!p.broken)
        report(SYM("walk.<warning>"), SYM("walk.error-missing-syntax-unit"), SYM("alternative"), SYM("if"));
    Word context = context_of(node);
    // The condition is walked as a predicate, while both branches take the if node's own context.
    SET_SLOT(node, "walk.condition", walk_one(condition, fresh_context(PREDICATE), environment));
    SET_SLOT(node, "walk.consequent", walk_one(consequent, context, environment));
    SET_SLOT(node, "walk.alternative", walk_one(alternative, context, environment));
    return node;
}

KEYWORD_METHOD(walk_progn)
{
    // The vector has one word per form and at least one: an empty progn gets a single walked () in
    // the node's context. In (progn a b c), a and b are walked for effect and c in the node's
    // context.
    Parts p = parts_of(form, SYM("progn"));
    Word forms = remaining(p);
    long n = 0;
    for (Word l = forms; ll_consp(l); l = ll_cdr(l)) n++;
    Word nodes = llv_make_vector((n ? n : 1) * VLK_WORD_BYTES, 0);
    SET_SLOT(node, "walk.progn-forms", nodes);
    if (!n) ll_row_set(nodes, 0, walk_one(0, context_of(node), environment));
    long i = 0;
    for (Word l = forms; ll_consp(l); l = ll_cdr(l), i++)
        ll_row_set(nodes, size_t(i),
                   walk_one(ll_car(l), i < n - 1 ? fresh_context(EFFECT) : context_of(node), environment));
    return node;
}

KEYWORD_METHOD(walk_quote)
{
    // (quote x) gives x, and (quote) gives () with no report; parts after the first are ignored.
    Word rest = ll_cdr(form);
    SET_SLOT(node, "walk.literal-object", ll_consp(rest) ? ll_car(rest) : 0);
    return node;
}

KEYWORD_METHOD(walk_funcall)
{
    Parts p = parts_of(form, SYM("funcall"));
    // The operator is required and the arguments are the rest; each is walked as a value.
    Word op = take(p, SYM("operator")), arguments = remaining(p);
    SET_SLOT(node, "walk.operator", walk_value(op, environment));
    SET_SLOT(node, "walk.arguments", walk_values(arguments, environment));
    return node;
}

KEYWORD_METHOD(walk_catch)
{
    Parts p = parts_of(form, SYM("catch"));
    // The tag is walked outside the catch level; only the body is walked in a new level with this
    // node as binding form.
    Word tag = take(p, SYM("catch-tag")), body = remaining(p);
    SET_SLOT(node, "walk.catch-tag", walk_value(tag, environment));
    SET_SLOT(node, "walk.catch-body", walk_body(fresh_context(VALUE), body, new_level(environment, node)));
    return node;
}

KEYWORD_METHOD(walk_throw)
{
    Parts p = parts_of(form, SYM("throw"));
    // Both tag and value are required, and nothing may follow them.
    Word tag = take(p, SYM("tag")), value = take(p, SYM("throw-value"));
    finish(p);
    SET_SLOT(node, "walk.throw-target", walk_value(tag, environment));
    SET_SLOT(node, "walk.throw-value", walk_value(value, environment));
    return node;
}

KEYWORD_METHOD(walk_unwind_protect)
{
    Parts p = parts_of(form, SYM("unwind-protect"));
    // Only the first part is protected, so (unwind-protect a b c) protects a and cleans up with b
    // and c. The protected form runs in a level lookup_block records as crossed, while the cleanup
    // uses the outer environment.
    Word protected_form = take(p, SYM("protected-form")), cleanup = remaining(p);
    SET_SLOT(node, "walk.unwind-protect-body", walk_value(protected_form, new_level(environment, node)));
    SET_SLOT(node, "walk.unwind-protect-cleanup", walk_body(fresh_context(EFFECT), cleanup, environment));
    return node;
}

VLK_DEFUN(walk_dynamic_let_bindings, "walk.walk-dynamic-let-bindings", Word items, Word node, Word environment)
{
    // Each item is a bare name or (name value) with both parts required; q starts at the item
    // itself so its first take reads the name, with dynamic-let as keyword. A bare name binds to a
    // walked () with no report, and initforms see the outer environment.
    Word bindings = 0;
    for (Word l = items; ll_consp(l); l = ll_cdr(l)) {
        Word item = ll_car(l), name = item, value = 0;
        Word binding = call(SYM("walk.%make-dynamic-binding"), fresh_context(VALUE), environment);
        if (ll_consp(item)) {
            Parts q = {SYM("dynamic-let"), item, false};
            name = take(q, SYM("binding-name"));
            value = take(q, SYM("binding-value"));
            finish(q);
        }
        check_variable_name(name, bindings);
        SET_SLOT(binding, "walk.binding-name", name);
        SET_SLOT(binding, "walk.dynamic-binding-initform", walk_value(value, environment));
        record_source(binding, item);
        bindings = nconc1(bindings, binding);
    }
    return bindings;
}

KEYWORD_METHOD(walk_dynamic_let)
{
    Parts p = parts_of(form, SYM("dynamic-let"));
    Word items = take(p, SYM("dynamic-let-bindings")), body = remaining(p);
    // A bindings part that is not a proper list is reported malformed and read as none.
    if (!proper_list_p(items)) {
        malformed(p, SYM("bindings"));
        items = 0;
    }
    SET_SLOT(node, "walk.dynamic-let-bindings", call(SYM("walk.walk-dynamic-let-bindings"), items, node, environment));
    // Unlike let, the body stays in the same environment, with no new level, and is walked in a
    // fresh VALUE context.
    SET_SLOT(node, "walk.dynamic-let-body", walk_body(fresh_context(VALUE), body, environment));
    return node;
}

KEYWORD_METHOD(walk_progv)
{
    Parts p = parts_of(form, SYM("progv"));
    // Symbol list and value list are both required and walked as values; the body gets a fresh
    // VALUE context.
    Word symbols = take(p, SYM("symbol-list")), values = take(p, SYM("value-list")), body = remaining(p);
    SET_SLOT(node, "walk.progv-symbols", walk_value(symbols, environment));
    SET_SLOT(node, "walk.progv-values", walk_value(values, environment));
    SET_SLOT(node, "walk.progv-body", walk_body(fresh_context(VALUE), body, environment));
    return node;
}

// A form (KEYWORD NAME) naming one variable: the name, checked.
Word one_variable(Word form, Word keyword, Word part_name)
{
    // The name is checked only when the form was read without a missing or dotted part, and
    // against no earlier bindings.
    Parts p = parts_of(form, keyword);
    Word name = take(p, part_name);
    finish(p);
    if (!p.broken) check_variable_name(name, 0);
    return name;
}

KEYWORD_METHOD(walk_dynamic)
{
    SET_SLOT(node, "walk.binding-name", one_variable(form, SYM("dynamic"), SYM("dynamic-variable-name")));
    return node;
}

KEYWORD_METHOD(walk_global)
{
    SET_SLOT(node, "walk.static-reference-variable", one_variable(form, SYM("global"), SYM("variable")));
    return node;
}

KEYWORD_METHOD(walk_setq)
{
    Parts p = parts_of(form, SYM("setq"));
    Word name = take(p, SYM("variable")), value = take(p, SYM("value"));
    finish(p);
    check_variable_name(name, 0);
    // A symbol with a lexical binding writes that binding, marked write; otherwise the given node
    // is replaced by a new static setq node in the same context, so the result may not be the node
    // passed in. The value is walked in a context made with the target.
    Word binding = symbolp(name) ? call_if_defined(SYM("walk.lookup-variable-binding"), environment, name) : 0;
    Word site = name;
    if (binding) {
        mark_use(binding, name, SYM("write"));
        SET_SLOT(node, "walk.setq-variable", binding);
        site = binding;
    } else {
        node = call(SYM("walk.make-static-setq-node"), context_of(node), environment);
        SET_SLOT(node, "walk.setq-variable", name);
    }
    SET_SLOT(node, "walk.setq-value", walk_one(value, call(SYM("walk.make-context"), SYM("value"), site), environment));
    return node;
}

KEYWORD_METHOD(walk_global_setq)
{
    // The keyword is the list (setf global), so messages name the form by that whole head; the
    // name is checked but never looked up lexically.
    Parts p = parts_of(form, list2(SYM("setf"), SYM("global")));
    Word name = take(p, SYM("variable")), value = take(p, SYM("value"));
    finish(p);
    check_variable_name(name, 0);
    SET_SLOT(node, "walk.setq-variable", name);
    SET_SLOT(node, "walk.setq-value", walk_one(value, call(SYM("walk.make-context"), SYM("value"), name), environment));
    return node;
}

KEYWORD_METHOD(walk_compiler_setq)
{
    Parts p = parts_of(form, SYM("compiler.setq"));
    // The binding part is stored as read, with no check; the keyword then switches to setq, so
    // reports about the value part name setq.
    Word binding = take(p, SYM("binding"));
    p.keyword = SYM("setq");
    Word value = take(p, SYM("value"));
    finish(p);
    SET_SLOT(node, "walk.setq-variable", binding);
    SET_SLOT(node, "walk.setq-value",
             walk_one(value, call(SYM("walk.make-context"), SYM("value"), binding), environment));
    return node;
}

KEYWORD_METHOD(walk_ignore)
{
    // The context is checked first: ignore used where a value is needed is a syntax error, yet the
    // names are still processed.
    if (!call(SYM("walk.effect-context-p"), context_of(node))) report(SYM("walk.<syntax-error>"), SYM("walk.ignore-used-for-value"));
    Parts p = parts_of(form, SYM("ignore"));
    for (Word l = remaining(p); ll_consp(l); l = ll_cdr(l)) {
        Word name = ll_car(l);
        // A name is looked up as a lexical variable, then as an enclosing multiple parameter. A
        // not yet used binding gets the ignore mark, which mark_use later reports on use; one
        // already used is warned at once; a non-symbol is reported as having no lexical binding.
        Word binding = symbolp(name) ? call_if_defined(SYM("walk.lookup-variable-binding"), environment, name) : 0;
        if (!binding && symbolp(name)) binding = find_multiple(environment, name);
        if (!binding) report(SYM("walk.<scope-error>"), SYM("walk.error-no-lexical-binding"), name);
        else if (!SLOT(binding, "walk.binding-used-p")) SET_SLOT(binding, "walk.binding-used-p", SYM("ignore"));
        else report(SYM("walk.<module-consistency-warning>"), SYM("walk.used-ignored-variable"), name);
    }
    return node;
}

KEYWORD_METHOD(walk_mref)
{
    Parts p = parts_of(form, SYM("mref"));
    Word name = take(p, SYM("multiple-name")), index = take(p, SYM("multiple-index"));
    finish(p);
    // When the form was broken no lookup is made, so no second report follows; the index is walked
    // in every case.
    SET_SLOT(node, "walk.multiple-nth-var", p.broken ? Word(0) : use_multiple(environment, name));
    SET_SLOT(node, "walk.multiple-nth-index", walk_value(index, environment));
    return node;
}

// (mlen NAME) and (internal.mptr NAME): the multiple binding of NAME.
Word multiple_of(Word form, Word keyword, Word environment)
{
    // Used by both (mlen NAME) and (internal.mptr NAME), with the keyword given so that reports
    // name the right form.
    Parts p = parts_of(form, keyword);
    Word name = take(p, SYM("multiple-name"));
    finish(p);
    return p.broken ? 0 : use_multiple(environment, name);
}

KEYWORD_METHOD(walk_mlen)
{
    SET_SLOT(node, "walk.multiple-length-var", multiple_of(form, SYM("mlen"), environment));
    return node;
}

KEYWORD_METHOD(walk_mptr)
{
    SET_SLOT(node, "walk.multiple-ptr-var", multiple_of(form, SYM("internal.mptr"), environment));
    return node;
}

KEYWORD_METHOD(walk_function_self)
{
    // The form takes no parts, so any part is reported as extra; the enclosing procedure, when
    // walk.node-procedure finds one, is marked for closure.
    Parts p = parts_of(form, SYM("internal.function-self"));
    finish(p);
    Word procedure = call(SYM("walk.node-procedure"), node);
    if (procedure) call_if_defined(SYM("walk.mark-for-closure"), procedure);
    return node;
}

// (KEYWORD NAME TYPE ...): both symbols.
void name_and_type(Parts &p, Word *name, Word *type)
{
    *name = take(p, SYM("name"));
    *type = take(p, SYM("type"));
    // The symbol checks are skipped when a part was missing; malformed reports leave broken unset,
    // so finish still checks for extra parts.
    if (p.broken) return;
    if (!symbolp(*name)) malformed(p, SYM("name"));
    if (!symbolp(*type)) malformed(p, SYM("type"));
}

KEYWORD_METHOD(walk_use_definition)
{
    Parts p = parts_of(form, SYM("internal.use-definition"));
    Word name, type;
    name_and_type(p, &name, &type);
    // The optional third part is stored as read, not walked, and is () when absent.
    Word before_p = take_optional(p);
    finish(p);
    SET_SLOT(node, "walk.definition-name", name);
    SET_SLOT(node, "walk.definition-type", type);
    SET_SLOT(node, "walk.before-p", before_p);
    return node;
}

KEYWORD_METHOD(walk_export_definition)
{
    Parts p = parts_of(form, SYM("internal.export-definition"));
    Word name, type;
    name_and_type(p, &name, &type);
    finish(p);
    SET_SLOT(node, "walk.exported-definition-name", name);
    SET_SLOT(node, "walk.exported-definition-type", type);
    return node;
}

// True only when the walk.*interpret-p* global is set and internal.can-interpret-extern-call-p
// gives ().
bool interpreting_without_external_calls()
{
    return static_value(ll_static_addr(SYM("walk.*interpret-p*"))) &&
           !call_if_defined(SYM("internal.can-interpret-extern-call-p"));
}

KEYWORD_METHOD(walk_extern_funcall)
{
    Parts p = parts_of(form, SYM("extern-funcall"));
    Word name = take(p, SYM("operator")), arguments = remaining(p);
    // The operator must be a string and is stored as read, not walked; the arguments are walked as
    // values. When interpreting without external calls, only a warning follows and the node is
    // still filled.
    if (!p.broken && !stringp(name)) malformed(p, SYM("operator"));
    SET_SLOT(node, "walk.operator", name);
    SET_SLOT(node, "walk.arguments", walk_values(arguments, environment));
    if (interpreting_without_external_calls())
        report(SYM("walk.<module-semantic-warning>"), SYM("walk.extern-funcall-not-interpretable"), name);
    return node;
}

KEYWORD_METHOD(walk_csym_ptr)
{
    Parts p = parts_of(form, SYM("internal.csym-ptr"));
    Word name = take(p, SYM("operator"));
    // The name must be a string and is stored unwalked; an optional result type is checked by
    // calling string on it and stored only when given.
    if (!p.broken && !stringp(name)) malformed(p, SYM("name"));
    SET_SLOT(node, "walk.csym-name", name);
    bool given;
    Word type = take_optional(p, &given);
    finish(p);
    if (given) {
        if (!call(SYM("string"), type)) malformed(p, SYM("result-type"));
        SET_SLOT(node, "walk.csym-result-type", type);
    }
    if (interpreting_without_external_calls())
        report(SYM("walk.<module-semantic-warning>"), SYM("walk.csym-ptr-not-interpretable"), name);
    return node;
}

// ---- Elaboration ----

struct Method {
    // A node class named by text, turned into a symbol when the methods are made, with the code of
    // its method.
    const char *klass;
    LL_code code;
};
// Each entry becomes one method of walk.walk-keyword-list, specialised on that class; an entry may
// repeat, as object and dynamic variable definitions share walk_object_definition.
const Method kMethods[] = {
    {"walk.<let-node>", &entry<walk_let>},
    {"walk.<block-node>", &entry<walk_block>},
    {"walk.<return-from-node>", &entry<walk_return_from>},
    {"walk.<tagbody-node>", &entry<walk_tagbody>},
    {"walk.<go-node>", &entry<walk_go>},
    {"walk.<flet-node>", &entry<walk_flet>},
    {"walk.<labels-node>", &entry<walk_labels>},
    {"walk.<function-node>", &entry<walk_function>},
    {"walk.<object-definition>", &entry<walk_object_definition>},
    {"walk.<dynamic-variable-definition>", &entry<walk_object_definition>},
    {"walk.<static-variable-definition>", &entry<walk_static_definition>},
    {"walk.<function-definition>", &entry<walk_function_definition>},
    {"walk.<dynamic-function-definition>", &entry<walk_dynamic_function_definition>},
    {"walk.<if-node>", &entry<walk_if>},
    {"walk.<progn-node>", &entry<walk_progn>},
    {"walk.<literal-node>", &entry<walk_quote>},
    {"walk.<funcall-node>", &entry<walk_funcall>},
    {"walk.<catch-node>", &entry<walk_catch>},
    {"walk.<throw-node>", &entry<walk_throw>},
    {"walk.<unwind-protect-node>", &entry<walk_unwind_protect>},
    {"walk.<dynamic-let-node>", &entry<walk_dynamic_let>},
    {"walk.<progv-node>", &entry<walk_progv>},
    {"walk.<dynamic-binding>", &entry<walk_dynamic>},
    {"walk.<static-reference>", &entry<walk_global>},
    {"walk.<setq-node>", &entry<walk_setq>},
    {"walk.<static-setq-node>", &entry<walk_global_setq>},
    {"walk.<compiler-setq-node>", &entry<walk_compiler_setq>},
    {"walk.<ignore-node>", &entry<walk_ignore>},
    {"walk.<multiple-nth-node>", &entry<walk_mref>},
    {"walk.<multiple-length-node>", &entry<walk_mlen>},
    {"walk.<multiple-ptr-node>", &entry<walk_mptr>},
    {"walk.<function-self-node>", &entry<walk_function_self>},
    {"walk.<use-definition-node>", &entry<walk_use_definition>},
    {"walk.<export-definition-node>", &entry<walk_export_definition>},
    {"walk.<external-call-node>", &entry<walk_extern_funcall>},
    {"walk.<csym-ptr-node>", &entry<walk_csym_ptr>},
};

// Argument word of a generic function of exactly three arguments.
constexpr long kThreeArguments = 771;

// A new generic function is made on each run and installed as the symbol's function, replacing any
// earlier one. Each method specialises only its first argument, the node, on its class, and takes
// <object> for the form and environment.
void top_level()
{
    Word gf = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), SYM("walk.walk-keyword-list"),
                   ll_int2obj(kThreeArguments), SYM("<method>"), 0);
    for (const Method &m : kMethods) {
        Word klass = vlk_string2symbol(m.klass);
        call(SYM("telos.make-defined-method"), gf, 0, ll_int2obj(kThreeArguments),
             ll_make_cons(klass, list2(SYM("<object>"), SYM("<object>"))), closure(m.code), SYM("<method>"));
    }
    ll_set_symbol_function(SYM("walk.walk-keyword-list"), gf);
}

}  // namespace

VLK_MODULE_PART(walker_special_forms, top_level)
