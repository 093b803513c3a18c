/* Descriptor streams seen from the kernel: opening, filling and flushing
 * descriptors through the select loop, single-value formatting for the
 * printer, and the kernel's growable C text buffers. */
#ifndef VLK_STREAMS_H
#define VLK_STREAMS_H

#include "object.h"

VLK_BEGIN_C

/* A C fill buffer owns a malloc'ed block: the text runs from start to end,
 * where a NUL always follows it; limit is start + capacity - 1. */
typedef struct ll_fill_buffer {
    char *start;
    char *end;
    char *limit;
} ll_fill_buffer;

void ll_init_fill_buffer(ll_fill_buffer *buffer, long size);
void ll_reset_fill_buffer(ll_fill_buffer *buffer);
char *ll_fill_buffer_string(ll_fill_buffer *buffer);
void ll_fill_buffer_append(ll_fill_buffer *buffer, const char *text);
void ll_fill_buffer_append_n(ll_fill_buffer *buffer, const char *text, long n);
/* Appends each C text of the vector (raw pointers) followed by the separator. */
void ll_fill_buffer_append_vector(ll_fill_buffer *buffer, LL_object vector, const char *separator);
void ll_free_fill_buffer(ll_fill_buffer *buffer);

/* Descriptors. A failure records the system error and answers -1. */
int vlk_stdin(void);
int vlk_stdout(void);
int vlk_stderr(void);
int vlk_open_file(const char *path, int mode); /* 0 read, 1 write truncating, 2 append */
int vlk_close_file(int fd);
long vlk_fillbuf(int fd, char *buffer, long size);
long vlk_system_fillbuf(int fd, char *buffer, long size);
long vlk_flushbuf(int fd, const char *buffer, long count);
long vlk_system_flushbuf(int fd, const char *buffer, long count);
int vlk_isatty(int fd);
int vlk_fcntl(int fd, int command, long argument);
int vlk_getfl(void);
int vlk_setfl(void);
int vlk_o_rdonly(void);
int vlk_o_wronly(void);
int vlk_o_rdwr(void);
int vlk_o_append(void);
int vlk_o_nonblock(void);
void vlk_init_streams(void);

/* Single-value formatting: each answers a new string of exactly the formatted
 * characters. The format holds one directive; a width word other than () is
 * passed first to a "*" width. A directive the function cannot take safely is
 * refused: the answer is () and the system error says why. */
LL_object vlk_sprintf1_long(const char *format, long value, LL_object width);
LL_object vlk_sprintf1_double(const char *format, const double *value, LL_object width);
LL_object vlk_sprintf1_string(const char *format, LL_object string, LL_object width);
LL_object vlk_sprintf1_ptr(const char *format, LL_object pointer, LL_object width);
LL_object vlk_gcvt(const double *value);

VLK_END_C

#endif
