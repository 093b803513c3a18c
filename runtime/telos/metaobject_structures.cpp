// Definition of the metaobject structures from their slot tables: the fields
// and keywords, the unchecked accessors and constructors, and the check of
// the positions that C++ code reads against those the structure facility
// computed.
#include "telos/metaobject_structures.h"

#include "vlk/module_kit.h"

namespace vlk::telos {
namespace {
using kit::Word;

Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
Word vector_of(long n) { return llv_make_vector(n * VLK_WORD_BYTES, 0); }
// The setf registry and the macro table are kept in hash tables: both are
// used once the hash-table module is there.
bool defined(Word s) { return kit::fbound(s) && kit::fbound(symbol("make-hash-table")); }

// The names these structures bind, kept from a root: a symbol that nothing
// references may vanish at a collection, with its function.
Word kept_names;
void keep(Word name)
{
    static bool registered;
    if (!registered) {
        ll_check_in_roots(&kept_names, 1, VLK_SEG_PRIVATE_BSS);
        registered = true;
    }
    kept_names = ll_make_cons(name, kept_names);
}

// The position of a field in a structure's field names, as a fixnum, or ().
extern "C" Word position_of_field(Word, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    Word structure = va_arg(ap, Word), field = va_arg(ap, Word);
    va_end(ap);
    Word names = kit::call(symbol("internal.structure-field-names"), structure);
    for (size_t i = 0; i < ll_vector_length(names); i++)
        if (ll_row_ref(names, i) == field) return ll_int2obj(long(i));
    return 0;
}

}  // namespace

void define_structure(const StructureSpec &spec, bool accessor_macros)
{
    Word name = symbol(spec.name), metaclass = symbol(spec.metaclass);
    Word names = vector_of(spec.slot_count), initfunctions = vector_of(spec.slot_count),
         keywords = vector_of(spec.slot_count);
    for (long i = 0; i < spec.slot_count; i++) {
        const OwnSlot &s = spec.slots[i];
        Word field = symbol(s.slot);
        ll_row_set(names, size_t(i), field);
        if (*s.initfunction) ll_row_set(initfunctions, size_t(i), ll_symbol_function(symbol(s.initfunction)));
        ll_row_set(keywords, size_t(i), kit::call(symbol("keyword"), 0, kit::call(symbol("id-name"), field)));
    }
    Word prototyper = *spec.prototyper ? ll_symbol_function(symbol(spec.prototyper)) : 0;
    kit::call(symbol("internal.make-structure"), name, symbol(spec.super), names, initfunctions, keywords, metaclass,
              prototyper);
    for (long i = 0; i < spec.slot_count; i++) {
        const OwnSlot &s = spec.slots[i];
        if (!*s.accessor) continue;
        Word accessor = symbol(s.accessor), field = symbol(s.slot);
        keep(accessor);
        if (accessor_macros) {
            Word expander = kit::call(symbol("internal.make-accessor-macro"), name, field, metaclass, accessor,
                                      symbol("unsafe"));
            if (defined(symbol("walk.add-macro"))) kit::call(symbol("walk.add-macro"), accessor, expander);
        } else {
            ll_set_symbol_function(accessor, kit::call(symbol("internal.make-accessor"), name, field, metaclass,
                                                       accessor, symbol("unsafe")));
        }
        if (defined(symbol("internal.put-setf-inverse")))
            kit::call(symbol("internal.put-setf-inverse"), accessor, accessor);
    }
    if (*spec.constructor) keep(symbol(spec.constructor));
    if (*spec.constructor)
        ll_set_symbol_function(symbol(spec.constructor),
                               kit::call(symbol("internal.find-structure-constructor"), name));
}

void check_positions(const char *structure, const kit::SlotPosition *table, long n)
{
    Word position_of = lli_make_function(&position_of_field, 0, 0);
    kit::check_slot_positions(symbol(structure), position_of, table, n);
}

}  // namespace vlk::telos
