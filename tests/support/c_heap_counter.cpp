// Stand-ins for the C heap's allocation functions that count their calls and
// hand on to the C library's own.
#include "c_heap_counter.h"

#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t n, size_t size);
void *__libc_realloc(void *block, size_t size);
}

namespace {
volatile long calls;
void count() { calls = calls + 1; }
}  // namespace

long vlk_test_c_heap_calls() { return calls; }

extern "C" {

void *malloc(size_t size)
{
    count();
    return __libc_malloc(size);
}

void *calloc(size_t n, size_t size)
{
    count();
    return __libc_calloc(n, size);
}

void *realloc(void *block, size_t size)
{
    count();
    return __libc_realloc(block, size);
}

}  // extern "C"
