// The dynamic stack's internals, shared by the stack's own files.
#pragma once

#include "vlk/stack.h"

namespace vlk {

struct Frame {
    LL_object type, w1, w2, w3;
};
static_assert(sizeof(Frame) == LL_FRAME_WORDS * VLK_WORD_BYTES);

// The stack pointer (address of the top frame), the stack end (the last frame
// that may be used) and the value of the last throw: registered roots.
struct StackState {
    LL_object pointer, end, throw_value;
};
extern StackState stack;

inline Frame *frame_at(LL_object address) { return reinterpret_cast<Frame *>(address); }
inline LL_object frame_word(Frame *f) { return reinterpret_cast<LL_object>(f); }
inline Frame *top() { return frame_at(stack.pointer); }
inline void set_top(Frame *f) { stack.pointer = frame_word(f); }

// Word 6 of the walker's binding object holds the variable's current value.
inline LL_object &binding_value(LL_object binding) { return reinterpret_cast<LL_object *>(binding)[6]; }

// The owner of a vector frame (trailer or inline), else the frame itself: the
// first frame a downward walk looks at.
inline Frame *owner_of(Frame *f)
{
    if (f->type == LL_FRAME_TRAILER) return frame_at(f->w1);
    if (f->type == LL_FRAME_INLINE) return f - 1;
    return f;
}
inline Frame *real_top() { return owner_of(top()); }
// The frame below f (not frame 0), vectors skipped.
inline Frame *below(Frame *f) { return owner_of(f - 1); }
// The frame above f, vectors skipped; may lie above the top.
inline Frame *above(Frame *f)
{
    Frame *g = f + 1;
    if (g > top()) return g;
    if (g->type == LL_FRAME_HEADER) return frame_at(g->w1);
    if (g->type == LL_FRAME_INLINE) return g + 1;
    return g;
}

// Room for n new frames above the top (the overflow recovery may run first);
// returns the first of them, the top being the last.
Frame *push_frames(long n);
// Walk down from the top to the first frame at or below target, restoring the
// bindings passed; returns that frame (the owner when target is in a vector).
// The stack pointer is not changed.
Frame *pop_to(Frame *target);

// Symbols the stack names, made by ll_init_stack and held in a root: the kind
// symbols by frame type (0 for other types), the keywords of reified frames
// and the symbols of ll_multiple_nth's errors.
enum StackKeyword { kSymbolKey, kPreviousValueKey, kBindingKey, kFunctionKey, kArgumentsKey, kTagKey, kNodeKey };
struct StackSymbols {
    LL_object kinds[14];
    LL_object keywords[7];
    LL_object mref, bad_index, index_overflow;
};
extern StackSymbols stack_symbols;

// A throw left the native stack: the overflow margin is available again.
void vlk_native_stack_unwound();
// The address of a fault lies in or next to the native stack's guard region.
bool vlk_native_stack_fault_p(uintptr_t address);
// Maps the alternate signal stack and makes it the process's (once).
void vlk_init_signal_stack();

}  // namespace vlk
