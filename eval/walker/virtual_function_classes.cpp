// Module vlkvirfuns: the classes of virtual functions, their method functions
// and the slot class of the slots that hold one method function per instance.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

// Every SYM(...) in this file names one of these symbols.
VLK_LITERALS(sym("telos.make-class"), sym("keyword"), sym("id-name"), sym("telos.find-slot-reader"),
             sym("telos.find-slot-writer"), sym("internal.put-setf-inverse"), sym("find-class"),
             sym("telos.make-predicate-generic-function"), sym("finalize-inheritance"),
             sym("telos.unknown-virtual-function"), sym("telos.no-next-method"), sym("error"),
             sym("internal.find-message-error"), sym("false"), sym("plref"), sym("functionp"), sym("errfun"),
             sym("telos.virtual-function-prototyper"), sym("telos.add-accessor-macro"),
             sym("telos.%virtual-method-function-next-method-function"), sym("<virtual-method-function>"),
             sym("telos.next-method-function"))

Word key(const char *name) { return call(SYM("keyword"), Word(0), ll_make_string_copying_c(name)); }
// Takes the whole dotted name as is, for names such as the built setf writer names that this
// module makes at run time.
Word symbol(const char *dotted) { return vlk_string2symbol(dotted); }
// Builds a two-element proper list ending in 0.
Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }

// The function whose copy a new virtual function or method function is.
VLK_DEFUN(prototyper, "telos.virtual-function-prototyper", Word list)
{
    // The prototype is the value under the prototype keyword of the list passed in. A value that
    // functionp rejects is handed to errfun through raise and never returned.
    Word f = call(SYM("plref"), list, key("prototype"));
    if (!call(SYM("functionp"), f)) return raise(SELF, SYM("errfun"), f);
    return f;
}

// The no-next-method function: signals with its arguments.
VLK_ENTRY(no_next_method, "telos.no-next-method-function", Rest args)
{
    // error gets telos.unknown-virtual-function first, then the message text found for
    // telos.no-next-method, then the arguments of the failed call as one list.
    return call(SYM("error"), SYM("telos.unknown-virtual-function"),
                call(SYM("internal.find-message-error"), SYM("telos.no-next-method")), list_of(args));
}
// This is the initfunction of the next-method-function slot, so a method function with no next
// method gets a function that signals when called.
VLK_ENTRY(make_no_next_method, "telos.make-no-next-method-function")
{
    return lli_make_function(&entry<no_next_method>, 0, 0);
}
// The default of the method-slot slot: the symbol vtable.
VLK_ENTRY(vtable_default, "telos.vtable-default") { return vlk_string2symbol("vtable"); }

// (name: N keywords: (K) initfunction: F)
Word slot_spec(const char *name, const char *initarg, Word initfunction)
{
    // Builds the spec back to front. For "telos.base-class", "base-class" and F the result is
    // (name: telos.base-class keywords: (base-class) initfunction: F).
    Word spec = list2(key("initfunction"), initfunction);
    spec = ll_make_cons(key("keywords"), ll_make_cons(ll_make_cons(key(initarg), 0), spec));
    return ll_make_cons(key("name"), ll_make_cons(symbol(name), spec));
}

// The module's root words: top_level registers st with ll_check_in_roots before anything is stored
// in it.
struct Kept {
    // Grows by two symbols for each reader call and by one for the predicate, so all of them stay
    // reachable.
    Word names;  // the readers' and writers' symbols
} st;

// Binds the reader and its writer telos._setf_for_<reader>, the setf inverse.
void reader(const char *klass, const char *slot, const char *name)
{
    // The reader symbol is passed to telos.find-slot-reader, and the function that call returns is
    // bound to that same symbol.
    Word r = symbol(name);
    ll_set_symbol_function(r, call(SYM("telos.find-slot-reader"), symbol(klass), symbol(slot), r));
    // snprintf below rewrites the whole buffer. A name longer than 160 bytes is cut short.
    char buffer[160] = "telos._setf_for_";
    const char *bare = name;
    // bare ends up as the text after the last dot. For example,
    // "telos.virtual-function-base-class" yields "virtual-function-base-class", so the writer is
    // telos._setf_for_virtual-function-base-class.
    for (const char *p = name; *p; p++)
        if (*p == '.') bare = p + 1;
    snprintf(buffer, sizeof buffer, "telos._setf_for_%s", bare);
    Word w = symbol(buffer);
    ll_set_symbol_function(w, call(SYM("telos.find-slot-writer"), symbol(klass), symbol(slot), w));
    // Records the writer as the reader's setf inverse, so a setf of the reader form calls the
    // writer.
    call(SYM("internal.put-setf-inverse"), r, w);
    st.names = ll_make_cons(r, ll_make_cons(w, st.names));
}

// Makes a class with exactly one direct superclass and finalizes its inheritance before returning
// it. top_level binds the readers only after all three classes are defined this way.
Word define(const char *metaclass, const char *name, const char *super, Word slots, Word options)
{
    Word klass = call(SYM("telos.make-class"), symbol(metaclass), symbol(name), ll_make_cons(symbol(super), 0), slots,
                      options);
    call(SYM("finalize-inheritance"), klass);
    return klass;
}

void top_level()
{
    ll_check_in_roots(&st.names, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // The function of false is the initfunction of the slots base-class, virtual-method and
    // virtual-initfunction.
    Word none = ll_symbol_function(SYM("false"));
    // Both function classes get this option, so their instances are built from the function given
    // under the prototype keyword.
    Word prototyper = list2(key("function-prototyper"), ll_symbol_function(SYM("telos.virtual-function-prototyper")));
    // The initargs base-class and table-slot are the keywords that make_virtual_function passes.
    // The method slot defaults to the symbol vtable.
    define("<function-class>", "<virtual-function>", "<generic-function>",
           list2(slot_spec("telos.base-class", "base-class", none),
                 slot_spec("telos.method-slot", "table-slot", lli_make_function(&entry<vtable_default>, 0, 0))),
           prototyper);
    // Each method function starts with a no-next-method function in its next-method-function slot.
    define("<function-class>", "<virtual-method-function>", "<function>",
           ll_make_cons(slot_spec("telos.next-method-function", "next-method-function",
                                  lli_make_function(&entry<make_no_next_method>, 0, 0)),
                        0),
           prototyper);
    // A slot kind rather than a function class: a structure class under <local-slot>, with no
    // options.
    define("<structure-class>", "<virtual-method-slot>", "<local-slot>",
           list2(slot_spec("telos.virtual-method", "virtual-method", none),
                 slot_spec("telos.virtual-initfunction", "virtual-initfunction", none)),
           0);
    reader("<virtual-function>", "telos.base-class", "telos.virtual-function-base-class");
    reader("<virtual-function>", "telos.method-slot", "telos.virtual-function-method-slot");
    reader("<virtual-method-function>", "telos.next-method-function",
           "telos.virtual-method-function-next-method-function");
    // The inline read of the next-method function, its own setf inverse.
    Word inline_reader = SYM("telos.%virtual-method-function-next-method-function");
    call(SYM("telos.add-accessor-macro"), inline_reader, SYM("<virtual-method-function>"),
         SYM("telos.next-method-function"));
    // The inline form is made its own setf inverse, so setf of it uses the same accessor macro.
    call(SYM("internal.put-setf-inverse"), inline_reader, inline_reader);
    reader("<virtual-method-slot>", "telos.virtual-method", "telos.virtual-method-slot-virtual-method");
    reader("<virtual-method-slot>", "telos.virtual-initfunction", "telos.virtual-method-slot-initfunction");
    // The predicate is made from the class found by name. It is bound to the plain symbol
    // virtual-method-slot-p, which the other module calls.
    Word p = symbol("virtual-method-slot-p");
    ll_set_symbol_function(p, call(SYM("telos.make-predicate-generic-function"), p,
                                   call(SYM("find-class"), symbol("<virtual-method-slot>")), ll_t()));
    st.names = ll_make_cons(p, st.names);
}

}  // namespace

// Registers vlkvirfuns under "standard", with top_level run to initialize it.
VLK_MODULE(vlkvirfuns, "standard", top_level)
