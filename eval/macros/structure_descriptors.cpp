// Module vlkstrs: the two descriptor structures defstructure fills while it
// parses a definition (internal.<structd>, internal.<fieldd>), the setf
// inverses of slot-value and internal.structure-access, and the low-level
// access macros internal.structure-access and internal.function-ref into
// which the accessor macros of every structure expand.
#include "forms.h"
#include "structure_descriptors.h"
#include "system/record_types.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;
using vlk::records::RecordType;

VLK_LITERALS(sym("case-level"), sym("debug"), sym("interactive"), sym("t"), sym("let"), sym("setf"),
             sym("local-new-value"), sym("internal.safe-structure-ref"), sym("internal.safe-structure-set"),
             sym("internal.ptr-row-ref"), sym("function-user-field"), sym("defstructure"), kw("default"),
             elab(sym("slot-value")), elab(sym("internal.slot-value-set")), elab(sym("internal.structure-access")),
             elab(sym("internal.function-ref")), elab(sym("internal.put-setf-inverse")), elab(sym("false")))

// Every symbol the descriptors bind, kept in a root so that none is collected
// with its binding.
Word kept_symbols;

// An initfunction answering the constant in its system field.
VLK_ENTRY(constant_initfunction, "internal.constant-initfunction", Self self) { return self.system_field(0); }

void define_descriptors()
{
    const RecordType structd = {"internal.<structd>", "internal.structd-", "internal.make-structd", vlk::structd::kNames,
                                vlk::structd::kFieldCount};
    Word defaults[vlk::structd::kFieldCount];
    for (Word &d : defaults) d = ll_symbol_function(SYM("false"));
    defaults[vlk::structd::definer] = closure(&entry<constant_initfunction>, SYM("defstructure"));
    defaults[vlk::structd::accessor_package] = closure(&entry<constant_initfunction>, KEY("default"));
    vlk::records::define_record_type(structd, defaults, &kept_symbols);
    const RecordType fieldd = {"internal.<fieldd>", "internal.fieldd-", "internal.make-fieldd", vlk::fieldd::kNames,
                               vlk::fieldd::kFieldCount};
    vlk::records::define_record_type(fieldd, &kept_symbols);
}

// (case-level ((debug interactive) CHECKED) (t UNCHECKED))
Word by_level(Word checked, Word unchecked)
{
    return list(SYM("case-level"), list(list(SYM("debug"), SYM("interactive")), checked), list(SYM("t"), unchecked));
}

VLK_ENTRY(structure_access_expander, "internal.structure-access", Word object, Word index, Word structure,
          Word accessor, Opt new_value)
{
    if (!new_value.given)
        return by_level(list(SYM("internal.safe-structure-ref"), object, index, structure, accessor),
                        list(SYM("internal.ptr-row-ref"), object, index));
    Word local = SYM("local-new-value");
    Word unchecked = list(SYM("let"), list(list(local, new_value.value)),
                          list(SYM("setf"), list(SYM("internal.ptr-row-ref"), object, index), local));
    return by_level(list(SYM("internal.safe-structure-set"), object, index, structure, accessor, new_value.value),
                    unchecked);
}

// Fields of function classes have no checked variant.
VLK_ENTRY(function_ref_expander, "internal.function-ref", Word object, Word index, Word, Word, Opt new_value)
{
    Word access = list(SYM("function-user-field"), object, index);
    return new_value.given ? list(SYM("setf"), access, new_value.value) : access;
}

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    define_descriptors();
    call(SYM("internal.put-setf-inverse"), SYM("slot-value"), SYM("internal.slot-value-set"));
    call(SYM("internal.put-setf-inverse"), SYM("internal.structure-access"), SYM("internal.structure-access"));
    define_macro("internal.structure-access", &entry<structure_access_expander>);
    define_macro("internal.function-ref", &entry<function_ref_expander>);
}

}  // namespace

VLK_MODULE(vlkstrs, "standard", top_level)
