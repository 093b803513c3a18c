// The root table's own words, for saving and restoring an image.
#pragma once

#include "vlk/roots.h"

namespace vlk {

// The four words of the table: address vector, word-count vector, type
// vector, next ticket.
LL_object *root_table_words();

}  // namespace vlk
