/* The kernel reader: Velk text from a stream's buffer into objects.
 *
 * Stream (a Velk object; the words the reader uses): word 0 the input buffer,
 * a string; word 1 the number of characters in it (fixnum); word 2 the
 * position of the next unread character (fixnum); word 3 the read state, ()
 * before the first read; word 4 the package of names written ".name".
 *
 * Read state, a vector made on the first read (VLK_RS_*). The current line is
 * held as a string and offsets into it, never as raw addresses, so the line
 * stays alive and valid wherever the collector looks. What belongs to one
 * running read (its region table, whether a form has started, the in-read
 * flag, the positions of the form and of the object being read) lives in that
 * read's own C frame, so a read nested inside a sharp function leaves the
 * outer read intact; words 0, 9, 10, 11 and 13 are kept for the layout only.
 *
 * Region record (clan 12, internal.<stream-region>): start line, start
 * column, end line, end column (fixnums), the object, the stream. Lines count
 * from 1, columns are byte offsets from the start of the line. */
#ifndef VLK_READER_H
#define VLK_READER_H

#include "object.h"

VLK_BEGIN_C

enum {
    VLK_STREAM_BUFFER = 0,
    VLK_STREAM_COUNT = 1,
    VLK_STREAM_POSITION = 2,
    VLK_STREAM_READ_STATE = 3,
    VLK_STREAM_PACKAGE = 4
};

enum {
    VLK_RS_REGIONS = 0,     /* unused: the region table is the running read's */
    VLK_RS_LINE_NUMBER = 1, /* fixnum, 0 before the first line */
    VLK_RS_CUR = 2,         /* fixnum: offset of the next character in the line string */
    VLK_RS_LINE = 3,        /* the string holding the current line */
    VLK_RS_LINE_LENGTH = 4, /* fixnum: bytes of the line, line end included */
    VLK_RS_EOF = 12,        /* t once the stream has reported its end */
    VLK_RS_LAST_EOL = 14,   /* fixnum 10 or 13: the last line end seen */
    VLK_RS_LINE_START = 15, /* fixnum: offset of the line's first byte in its string */
    VLK_RS_WORDS = 16
};

enum { VLK_REGION_WORDS = 6 };

/* Read error codes, passed to internal.read-error. */
enum {
    VLK_RERR_MISC = 0,
    VLK_RERR_SHARP = 1,
    VLK_RERR_LONE_DOT = 2,
    VLK_RERR_MISSING = 3,
    VLK_RERR_ESCAPE = 4,
    VLK_RERR_CTRL_IN_STRING = 5,
    VLK_RERR_EOL_IN_STRING = 6,
    VLK_RERR_EMPTY_STREAM = 7,
    VLK_RERR_EOF_IN_COMMENT = 8,
    VLK_RERR_CTRL_IN_PIPE = 9,
    VLK_RERR_EOL_IN_PIPE = 10,
    VLK_RERR_LONE_COLON = 11,
    VLK_RERR_MANY_CDRS = 12,
    VLK_RERR_NUM_DOT = 13,
    VLK_RERR_INT_NAME = 14,
    VLK_RERR_KEYWORD_NAME = 15,
    VLK_RERR_KEYWORD_DOT = 16,
    VLK_RERR_SYMBOL_DOT = 17,
    VLK_RERR_NULL_DENOM = 18,
    VLK_RERR_MAK_INST = 19
};

LL_object vlk_read(LL_object stream, LL_object eof_value, LL_object regions, LL_object positionp);
LL_object vlk_read_line(LL_object stream, LL_object eof_value);
LL_object vlk_read_char(LL_object stream, LL_object eof_value);
LL_object vlk_peek_char(LL_object stream, LL_object eof_value);
long vlk_skip_parens(LL_object stream);
long vlk_input_stream_ready_p(LL_object stream);
void vlk_store_current_position(LL_object stream, long *line, long *column);
long define_sharp_function(long character, LL_object function);

/* Start-up: vlk_init_read once when the heap is built; define_syllable_readers
 * at every start. */
void vlk_init_read(void);
void define_syllable_readers(void);
void init_is_name_char(void);

VLK_END_C

#endif
