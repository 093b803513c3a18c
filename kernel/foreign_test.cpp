// Test cells and type checks for external calls: plain C functions over one
// shared word.
#include "vlk/foreign_test.h"

namespace {

intptr_t memory;

}  // namespace

extern "C" {

#define VLK_DEFINE_TEST_CELL(kind)                  \
    intptr_t store_##kind(intptr_t x)               \
    {                                               \
        memory = x;                                 \
        return 0;                                   \
    }                                               \
    intptr_t recall_##kind(void) { return memory; }
VLK_TEST_CELLS(VLK_DEFINE_TEST_CELL)
#undef VLK_DEFINE_TEST_CELL

#define VLK_DEFINE_TYPE_CHECK(type) \
    intptr_t lltype_##type(intptr_t x) { return x; }
VLK_TYPE_CHECKS(VLK_DEFINE_TYPE_CHECK)
#undef VLK_DEFINE_TYPE_CHECK

}  // extern "C"
