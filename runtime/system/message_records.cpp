// Module vlkmsgs: the message record <message>, a structure of two fields, the
// English and the French text of one message; its unsafe accessors, each its
// own setf inverse, and its constructor internal.make-message.
//
// The structure, its accessors and its constructor are made by the structure
// module's functions, called through their symbols at elaboration.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("<message>")), elab(sym("<object>")), elab(sym("<structure-class>")), elab(sym("unsafe")),
             elab(sym("vector")), elab(sym("internal.make-structure")), elab(sym("internal.make-accessor")),
             elab(sym("internal.put-setf-inverse")), elab(sym("internal.find-structure-constructor")),
             elab(sym("internal.make-message")), elab(sym("internal.english-translation")),
             elab(sym("internal.french-translation")), elab(sym("internal.message-english-translation")),
             elab(sym("internal.message-french-translation")))

// Binds accessor to the unsafe reader-writer of field and registers it as its
// own setf inverse.
void make_accessor(Word field, Word accessor)
{
    Word f = call(SYM("internal.make-accessor"), SYM("<message>"), field, SYM("<structure-class>"), accessor,
                  SYM("unsafe"));
    ll_set_symbol_function(accessor, f);
    call(SYM("internal.put-setf-inverse"), accessor, accessor);
}

void top_level()
{
    Word fields = call(SYM("vector"), SYM("internal.english-translation"), SYM("internal.french-translation"));
    call(SYM("internal.make-structure"), SYM("<message>"), SYM("<object>"), fields);
    make_accessor(SYM("internal.english-translation"), SYM("internal.message-english-translation"));
    make_accessor(SYM("internal.french-translation"), SYM("internal.message-french-translation"));
    ll_set_symbol_function(SYM("internal.make-message"),
                           call(SYM("internal.find-structure-constructor"), SYM("<message>")));
}

}  // namespace

VLK_MODULE(vlkmsgs, "standard", top_level)
