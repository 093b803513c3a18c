// Classes of the stream modules described by tables: each slot with its
// initarg and default, each class with its predicate and positional
// constructor, made through the object system's protocol.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::io {

// What a slot holds in a new instance when no initarg gives it.
enum Default {
    NO_DEFAULT,     // unbound
    NIL,            // ()
    FIXNUM,         // the fixnum n
    BUFFER_SIZE,    // the kernel's descriptor buffer size
    SPACES,         // a new string of n spaces
    BUFFER_SPACES,  // a new string of as many spaces as the buffer size
    PACKAGE,        // the value of internal.default-stream-package now
    PROMPT,         // the one default prompt string
};

struct SlotSpec {
    const char *name;     // dotted name of the slot's symbol
    const char *keyword;  // initarg keyword without its colon, or ""
    Default kind;
    long n;
};

struct ClassSpec {
    const char *name;
    const char *super;
    const SlotSpec *slots;
    long slot_count;
    const char *predicate;        // or ""
    const char *constructor;      // or ""
    const char *const *keywords;  // the constructor's positional keywords, in order
    long keyword_count;
};

// An accessor (name, class, slot).
struct Accessor {
    const char *name;
    const char *klass;
    const char *slot;
};

// Makes, finalizes and names the class, its predicate and its constructor.
LL_object make_spec_class(const ClassSpec &c);
// Accessor macros with their setf inverses, once the object system can make
// them; nothing before.
void define_accessor_macros(const Accessor *accessors, long n);
// Binds the reader function of the slot to the accessor's name.
void bind_reader(const Accessor &a);
// Checks the positions of the table against the named class.
void check_class_positions(const char *klass, const kit::SlotPosition *table, long n);

}  // namespace vlk::io
