// What the part files of module vlkform share: the registry of the iterator
// kinds of for, filled by internal.add-for-iterator and read by for's clause
// parser.
#pragma once

#include "vlk/module_kit.h"

// The iterator class registered for the kind keyword, or () when none is.
LL_object vlk_for_iterator_class(LL_object kind);
