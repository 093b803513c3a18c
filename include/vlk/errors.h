/* How kernel code reports errors to Velk and leaves the current computation. */
#ifndef VLK_ERRORS_H
#define VLK_ERRORS_H

#include "object.h"

VLK_BEGIN_C

/* Calls `error` with "velk runtime", the message as a new string, and (). */
LL_object ll_runtime_error(const char *message);
/* Sets the image's error flag and calls `error` with the three arguments;
 * answers its result when it returns. */
LL_object ll_user_error(LL_object caller, LL_object message, LL_object value);
/* Throws () to the innermost catch frame of system.toplevel-tag. */
__attribute__((noreturn)) void ll_emergency_exit(void);

VLK_END_C

#endif
