/* Plain C functions for testing external calls: test cells, in which one call
 * stores a word and another reads it back, and type checks, identity functions
 * named for the type their external declaration gives.
 * All the cells share one machine word, zero at start and not a root: a heap
 * object stored there is not kept alive by it. */
#ifndef VLK_FOREIGN_TEST_H
#define VLK_FOREIGN_TEST_H

#include "object.h"

VLK_BEGIN_C

/* Each store keeps its argument in the shared word and answers 0; each recall
 * answers the shared word. */
#define VLK_TEST_CELLS(X) X(fix) X(rfloat) X(string) X(vector) X(t) X(external) X(boolean) X(address)
#define VLK_DECLARE_TEST_CELL(kind) intptr_t store_##kind(intptr_t x); intptr_t recall_##kind(void);
VLK_TEST_CELLS(VLK_DECLARE_TEST_CELL)
#undef VLK_DECLARE_TEST_CELL

/* Each answers its argument. */
#define VLK_TYPE_CHECKS(X) \
    X(int) X(unsigned) X(fos) X(bos) X(vos) X(object) X(fix) X(function) X(symbol) X(string) X(vector) X(cons) X(float)
#define VLK_DECLARE_TYPE_CHECK(type) intptr_t lltype_##type(intptr_t x);
VLK_TYPE_CHECKS(VLK_DECLARE_TYPE_CHECK)
#undef VLK_DECLARE_TYPE_CHECK

VLK_END_C

#endif
