// Minimal forms of entry points that the kernel calls before the subsystems
// that own them exist. Each is weak: the real definition takes its place.
#include "pending.h"

#include "vlk/state.h"

extern "C" {


}  // extern "C"
