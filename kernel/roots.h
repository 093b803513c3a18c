// The root table's own words, for saving and restoring an image.
#pragma once

#include "vlk/roots.h"

namespace vlk {

// The four words of the table: address vector, word-count vector, type
// vector, next ticket.
LL_object *root_table_words();

// Registers the words as a root unless that address already starts one, and
// leaves them as they are; answers the ticket. For cells registered at their
// first use: a restored image brings the registration back with the values,
// so a C flag saying "registered" would be lost and the root doubled.
long check_in_root_once(LL_object *address, long n, long type);

}  // namespace vlk
