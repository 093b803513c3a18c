// The dynamic stack: one array of four-word frames recording bindings, catch
// and protect points, argument lists and the interpreter's frames; throws walk
// it from the top down (frame kinds and vectors: include/vlk/stack.h).
#include "stack.h"

#include <cstdarg>
#include <cstring>

#include "roots.h"
#include "signals.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/state.h"
#include "vlk/symbols.h"

namespace vlk {

// Its three words are registered as roots by ll_activate_stack; pointer and end stay 0 until then.
StackState stack;

namespace {

// The number of frames the array holds; after activation stack.end points at the last of them.
constexpr long kFrames = LL_STACK_WORDS / LL_FRAME_WORDS;
// The whole array is registered as a root, but words_in_use limits the scan to the live frames.
alignas(16) LL_object stack_words[LL_STACK_WORDS];
// The four root registrations made by ll_activate_stack, which ll_deactivate_stack gives back.
long tickets[4];

Frame *first_frame() { return reinterpret_cast<Frame *>(stack_words); }

// The words of the frames up to the top: nothing above it is live, since a
// push moves the stack pointer before it writes the frame.
long words_in_use(const LL_object *, long n)
{
    // A pointer below the empty position, such as 0 before activation, makes the whole array
    // scanned. Otherwise the count runs through the top frame: a top at frame index 2 gives (2 +
    // 1) × 4 = 12 words, and an empty stack, one frame below the array, gives 0.
    if (stack.pointer < reinterpret_cast<LL_object>(stack_words) - sizeof(Frame)) return n;
    return long((stack.pointer + sizeof(Frame) - reinterpret_cast<LL_object>(stack_words)) / VLK_WORD_BYTES);
}

// Frames a vector of n words takes: one inline frame, or a header, n / 4 + 1
// frames of words and a trailer.
long vector_frames(long n) { return n <= 3 ? 1 : n / 4 + 3; }

// Restore the binding a frame records (no effect on other kinds).
void restore_binding(Frame *f)
{
    // A dynamic frame's w1 is the address of the value cell; a lexical frame's w1 is a binding
    // object, whose value word takes the saved value back.
    if (f->type == LL_FRAME_DYNAMIC)
        *reinterpret_cast<LL_object *>(f->w1) = f->w2;
    else if (f->type == LL_FRAME_LEXICAL)
        binding_value(f->w1) = f->w2;
}

// Exchange a binding frame's saved value with its cell's current value.
void swap_binding(Frame *f)
{
    // Used by the revert walks: swapping the same frame twice leaves both the cell and the frame
    // as they were.
    LL_object *place;
    if (f->type == LL_FRAME_DYNAMIC)
        place = reinterpret_cast<LL_object *>(f->w1);
    else if (f->type == LL_FRAME_LEXICAL)
        place = &binding_value(f->w1);
    else
        return;
    LL_object v = *place;
    *place = f->w2;
    f->w2 = v;
}

// Drop 100 frames, restoring their bindings, then report the overflow. When
// `error` returns, the push goes on in the room made.
void overflow()
{
    // stack.end is 0 before ll_activate_stack and after ll_deactivate_stack, so a push at those
    // times cannot be recovered.
    if (!stack.end) vlk_fatal("dynamic stack used before its activation");
    // pop_to restores each binding that is cut, and stops at the owner when the target falls
    // inside a vector, so the cut can be a few frames larger.
    Frame *f = pop_to(top() - LL_OVERFLOW_CUT_FRAMES);
    set_top(f);
    ll_runtime_error("Runtime stack overflow");
}

// Push a frame that owns a vector of n words; returns the owner, not written.
Frame *push_with_vector(long n, LL_object **words)
{
    // For example, n = 2 takes one inline frame whose w1..w3 hold the words; n = 5 takes 5 / 4 + 3
    // = 4 frames: a header, two frames of words (8 words, 5 of them used) and a trailer.
    long vf = vector_frames(n);
    // The owner is the first frame pushed and the vector's last frame becomes the top, so real_top
    // maps the top back to the owner.
    Frame *owner = push_frames(1 + vf);
    Frame *v = owner + 1;
    if (vf == 1) {
        v->type = LL_FRAME_INLINE;
        *words = &v->w1;
        return owner;
    }
    v->type = LL_FRAME_HEADER;
    // The header points past the trailer, so above() steps from the owner over the whole vector.
    v->w1 = frame_word(owner + vf + 1);
    *words = reinterpret_cast<LL_object *>(v + 1);
    Frame *trailer = owner + vf;
    trailer->type = LL_FRAME_TRAILER;
    // The trailer points back to the owner, so a downward walk that enters the vector from above
    // lands on the owner.
    trailer->w1 = frame_word(owner);
    return owner;
}

// All four words are written, so no word left by an earlier frame stays in the new one.
Frame *push_simple(LL_object type, LL_object w1, LL_object w2, LL_object w3)
{
    Frame *f = push_frames(1);
    f->type = type;
    f->w1 = w1;
    f->w2 = w2;
    f->w3 = w3;
    return f;
}

LL_object multiple_nth_error(LL_object message, LL_object index, LL_object count)
{
    // Calls the Velk error function with mref, the message symbol, the index and the count; a zero
    // count word passes only the first three.
    LL_object error_fn = ll_symbol_function(vlkcrtbss[VLK_BSS_ERROR]);
    LL_object args[4] = {stack_symbols.mref, message, index, count};
    return ll_array_apply(error_fn, count ? 4 : 3, args);
}

}  // namespace

Frame *push_frames(long n)
{
    Frame *t = top();
    // Overflow happens when the last new frame would pass the end: with the top at end - 1,
    // pushing 2 frames overflows while pushing 1 fits.
    if (t + n > frame_at(stack.end)) {
        overflow();
        // Overflow cut frames, so the top has to be read again before the push.
        t = top();
    }
    set_top(t + n);
    return t + 1;
}

Frame *pop_to(Frame *target)
{
    // Starts at the owner of the top frame, so a vector on top is passed as a single frame.
    // Bindings are restored youngest first, so a cell bound twice ends with its oldest saved
    // value.
    Frame *f = real_top();
    while (f > target) {
        restore_binding(f);
        f = below(f);
    }
    return f;
}

}  // namespace vlk

using namespace vlk;

extern "C" {

// ---- Stack pointer and walks

LL_object ll_current_stack_pointer(void) { return stack.pointer; }

// Bindings above the frame are restored first; the pointer is then set to frame itself, not to the
// frame where pop_to stopped.
void ll_set_stack_pointer(LL_object frame)
{
    pop_to(frame_at(frame));
    stack.pointer = frame;
}

void ll_rewind_stack(LL_object frame) { ll_set_stack_pointer(frame); }

// Gives 0 for the first frame, which after activation is the bottom frame, and this ends a
// downward listing.
LL_object ll_previous_frame(LL_object frame)
{
    Frame *f = frame_at(frame);
    return f == first_frame() ? 0 : frame_word(below(f));
}

// Gives 0 once the walk has passed the top.
LL_object ll_next_frame(LL_object frame)
{
    Frame *f = above(frame_at(frame));
    return f > top() ? 0 : frame_word(f);
}

// Swaps each binding from first down to, but not including, last, which brings back the values
// that were in force at last; ll_rewind_revert_frames(last, first) swaps the same frames back.
void ll_unwind_revert_frames(LL_object first, LL_object last)
{
    for (Frame *f = frame_at(first); f > frame_at(last); f = below(f)) swap_binding(f);
}

// Swaps upward from the frame above first through last, stopping at the top; returns the last
// frame swapped, or first when none was.
LL_object ll_rewind_revert_frames(LL_object first, LL_object last)
{
    Frame *stop = frame_at(first);
    for (Frame *f = above(stop); f <= top() && f <= frame_at(last); f = above(f)) {
        swap_binding(f);
        stop = f;
    }
    return frame_word(stop);
}

// Zeroes every frame from just above the top through the array's end, so that popped frames keep
// no old words.
void ll_clean_stack(void)
{
    Frame *end = first_frame() + kFrames;
    for (Frame *f = top() + 1; f < end; f++) *f = Frame{0, 0, 0, 0};
}

// ---- Bindings

LL_object ll_push_dynamic_binding(LL_object cell, LL_object value)
{
    // The mark is the pointer before the push; ll_set_stack_pointer(mark) undoes this binding and
    // every binding made after it.
    LL_object mark = stack.pointer;
    LL_object *place = reinterpret_cast<LL_object *>(cell);
    Frame *f = push_simple(LL_FRAME_DYNAMIC, cell, 0, 0);  // the push may restore bindings first
    // The old value is read only after the push, so it is the value as left by any overflow
    // recovery.
    f->w2 = *place;
    *place = value;
    return mark;
}

void ll_pop_dynamic_binding(void)
{
    // The top has to be a single binding frame; a lexical frame is undone the same way.
    Frame *f = top();
    restore_binding(f);
    set_top(f - 1);
}

LL_object ll_push_progv_bindings(LL_object symbols, LL_object values)
{
    LL_object mark = stack.pointer;
    // Binds each symbol to the value in the same position; values must be exactly as long as
    // symbols.
    for (; symbols; symbols = ll_cdr(symbols), values = ll_cdr(values)) {
        if (!values) {
            // Bindings made before the values ran out stay pushed; the mark that is returned
            // undoes them.
            ll_user_error(ll_symbol_from_strings(nullptr, "progv"), ll_make_string_copying_c("too few values"),
                          values);
            return mark;
        }
        ll_push_dynamic_binding(ll_car(symbols), ll_car(values));
    }
    // Leftover values are reported only after every symbol has been bound.
    if (values)
        ll_user_error(ll_symbol_from_strings(nullptr, "progv"), ll_make_string_copying_c("too many values"), values);
    return mark;
}

LL_object ll_dynamic_frame_var(LL_object frame) { return frame_at(frame)->w1; }

LL_object ll_dynamic_value(LL_object cell)
{
    LL_object v = *reinterpret_cast<LL_object *>(cell);
    // A cell holding ll_undef is unbound, and reading it is an error rather than a value.
    if (v == ll_undef()) return ll_user_error(0, vlkcrtbss[VLK_BSS_ERRUDV], cell);
    return v;
}

LL_object ll_set(LL_object cell, LL_object value)
{
    LL_object *place = reinterpret_cast<LL_object *>(cell);
    // Assignment also refuses an unbound cell; ll_global_set writes without this check.
    if (*place == ll_undef()) return ll_user_error(0, vlkcrtbss[VLK_BSS_ERRUDV], cell);
    return *place = value;
}

int ll_global_boundp(LL_object cell) { return *reinterpret_cast<LL_object *>(cell) != ll_undef(); }

LL_object ll_global_set(LL_object cell, LL_object value) { return *reinterpret_cast<LL_object *>(cell) = value; }

void ll_map_dynamic_values(LL_object cell, LL_object function)
{
    LL_object current = *reinterpret_cast<LL_object *>(cell);
    // An unbound variable maps nothing, even when frames hold values it had before.
    if (current == ll_undef()) return;
    LL_FUNCALL(function, 1, current);
    // Then each value the cell held before, youngest first, skipping saved unbound states; frame 0
    // is the bottom frame and holds no binding.
    for (Frame *f = real_top(); f > first_frame(); f = below(f))
        if (f->type == LL_FRAME_DYNAMIC && f->w1 == cell && f->w2 != ll_undef()) LL_FUNCALL(function, 1, f->w2);
}

LL_object ll_push_lexical_binding(LL_object binding, LL_object value)
{
    LL_object mark = stack.pointer;
    Frame *f = push_simple(LL_FRAME_LEXICAL, binding, 0, 0);
    // The current value is saved in the frame before the new one is stored, so restore_binding can
    // put it back.
    f->w2 = binding_value(binding);
    binding_value(binding) = value;
    return mark;
}

// restore_binding handles lexical frames as well, so the dynamic pop serves for both.
void ll_pop_lexical_binding(void) { ll_pop_dynamic_binding(); }
LL_object ll_lexical_value(LL_object binding) { return binding_value(binding); }
LL_object ll_set_lexical_value(LL_object binding, LL_object value) { return binding_value(binding) = value; }

// ---- Argument lists and call frames

LL_object ll_push_multiple_frame(long n)
{
    // A negative count is taken as 0, which still takes one inline frame.
    if (n < 0) n = 0;
    LL_object *words;
    Frame *owner = push_with_vector(n, &words);
    owner->type = LL_FRAME_MULTIPLE;
    // Owner words: the count in w1, the address of the words in w2, and w3 zeroed.
    owner->w1 = LL_object(n);
    owner->w2 = reinterpret_cast<LL_object>(words);
    owner->w3 = 0;
    return frame_word(owner);
}

LL_object ll_set_multiple_nth(LL_object frame, LL_object index, LL_object value)
{
    // The index must be a fixnum from 0 to the count minus 1; only ll_multiple_nth checks it.
    reinterpret_cast<LL_object *>(frame_at(frame)->w2)[ll_obj2int(index)] = value;
    return 0;
}

LL_object ll_multiple_nth(LL_object frame, LL_object index)
{
    Frame *f = frame_at(frame);
    // An index that is not a fixnum reports bad-multiple-index, with no count.
    if (!ll_fixnump(index)) return multiple_nth_error(stack_symbols.bad_index, index, 0);
    long i = ll_obj2int(index);
    // For example, with 3 values an index of 3 or -1 reports multiple-index-overflow with the
    // count 3.
    if (i < 0 || i >= long(f->w1)) return multiple_nth_error(stack_symbols.index_overflow, index, ll_int2obj(long(f->w1)));
    return reinterpret_cast<LL_object *>(f->w2)[i];
}

LL_object ll_multiple_length(LL_object frame) { return ll_int2obj(long(frame_at(frame)->w1)); }

// Setting the top just below the owner drops its vector as well; no binding is restored.
void ll_pop_multiple_frame(LL_object frame) { set_top(frame_at(frame) - 1); }
void ll_pop_function_frame(LL_object frame) { set_top(frame_at(frame) - 1); }

LL_object ll_push_function_frame(LL_object function, long n)
{
    if (n < 0) n = 0;
    LL_object *words;
    Frame *owner = push_with_vector(n, &words);
    // Owner words: the function in w1, the argument count in w2, and the address of the argument
    // words in w3.
    owner->type = LL_FRAME_CALL;
    owner->w1 = function;
    owner->w2 = LL_object(n);
    owner->w3 = reinterpret_cast<LL_object>(words);
    return frame_word(owner);
}

LL_object ll_function_argument(LL_object frame, long i)
{
    return reinterpret_cast<LL_object *>(frame_at(frame)->w3)[i];
}

LL_object ll_set_function_argument(LL_object frame, long i, LL_object value)
{
    return reinterpret_cast<LL_object *>(frame_at(frame)->w3)[i] = value;
}

long ll_function_nb_arguments(LL_object frame) { return long(frame_at(frame)->w2); }

// The n variadic arguments are read as LL_object values; the frame stays pushed until
// ll_debug_pop_frame.
LL_object ll_debug_push_frame(LL_object function, long n, ...)
{
    LL_object frame = ll_push_function_frame(function, n);
    va_list ap;
    va_start(ap, n);
    for (long i = 0; i < n; i++) ll_set_function_argument(frame, i, va_arg(ap, LL_object));
    va_end(ap);
    return frame;
}

LL_object ll_debug_pop_frame(LL_object value)
{
    // Drops the top frame together with its vector and passes value through.
    set_top(real_top() - 1);
    return value;
}

LL_object ll_debug_check_function(LL_object symbol)
{
    // A function cell whose clan word marks an undefined function raises the undefined-function
    // error for the symbol.
    if (ll_row_clan_word(ll_symbol_function(symbol)) == LL_CW_UNDEFINED_FUNCTION)
        ll_user_error(symbol, llsym_errudf, 0);
    return symbol;
}

// ---- Catch, throw and protect

LL_object ll_push_catch_frame(LL_object tag, void *buffer)
{
    // w1 holds the tag and w2 the sigjmp_buf that ll_throw jumps to.
    return frame_word(push_simple(LL_FRAME_CATCH, tag, reinterpret_cast<LL_object>(buffer), 0));
}

void ll_pop_catch_frame(void) { set_top(top() - 1); }
LL_object ll_catch_frame_tag(LL_object frame) { return frame_at(frame)->w1; }

LL_object ll_lookup_catch_tag(LL_object tag)
{
    // The topmost catch frame with the tag wins, so an inner catch hides an outer one; gives 0
    // when no frame down to the first one has it.
    for (Frame *f = real_top();; f = below(f)) {
        if (f->type == LL_FRAME_CATCH && f->w1 == tag) return frame_word(f);
        if (f == first_frame()) return 0;
    }
}

int ll_catch_tag_present_p(LL_object tag) { return ll_lookup_catch_tag(tag) != 0; }

void ll_throw(LL_object catch_frame, LL_object value)
{
    // Held signals are acted on before any cleanup or catcher runs Velk code.
    leave_critical_steps();
    Frame *dest = frame_at(catch_frame);
    vlk_native_stack_unwound();
    // Walks down from the top, restoring bindings, until it reaches the catch frame or the first
    // protect frame above it.
    for (Frame *f = real_top(); f > dest; f = below(f)) {
        if (f->type == LL_FRAME_PROTECT) {
            void *cleanup = reinterpret_cast<void *>(f->w1);
            // The protect frame becomes the top and is rewritten as an unwind frame holding the
            // destination and the value. Its cleanup can then go on with ll_continue_unwinding,
            // and the next walk passes over it as a frame with no binding.
            set_top(f);
            *f = Frame{LL_FRAME_UNWIND, catch_frame, value, 0};
            siglongjmp(*static_cast<sigjmp_buf *>(cleanup), 1);
        }
        restore_binding(f);
    }
    // The catch frame itself is popped; the value goes through stack.throw_value, for
    // ll_last_throw_value, because siglongjmp carries only 1.
    set_top(dest - 1);
    stack.throw_value = value;
    siglongjmp(*reinterpret_cast<sigjmp_buf *>(dest->w2), 1);
}

LL_object ll_last_throw_value(void) { return stack.throw_value; }

void *ll_push_protect_frame(void *buffer)
{
    push_simple(LL_FRAME_PROTECT, reinterpret_cast<LL_object>(buffer), 0, 0);
    return buffer;
}

void ll_pop_protect_frame(void *) { set_top(top() - 1); }

void ll_continue_unwinding(void)
{
    // The top has to be the unwind frame that ll_throw left; throwing again walks on toward the
    // same catch frame.
    Frame *f = top();
    ll_throw(f->w1, f->w2);
}

void ll_emergency_exit(void)
{
    LL_object tag = vlkcrtbss[VLK_BSS_TOPLEVEL_TAG];
    // While the stack is inactive it is not searched at all.
    LL_object frame = stack.end ? ll_lookup_catch_tag(tag) : 0;
    if (frame == 0 || tag == 0) {
        vlk_errprintf("** ll_emergency_exit: emergency exit tag not found, quitting\n");
        ll_out(1);
    }
    ll_throw(frame, 0);
}

// ---- Node, bottom and interpretation frames

LL_object ll_catch_to_node(void)
{
    // Turns the catch frame on top into a node frame. w1, the tag, now names the node, and w2
    // still holds the jump buffer, so ll_throw_to_node lands where the catch would; w3, the break
    // flag, starts at 0.
    Frame *f = top();
    f->type = LL_FRAME_NODE;
    f->w3 = 0;
    return frame_word(f);
}

LL_object ll_node_frame_node(LL_object frame) { return frame_at(frame)->w1; }
LL_object ll_set_node_frame_break_flag(LL_object frame, LL_object value) { return frame_at(frame)->w3 = value; }
// Reads the top frame, which has to be a node frame.
LL_object ll_node_frame_break_flag(void) { return top()->w3; }
void ll_throw_to_node(LL_object frame, LL_object value) { ll_throw(frame, value); }

LL_object ll_push_bottom_frame(void) { return frame_word(push_simple(LL_FRAME_BOTTOM, 0, 0, 0)); }
void ll_pop_bottom_frame(void) { set_top(top() - 1); }

LL_object ll_push_interpretation_frame(LL_object node, LL_object function)
{
    return frame_word(push_simple(LL_FRAME_INTERP, node, function, 0));
}

void ll_pop_interpretation_frame(void) { set_top(top() - 1); }

LL_object ll_interpreted_function_self(void)
{
    // Gives the function of the innermost interpretation frame, or 0 when none is on the stack.
    for (Frame *f = real_top(); f > first_frame(); f = below(f))
        if (f->type == LL_FRAME_INTERP) return f->w2;
    return 0;
}

// ---- Start-up

void ll_activate_stack(void)
{
    // Registers the array and the three state words as roots, keeping the tickets for
    // deactivation.
    tickets[0] = ll_check_in_roots(stack_words, LL_STACK_WORDS, VLK_SEG_PRIVATE_BSS);
    tickets[1] = ll_check_in_roots(&stack.pointer, 1, VLK_SEG_PRIVATE_BSS);
    tickets[2] = ll_check_in_roots(&stack.end, 1, VLK_SEG_PRIVATE_BSS);
    tickets[3] = ll_check_in_roots(&stack.throw_value, 1, VLK_SEG_PRIVATE_BSS);
    // The array is scanned only as far as words_in_use says.
    bound_root(stack_words, words_in_use);
    stack.pointer = reinterpret_cast<LL_object>(stack_words) - sizeof(Frame);  // one below the array
    // The end is the array's last frame, the highest frame a push may reach.
    stack.end = frame_word(first_frame() + kFrames - 1);
    // The first push lands on frame 0, so the bottom frame is the first frame, where every
    // downward walk stops.
    ll_push_bottom_frame();
    vlk_init_native_stack_limit();
}

void ll_deactivate_stack(void)
{
    for (long t : tickets) ll_check_out_roots(t);
    stack.end = 0;  // inactive until the next activation
}

}  // extern "C"
