// Definition of the metaobject structures from their slot tables, shared by
// the modules vlktls0s, vlktls1s and vlktls2s.
#pragma once

#include "telos/layouts.h"

namespace vlk::telos {

// One metaobject structure: its name, its super structure, its own slots,
// its metaclass (<structure-class> or <function-class>), the name of its
// function prototyper's function ("" for none) and the name its constructor
// is bound to.
struct StructureSpec {
    const char *name;
    const char *super;
    const OwnSlot *slots;
    long slot_count;
    const char *metaclass;
    const char *prototyper;
    const char *constructor;
};

// Makes the structure with internal.make-structure, binds its unchecked
// accessors (each its own setf inverse) and its constructor. With
// accessor_macros, the accessors are walker macros instead of functions.
void define_structure(const StructureSpec &spec, bool accessor_macros = false);

// Checks the positions a table assumes against the structure's fields.
void check_positions(const char *structure, const kit::SlotPosition *table, long n);

}  // namespace vlk::telos
