// The positions of the fields of defstructure's descriptors: an instance of
// internal.<structd> or internal.<fieldd> is a row whose word i holds field i,
// in the order vlkstrs defines the fields.
#pragma once

namespace vlk::structd {
enum Field {
    definer,                // the defining macro, caller of every error
    name,                   // the structure's name
    super_structure,        // the super-structure's name or ()
    fieldds,                // the field descriptors, in definition order
    metaclass,              // <structure-class> or <function-class>
    fn_prototyper,          // the function prototyper form
    no_setfs_p,             // true: no setf declarations
    no_accessor_macros_p,   // true: no accessor macros
    no_accessors_p,         // true: no reader functions
    constructor,            // the constructor's name
    accessor_prefix,        // string or symbol before each accessor's field name
    accessor_package,       // package of the generated names (default:, or a package)
    no_constructor_p,       // true: no default constructor
    one_shots,              // the option fields already given
    kFieldCount
};
// The fields' names, in the same order.
inline constexpr const char *kNames[kFieldCount] = {
    "internal.definer",        "internal.name",          "internal.super-structure",
    "internal.fieldds",        "internal.metaclass",     "internal.fn-prototyper",
    "internal.no-setfs-p",     "internal.no-accessor-macros-p",
    "internal.no-accessors-p", "internal.constructor",   "internal.accessor-prefix",
    "internal.accessor-package", "internal.no-constructor-p", "internal.one-shots"};
}  // namespace vlk::structd

namespace vlk::fieldd {
enum Field {
    name,                  // the field's name
    structure_def,         // the owning structure descriptor
    initform,              // the default value form
    initform_supplied_p,   // never set by defstructure
    initarg,               // the constructor keyword
    accessor,              // the accessor's name
    one_shots,             // the field options already given
    kFieldCount
};
inline constexpr const char *kNames[kFieldCount] = {
    "internal.name",    "internal.structure-def", "internal.initform", "internal.initform-supplied-p",
    "internal.initarg", "internal.accessor",      "internal.one-shots"};
}  // namespace vlk::fieldd
