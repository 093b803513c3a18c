/* The kernel's exported C interface, for libraries, generated and foreign code. */
#ifndef VLKCRT_H
#define VLKCRT_H

#include "vlk/object.h"
#include "vlk/state.h"
#include "vlk/heap.h"
#include "vlk/roots.h"
#include "vlk/gc.h"
#include "vlk/kernel_io.h"
#include "vlk/startup.h"

#endif
