// Making the walked tree's classes from their table entries.
#pragma once

#include "node_layout.h"
#include "vlk/module_kit.h"

namespace vlk::walk {

// Makes and finalizes the class of metaclass `metaclass` (a dotted name) from
// its entry and the accessor macros of its slots; options are appended to its
// keyword: option. Returns the class.
LL_object make_node_class(const char *metaclass, const NodeClass &c, LL_object options = 0);
// Makes a definition class of definition type `type` from its entry, binds
// its positional constructor of (context environment) to %make-NAME, enters
// it in the constructor table and registers the class; returns the class.
LL_object make_definition_class(const NodeClass &c, const char *type);
// Binds name to a generic function of one argument whose methods answer ()
// for any object and the object itself for an instance of klass.
void define_class_test(const char *name, const char *klass);
// Binds name to the predicate generic function of klass: t for its instances.
void define_class_predicate(const char *name, const char *klass);
// Ends the process when a slot of the table is not where the class has it.
void check_node_positions(const char *klass, const kit::SlotPosition *table, long n);

}  // namespace vlk::walk
