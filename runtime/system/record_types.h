// Record types that run-time modules define at elaboration through the
// structures module: a structure of metaclass <structure-class> under
// <object>, for each field an unsafe accessor that is its own setf inverse
// and has an accessor macro, and a constructor taking the fields as keywords.
#pragma once

#include "vlk/kit_calls.h"

namespace vlk::records {

using kit::Word;

struct RecordType {
    const char *name;             // the structure's name, dotted ("internal.<zone>")
    const char *accessor_prefix;  // the accessors' names are this and the field's ("internal.zone-")
    const char *constructor;      // dotted name of the constructor, or nullptr for none
    const char *const *fields;    // field names in order, dotted when in a package ("internal.getter-fn")
    long field_count;
    const char *super = nullptr;  // dotted name of the superstructure; nullptr for <object>
};

// Defines the record type with one initfunction per field (a function of no
// argument, or one of the constants (), t and 0). Every symbol it binds is
// consed onto *kept, which the caller holds in a registered root: a symbol
// nothing references may vanish at a collection, and its binding with it.
// Each step is skipped while a module it needs is absent: the whole
// definition without the structures module, the setf inverses and accessor
// macros without the setf module or the hash tables that hold them.
void define_record_type(const RecordType &type, const Word *initfunctions, Word *kept);
// The same with () as the default of every field (at most 16 fields).
void define_record_type(const RecordType &type, Word *kept);

// An initfunction that stands for a constant: the function of false or zero
// when it is defined, else the constant itself, which structures read alike.
Word constant_initfunction(Word symbol, Word constant);

}  // namespace vlk::records
