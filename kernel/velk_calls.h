// Calling Velk functions from kernel C code: through a function object's code
// pointer, or through the function cell of a symbol kept in a kernel cell.
#pragma once

#include "vlk/object.h"

namespace vlk {

// Every function object's code: code(function object, argument count, arguments...).
using Entry = LL_object (*)(LL_object self, long argc, ...);

inline LL_object call_function(LL_object fn, LL_object a)
{
    return reinterpret_cast<Entry>(ll_row_ref(fn, 0))(fn, 1, a);
}

inline LL_object call_function(LL_object fn, LL_object a, LL_object b)
{
    return reinterpret_cast<Entry>(ll_row_ref(fn, 0))(fn, 2, a, b);
}

// The function in a symbol's function cell (word 1), or () while the kernel's
// symbols are not made yet.
inline LL_object symbol_function(LL_object symbol) { return symbol ? ll_row_ref(symbol, 1) : 0; }

}  // namespace vlk

namespace vlk {

inline LL_object call_function(LL_object fn)
{
    return reinterpret_cast<Entry>(ll_row_ref(fn, 0))(fn, 0);
}

}  // namespace vlk
