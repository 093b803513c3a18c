// Velk function objects around C entries, for tests that hand the kernel a
// function to call back (hooks, not-found functions, map functions).
#pragma once

#include "vlkcrt.h"

// A function object without fields: word 0 the entry, word 1 the end of the body.
inline LL_object vlk_test_function(LL_object (*entry)(LL_object self, long argc, ...))
{
    LL_object f = lli_make_array(2 * VLK_WORD_BYTES, LL_CW_FUNCTION);
    ll_row_words(f)[0] = reinterpret_cast<LL_object>(entry);
    ll_row_words(f)[1] = f + 2 * VLK_WORD_BYTES;
    return f;
}
