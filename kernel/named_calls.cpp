// The Velk functions the kernel calls by their dotted names: each name is
// interned once into a kernel cell (a root, so a restored image keeps it), and
// the function is called through the symbol's function cell at each use.
#include "named_calls.h"

#include <cstring>

#include "vlk/calls.h"
#include "vlk/symbols.h"

namespace vlk {

namespace {

struct NamedCell {
    const char *name;
    LL_object symbol;
};

NamedCell named[] = {
    {"internal.perform-calls-before-save-image", 0},
    {"internal.perform-calls-after-save-image", 0},
    {"internal.codeptr-clans-indices", 0},
};

LL_object *cell_of(const char *dotted_name)
{
    for (NamedCell &n : named)
        if (strcmp(n.name, dotted_name) == 0) return &n.symbol;
    return nullptr;
}

}  // namespace

LL_object call_named_if_defined(const char *dotted_name, bool *defined)
{
    LL_object *cell = cell_of(dotted_name);
    LL_object f = cell ? named_function(cell, dotted_name) : 0;
    bool is_defined = f && ll_row_clan_word(f) != LL_CW_UNDEFINED_FUNCTION;
    if (defined) *defined = is_defined;
    return is_defined ? call_velk(f) : 0;
}

}  // namespace vlk
