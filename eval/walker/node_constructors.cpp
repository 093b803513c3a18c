// Module vlkwlkconse: the positional constructors of the node classes and the
// keyword table's entries. A constructor allocates the instance row with its
// class's clan, stores its arguments at their positions and every other slot's
// default; no TELOS initialisation runs.
#include <cstring>

#include "node_layout.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("telos.unbound-slot-value"), elab(sym("telos.find-class")), elab(sym("class-number")),
             elab(sym("telos.class-slots")), elab(sym("slot-initfunction")), elab(sym("false")),
             elab(sym("true")), elab(sym("walk.add-constructor")), elab(sym("walk.keyword-table")),
             elab(sym("internal.htref-set")), elab(sym("unbound-slot-value")))

struct Constructor {
    const char *name;      // dotted name of the constructor's symbol
    // Dotted name of the class. top_level and make_constructor look it up with telos.find-class,
    // both to read its effective slots and to key the constructor table.
    const char *klass;
    const char *template_name;  // the name a wrong argument count is reported under
    // Only the first arity entries are read. Four covers the longest argument lists in the table,
    // such as that of walk.make-expansion-node.
    long positions[4];     // where each argument goes, in order
    // The exact number of arguments construct accepts. Any other count goes to arity_fault under
    // template_name, with arity as both the minimum and the maximum.
    long arity;
};

// Most nodes take (context environment).
#define NODE(name, klass, tmpl) {name, klass, tmpl, {pos::context, pos::environment}, 2}

// A constructor's index in this table is stored in its closure, and construct finds its entry by
// that index. For walk.make-expansion-node, {4, 5, 0, 1} puts the first two arguments at positions
// 4 and 5 and the last two at context and environment.
constexpr Constructor kConstructors[] = {
    {"walk.%make-environment", "walk.<environment>", "%make-environment-lambda", {0, 1, 2}, 3},
    {"walk.make-expansion-node", "walk.<expansion-node>", "make-expansion-node-lambda", {4, 5, 0, 1}, 4},
    NODE("walk.make-call-node", "walk.<call-node>", "make-call-node-lambda"),
    NODE("walk.make-primitive-call-node", "walk.<primitive-call-node>", "make-primitive-call-node-lambda"),
    {"walk.make-tag-node", "walk.<tag-node>", "make-tag-node-lambda", {4, 0, 1}, 3},
    // Context and environment stay unbound.
    {"walk.make-module-definition", "walk.<module-definition>", "make-module-definition-lambda", {4, 6}, 2},
    {"walk.make-defun-procedure", "walk.<defun-procedure>", "make-defun-procedure-lambda", {15, 0, 1}, 3},
    {"walk.make-lambda-procedure", "walk.<lambda-procedure>", "make-lambda-procedure-lambda", {8, 0, 1}, 3},
    {"walk.make-local-procedure", "walk.<local-procedure>", "make-local-procedure-lambda", {15, 0, 1}, 3},
    {"walk.make-labels-procedure", "walk.<labels-procedure>", "make-labels-procedure-lambda", {15, 0, 1}, 3},
    {"walk.make-wrapper", "walk.<wrapper-node>", "make-wrapper-lambda", {4, 0, 1}, 3},
    {"walk.%make-lexical-binding", "walk.<lexical-binding>", "%make-lexical-binding-lambda", {5, 6, 0, 1}, 4},
    {"walk.%make-let-binding", "walk.<let-binding>", "%make-let-binding-lambda", {6, 0, 1}, 3},
    {"walk.make-rest-binding", "walk.<rest-binding>", "make-rest-binding-lambda", {5, 0}, 2},
    {"walk.make-multiple-binding", "walk.<multiple-binding>", "make-multiple-binding-lambda", {5, 0}, 2},
    {"walk.make-supplied-p-binding", "walk.<supplied-p-binding>", "make-supplied-p-binding-lambda", {5, 0}, 2},
    {"walk.%make-optional-binding", "walk.<optional-binding>", "%make-optional-binding-lambda", {5, 10, 0, 1}, 4},
    {"walk.make-global-binding", "walk.<global-binding>", "make-global-binding-lambda", {5, 0}, 2},
    {"walk.%make-internal-binding", "walk.<internal-binding>", "%make-internal-binding-lambda", {5, 7, 0}, 3},
    {"rizadez.%make-literal-set", "rizadez.<literal-set>", "%make-literal-set-lambda", {5}, 1},
    NODE("walk.make-literal-node", "walk.<literal-node>", "make-literal-node-lambda"),
    NODE("walk.make-funcall-node", "walk.<funcall-node>", "make-funcall-node-lambda"),
    NODE("walk.make-if-node", "walk.<if-node>", "make-if-node-lambda"),
    NODE("walk.make-progn-node", "walk.<progn-node>", "make-progn-node-lambda"),
    NODE("walk.make-tagbody-node", "walk.<tagbody-node>", "make-tagbody-node-lambda"),
    NODE("walk.make-go-node", "walk.<go-node>", "make-go-node-lambda"),
    NODE("walk.make-catch-node", "walk.<catch-node>", "make-catch-node-lambda"),
    NODE("walk.make-throw-node", "walk.<throw-node>", "make-throw-node-lambda"),
    NODE("walk.make-block-node", "walk.<block-node>", "make-block-node-lambda"),
    NODE("walk.make-return-from-node", "walk.<return-from-node>", "make-return-from-node-lambda"),
    NODE("walk.make-unwind-protect-node", "walk.<unwind-protect-node>", "make-unwind-protect-node-lambda"),
    NODE("walk.make-dynamic-let-node", "walk.<dynamic-let-node>", "make-dynamic-let-node-lambda"),
    NODE("walk.make-let-node", "walk.<let-node>", "make-let-node-lambda"),
    NODE("walk.make-progv-node", "walk.<progv-node>", "make-progv-node-lambda"),
    NODE("walk.make-function-node", "walk.<function-node>", "make-function-node-lambda"),
    NODE("walk.make-flet-node", "walk.<flet-node>", "make-flet-node-lambda"),
    NODE("walk.make-labels-node", "walk.<labels-node>", "make-labels-node-lambda"),
    NODE("walk.make-setq-node", "walk.<setq-node>", "make-setq-node-lambda"),
    NODE("walk.make-static-setq-node", "walk.<static-setq-node>", "make-static-setq-node-lambda"),
    NODE("walk.make-compiler-setq-node", "walk.<compiler-setq-node>", "make-compiler-setq-node-lambda"),
    NODE("walk.make-ignore-node", "walk.<ignore-node>", "make-ignore-node-lambda"),
    NODE("walk.make-multiple-nth-node", "walk.<multiple-nth-node>", "make-multiple-nth-node-lambda"),
    NODE("walk.make-multiple-length-node", "walk.<multiple-length-node>", "make-multiple-length-node-lambda"),
    NODE("walk.make-multiple-ptr-node", "walk.<multiple-ptr-node>", "make-multiple-ptr-node-lambda"),
    NODE("walk.%make-dynamic-binding", "walk.<dynamic-binding>", "%make-dynamic-binding-lambda"),
    NODE("walk.make-function-self-node", "walk.<function-self-node>", "make-function-self-node-lambda"),
    NODE("walk.make-static-reference", "walk.<static-reference>", "make-static-reference-lambda"),
    NODE("walk.make-call-next-method-node", "walk.<call-next-method-node>", "make-call-next-method-node-lambda"),
    NODE("walk.make-object-definition", "walk.<object-definition>", "make-object-definition-lambda"),
    NODE("walk.make-external-call-node", "walk.<external-call-node>", "make-external-call-node-lambda"),
    NODE("walk.make-use-definition-node", "walk.<use-definition-node>", "make-use-definition-node-lambda"),
    NODE("walk.make-export-definition-node", "walk.<export-definition-node>", "make-export-definition-node-lambda"),
    {"walk.csym-ptr", "walk.<csym-ptr-node>", "make-csym-ptr-node-lambda", {pos::context, pos::environment}, 2},
};
// The entry count, taken from the array's size, bounds top_level's loop over the table.
constexpr long kConstructorCount = long(sizeof kConstructors / sizeof *kConstructors);

// Keyword-table entries, in the order they are made; the constructor of the
// csym-ptr node is bound to no symbol and found by its index.
struct KeywordEntry {
    // Dotted name of the special-form symbol the entry is stored under in the keyword table.
    const char *keyword;
    // Name of a kConstructors entry. top_level reads it as that symbol's function, except for
    // walk.csym-ptr, which it takes from a local.
    const char *constructor;
};
// Keywords may share a constructor: function, lambda, internal.named-lambda and
// internal.class-lambda all map to walk.make-function-node.
constexpr KeywordEntry kKeywords[] = {
    {"quote", "walk.make-literal-node"},
    {"funcall", "walk.make-funcall-node"},
    {"if", "walk.make-if-node"},
    {"progn", "walk.make-progn-node"},
    {"tagbody", "walk.make-tagbody-node"},
    {"go", "walk.make-go-node"},
    {"catch", "walk.make-catch-node"},
    {"throw", "walk.make-throw-node"},
    {"block", "walk.make-block-node"},
    {"return-from", "walk.make-return-from-node"},
    {"unwind-protect", "walk.make-unwind-protect-node"},
    {"dynamic-let", "walk.make-dynamic-let-node"},
    {"let", "walk.make-let-node"},
    {"progv", "walk.make-progv-node"},
    {"function", "walk.make-function-node"},
    {"lambda", "walk.make-function-node"},
    {"internal.named-lambda", "walk.make-function-node"},
    {"internal.class-lambda", "walk.make-function-node"},
    {"flet", "walk.make-flet-node"},
    {"labels", "walk.make-labels-node"},
    {"setq", "walk.make-setq-node"},
    {"internal.global-setq", "walk.make-static-setq-node"},
    {"compiler.setq", "walk.make-compiler-setq-node"},
    {"ignore", "walk.make-ignore-node"},
    {"mref", "walk.make-multiple-nth-node"},
    {"mlen", "walk.make-multiple-length-node"},
    {"internal.mptr", "walk.make-multiple-ptr-node"},
    {"dynamic", "walk.%make-dynamic-binding"},
    {"internal.function-self", "walk.make-function-self-node"},
    {"global", "walk.make-static-reference"},
    {"walk.call-next-method", "walk.make-call-next-method-node"},
    {"define", "walk.make-object-definition"},
    {"extern-funcall", "walk.make-external-call-node"},
    {"internal.use-definition", "walk.make-use-definition-node"},
    {"internal.export-definition", "walk.make-export-definition-node"},
    {"internal.csym-ptr", "walk.csym-ptr"},
};

// Slot default codes of a constructor's template list.
constexpr long kUnbound = 0, kNil = 1, kTrue = 2, kInitfunction = 3;

// ll_check_in_roots registers State as a run of words starting at unbound_cell, so that field must
// stay first and every field must be a Word.
struct State {
    Word unbound_cell;  // static cell of telos.unbound-slot-value
    Word bound_names;   // the constructors' symbols: a symbol nothing refers to may vanish
} st;

// The constructors' code. System fields: the clan (fixnum), the index of the
// constructor's row, the default codes by slot position (a list), and the
// initfunctions of the slots whose code is kInitfunction, in position order.
VLK_ENTRY(construct, "walk.node-constructor", Self self, Rest args)
{
    // System field 1 is the row index that make_constructor passed to closure. Fields 0 to 3
    // follow closure's argument order after the code pointer.
    const Constructor &c = kConstructors[ll_obj2int(self.system_field(1))];
    if (args.n != c.arity) return arity_fault(c.template_name, c.arity, c.arity, args.n);
    Word defaults = self.system_field(2), initfunctions = self.system_field(3);
    long size = 0;
    // The instance has one word per effective slot, so the length of the defaults list is the
    // row's size.
    for (Word l = defaults; ll_consp(l); l = ll_cdr(l)) size++;
    // The row's clan word is the class number times four plus three. Class number 10, for
    // instance, gives 43.
    Word row = lli_make_array(size * VLK_WORD_BYTES, Word(ll_obj2int(self.system_field(0)) * 4 + 3));
    // The value is read from the static cell on every call, so the current value of
    // telos.unbound-slot-value is used.
    Word unbound = static_value(st.unbound_cell);
    long i = 0;
    for (Word l = defaults; ll_consp(l); l = ll_cdr(l), i++) {
        long code = ll_obj2int(ll_car(l));
        // First pass: code 1 stores () and code 2 stores t. Codes 0 and 3 both store the unbound
        // marker, so an initfunction slot holds the marker until the last pass.
        ll_row_set(row, size_t(i), code == kNil ? Word(0) : code == kTrue ? ll_t() : unbound);
    }
    // Arguments overwrite the defaults at their positions. For a NODE entry, argument 0 goes to
    // position 0 and argument 1 to position 1.
    for (long a = 0; a < c.arity; a++) ll_row_set(row, size_t(c.positions[a]), args[a]);
    i = 0;
    // initfunctions lists only the code-3 slots, in position order. It is advanced only when such
    // a slot is met, which keeps the two lists in step.
    for (Word l = defaults; ll_consp(l); l = ll_cdr(l), i++)
        if (ll_obj2int(ll_car(l)) == kInitfunction) {
            // Each initfunction is called with no arguments, and its result becomes the slot's
            // value.
            ll_row_set(row, size_t(i), funcall(ll_car(initfunctions)));
            initfunctions = ll_cdr(initfunctions);
        }
    return row;
}

Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }

// Builds a new list holding list's elements in reverse order. list itself is not changed, and a
// non-list gives ().
Word reversed(Word list)
{
    Word r = 0;
    for (; ll_consp(list); list = ll_cdr(list)) r = ll_make_cons(ll_car(list), r);
    return r;
}

// The default codes and initfunctions of the class's effective slots. A slot
// whose initfunction is false or true is nil or t; the eval slot's
// initfunction is called at every construction.
Word make_constructor(long index)
{
    const Constructor &c = kConstructors[index];
    // The class must already be defined when this module's top level runs, since its effective
    // slots are read here.
    Word klass = call(SYM("telos.find-class"), symbol(c.klass));
    Word codes = 0, initfunctions = 0;
    // Codes and initfunctions are consed on in slot order, so both come out backwards and are
    // reversed at the closure. construct stores the i-th code at row position i, so the order from
    // telos.class-slots is taken as the position order.
    for (Word l = call(SYM("telos.class-slots"), klass); ll_consp(l); l = ll_cdr(l)) {
        Word f = call(SYM("slot-initfunction"), ll_car(l));
        long code = kInitfunction;
        // A slot with no initfunction, or with that of unbound-slot-value, stays unbound. The
        // false and true functions become constant codes, so construct never calls them.
        if (!f || f == ll_symbol_function(SYM("unbound-slot-value"))) code = kUnbound;
        else if (f == ll_symbol_function(SYM("false"))) code = kNil;
        else if (f == ll_symbol_function(SYM("true"))) code = kTrue;
        else initfunctions = ll_make_cons(f, initfunctions);
        codes = ll_make_cons(ll_int2obj(code), codes);
    }
    return closure(&entry<construct>, call(SYM("class-number"), klass), ll_int2obj(index), reversed(codes),
                   reversed(initfunctions));
}

void top_level()
{
    // State's words are registered before any Word is stored into them. The count is State's size
    // in words, two here.
    ll_check_in_roots(&st.unbound_cell, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // The cell's address is kept rather than its value, so construct reads the value at each call.
    st.unbound_cell = ll_static_addr(SYM("telos.unbound-slot-value"));
    st.bound_names = 0;
    // This is the hash table that vlkwlkdefs stores in walk.keyword-table. This module only adds
    // entries to it.
    Word table = static_value(ll_static_addr(SYM("walk.keyword-table")));
    Word csym_constructor = 0;
    // First loop: each constructor is made, bound to its symbol and entered in the constructor
    // table before any keyword entry looks one up.
    for (long i = 0; i < kConstructorCount; i++) {
        Word f = make_constructor(i);
        Word klass = call(SYM("telos.find-class"), symbol(kConstructors[i].klass));
        // walk.csym-ptr gets no symbol function. The local csym_constructor is how the keyword
        // loop reaches it.
        if (strcmp(kConstructors[i].name, "walk.csym-ptr") == 0) csym_constructor = f;
        else {
            Word name = symbol(kConstructors[i].name);
            ll_set_symbol_function(name, f);
            // Recorded in bound_names so the symbol stays referenced.
            st.bound_names = ll_make_cons(name, st.bound_names);
        }
        // Every constructor, csym-ptr included, goes into walk.add-constructor's table, keyed by
        // its class. walk.make-instance reads that table.
        call(SYM("walk.add-constructor"), klass, f);
    }
    // Second loop: it runs after the first, so ll_symbol_function finds each constructor already
    // bound. Entries are made in kKeywords' order.
    for (const KeywordEntry &k : kKeywords) {
        Word name = symbol(k.constructor);
        Word f = strcmp(k.constructor, "walk.csym-ptr") == 0 ? csym_constructor : ll_symbol_function(name);
        // Maps the keyword symbol to a constructor function. lambda, for instance, gets the
        // function bound to walk.make-function-node.
        call(SYM("internal.htref-set"), table, symbol(k.keyword), f);
    }
}

}  // namespace

VLK_MODULE(vlkwlkconse, "standard", top_level)
