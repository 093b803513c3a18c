// Making the walked tree's classes from their table entries.
#pragma once

#include "node_layout.h"
#include "vlk/module_kit.h"

namespace vlk::walk {

// Makes and finalizes the class of metaclass `metaclass` (a dotted name) from
// its entry; options are appended to its keyword: option. Returns the class.
LL_object make_node_class(const char *metaclass, const NodeClass &c, LL_object options = 0);
// Ends the process when a slot of the table is not where the class has it.
void check_node_positions(const char *klass, const kit::SlotPosition *table, long n);

}  // namespace vlk::walk
