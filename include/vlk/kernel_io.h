/* The kernel's standard streams and its exits. All kernel output goes through
 * these four streams, which the start-up may redirect to files. */
#ifndef VLK_KERNEL_IO_H
#define VLK_KERNEL_IO_H

#include <stdio.h>

#include "object.h"

VLK_BEGIN_C

extern FILE *vlkstdin;
extern FILE *vlkstdout;
extern FILE *vlkstderr;
extern FILE *vlktraceout;

/* Point the four streams at the process's own (idempotent). */
void vlk_default_streams(void);
int vlk_errprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int vlktraceprintf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* Trace mask: kernel diagnostics are written only when their bit is set. */
unsigned ll_get_current_debug(void);
void ll_set_current_debug(unsigned mask);
enum {
    VLK_TRACE_MM = 0x40000,
    VLK_TRACE_DYNLOAD = 0x80000,
    VLK_TRACE_ELABORATION = 0x400000,
    VLK_TRACE_RELOCATION = 0x10000000
};

void VlkFinish(void);
__attribute__((noreturn)) void ll_out(int status);
__attribute__((noreturn)) void vlk_abort(const char *message);
__attribute__((noreturn)) void vlk_fatal(const char *message); /* "** internal error: %s\n", status 1 */

VLK_END_C

#endif
