// Velk function objects and symbols around C code, for tests that stand in
// for the Velk functions the kernel calls.
#pragma once

#include "vlkcrt.h"

// A function object without fields whose code is the C entry.
inline LL_object vlk_test_function(LL_object (*entry)(LL_object self, long argc, ...))
{
    LL_object f = lli_make_array(2 * VLK_WORD_BYTES, LL_CLAN_WORD(LL_CLAN_FUNCTION));
    ll_row_set(f, 0, reinterpret_cast<LL_object>(entry));
    ll_row_set(f, 1, f + 2 * VLK_WORD_BYTES);
    return f;
}

// Makes the kernel cell `word` of vlkcrtbss name a symbol whose function is
// the C entry.
inline void vlk_test_bind_kernel_symbol(int word, LL_object (*entry)(LL_object self, long argc, ...))
{
    if (!vlkcrtbss[word]) {
        ll_check_in_roots(&vlkcrtbss[word], 1, VLK_SEG_PUBLIC_BSS);
        vlkcrtbss[word] = llv_make_vector(4 * VLK_WORD_BYTES, 0);
    }
    ll_row_set(vlkcrtbss[word], 1, vlk_test_function(entry));
}
