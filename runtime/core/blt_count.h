// The count of units a block copy moves, cut to what fits both rows: 0 when
// nothing is copied; a length of () means the rest of the source.
#pragma once

#include "vlk/kit_calls.h"

inline long blt_count(vlk::kit::Word length, long dst_len, long dst_start, long src_len, long src_start)
{
    long k = length ? ll_obj2int(length) : src_len - src_start;
    if (k <= 0 || src_len <= 0 || dst_start >= dst_len || src_start < 0 || src_start >= src_len) return 0;
    if (k > dst_len - dst_start) k = dst_len - dst_start;
    if (k > src_len - src_start) k = src_len - src_start;
    return k;
}
