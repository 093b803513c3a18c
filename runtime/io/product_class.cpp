// Module vlkprods: the record of a product (internal.<product>): its symbol,
// identifier, date, numeric version, version text, documentation and a path
// kept for its users; its readers, its positional constructor
// internal.%make-product and the predicate internal.productp.
//
// The record is defined through the structures module, which makes it a class
// of metaclass <structure-class> under <object>.
#include "io/io_kit.h"
#include "system/record_types.h"

namespace {
using namespace vlk::kit;
using vlk::records::constant_initfunction;
using vlk::records::define_record_type;

VLK_LITERALS(sym("localtime"), elab(kw("name")), elab(kw("id")), elab(kw("date")), elab(kw("version")),
             elab(kw("version-string")), elab(kw("documentation")), elab(sym("false")), elab(sym("zero")),
             elab(flt(0.0)), elab(str("A product.")), elab(sym("internal.<product>")), elab(sym("telos.find-class")),
             elab(sym("make-constructor")), elab(sym("telos.make-predicate-generic-function")),
             elab(sym("prin-object")), elab(sym("telos.named-object-printer")), elab(sym("<object>")),
             elab(sym("internal.%make-product")), elab(sym("internal.productp")), elab(sym("list")))

// The symbols of the record, its readers and its constructor.
Word kept_symbols;

constexpr const char *fields[] = {"internal.name",           "internal.id",            "internal.date",
                                  "internal.version",        "internal.version-string", "internal.documentation",
                                  "internal.path"};

// The defaults that are neither () nor 0: a constant held in the function.
VLK_ENTRY(constant_default, "<product>-lambda", Self self) { return self.system_field(0); }
// The date of a product made without one: now, in local time.
VLK_ENTRY(date_default, "<product>-lambda") { return call(SYM("localtime")); }

VLK_ENTRY(prin_product_method, "prin-object", Word next, Word zero, Word product, Word stream)
{
    return call(VLK_NAMED("telos.named-object-printer"), product, stream);
}

Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    Word nil = constant_initfunction(SYM("false"), 0);
    Word defaults[] = {nil,
                       constant_initfunction(SYM("zero"), ll_int2obj(0)),
                       vlk_elab_make_initialized_function(&entry<date_default>, 0, 0),
                       closure(&entry<constant_default>, FLT(0.0)),
                       nil,
                       closure(&entry<constant_default>, STR("A product.")),
                       nil};
    define_record_type({"internal.<product>", "internal.product-", nullptr, fields, 7}, defaults, &kept_symbols);
    Word klass = call(SYM("telos.find-class"), SYM("internal.<product>"));
    Word keywords = call(SYM("list"), KEY("name"), KEY("id"), KEY("date"), KEY("version"), KEY("version-string"),
                         KEY("documentation"));
    ll_set_symbol_function(SYM("internal.%make-product"),
                           call(SYM("make-constructor"), klass, keywords, SYM("internal.%make-product")));
    ll_set_symbol_function(SYM("internal.productp"), call(SYM("telos.make-predicate-generic-function"),
                                                          SYM("internal.productp"), SYM("internal.<product>")));
    if (fbound(SYM("telos.named-object-printer")))
        vlk::io::add_method_when_generic(SYM("prin-object"), 2, list2(SYM("internal.<product>"), SYM("<object>")),
                                         closure(&entry<prin_product_method>));
}

}  // namespace

VLK_MODULE(vlkprods, "standard", top_level)
