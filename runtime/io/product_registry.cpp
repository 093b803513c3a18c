// Module vlkprodbe: the registry of products, an eq hash table from product
// symbol to product record. internal.make-product checks its key and value
// pairs and registers the new record, replacing any earlier one of the symbol.
#include "io/io_kit.h"

namespace {
using namespace vlk::kit;
using vlk::io::is_cons;
using vlk::io::is_float;
using vlk::io::is_string;
using vlk::io::is_symbol;

VLK_LITERALS(sym("make-hash-table"), sym("htref"), sym("internal.htref-set"), sym("htrem"),
             sym("internal.make-hash-iterator"), sym("internal.pop-hash-iterator"),
             sym("internal.hash-iterator-empty-p"), sym("internal.pointer-pointer-ref"), sym("internal.%make-product"),
             sym("internal.productp"), sym("internal.product-name"), sym("internal.remove-product"),
             sym("internal.add-product"), sym("errsym"), sym("internal.bad-key-value"), sym("internal.illegal-key"),
             sym("internal.not-a-product"), sym("symbol"), sym("string"), sym("float"), kw("symbol"), kw("name"),
             kw("id"), kw("date"), kw("version"), kw("version-string"), kw("documentation"), kw("string"),
             elab(sym("add-feature")), elab(sym("product")))

// The registry table, in a registered root.
Word registry_table;
// Every access to the table goes through this reader; the table exists only after top_level has
// run.
Word registry() { return registry_table; }

// Each record pairs a condition name with its English and French texts; the %A slots are filled in
// order from the arguments given to raise after the condition name, as in bad_value's kind,
// symbol, key and value.
constexpr vlk::io::Message messages[] = {
    {"internal.bad-key-value", "key value not a %A in product %A, key %A, value %A",
     "la valeur de cle n'est pas un %A dans le produit %A, cle %A, valeur %A."},
    {"internal.illegal-key", "illegal key in product %A : key %A, value %A",
     "mauvaise cle dans le product %A : cle : %A, valeur : %A"},
    {"internal.not-a-product", "%A is not a product", "%A n'est pas un produit"},
};

void remove_product(Word symbol)
{
    // A non-symbol is reported under remove-product's name with errsym, and nothing is removed.
    if (!is_symbol(symbol)) {
        raise(SYM("internal.remove-product"), SYM("errsym"), symbol);
        return;
    }
    call(SYM("htrem"), registry(), symbol);
}

Word add_product(Word product)
{
    // The product is stored under its own name field, so a later product with the same name
    // replaces the earlier one; a non-product gives raise's result instead of the product.
    if (!call(SYM("internal.productp"), product)) return raise(SYM("internal.add-product"), SYM("internal.not-a-product"), product);
    call(SYM("internal.htref-set"), registry(), call(SYM("internal.product-name"), product), product);
    return product;
}

// A documentation is a string or a list of strings.
bool documentation_p(Word x)
{
    if (is_string(x)) return true;
    // Each element of a list must be a string and the list must end in (): ("a" "b") and () pass,
    // while ("a" 1) fails at the element and ("a" . "b") fails at the tail.
    for (; is_cons(x); x = ll_cdr(x))
        if (!is_string(ll_car(x))) return false;
    return x == 0;
}

// Keeps raise's value for the caller and returns false, so each refusal in take_pair is a single
// return statement.
bool bad_value(Word caller, Word kind, Word symbol, Word key, Word value, Word *report)
{
    *report = raise(caller, SYM("internal.bad-key-value"), kind, symbol, key, value);
    return false;
}

// The value of one pair stored in its place of values (id, date, version,
// version-string, documentation); false with the report when refused.
bool take_pair(Word caller, Word symbol, Word key, Word value, Word *values, Word *report)
{
    // Places 0 to 4 hold the id, date, version, version-string and documentation in the argument
    // order of internal.%make-product; a key given twice keeps its last accepted value, and the
    // date is taken unchecked.
    if (key == KEY("id")) {
        if (!is_string(value)) return bad_value(caller, SYM("string"), symbol, key, value, report);
        values[0] = value;
    } else if (key == KEY("date")) {
        values[1] = value;
    } else if (key == KEY("version")) {
        if (!is_float(value)) return bad_value(caller, SYM("float"), symbol, key, value, report);
        values[2] = value;
    } else if (key == KEY("version-string")) {
        if (!is_string(value)) return bad_value(caller, SYM("string"), symbol, key, value, report);
        values[3] = value;
    } else if (key == KEY("documentation")) {
        // The kind reported here is the keyword :string, not the symbol string used for id and
        // version-string.
        if (!documentation_p(value)) return bad_value(caller, KEY("string"), symbol, key, value, report);
        values[4] = value;
    } else {
        *report = raise(caller, SYM("internal.illegal-key"), symbol, key, value);
        return false;
    }
    return true;
}

// A last key without its value is refused as an illegal key with ().
VLK_DEFUN(make_product, "internal.make-product", Word symbol, Rest pairs)
{
    if (!is_symbol(symbol)) return raise(SELF, SYM("internal.bad-key-value"), KEY("symbol"), symbol, KEY("name"), symbol);
    // The earlier product of this symbol is removed before any pair is checked, so a refused call
    // leaves no product registered for the symbol.
    remove_product(symbol);
    Word values[5] = {0, 0, 0, 0, 0}, report;
    for (long i = 0; i < pairs.n; i += 2) {
        // Pairs are read two at a time: with (:id "x" :version), n is 3, the pair at 0 passes, and
        // at i = 2 the lone :version is reported.
        if (i + 1 == pairs.n) return raise(SELF, SYM("internal.illegal-key"), symbol, pairs[i], 0);
        if (!take_pair(SELF, symbol, pairs[i], pairs[i + 1], values, &report)) return report;
    }
    // Keys not given stay 0, that is (), in their places.
    return add_product(call(SYM("internal.%make-product"), symbol, values[0], values[1], values[2], values[3], values[4]));
}

VLK_DEFUN(find_product, "internal.find-product", Word symbol)
{
    if (!is_symbol(symbol)) return raise(SELF, SYM("errsym"), symbol);
    return call(SYM("htref"), registry(), symbol);
}

VLK_DEFUN(product_names, "internal.product-names")
{
    Word table = registry(), names = 0;
    // Names are consed on the front, so the list comes out in the reverse of the iterator's order;
    // each name is slot 0 read through the iterator.
    for (Word it = call(SYM("internal.make-hash-iterator"), table); !call(SYM("internal.hash-iterator-empty-p"), table, it);
         it = call(SYM("internal.pop-hash-iterator"), table, it))
        names = ll_make_cons(call(SYM("internal.pointer-pointer-ref"), it, ll_int2obj(0)), names);
    return names;
}

void top_level()
{
    // The cell becomes a root before the table is stored in it, so the table is reachable from the
    // moment it is made.
    ll_check_in_roots(&registry_table, 1, VLK_SEG_PRIVATE_BSS);
    registry_table = call(SYM("make-hash-table"));
    call(SYM("add-feature"), SYM("product"));
    vlk::io::add_messages(messages);
}

}  // namespace

VLK_MODULE(vlkprodbe, "standard", top_level)
