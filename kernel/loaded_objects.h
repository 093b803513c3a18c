// The address ranges of the objects the dynamic loader has mapped.
#pragma once

#include <cstdint>

namespace vlk {

struct ObjectRanges {
    uintptr_t base;                  // load bias
    uintptr_t code_low, code_high;   // executable segments, last byte included
    uintptr_t data_low, data_high;   // the other loaded segments
};

// The ranges of the loaded object that contains address a; false when none does.
bool loaded_object_ranges(uintptr_t a, ObjectRanges *out);

}  // namespace vlk
