/* The regular-expression wrapper of the run-time library: compile, execute and
 * free POSIX basic or extended patterns through the C library, with the match
 * vector and the error texts in blocks the caller releases. */
#ifndef VLK_REGEX_H
#define VLK_REGEX_H

#include <regex.h>

#include "object.h"

VLK_BEGIN_C

/* Compile flags beyond the C library's, declared for compiled code: a pattern
 * without special characters, and a pattern whose end is given. The C library
 * has neither, so vlk_regcomp refuses them (code REG_BADPAT). */
#ifndef REG_NOSPEC
#define REG_NOSPEC 0x1000
#endif
#ifndef REG_PEND
#define REG_PEND 0x2000
#endif

/* The whole match and 10 groups, each a (start, end) pair of 32-bit offsets;
 * -1 marks a group that took part in no match. */
#define VLK_REG_MATCHES 11
/* Room for an error text, its NUL included. */
#define VLK_REG_ERROR_BYTES 80

/* The compiled pattern, or NULL when the compile failed; the code of the last
 * compile or execute call is kept for vlk_regerrno (12, REG_ESPACE, when a
 * block could not be allocated). */
regex_t *vlk_regcomp(const char *pattern, int flags);
int vlk_regerrno(void);
/* A new block of VLK_REG_ERROR_BYTES holding the text of the code, or NULL. */
char *vlk_regerror(int code, const regex_t *compiled);
/* A new match vector when the pattern matches, else NULL. */
int32_t *vlk_regexec(const regex_t *compiled, const char *string, int flags);
int vlk_regmatch_so(const int32_t *matches, int index);
int vlk_regmatch_eo(const int32_t *matches, int index);
void vlk_regfree(regex_t *compiled);
void *vlk_reg_malloc(long size);
void vlk_reg_free(void *block);

VLK_END_C

#endif
