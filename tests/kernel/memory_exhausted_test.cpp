// Memory exhausted: the dialogue on a terminal and the process left in a
// working state after its abort, also when the abort leaves a collection.
// Each test runs in a child process of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gc.h"
#include "gc_stack.h"
#include "test_calls.h"
#include "test_support.h"
#include "vlkcrt.h"

// A small static heap: the conses the tests make come from memory taken
// beyond it, where the blocks the kernel gives back are handed out again.
extern const long vlk_test_static_heap_bytes = 1L << 20;

namespace {

// More words than fit below 4 GB: a mark stack of this size cannot be had.
constexpr LL_object kImpossibleMarkStack = LL_object(1) << 30;
constexpr long kConses = 20000;
constexpr long kVectors = 64, kVectorWords = 1000;

LL_object held[2];  // a list of conses and a string kept in a weak table
LL_object vectors[kVectors];
LL_object weak_table;

void fail(const char *what)
{
    fprintf(stderr, "check failed: %s\n", what);
    exit(1);
}

// The kernel's standard input becomes a terminal on which `answer` has been
// typed.
void answer_on_terminal(const char *answer)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) fail("no terminal");
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || write(master, answer, strlen(answer)) != ssize_t(strlen(answer))) fail("no terminal");
    vlkstdin = fdopen(slave, "r");
}

void bind_stack_bottom_gc(LL_object value)
{
    ll_row_words(vlkcrtbss[VLK_BSS_STACK_BOTTOM_GC])[VLK_SYM_VALUE] = value;
}

LL_object make_list(long n)
{
    LL_object list = 0;
    for (long i = 0; i < n; i++) list = ll_make_cons(ll_int2obj(i), list);
    return list;
}

// Rows from here on come from memory below 4 GB taken beyond the static
// heap, where blocks given back are handed out again.
void outgrow_the_static_heap()
{
    while (!ll_heap_malloc_enabled_pred()) held[0] = ll_make_cons(0, held[0]);
    held[0] = 0;
}

bool list_intact(LL_object list, long n)
{
    for (long i = n - 1; i >= 0; i--, list = ll_cdr(list))
        if (!ll_consp(list) || ll_car(list) != ll_int2obj(i)) return false;
    return list == 0;
}

// The mark stack cannot grow: a (abort) leaves the collection through the
// emergency exit. The process then goes on as before: faults are reported as
// they were, weak tables find their entries, the allocator collects again,
// and the blocks the collection had taken are not used by a later one.
void abandon_a_collection()
{
    ll_check_in_roots(held, 2, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(&weak_table, 1, VLK_SEG_PRIVATE_BSS);
    ll_check_in_roots(vectors, kVectors, VLK_SEG_PRIVATE_BSS);
    outgrow_the_static_heap();
    weak_table = vlk_make_canon_table(0, 1);
    held[1] = ll_make_string_copying_c("held");
    vlk_canonize(weak_table, held[1], 0);
    vlk::clear_idle_stack_block();
    ll_rockbottom_gc();  // the mark stack has its first size
    struct sigaction before, after;
    sigaction(SIGSEGV, nullptr, &before);

    answer_on_terminal("a\n");
    bind_stack_bottom_gc(0);
    vlk::mark_stack_desired = kImpossibleMarkStack;
    bool left = vlk_test_caught(vlkcrtbss[VLK_BSS_TOPLEVEL_TAG], [] { ll_rockbottom_gc(); });
    if (!left) fail("the abort leaves through the emergency exit");
    if (ll_symbol_value(vlkcrtbss[VLK_BSS_STACK_BOTTOM_GC]) != 0) fail("internal.*stack-bottom-gc* is ()");

    vlk::mark_stack_desired = vlk::kInitialMarkStack;
    sigaction(SIGSEGV, nullptr, &after);
    if (after.sa_handler != before.sa_handler) fail("the fault guard is taken down");
    if (vlk_canonize(weak_table, ll_make_string_copying_c("held"), 0) != held[1]) fail("weak entries are found");
    if (!ll_gc_enable_p() || vlk::collecting) fail("allocations may collect again");
    held[0] = make_list(kConses);
    for (long i = 0; i < kVectors; i++) vectors[i] = llv_make_vector(kVectorWords * VLK_WORD_BYTES, ll_int2obj(i));
    vlk::clear_idle_stack_block();
    ll_rockbottom_gc();
    if (!list_intact(held[0], kConses)) fail("a later collection leaves conses as they were");
    for (long i = 0; i < kVectors; i++)
        for (long k = 0; k < kVectorWords; k++)
            if (ll_row_words(vectors[i])[k] != ll_int2obj(i)) fail("a later collection leaves vectors as they were");
    exit(0);
}

TEST(MemoryExhausted, AnAbortedCollectionLeavesTheCollectorWorking)
{
    EXPECT_EXIT(abandon_a_collection(), testing::ExitedWithCode(0),
                "Memory allocation has failed during GC.\n"
                "You could kill some other running processes to free\n"
                "memory, and then try again.\n"
                "   t: try again\n"
                "   a: abort current computation and return to toplevel\n"
                "   q: quit executable\n"
                "Your choice \\(default .t.\\) : ");
}

}  // namespace
