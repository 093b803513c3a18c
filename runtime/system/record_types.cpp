// Defining record types through the structures module, for the modules whose
// records are structures made at elaboration (see record_types.h).
#include "record_types.h"

#include <cstdio>
#include <cstring>

namespace vlk::records {

using kit::call;
using kit::fbound;

namespace {

// Room for the longest accessor name of the library's record types.
constexpr size_t kNameBytes = 128;

Word new_vector(long n) { return llv_make_vector(n * VLK_WORD_BYTES, 0); }

Word keep(Word symbol, Word *kept)
{
    *kept = ll_make_cons(symbol, *kept);
    return symbol;
}

// A function cell holds a function object, never another value.
void bind(Word symbol, Word function)
{
    if (ll_functionp(function)) ll_set_symbol_function(symbol, function);
}

Word accessor_symbol(const RecordType &type, long i, Word *kept)
{
    char name[kNameBytes];
    // The accessor takes the field's name without its package.
    const char *field = strrchr(type.fields[i], '.');
    field = field ? field + 1 : type.fields[i];
    int n = snprintf(name, sizeof name, "%s%s", type.accessor_prefix, field);
    if (n < 0 || size_t(n) >= sizeof name) vlk_fatal("record accessor name too long");
    return keep(vlk_string2symbol(name), kept);
}

// The setf registry and the macro table are hash tables: without the
// hash-table module they cannot be made, and nothing is registered.
bool registries_present()
{
    return fbound(VLK_NAMED("internal.put-setf-inverse")) && fbound(VLK_NAMED("walk.add-macro")) &&
           fbound(VLK_NAMED("make-hash-table"));
}

// The accessor of field i, bound to its symbol, its own setf inverse, with
// its accessor macro.
void define_accessor(Word structure, Word field, Word accessor)
{
    Word metaclass = VLK_NAMED("<structure-class>"), unsafe = VLK_NAMED("unsafe");
    Word function = call(VLK_NAMED("internal.make-accessor"), structure, field, metaclass, accessor, unsafe);
    bind(accessor, function);
    if (!registries_present()) return;
    call(VLK_NAMED("internal.put-setf-inverse"), accessor, accessor);
    Word expander = call(VLK_NAMED("internal.make-accessor-macro"), structure, field, metaclass, accessor, unsafe);
    call(VLK_NAMED("walk.add-macro"), accessor, expander);
}

}  // namespace

void define_record_type(const RecordType &type, const Word *initfunctions, Word *kept)
{
    if (!fbound(VLK_NAMED("internal.make-structure"))) return;
    Word structure = keep(vlk_string2symbol(type.name), kept);
    long n = type.field_count;
    Word fields = new_vector(n), defaults = new_vector(n);
    for (long i = 0; i < n; i++) {
        ll_row_set(fields, size_t(i), vlk_string2symbol(type.fields[i]));
        ll_row_set(defaults, size_t(i), initfunctions[i]);
    }
    Word super = type.super ? vlk_string2symbol(type.super) : VLK_NAMED("<object>");
    call(VLK_NAMED("internal.make-structure"), structure, super, fields, defaults);
    for (long i = 0; i < n; i++)
        define_accessor(structure, ll_row_ref(fields, size_t(i)), accessor_symbol(type, i, kept));
    if (!type.constructor) return;
    Word constructor = keep(vlk_string2symbol(type.constructor), kept);
    bind(constructor, call(VLK_NAMED("internal.find-structure-constructor"), structure));
}

void define_record_type(const RecordType &type, Word *kept)
{
    const Word nils[16] = {};
    if (type.field_count > 16) vlk_fatal("record type with too many fields");
    define_record_type(type, nils, kept);
}

Word constant_initfunction(Word symbol, Word constant)
{
    return fbound(symbol) ? ll_symbol_function(symbol) : constant;
}

}  // namespace vlk::records
