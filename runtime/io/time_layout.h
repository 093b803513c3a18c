// The slots of <time>, by position: the class is made with them in this order
// (module vlktimes, which checks the positions) and the time operations
// (module vlktime) read and write them there.
#pragma once

#include "vlk/kit_calls.h"

namespace vlk::io {

// timet: the instant, a Velk integer of seconds since 1970-01-01 00:00:00
// UTC (a fixnum, or a big-int beyond the fixnum range); never a raw word, so
// the printer, equal and the heap image see an ordinary value.
// tm: () or the broken-down record (the kernel's vector of 11 words).
// validp: t, half-ok or () (which of timet and tm is authoritative).
// localp: whether tm holds local time rather than UTC.
enum { TIME_TIMET, TIME_TM, TIME_VALIDP, TIME_LOCALP, TIME_WORDS };

inline constexpr vlk::kit::SlotPosition kTimeSlots[] = {
    {"internal.timet", TIME_TIMET},
    {"internal.tm", TIME_TM},
    {"internal.validp", TIME_VALIDP},
    {"internal.localp", TIME_LOCALP},
};

}  // namespace vlk::io
