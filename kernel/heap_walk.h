// A walk over the live rows of the heap: the cells of every chunk and the
// loners, skipping free cells and the allocator's own rows.
#pragma once

#include "bitmap.h"
#include "heap.h"

namespace vlk {

inline bool walkable_row(LL_object r)
{
    if (quantum_invalid(r)) return false;
    int32_t cw = ll_row_clan_word(r);
    return cw != LL_CW_FREE_ROW && cw != LL_CW_CHUNK_HANDLE && cw != LL_CW_LONER_HANDLE;
}

template <class F> void for_each_live_row(F visit)
{
    for (int i = 1; i <= kClasses; i++) {
        LL_object start = vlk_class_record(i)[VLK_CLASS_POSITION];
        if (!start) continue;
        LL_object chunk = start;
        do {
            const LL_object *c = reinterpret_cast<const LL_object *>(chunk);
            for (LL_object r = chunk_first_cell(chunk); r < c[kChunkBound]; r += 16 * i)
                if (walkable_row(r)) visit(r);
            chunk = c[kChunkNext];
        } while (chunk != start);
    }
    for (LL_object node = mm.loners; node; node = reinterpret_cast<const LL_object *>(node)[kLonerNext]) {
        LL_object r = node + kLonerRowOffset;
        if (walkable_row(r)) visit(r);
    }
}

}  // namespace vlk
