// What the kernel test programs share: where their static heap lies, and a
// fixture for tests of what the allocator does between collections.
#pragma once

#include <gtest/gtest.h>

#include "vlk/heap.h"
#include "vlk/object.h"

void *vlk_test_heap_area();
long vlk_test_heap_length();

// The generated-code header's object test, compiled as C.
extern "C" int vlk_test_c_rowp(LL_object x);

// Collections stay off while the test runs (also under VLK_GC_STRESS).
class WithoutCollections : public testing::Test {
protected:
    void SetUp() override { ll_gc_enable(0); }
    void TearDown() override { ll_gc_enable(1); }
};
