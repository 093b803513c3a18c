/* The command line: top arguments, and configuration, image and run flags with
 * their values; the flag store that Velk reads through configuration-flag. */
#ifndef VLK_FLAGS_H
#define VLK_FLAGS_H

#include "object.h"

VLK_BEGIN_C

/* Keep argc/argv, read the flag records and apply the configuration flags
 * (exits with status 1 on a configuration-flag error). */
void ll_parse_args(int argc, char **argv);
void ll_read_flags(int argc, char **argv);
/* Store the image flags, or the run flags and the top arguments, of the
 * command line in the flag store. */
void ll_parse_iflags(void);
void ll_parse_rflags(void);
/* 1 when every image flag of the command line has its stored value list. */
int ll_check_new_iflags(void);

/* The stored list, () for a flag given without value, the fixnum 0 for an
 * absent flag; with () as name, the top arguments. */
LL_object ll_get_flag_values(LL_object name);
/* () absent, t without value, the one value, or the list of values. */
LL_object ll_get_flag(LL_object name);
LL_object ll_set_flag_values(LL_object name, LL_object values);
LL_object ll_set_flag(LL_object name, LL_object value);
LL_object vlk_argv(void);
void ll_init_flag(void);
LL_object ll_trace_mm_strategy(void);

VLK_END_C

#endif
