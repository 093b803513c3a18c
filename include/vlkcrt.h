/* The kernel's exported C interface, for libraries, generated and foreign code. */
#ifndef VLKCRT_H
#define VLKCRT_H

#include "vlk/object.h"
#include "vlk/state.h"
#include "vlk/heap.h"
#include "vlk/numbers.h"
#include "vlk/errors.h"
#include "vlk/roots.h"
#include "vlk/kernel_io.h"
#include "vlk/startup.h"
#include "vlk/calls.h"
#include "vlk/stack.h"
#include "vlk/tables.h"
#include "vlk/symbols.h"
#include "vlk/literals.h"
#include "vlk/modules.h"
#include "vlk/emacs.h"
#include "vlk/signals.h"
#include "vlk/select.h"
#include "vlk/streams.h"
#include "vlk/files.h"
#include "vlk/dbm.h"
#include "vlk/flags.h"
#include "vlk/image.h"
#include "vlk/library.h"
#include "vlk/print.h"
#include "vlk/cpp_calls.h"
#include "vlk/foreign_test.h"
#include "vlk/load.h"
#include "vlk/reader.h"

#endif
