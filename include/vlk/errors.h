/* How kernel code reports errors to Velk and leaves the current computation.
 *
 * Every error reaches Velk through the function cell of a symbol kept in
 * vlkcrtbss: word 2, `error`, for errors, and word 6, `internal.errorwna`, for
 * wrong argument counts. `error` does not return normally; when it does, its
 * value is the entry's result. */
#ifndef VLK_ERRORS_H
#define VLK_ERRORS_H

#include "object.h"

VLK_BEGIN_C

/* Calls internal.errorwna with the name and minimum, maximum (-1: any) and
 * given counts as fixnums. */
LL_object llabc_argument_fault(LL_object name, long minimum, long maximum, long given);
/* Calls `error` with (caller, message, value). */
LL_object ll_user_error(LL_object caller, LL_object message, LL_object value);
/* Calls `error` with "velk runtime", the message as a new string, and (). */
LL_object ll_runtime_error(const char *message);
/* Calls `error` with the caller symbol, the message symbol and the values up
 * to the word 0 that ends them (at most 57); a NULL package means none. */
LL_object ll_lisp_error(const char *caller_package, const char *caller_name, const char *message_package,
                        const char *message_name, ...);
/* The kernel's symbols: words 0 to 14 of vlkcrtbss and llsym_errudf. */
extern LL_object llsym_errudf;
void ll_init_static_symbols(void);
/* Throws () to the innermost catch frame of system.toplevel-tag. */
__attribute__((noreturn)) void ll_emergency_exit(void);

VLK_END_C

#endif
