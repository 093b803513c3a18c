// What the debugger and the interpreter see of the dynamic stack: frame kinds,
// reified frames, frame listings and the native stack's words; and the
// stack's start-up.
#include <pthread.h>

#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "vlk/symbols.h"
#include "stack.h"
#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/state.h"

namespace vlk {
// Filled in by ll_init_stack, which also registers it as roots.
StackSymbols stack_symbols;
}

using namespace vlk;

namespace {

struct Kind {
    int type;
    const char *name;
};
// The frame types that have a symbol name; stack_symbols.kinds is indexed by these types, and
// types not listed keep 0.
constexpr Kind kKinds[] = {
    {LL_FRAME_DYNAMIC, "<dynamic-binding-frame>"}, {LL_FRAME_LEXICAL, "<lexical-frame>"},
    {LL_FRAME_PROTECT, "<protect-frame>"},         {LL_FRAME_UNWIND, "<unwind-frame>"},
    {LL_FRAME_MULTIPLE, "<multiple-frame>"},       {LL_FRAME_CALL, "<function-call-frame>"},
    {LL_FRAME_CATCH, "<catch-frame>"},             {LL_FRAME_NODE, "<node-frame>"},
    {LL_FRAME_BOTTOM, "<bottom-frame>"},           {LL_FRAME_INTERP, "<interpretation-frame>"},
};
// In StackKeyword order.
constexpr const char *kKeywords[] = {"symbol", "previous-value", "binding", "function", "arguments", "tag", "node"};

// A frame inside a vector reports its owner's kind; a type outside 0..13, or one with no name,
// gives 0.
LL_object kind_of(Frame *f)
{
    long type = long(owner_of(f)->type);
    return type >= 0 && type < 14 ? stack_symbols.kinds[type] : 0;
}

LL_object keyword(StackKeyword k) { return stack_symbols.keywords[k]; }

// (kind key1 value1 [key2 value2]) built from the end.
LL_object reified(LL_object kind, LL_object k1, LL_object v1, LL_object k2 = 0, LL_object v2 = 0)
{
    // Built from the end so the pairs come out in argument order, giving (kind k1 v1 k2 v2); a
    // zero k2 drops the second pair, and a zero k1 as well leaves (kind).
    LL_object list = 0;
    if (k2) list = ll_make_cons(k2, ll_make_cons(v2, list));
    if (k1) list = ll_make_cons(k1, ll_make_cons(v1, list));
    return ll_make_cons(kind, list);
}

LL_object argument_vector(Frame *f)
{
    long n = long(f->w2);
    // A fresh vector of n words, so the reified frame does not share the frame's argument storage.
    LL_object v = llv_make_vector(n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) ll_row_set(v, size_t(i), reinterpret_cast<LL_object *>(f->w3)[i]);
    return v;
}

// The word as an unsigned number, for the %lx formats.
unsigned long X(LL_object w) { return (unsigned long)w; }

void print_values(FILE *file, long n, LL_object words)
{
    for (long i = 0; i < n; i++)
        fprintf(file, "\tvalue[%ld]: %lx\n\r", i, X(reinterpret_cast<LL_object *>(words)[i]));
}

uintptr_t native_stack_bottom()
{
    // A recorded bottom wins. Otherwise this thread's stack ends at the lowest address plus the
    // size, both from pthread_attr_getstack; 0 when the attributes cannot be read.
    if (vlkcrtbss[VLK_BSS_STACK_BOTTOM]) return vlkcrtbss[VLK_BSS_STACK_BOTTOM];
    pthread_attr_t attr;
    void *low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(low) + size;
}

}  // namespace

extern "C" {

void ll_fprint_frame(FILE *file, LL_object frame)
{
    Frame *f = frame_at(frame);
    unsigned long a = X(frame);
    // Prints one line per frame, plus one line per value for call and multiple frames; every line
    // ends in \n\r.
    switch (f->type) {
    case LL_FRAME_DYNAMIC:
        fprintf(file, " %lx:\tdynamic binding\tsymbol: ", a);
        ll_prin_object(file, f->w1);
        fprintf(file, "\tvalue: %lx\n\r", X(f->w2));
        break;
    case LL_FRAME_CALL:
        fprintf(file, " %lx:\tcall frame\tfunction: %lx\tnb values: %ld\tvector: %lx\n\r", a, X(f->w1), long(f->w2),
                X(f->w3));
        print_values(file, long(f->w2), f->w3);
        break;
    case LL_FRAME_MULTIPLE:
        fprintf(file, " %lx:\tmultiple frame\tnb values: %ld\tvector: %lx\n\r", a, long(f->w1), X(f->w2));
        print_values(file, long(f->w1), f->w2);
        break;
    case LL_FRAME_PROTECT: fprintf(file, " %lx:\tprotect frame\tcleanup: %lx \n\r", a, X(f->w1)); break;
    case LL_FRAME_UNWIND:
        fprintf(file, " %lx:\tunwind frame\tdestination: %lx\tvalue: %lx\n\r", a, X(f->w1), X(f->w2));
        break;
    case LL_FRAME_LEXICAL:
        fprintf(file, " %lx:\tlexical binding\tbinding: %lx", a, X(f->w1));
        fprintf(file, "\tvalue: %lx\n\r", X(f->w2));
        break;
    case LL_FRAME_CATCH: fprintf(file, " %lx:\tcatch frame\tbuffer: %lx\ttag: %lx\n\r", a, X(f->w2), X(f->w1)); break;
    case LL_FRAME_NODE:
        fprintf(file, " %lx:\tnode frame\tnode: %lx\tstep: ", a, X(f->w1));
        ll_prin_object(file, f->w3);
        fprintf(file, "\n\r");
        break;
    case LL_FRAME_BOTTOM: fprintf(file, " %lx:\tbottom frame\n\r", a); break;
    case LL_FRAME_INTERP:
        fprintf(file, " %lx:\tinterpretation frame\tnode: %lx\tfun: %lx\n\r", a, X(f->w1), X(f->w2));
        break;
    default: fprintf(file, " %lx:\tunknown frame %d\n\r", a, int(f->type)); break;
    }
}

void ll_fprint_stack(FILE *file)
{
    fprintf(file, ";;; Stack Contents\n\r");
    // Runs from the top frame down to the first one, after which ll_previous_frame gives 0.
    for (LL_object f = frame_word(real_top()); f; f = ll_previous_frame(f)) ll_fprint_frame(file, f);
    fflush(file);
}

void ll_print_stack(void) { ll_fprint_stack(vlkstdout); }

// Prints to vlkstdout and returns 0.
LL_object ll_stack_trace(void)
{
    ll_print_stack();
    return 0;
}

LL_object ll_frame_type(LL_object frame) { return kind_of(frame_at(frame)); }

LL_object ll_reify_frame(LL_object frame)
{
    Frame *f = frame_at(frame);
    LL_object kind = kind_of(f);
    if (!kind) return 0;
    // Frame kinds with no symbol give 0. The keyword pairs carry the frame's words; a dynamic
    // frame, for example, gives (kind symbol w1 previous-value w2).
    switch (f->type) {
    case LL_FRAME_DYNAMIC: return reified(kind, keyword(kSymbolKey), f->w1, keyword(kPreviousValueKey), f->w2);
    case LL_FRAME_LEXICAL: return reified(kind, keyword(kBindingKey), f->w1, keyword(kPreviousValueKey), f->w2);
    case LL_FRAME_CALL: {
        LL_object arguments = argument_vector(f);
        return reified(kind, keyword(kFunctionKey), f->w1, keyword(kArgumentsKey), arguments);
    }
    case LL_FRAME_CATCH: return reified(kind, keyword(kTagKey), f->w1);
    case LL_FRAME_NODE:
    case LL_FRAME_INTERP: return reified(kind, keyword(kNodeKey), f->w1);
    // Protect, unwind, multiple and bottom frames give just (kind).
    default: return reified(kind, 0, 0);
    }
}

// Spill the registers into this frame, then hand every native stack word from
// here to the bottom to the function.
__attribute__((noinline)) void ll_map_c_stack(LL_object function)
{
    __builtin_unwind_init();
    // Its address marks where the walk starts.
    volatile LL_object here = 0;
    uintptr_t bottom = native_stack_bottom();
    // Starts at here's address rounded down to a word and climbs to the stack's high end; with a
    // bottom of 0, nothing is visited.
    for (uintptr_t p = reinterpret_cast<uintptr_t>(&here) & ~uintptr_t(VLK_WORD_BYTES - 1); p < bottom;
         p += VLK_WORD_BYTES)
        LL_FUNCALL(function, 1, *reinterpret_cast<LL_object *>(p));
}

void ll_init_stack(void)
{
    ll_init_static_table();
    // The symbols are registered as roots before any of them is made, so an allocation for a later
    // symbol cannot lose the ones already stored.
    ll_check_in_roots(reinterpret_cast<LL_object *>(&stack_symbols), sizeof stack_symbols / VLK_WORD_BYTES,
                      VLK_SEG_PRIVATE_BSS);
    LL_object interpreter = vlk_string2symbol("interpreter");
    // Each kind symbol is stored at the index of its frame type.
    for (const Kind &k : kKinds)
        stack_symbols.kinds[k.type] = vlk_symbol(interpreter, ll_make_string_copying_c(k.name));
    // The keywords are made in StackKeyword order.
    for (int i = 0; i < 7; i++) stack_symbols.keywords[i] = vlk_keyword(0, ll_make_string_copying_c(kKeywords[i]));
    stack_symbols.mref = vlk_string2symbol("mref");
    stack_symbols.bad_index = vlk_string2symbol("bad-multiple-index");
    stack_symbols.index_overflow = vlk_string2symbol("multiple-index-overflow");
}

}  // extern "C"
