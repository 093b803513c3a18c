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

// A root whose words beyond some point hold nothing live (the dynamic stack
// above its top frame, the unused entries of the select loop's tables) names
// a function answering how many of its n words are in use; the collector
// reads only those. The registration stays whole, so a saved image records
// every word. Bounds are kept by address, in a fixed table of C function
// pointers that is not saved: each start sets them again, after the roots.
using RootWordsInUse = long (*)(const LL_object *address, long n);
void bound_root(const LL_object *address, RootWordsInUse in_use);
// The words of the root at address, of n words, that the collector reads.
long root_words_in_use(const LL_object *address, long n);

}  // namespace vlk
