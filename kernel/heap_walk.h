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

// Every chunk, class by class, each class's necklace from its position on;
// visit(chunk, i) with the chunk's header row and its class.
template <class F> void for_each_chunk(F visit)
{
    for (int i = 1; i <= kClasses; i++) {
        LL_object start = vlk_class_record(i)[VLK_CLASS_POSITION];
        if (!start) continue;
        LL_object chunk = start;
        do {
            visit(chunk, i);
            chunk = reinterpret_cast<const LL_object *>(chunk)[kChunkNext];
        } while (chunk != start);
    }
}

// Every loner node, newest first.
template <class F> void for_each_loner_node(F visit)
{
    for (LL_object node = mm.loners; node; node = reinterpret_cast<const LL_object *>(node)[kLonerNext]) visit(node);
}

template <class F> void for_each_live_row(F visit)
{
    for_each_chunk([&](LL_object chunk, int i) {
        LL_object bound = reinterpret_cast<const LL_object *>(chunk)[kChunkBound];
        for (LL_object r = chunk_first_cell(chunk); r < bound; r += 16 * i)
            if (walkable_row(r)) visit(r);
    });
    for_each_loner_node([&](LL_object node) {
        LL_object r = node + kLonerRowOffset;
        if (walkable_row(r)) visit(r);
    });
}

}  // namespace vlk
