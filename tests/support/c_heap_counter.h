// Counts the calls of the C heap's allocation functions in the whole process,
// for tests of code that must not use the C heap. A test program that wants
// it links c_heap_counter.cpp, which stands in for malloc, calloc and realloc.
#pragma once

// Calls of malloc, calloc and realloc since the process started.
long vlk_test_c_heap_calls();
