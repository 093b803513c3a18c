/* Literal text: the printable form in which a compiled module keeps its
 * constants, decoded into the module's literal vector at each elaboration.
 *
 * The text is cut into chunks of 512 bytes (the last holds the rest) and given
 * as an array of chunk pointers; a block may cross a chunk boundary anywhere.
 * Every length, count and number is two bytes b0 b1 standing for
 * (b0 x 256 + b1 - 0x2040) AND 0xFFFF, so 0 is " @". A block is a type byte
 * and its body; the text ends with "!", and its value is the last block read
 * before it. Block types:
 *   "0" vector: count n, n blocks      "1" cons: length (2: car and cdr blocks, else car only)
 *   "2" float: 8 bytes, MSB first      "3" string: length n, n bytes
 *   "4" symbol: length (2: package and name blocks, else name only); empty name is ()
 *   "6" fixnum: hi, lo of a 32-bit value, wrapped into the 30-bit range
 *   "7" typed row: length L, L bytes, then a "4" body naming its type
 *   "8" string: length n, an unused count, n bytes
 *   ":" address: hi, lo of a 32-bit address
 *   "9" address: four numbers, most significant first, for an address beyond 32 bits
 *       (the one extension of the format; a writer uses ":" whenever the address fits)
 *   ";" file name: an unused number, a string block   "<" keyword: as "4"
 *   "=" character: an unused number, the code (AND 255)   ">" ()
 *   "?" symbol without package: a name block   "@" symbol: package block, name block */
#ifndef VLK_LITERALS_H
#define VLK_LITERALS_H

#include "object.h"

VLK_BEGIN_C

enum { VLK_LITERAL_CHUNK_BYTES = 512, VLK_LITERAL_NUMBER_BIAS = 0x2040 };

LL_object ll_decode_literals(const char *const *chunks);
LL_object fasl_block_in(void);
LL_object ll_shrink_literals(LL_object vector, LL_object k);
void ll_copy_float_to_string(const double *x, char *destination);
void ll_copy_string_to_float(const char *source, double *x);
void vlk_init_fasl_read(void);

VLK_END_C

#endif
