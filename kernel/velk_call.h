// Calling a Velk function object from kernel code: word 0 of every function
// object is its C entry, called as entry(function, argument count, arguments...).
#pragma once

#include "vlk/calls.h"

namespace vlk {

using Entry = LL_code;

inline Entry entry_of(LL_object function) { return reinterpret_cast<Entry>(ll_row_ref(function, 0)); }

template <class... Args> inline LL_object call_velk(LL_object function, Args... args)
{
    return entry_of(function)(function, long(sizeof...(Args)), LL_object(args)...);
}

}  // namespace vlk
