// The dynamic stack: bindings, vector frames, catch, throw and protect,
// overflow recovery and the native stack's depth guard.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "call_checks.h"

namespace {

// One stack frame's size in bytes, so that a byte distance between two stack pointers divides into
// a whole count of frames.
constexpr long kFrameBytes = LL_FRAME_WORDS * VLK_WORD_BYTES;

LL_object fix(long n) { return ll_int2obj(n); }
// Counts the frames pushed since mark; the result is positive, so the stack pointer moves to
// higher addresses as frames are pushed.
long frames_since(LL_object mark) { return long(ll_current_stack_pointer() - mark) / kFrameBytes; }
// Slot 0 of a symbol, which these tests read as its current value: a binding push writes it and
// unwinding puts back the value that was saved (see the progv and throw tests).
LL_object value_of(LL_object cell) { return ll_row_ref(cell, 0); }
LL_object tag(const char *name) { return vlk_test_symbol(name); }

TEST(VectorFrames, FramesTakenByArgumentLists)
{
    struct Case {
        long values, frames;
    } cases[] = {{0, 2}, {3, 2}, {4, 5}, {8, 6}, {60, 19}};
    for (const Case &c : cases) {
        LL_object mark = ll_current_stack_pointer();
        LL_object frame = ll_push_multiple_frame(c.values);
        EXPECT_EQ(frames_since(mark), c.frames) << c.values;
        EXPECT_EQ(ll_multiple_length(frame), fix(c.values));
        for (long i = 0; i < c.values; i++) ll_set_multiple_nth(frame, fix(i), fix(10 * i));
        for (long i = 0; i < c.values; i++) EXPECT_EQ(ll_multiple_nth(frame, fix(i)), fix(10 * i));
        // Popping has to give back the whole vector; the next check fails if any frame of it is
        // left behind.
        ll_pop_multiple_frame(frame);
        EXPECT_EQ(ll_current_stack_pointer(), mark);
    }
}

TEST(VectorFrames, WalksSkipVectors)
{
    // Two argument counts, so that stepping from the owner to the frame above it has to pass over
    // an argument vector of a different size each time.
    for (long n : {2L, 8L}) {
        LL_object owner = ll_push_function_frame(fix(1), n);
        LL_object above = ll_push_bottom_frame();
        EXPECT_EQ(ll_previous_frame(above), owner);
        EXPECT_EQ(ll_next_frame(owner), above);
        // The topmost frame has no next frame, and the walk reports that as 0.
        EXPECT_EQ(ll_next_frame(above), 0u);
        EXPECT_EQ(ll_function_nb_arguments(owner), n);
        // Frames are popped in the reverse order of their pushes.
        ll_pop_bottom_frame();
        ll_pop_function_frame(owner);
    }
}

TEST(Bindings, DynamicLexicalAndMarks)
{
    // error is replaced with the recording entry, so the test can check the call an unbound read
    // makes and keep running.
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object x = vlk_test_symbol("test.*x*");
    EXPECT_FALSE(ll_global_boundp(x));
    vlk_test_call_count = 0;
    // Reading a symbol that has no value and no binding calls error once, with 0, errudv and the
    // symbol as its arguments.
    ll_dynamic_value(x);
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_TRUE(vlk_test_last_call_was({LL_object(0), vlk_test_symbol("errudv"), x}));
    ll_set(x, fix(5));
    EXPECT_EQ(value_of(x), ll_undef());

    // An 8-word vector of zeros stands in for a lexical cell; the lexical binding writes slot 6,
    // and unwinding has to put the 0 back there.
    LL_object binding = llv_make_vector(8 * VLK_WORD_BYTES, fix(0));
    // The push returns the stack pointer from before it (the throw test checks this), so mark
    // undoes all three bindings at once.
    LL_object mark = ll_push_dynamic_binding(x, fix(1));
    ll_push_dynamic_binding(x, fix(2));
    ll_push_lexical_binding(binding, fix(3));
    // The innermost dynamic binding hides the outer one.
    EXPECT_EQ(ll_dynamic_value(x), fix(2));
    EXPECT_EQ(ll_lexical_value(binding), fix(3));
    EXPECT_EQ(ll_row_ref(binding, 6), fix(3));
    ll_set(x, fix(22));
    // Resetting to mark unwinds the dynamic and lexical bindings alike, including the value ll_set
    // wrote while x was bound.
    ll_set_stack_pointer(mark);
    EXPECT_EQ(value_of(x), ll_undef());
    EXPECT_EQ(ll_row_ref(binding, 6), fix(0));
}

extern "C" LL_object collect_value(LL_object, long, ...);
LL_object collected[8];
int collected_count;
// A native entry that stores its first variadic argument in the next free slot of collected and
// returns 0; the test below makes three calls at most.
extern "C" LL_object collect_value(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    collected[collected_count++] = va_arg(ap, LL_object);
    va_end(ap);
    return 0;
}

TEST(Bindings, MapDynamicValuesFromTheCurrentOutward)
{
    LL_object y = vlk_test_symbol("test.*y*");
    LL_object f = lli_make_function(collect_value, 0, 0);
    // With no global value and no binding, the mapping function is never called.
    ll_map_dynamic_values(y, f);
    EXPECT_EQ(collected_count, 0);
    ll_global_set(y, fix(0));
    LL_object mark = ll_push_dynamic_binding(y, fix(1));
    ll_push_dynamic_binding(y, fix(2));
    // The values are visited from the innermost binding outward, ending with the global value: 2,
    // then 1, then 0.
    ll_map_dynamic_values(y, f);
    ASSERT_EQ(collected_count, 3);
    EXPECT_EQ(collected[0], fix(2));
    EXPECT_EQ(collected[1], fix(1));
    EXPECT_EQ(collected[2], fix(0));
    ll_set_stack_pointer(mark);
}

TEST(Bindings, ProgvCountsValues)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object a = vlk_test_symbol("test.a"), b = vlk_test_symbol("test.b");
    LL_object symbols = ll_make_cons(a, ll_make_cons(b, 0));
    // Two symbols get only one value: a is bound to 1, b stays undefined, and error gets a "too
    // few values" message.
    LL_object mark = ll_push_progv_bindings(symbols, ll_make_cons(fix(1), 0));
    EXPECT_TRUE(vlk_test_last_call_was({vlk_test_symbol("progv"), "too few values", LL_object(0)}));
    EXPECT_EQ(value_of(a), fix(1));
    EXPECT_EQ(value_of(b), ll_undef());
    ll_set_stack_pointer(mark);
    LL_object three = ll_make_cons(fix(1), ll_make_cons(fix(2), ll_make_cons(fix(3), 0)));
    // The stack is back at mark here, so this push starts from the same place. The third value is
    // left over, and its tail is passed to error.
    ll_push_progv_bindings(symbols, three);
    EXPECT_TRUE(vlk_test_last_call_was({vlk_test_symbol("progv"), "too many values", ll_cdr(ll_cdr(three))}));
    EXPECT_EQ(value_of(b), fix(2));
    ll_set_stack_pointer(mark);
    EXPECT_EQ(value_of(a), ll_undef());
}

TEST(MultipleFrames, IndexErrorsCallError)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object frame = ll_push_multiple_frame(3);
    // Both -1 and 3 fall outside a frame of three values, and each gives a multiple-index-overflow
    // error that carries the index and the length 3.
    for (long i : {-1L, 3L}) {
        ll_multiple_nth(frame, fix(i));
        EXPECT_TRUE(vlk_test_last_call_was({vlk_test_symbol("mref"), vlk_test_symbol("multiple-index-overflow"), fix(i), fix(3)}));
    }
    // An index that is not a fixnum gives a separate error kind, which carries the bad index.
    ll_multiple_nth(frame, vlk_test_symbol("x"));
    EXPECT_TRUE(vlk_test_last_call_was({vlk_test_symbol("mref"), vlk_test_symbol("bad-multiple-index"), vlk_test_symbol("x")}));
    ll_pop_multiple_frame(frame);
}

TEST(CallFrames, CheckFunctionReportsOnlyAnUndefinedFunction)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object undefined = vlk_test_symbol("test.never-defined");
    vlk_test_call_count = 0;
    // An undefined function makes one error call (the symbol, errudf, 0) and the symbol comes back
    // as the result.
    EXPECT_EQ(ll_debug_check_function(undefined), undefined);
    ASSERT_EQ(vlk_test_call_count, 1);
    ASSERT_EQ(vlk_test_last_call.argc, 3);
    EXPECT_EQ(vlk_test_last_call.args[0], undefined);
    EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol("errudf"));
    EXPECT_EQ(vlk_test_last_call.args[2], 0u);
    LL_object defined = vlk_test_define("test.defined", vlk_test_recording_entry);
    // A defined function comes back unchanged, and the call count stays at 1.
    EXPECT_EQ(ll_debug_check_function(defined), defined);
    EXPECT_EQ(vlk_test_call_count, 1);
}

// A throw from inside two bindings of one symbol, a lexical binding and two
// nested unwind-protects reaches the outer catch; the cleanups run once each,
// innermost first, with an unwind frame on top.
char cleanup_log[16];
// The zero-initialised log ends in a NUL after its letters, so the test can compare it as a C
// string.
int cleanup_count;
void cleanup(char name)
{
    LL_object top = ll_current_stack_pointer();
    // Logs '?' instead of the name when the top frame is not an unwind frame, so the string check
    // below also checks the frame each cleanup sees.
    cleanup_log[cleanup_count++] = ll_row_ref(top, 0) == LL_FRAME_UNWIND ? name : '?';
}

void protected_body(LL_object z, LL_object binding, LL_object t)
{
    LLJMP_BUF outer_buffer;
    // volatile keeps the setjmp result readable after the longjmp back to this point. A zero
    // result means the first pass; a nonzero one means a throw has stopped here on its way out.
    volatile int outer = LLSETJMP(outer_buffer);
    if (!outer) {
        ll_push_protect_frame(outer_buffer);
        ll_push_dynamic_binding(z, fix(2));
        ll_push_lexical_binding(binding, fix(3));
        LLJMP_BUF inner_buffer;
        volatile int inner = LLSETJMP(inner_buffer);
        if (!inner) {
            // The inner protect frame sits above both outer bindings and below the innermost one,
            // so the throw restores z's binding to 4 before it reaches this frame.
            ll_push_protect_frame(inner_buffer);
            ll_push_dynamic_binding(z, fix(4));
            ll_throw(ll_lookup_catch_tag(t), fix(42));
        }
        // Reached only after the throw stops here. The cleanup runs, and ll_continue_unwinding
        // then carries the throw on to the outer protect frame.
        cleanup('i');
        if (inner) ll_continue_unwinding();
    }
    cleanup('o');
    // After the outer cleanup, unwinding goes on to the catch in vlk_test_caught, so each cleanup
    // runs once, inner first, which gives "io".
    if (outer) ll_continue_unwinding();
}

TEST(Throw, RestoresBindingsAndRunsCleanupsOnceInOrder)
{
    LL_object z = vlk_test_symbol("test.*z*");
    ll_global_set(z, fix(1));
    LL_object binding = llv_make_vector(8 * VLK_WORD_BYTES, fix(0));
    LL_object t = tag("test.outer");
    LL_object mark = ll_current_stack_pointer();
    LL_object before = ll_push_dynamic_binding(z, fix(9));
    // The stack pointer from before the push comes back as its result.
    EXPECT_EQ(before, mark);
    bool caught = vlk_test_caught(t, [&] { protected_body(z, binding, t); });
    EXPECT_TRUE(caught);
    EXPECT_STREQ(cleanup_log, "io");
    EXPECT_EQ(ll_last_throw_value(), fix(42));
    // Every binding made inside the catch is undone, which leaves the binding to 9 made outside
    // it.
    EXPECT_EQ(value_of(z), fix(9));
    EXPECT_EQ(ll_row_ref(binding, 6), fix(0));
    ll_pop_dynamic_binding();
    EXPECT_EQ(value_of(z), fix(1));
    EXPECT_EQ(ll_current_stack_pointer(), mark);
}

TEST(Throw, LookupFindsTheInnermostCatchAndIgnoresVectors)
{
    LL_object t = tag("test.tag");
    // With no catch frame for the tag, lookup returns 0.
    EXPECT_EQ(ll_lookup_catch_tag(t), 0u);
    LLJMP_BUF b1, b2;
    LL_object outer = ll_push_catch_frame(t, b1);
    LL_object inner = ll_push_catch_frame(t, b2);
    LL_object frame = ll_push_multiple_frame(4);
    // The vector's first value looks like a catch-frame marker and the others equal the tag, so a
    // lookup that read vector contents as frames would stop here instead of at the inner catch
    // frame.
    for (long i = 0; i < 4; i++) ll_set_multiple_nth(frame, fix(i), i == 0 ? LL_object(LL_FRAME_CATCH) : t);
    EXPECT_EQ(ll_lookup_catch_tag(t), inner);
    EXPECT_TRUE(ll_catch_tag_present_p(t));
    ll_pop_multiple_frame(frame);
    ll_pop_catch_frame();
    // Once the inner catch is popped, lookup falls back to the outer one.
    EXPECT_EQ(ll_lookup_catch_tag(t), outer);
    EXPECT_EQ(ll_catch_frame_tag(outer), t);
    ll_pop_catch_frame();
}

TEST(EmergencyExit, ThrowsNilToTheToplevelTag)
{
    // The emergency exit throws 0 to the toplevel tag kept in vlkcrtbss, which unwinds the binding
    // made inside.
    bool caught = vlk_test_caught(vlkcrtbss[VLK_BSS_TOPLEVEL_TAG], [] {
        ll_push_dynamic_binding(vlk_test_symbol("test.*w*"), fix(1));
        ll_emergency_exit();
    });
    EXPECT_TRUE(caught);
    EXPECT_EQ(ll_last_throw_value(), 0u);
    EXPECT_EQ(value_of(vlk_test_symbol("test.*w*")), ll_undef());
}

TEST(EmergencyExit, WithoutToplevelCatchQuits)
{
    // With no toplevel catch, the process prints the message and exits with status 1; EXPECT_EXIT
    // runs this in a child, so the test process survives.
    EXPECT_EXIT(ll_emergency_exit(), testing::ExitedWithCode(1),
                "\\*\\* ll_emergency_exit: emergency exit tag not found, quitting");
}

// Unbounded recursion through the dynamic stack: each call binds a variable
// and calls itself through its symbol.
extern "C" LL_object recurse(LL_object self, long, ...)
{
    // Each level pushes one binding and then calls itself again through the symbol, so the dynamic
    // stack grows until the overflow error fires.
    ll_push_dynamic_binding(vlk_test_symbol("test.*depth*"), fix(1));
    return LL_SFUNCALL(vlk_test_symbol("test.recurse"), 0);
}

LL_object overflow_mark;
extern "C" LL_object overflow_error(LL_object self, long argc, ...)
{
    // Records where the stack stood when the overflow error was raised, so the test can check that
    // the error was reached.
    overflow_mark = ll_current_stack_pointer();
    __builtin_va_list ap;
    __builtin_va_start(ap, argc);
    LL_object caller = __builtin_va_arg(ap, LL_object);
    LL_object message = __builtin_va_arg(ap, LL_object);
    __builtin_va_end(ap);
    EXPECT_STREQ(vlk_test_chars(caller), "velk runtime");
    EXPECT_STREQ(vlk_test_chars(message), "Runtime stack overflow");
    // Throws -1 to the error tag's catch, which unwinds every binding made by the recursion.
    ll_throw(ll_lookup_catch_tag(vlk_test_error_tag()), fix(-1));
}

TEST(Overflow, DeepBindingRecursionEndsInAnErrorAndTheNextCallWorks)
{
    vlk_test_define("error", overflow_error);
    vlk_test_define("test.recurse", recurse);
    LL_object depth = vlk_test_symbol("test.*depth*");
    ll_global_set(depth, fix(0));
    LL_object mark = ll_current_stack_pointer();
    bool caught = vlk_test_caught(vlk_test_error_tag(), [] { LL_SFUNCALL(vlk_test_symbol("test.recurse"), 0); });
    EXPECT_TRUE(caught);
    EXPECT_NE(overflow_mark, 0u);
    // The stack pointer is back at mark and depth is 0 again, so all the recursion's bindings were
    // undone by the throw.
    EXPECT_EQ(ll_current_stack_pointer(), mark);
    EXPECT_EQ(value_of(depth), fix(0));

    vlk_test_define("test.ok", vlk_test_recording_entry);
    // The test expects the recording entry to return 77, which shows that calls work after the
    // overflow.
    EXPECT_EQ(LL_SFUNCALL(vlk_test_symbol("test.ok"), 1, fix(3)), fix(77));
    LL_object again = ll_push_dynamic_binding(depth, fix(5));
    EXPECT_EQ(value_of(depth), fix(5));
    ll_set_stack_pointer(again);
}

TEST(Overflow, CutDropsOneHundredFrames)
{
    vlk_test_define("error", vlk_test_recording_entry);
    LL_object c = vlk_test_symbol("test.*c*");
    ll_global_set(c, fix(0));
    LL_object mark = ll_current_stack_pointer();
    LL_object frame0 = mark;
    while (ll_previous_frame(frame0)) frame0 = ll_previous_frame(frame0);
    long mark_index = long(mark - frame0) / kFrameBytes;
    long pushed = 0;
    vlk_test_call_count = 0;
    // Pushes bindings of c to 1, 2, 3 and so on until the overflow error gets recorded; pushed is
    // the value of the last binding.
    while (vlk_test_call_count == 0) {
        ll_push_dynamic_binding(c, fix(pushed + 1));
        pushed++;
    }
    // The push that found frame 9999 (word 39996) on top dropped 100 frames,
    // restoring their bindings, then went on in the room made.
    EXPECT_EQ(mark_index + pushed - 1, LL_STACK_WORDS / LL_FRAME_WORDS - 1);
    EXPECT_EQ(value_of(c), fix(pushed));
    EXPECT_EQ(ll_dynamic_value(c), fix(pushed));
    // The cut frames are gone from the count: pushed frames were made, minus the ones the cut
    // dropped.
    EXPECT_EQ(frames_since(mark), pushed - LL_OVERFLOW_CUT_FRAMES);
    ll_pop_dynamic_binding();
    // The cut dropped the bindings just below the top and restored the value they had saved. With
    // the cut at 100 and P pushes, popping binding P leaves the value of binding P-101, which is
    // P-1-100.
    EXPECT_EQ(value_of(c), fix(pushed - 1 - LL_OVERFLOW_CUT_FRAMES));
    ll_set_stack_pointer(mark);
    EXPECT_EQ(value_of(c), fix(0));
}

}  // namespace

namespace {

// Native recursion guarded by the depth check ends in the same error.
__attribute__((noinline)) long native_depth(long n)
{
    VLK_CHECK_NATIVE_STACK();
    // A volatile pad makes each call take real native stack, so the guard at the top trips long
    // before n comes near the 1<<40 bound.
    volatile char pad[256];
    pad[0] = char(n);
    return n < (1L << 40) ? native_depth(n + 1) + pad[0] : n;
}

TEST(NativeStack, DeepRecursionIsAVelkErrorAndTheNextCallWorks)
{
    vlk_test_define("error", vlk_test_message_throwing_entry);
    // Two rounds check that after the first overflow the guard still works and a new recursion can
    // run.
    for (int round = 0; round < 2; round++) {
        bool caught = vlk_test_caught(vlk_test_error_tag(), [] { native_depth(0); });
        EXPECT_TRUE(caught);
        EXPECT_STREQ(vlk_test_chars(ll_last_throw_value()), "Runtime stack overflow");
    }
}

TEST(Reification, KindsKeywordsAndListing)
{
    LL_object s = vlk_test_symbol("test.*r*");
    LL_object mark = ll_push_dynamic_binding(s, fix(1));
    // The binding frame as this test reaches it, by stepping on from mark.
    LL_object binding = ll_next_frame(mark);
    LL_object call = ll_debug_push_frame(fix(7), 2, fix(10), fix(11));
    // A reified frame is a list: a type symbol, then keyword and value pairs such as :symbol
    // followed by the bound symbol.
    LL_object list = ll_reify_frame(binding);
    EXPECT_EQ(ll_car(list), vlk_test_symbol("interpreter.<dynamic-binding-frame>"));
    EXPECT_EQ(ll_car(ll_cdr(list)), vlk_keyword(0, ll_make_string_copying_c("symbol")));
    EXPECT_EQ(ll_car(ll_cdr(ll_cdr(list))), s);
    LL_object reified_call = ll_reify_frame(call);
    // The fifth element of a reified call frame is its argument vector; here it holds the two
    // arguments, so element 1 is 11.
    LL_object arguments = ll_car(ll_cdr(ll_cdr(ll_cdr(ll_cdr(reified_call)))));
    EXPECT_EQ(ll_vector_length(arguments), 2u);
    EXPECT_EQ(ll_row_ref(arguments, 1), fix(11));
    EXPECT_EQ(ll_frame_type(ll_current_stack_pointer()), vlk_test_symbol("interpreter.<function-call-frame>"));

    FILE *out = tmpfile();
    ll_fprint_stack(out);
    rewind(out);
    char text[4096] = {};
    // The listing is read back through a temporary file; at most 4095 bytes are kept, so the
    // buffer always ends in a NUL for strstr.
    fread(text, 1, sizeof text - 1, out);
    fclose(out);
    // Each line of the listing ends in "\n\r", and the header takes the first 20 bytes.
    EXPECT_EQ(strncmp(text, ";;; Stack Contents\n\r", 20), 0);
    EXPECT_NE(strstr(text, ":\tcall frame\tfunction: 1f\tnb values: 2\tvector: "), nullptr);
    EXPECT_NE(strstr(text, "\tvalue[1]: 2f\n\r"), nullptr);
    EXPECT_NE(strstr(text, ":\tbottom frame\n\r"), nullptr);
    // Popping the debug frame returns the value it was given.
    EXPECT_EQ(ll_debug_pop_frame(fix(3)), fix(3));
    ll_set_stack_pointer(mark);
}

}  // namespace
