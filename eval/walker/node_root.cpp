// Module vlkwlkdefs: the root of the walked tree's nodes, walk.<node>, the
// keyword table from special-form keyword to node constructor, the root of
// the definition classes, walk.<object-definition> (the node of a define
// form), and the registry of definition classes by definition type.
#include "node_classes.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(sym("htref"), sym("internal.htref-set"), sym("walk.keyword-node-class"), sym("warn"),
             sym("walk.syntax-redefined"), sym("errsym"), sym("internal.find-message-error"),
             sym("walk.definition-class-definition-type"), sym("walk.definition-class-subtypes"),
             sym("telos.walk._setf_for_definition-class-subtypes"),
             sym("telos.walk._setf_for_definition-class-prototype"), sym("make-instance"), sym("subclassp"),
             sym("class-direct-superclasses"), sym("find-class"), sym("walk.<definition-class>"), sym("memq"),
             sym("walk.add-definition-class"), sym("class-of"), sym("walk.node"), sym("walk.keyword-table"),
             elab(sym("make-hash-table")), elab(sym("walk.add-syntax")), sym("define"),
             elab(sym("walk.<object-definition>")), elab(sym("object")), elab(kw("definition-class-subtypes")),
             elab(kw("definition-class-definition-type")), sym("defmacro"), sym("mcons"), sym("quote"), sym("cons"),
             sym("progn"), elab(sym("make-constructor")), elab(sym("%make-object-definition")), elab(kw("context")),
             elab(kw("node-environment")), elab(sym("telos.make-generic-function")),
             elab(sym("telos.make-defined-method")), elab(sym("walk.generate-definer")), elab(sym("<generic-function>")),
             elab(sym("<method>")), elab(sym("<object>")))

constexpr NodeClass kNode = {"walk.<node>", "", nullptr, kNodeSlots, kNodeSlotCount};

// These own slots follow the four of walk.<node>, so walk.name lands at position 4,
// walk.exported-p at 5 and walk.type at 6. check_node_positions confirms this against
// kDefinitionPositions.
constexpr NodeSlot kObjectDefinitionSlots[] = {
    {"walk.name", UNBOUND},     {"walk.exported-p", NIL}, {"walk.type", UNBOUND}, {"walk.define-body", NIL},
    {"walk.target-name", UNBOUND}, {"walk.used-p", NIL},  {"walk.analyzed-p", NIL},
};
// The count 7 must equal kObjectDefinitionSlots' length. "define" becomes the class's keyword:
// option.
constexpr NodeClass kObjectDefinition = {"walk.<object-definition>", "walk.<node>", "define", kObjectDefinitionSlots,
                                         7};

// Checked right after walk.<node> is made. A mismatch ends the process.
constexpr SlotPosition kNodePositions[] = {
    {"walk.context", pos::context},
    {"walk.node-environment", pos::environment},
    {"walk.eval-virtual-function-slot", pos::eval},
    {"walk.node-source", pos::source},
};
constexpr SlotPosition kDefinitionPositions[] = {{"walk.name", pos::name}, {"walk.type", pos::type}};

// All four fields are registered as roots starting at keyword_table_cell, so it must stay first
// and every field must be a Word.
struct State {
    Word keyword_table_cell;  // static cell of walk.keyword-table
    Word definition_classes;  // eq hash table: definition type to class
    Word definition_types;    // the types in registration order
    Word kept;                // the symbols bound here, kept alive
} st;

// The table is read through the cell each time, so a later global set of walk.keyword-table is
// seen.
Word keyword_table() { return static_value(st.keyword_table_cell); }

// Answers the entry stored for keyword (the constructor that vlkwlkconse enters), or htref's
// answer for a missing key.
VLK_DEFUN(keyword_node_class, "walk.keyword-node-class", Word keyword) { return call(SYM("htref"), keyword_table(), keyword); }

VLK_DEFUN(special_form_p, "special-form-p", Word symbol)
{
    // Any stored entry counts, so a symbol is a special form as soon as it is in the keyword
    // table.
    return call(SYM("htref"), keyword_table(), symbol) ? ll_t() : 0;
}

// Enters nothing: the constructor module fills the table. A keyword that
// has an entry already is reported.
VLK_DEFUN(add_syntax, "walk.add-syntax", Word keyword)
{
    // When top_level adds define, vlkwlkconse has not yet filled the table, so no warning is given
    // then.
    if (call(SYM("walk.keyword-node-class"), keyword))
        call(SYM("warn"), SELF, call(SYM("internal.find-message-error"), SYM("walk.syntax-redefined")), keyword);
    return 0;
}

bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }

VLK_DEFUN(definition_class, "definition-class", Word type)
{
    // A non-symbol raises errsym with the argument. A symbol with no registered class gets htref's
    // answer for a missing key.
    if (!is_symbol(type)) return raise(SELF, SYM("errsym"), type);
    return call(SYM("htref"), st.definition_classes, type);
}

// Returns the live list, not a copy, so once it is non-empty, later types that nconc1 appends show
// through it.
VLK_DEFUN(current_definition_types, "current-definition-types") { return st.definition_types; }

// Appends value at the end of list, destructively; returns the list.
Word nconc1(Word list, Word value)
{
    Word cell = ll_make_cons(value, 0);
    // An empty list has no cell to extend, so the new cell is returned. Callers must store the
    // result, as add_definition_class does for st.definition_types.
    if (!ll_consp(list)) return cell;
    Word l = list;
    while (ll_consp(ll_cdr(l))) l = ll_cdr(l);
    ll_rplacd(l, cell);
    return list;
}

bool member(Word x, Word list)
{
    // Compares by identity, which suits the symbol types it is given.
    for (; ll_consp(list); list = ll_cdr(list))
        if (ll_car(list) == x) return true;
    return false;
}

bool definition_class_p(Word klass)
{
    // Tests the class's metaclass, not the class: a class counts when its metaclass is
    // walk.<definition-class> or a subclass of it.
    return call(SYM("subclassp"), call(SYM("class-of"), klass), call(SYM("find-class"), SYM("walk.<definition-class>")));
}

// Adds lower's type to the subtypes of upper and of every definition class
// above it; the climb ends at classes that are no definition classes.
void add_definition_subtype(Word upper, Word lower)
{
    // The climb stops at walk.<node>, whose metaclass is walk.<node-class>, and at any other class
    // that is not a definition class.
    if (!definition_class_p(upper)) return;
    Word type = call(SYM("walk.definition-class-definition-type"), lower);
    Word subtypes = call(SYM("walk.definition-class-subtypes"), upper);
    // nconc1 returns a new list when subtypes is empty, so the result is stored back through the
    // setf writer. The membership test keeps a class reached along two superclass paths from
    // getting the type twice.
    if (!member(type, subtypes))
        call(SYM("telos.walk._setf_for_definition-class-subtypes"), upper, nconc1(subtypes, type));
    for (Word l = call(SYM("class-direct-superclasses"), upper); ll_consp(l); l = ll_cdr(l))
        add_definition_subtype(ll_car(l), lower);
}

Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }
void bind(Word symbol, Word function)
{
    ll_set_symbol_function(symbol, function);
    st.kept = ll_make_cons(symbol, st.kept);
}
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }

// The definer of a definition type: (defmacro NAME LAMBDA-LIST (mcons (quote
// define) P (cons (quote TYPE) (cons (progn . BODY) ())))), P the first
// parameter; a use (NAME X ...) expands into (define X TYPE V), V what the
// body computes.
VLK_ENTRY(object_definer, "walk.generate-definer", Word next, Word zero, Word prototype, Word name, Word type,
          Word lambda_list, Word body)
{
    // P is the lambda list's first element, or () for an empty lambda list.
    Word first = ll_consp(lambda_list) ? ll_car(lambda_list) : Word(0);
    Word value = list3(SYM("cons"), ll_make_cons(SYM("progn"), body), Word(0));
    Word definition = ll_make_cons(SYM("mcons"), list3(list2(SYM("quote"), SYM("define")), first,
                                                       list3(SYM("cons"), list2(SYM("quote"), type), value)));
    // With type foo, lambda list (x) and body (1), the result is (defmacro NAME (x) (mcons (quote
    // define) x (cons (quote foo) (cons (progn 1) ())))).
    return ll_make_cons(SYM("defmacro"), list3(name, lambda_list, definition));
}

VLK_DEFUN(add_definition_class, "walk.add-definition-class", Word klass)
{
    Word type = call(SYM("walk.definition-class-definition-type"), klass);
    // The prototype is made by make-instance on the class itself, so the class must be complete
    // before it is registered.
    call(SYM("telos.walk._setf_for_definition-class-prototype"), klass, call(SYM("make-instance"), klass));
    // A class's subtypes start as a fresh list holding its own type, and its definition
    // superclasses then get that type appended.
    call(SYM("telos.walk._setf_for_definition-class-subtypes"), klass, ll_make_cons(type, 0));
    for (Word l = call(SYM("class-direct-superclasses"), klass); ll_consp(l); l = ll_cdr(l))
        add_definition_subtype(ll_car(l), klass);
    // Registering a second class with the same type replaces the table entry and appends the type
    // to definition_types again.
    call(SYM("internal.htref-set"), st.definition_classes, type, klass);
    st.definition_types = nconc1(st.definition_types, type);
    return type;
}

void top_level()
{
    ll_check_in_roots(&st.keyword_table_cell, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // walk.<node> is made first, with walk.<node-class> as its metaclass and no keyword, and its
    // positions are checked before anything reads them.
    Word node = make_node_class("walk.<node-class>", kNode);
    check_node_positions("walk.<node>", kNodePositions, 4);
    ll_global_set(ll_static_addr(SYM("walk.node")), node);
    st.keyword_table_cell = ll_static_addr(SYM("walk.keyword-table"));
    // The keyword table must exist before walk.add-syntax reads it for define below.
    ll_global_set(st.keyword_table_cell, call(SYM("make-hash-table")));
    // The list (definition-class-subtypes: (object) definition-class-definition-type: object) is
    // appended to the class's keyword: define option.
    Word options = ll_make_cons(KEY("definition-class-subtypes"), ll_make_cons(ll_make_cons(SYM("object"), 0),
        ll_make_cons(KEY("definition-class-definition-type"), ll_make_cons(SYM("object"), 0))));
    Word definition = make_node_class("walk.<definition-class>", kObjectDefinition, options);
    check_node_positions("walk.<object-definition>", kDefinitionPositions, 2);
    call(SYM("walk.add-syntax"), SYM("define"));
    Word initargs = list2(KEY("context"), KEY("node-environment"));
    // The constructor takes the context and node-environment initargs and is bound to
    // %make-object-definition.
    Word constructor = call(SYM("make-constructor"), definition, initargs, SYM("%make-object-definition"));
    bind(SYM("%make-object-definition"), constructor);
    Word object = SYM("<object>");
    // A five-argument generic function. Its one method here dispatches on a
    // walk.<object-definition> first and accepts any objects for the other four arguments.
    Word definer = call(SYM("telos.make-generic-function"), SYM("<generic-function>"), SYM("walk.generate-definer"),
                        ll_int2obj(5 + 256 * 5), SYM("<method>"), Word(0));
    bind(SYM("walk.generate-definer"), definer);
    Word signature = ll_make_cons(SYM("walk.<object-definition>"),
                                  ll_make_cons(object, ll_make_cons(object, list2(object, object))));
    call(SYM("telos.make-defined-method"), definer, Word(0), ll_int2obj(5 + 256 * 5), signature,
         lli_make_function(&entry<object_definer>, 0, 0), SYM("<method>"));
    // Both registries are set up before walk.add-definition-class writes to them, entering object
    // as the first definition type.
    st.definition_classes = call(SYM("make-hash-table"));
    st.definition_types = 0;
    call(SYM("walk.add-definition-class"), definition);
}

}  // namespace

VLK_MODULE(vlkwlkdefs, "standard", top_level)
