/* The kernel's exported state record vlkcrtbss and the positions of its words.
 *
 * Generated code reads words 18 (bitmap directory), 107 (t), 108 (undef marker)
 * and 109 (the undefined function) by index: those four positions are an ABI.
 * Words 0-4, 6-14 and 17-109 are registered roots; 5, 15, 16 and 110 onward are
 * raw. The two path buffers keep their word indexes, so on 64-bit words each
 * holds 512 bytes. */
#ifndef VLK_STATE_H
#define VLK_STATE_H

#include "object.h"

VLK_BEGIN_C

enum {
    VLK_BSS_CATCH = 0,
    VLK_BSS_DYNAMIC_LET = 1,
    VLK_BSS_ERROR = 2,
    VLK_BSS_ERRUDV = 3,
    VLK_BSS_ERRUDG = 4,
    VLK_BSS_ERRORWNA = 6,
    VLK_BSS_LL_BREAK = 7,
    VLK_BSS_LL_SIGPIPE = 8,
    VLK_BSS_LL_MERRO = 9,
    VLK_BSS_UNWIND_PROTECT = 10,
    VLK_BSS_COMPILED = 11,
    VLK_BSS_TOPLEVEL_TAG = 12,
    VLK_BSS_STACK_BOTTOM_GC = 13,
    VLK_BSS_GC = 14,
    VLK_BSS_IMAGE_STARTUP = 15,
    VLK_BSS_STACK_BOTTOM = 16,
    VLK_BSS_SHARED_PAGE = 17,
    VLK_BSS_BITMAP_DIR = 18,
    VLK_BSS_CLASS_RECORDS = 19, /* class i at 19 + 8i, i from 0 to 10 */
    VLK_BSS_T = 107,
    VLK_BSS_UNDEF = 108,
    VLK_BSS_UNDEFINED_FUNCTION = 109,
    VLK_BSS_EXEC_PATH_COPY = 110,
    VLK_BSS_EXEC_PATH = 174,
    VLK_BSS_WORDS = 238
};

/* Fields of a size-class record. */
enum {
    VLK_CLASS_POSITION = 0,   /* chunk where lazy sweeping continues */
    VLK_CLASS_LIMIT = 1,      /* chunk where the current sweep pass stops */
    VLK_CLASS_SWEPT = 2,      /* cells put on the free list by sweeps */
    VLK_CLASS_AT_GC = 3,      /* SWEPT when this class last caused a collection */
    VLK_CLASS_GC_COUNT = 5,   /* collections caused by this class */
    VLK_CLASS_FREE_LIST = 6,  /* head of the free list */
    VLK_CLASS_GC_TIME = 7     /* milliseconds spent in those collections */
};

#define VLK_PATH_BUFFER_BYTES ((VLK_BSS_EXEC_PATH - VLK_BSS_EXEC_PATH_COPY) * VLK_WORD_BYTES)

extern LL_object vlkcrtbss[VLK_BSS_WORDS];
extern const LL_object ll_nil;

static inline LL_object *vlk_class_record(int i) { return &vlkcrtbss[VLK_BSS_CLASS_RECORDS + 8 * i]; }
static inline LL_object ll_t(void) { return vlkcrtbss[VLK_BSS_T]; }
static inline LL_object ll_undef(void) { return vlkcrtbss[VLK_BSS_UNDEF]; }

VLK_END_C

#endif
