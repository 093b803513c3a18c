/* The dynamic stack: bindings, catch and protect points, argument lists and
 * the frames the interpreter and the debugger look at.
 *
 * Frames are four words {type, w1, w2, w3}; frames are passed and returned as
 * their addresses. The kinds (LL_FRAME_*) and what their words hold:
 *   DYNAMIC     0  w1 the bound cell (a symbol or static cell), w2 its previous value
 *   CALL        1  w1 the function, w2 the argument count (raw), w3 the first argument word
 *   MULTIPLE    2  w1 the value count (raw), w2 the first value word
 *   TRAILER     3  w1 the owning frame of the vector below it
 *   PROTECT     5  w1 the jump buffer of the cleanup code
 *   UNWIND      6  w1 the destination catch frame, w2 the value being thrown
 *   LEXICAL     7  w1 the walker's binding object (word 6 its value), w2 the previous value
 *   CATCH       8  w1 the tag, w2 the jump buffer
 *   HEADER      9  w1 the frame after the vector's trailer
 *   INLINE     10  w1 to w3: a vector of up to three words
 *   NODE       11  w1 the node, w2 the jump buffer, w3 the step value (break flag)
 *   BOTTOM     12
 *   INTERP     13  w1 the node, w2 the function
 * The words of a call or argument-list frame lie just above their owner: up to
 * three words in one INLINE frame, n > 3 words in a HEADER, n / 4 + 1 frames of
 * words and a TRAILER. The owner is never the top while its vector exists, and
 * every walk skips vectors.
 *
 * Non-local exits jump with siglongjmp to buffers taken by LLSETJMP, which
 * saves no signal mask (code that leaves a signal handler restores the mask). */
#ifndef VLK_STACK_H
#define VLK_STACK_H

#include <setjmp.h>
#include <stdio.h>

#include "object.h"

VLK_BEGIN_C

typedef sigjmp_buf LLJMP_BUF;
#define LLSETJMP(buffer) sigsetjmp((buffer), 0)

enum {
    LL_FRAME_DYNAMIC = 0,
    LL_FRAME_CALL = 1,
    LL_FRAME_MULTIPLE = 2,
    LL_FRAME_TRAILER = 3,
    LL_FRAME_PROTECT = 5,
    LL_FRAME_UNWIND = 6,
    LL_FRAME_LEXICAL = 7,
    LL_FRAME_CATCH = 8,
    LL_FRAME_HEADER = 9,
    LL_FRAME_INLINE = 10,
    LL_FRAME_NODE = 11,
    LL_FRAME_BOTTOM = 12,
    LL_FRAME_INTERP = 13
};

#define LL_STACK_WORDS 40000
#define LL_FRAME_WORDS 4
/* Frames dropped to make room when a push finds the stack full. */
#define LL_OVERFLOW_CUT_FRAMES 100

/* Stack pointer and walks. */
LL_object ll_current_stack_pointer(void);
void ll_set_stack_pointer(LL_object frame);
void ll_rewind_stack(LL_object frame);
LL_object ll_previous_frame(LL_object frame);
LL_object ll_next_frame(LL_object frame);
void ll_unwind_revert_frames(LL_object first, LL_object last);
LL_object ll_rewind_revert_frames(LL_object first, LL_object last);
void ll_clean_stack(void);

/* Bindings. A cell's value is its word 0 (symbols and static cells alike). */
LL_object ll_push_dynamic_binding(LL_object cell, LL_object value);
void ll_pop_dynamic_binding(void);
LL_object ll_push_progv_bindings(LL_object symbols, LL_object values);
LL_object ll_dynamic_frame_var(LL_object frame);
LL_object ll_dynamic_value(LL_object cell);
LL_object ll_set(LL_object cell, LL_object value);
int ll_global_boundp(LL_object cell);
LL_object ll_global_set(LL_object cell, LL_object value);
void ll_map_dynamic_values(LL_object cell, LL_object function);
LL_object ll_push_lexical_binding(LL_object binding, LL_object value);
void ll_pop_lexical_binding(void);
LL_object ll_lexical_value(LL_object binding);
LL_object ll_set_lexical_value(LL_object binding, LL_object value);

/* Argument lists and call frames. */
LL_object ll_push_multiple_frame(long n);
LL_object ll_set_multiple_nth(LL_object frame, LL_object index, LL_object value);
LL_object ll_multiple_nth(LL_object frame, LL_object index);
LL_object ll_multiple_length(LL_object frame);
void ll_pop_multiple_frame(LL_object frame);
LL_object ll_push_function_frame(LL_object function, long n);
void ll_pop_function_frame(LL_object frame);
LL_object ll_function_argument(LL_object frame, long i);
LL_object ll_set_function_argument(LL_object frame, long i, LL_object value);
long ll_function_nb_arguments(LL_object frame);
LL_object ll_debug_push_frame(LL_object function, long n, ...);
LL_object ll_debug_pop_frame(LL_object value);
LL_object ll_debug_check_function(LL_object symbol);

/* Catch, throw and protect. Buffers are LLJMP_BUFs. */
LL_object ll_push_catch_frame(LL_object tag, void *buffer);
void ll_pop_catch_frame(void);
LL_object ll_catch_frame_tag(LL_object frame);
LL_object ll_lookup_catch_tag(LL_object tag);
int ll_catch_tag_present_p(LL_object tag);
__attribute__((noreturn)) void ll_throw(LL_object catch_frame, LL_object value);
LL_object ll_last_throw_value(void);
void *ll_push_protect_frame(void *buffer);
void ll_pop_protect_frame(void *buffer);
__attribute__((noreturn)) void ll_continue_unwinding(void);

/* Node, bottom and interpretation frames. */
LL_object ll_catch_to_node(void);
LL_object ll_node_frame_node(LL_object frame);
LL_object ll_set_node_frame_break_flag(LL_object frame, LL_object value);
LL_object ll_node_frame_break_flag(void);
__attribute__((noreturn)) void ll_throw_to_node(LL_object frame, LL_object value);
LL_object ll_push_bottom_frame(void);
void ll_pop_bottom_frame(void);
LL_object ll_push_interpretation_frame(LL_object node, LL_object function);
void ll_pop_interpretation_frame(void);
LL_object ll_interpreted_function_self(void);

/* Printing and reification. */
void ll_fprint_frame(FILE *file, LL_object frame);
void ll_fprint_stack(FILE *file);
void ll_print_stack(void);
LL_object ll_stack_trace(void);
LL_object ll_frame_type(LL_object frame);
LL_object ll_reify_frame(LL_object frame);
void ll_map_c_stack(LL_object function);

/* Start-up. */
void ll_init_stack(void);
void ll_activate_stack(void);
void ll_deactivate_stack(void);

/* Native stack depth guard: code that recurses on the native stack (the
 * interpreter, the reader, the printers, the walker, equal) calls
 * VLK_CHECK_NATIVE_STACK(), which reports "Runtime stack overflow" as a Velk
 * error once the native stack comes within a safety margin of its limit. A
 * frame below the limit may also be one on the alternate signal stack, which
 * vlk_native_stack_past_limit checks against that stack's own margin. */
extern uintptr_t vlk_native_stack_limit;
void vlk_init_native_stack_limit(void);
LL_object vlk_native_stack_overflow(void);
void vlk_native_stack_past_limit(void);
#define VLK_CHECK_NATIVE_STACK()                                                                   \
    do {                                                                                           \
        if ((uintptr_t)__builtin_frame_address(0) < vlk_native_stack_limit) vlk_native_stack_past_limit(); \
    } while (0)

VLK_END_C

#endif
