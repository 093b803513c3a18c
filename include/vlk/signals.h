/* Signals, shell commands, the environment, the process clock and the last
 * system error: the kernel's side of the operating system's process services. */
#ifndef VLK_SIGNALS_H
#define VLK_SIGNALS_H

#include "object.h"

VLK_BEGIN_C

/* Signal dispositions. Nothing changes a disposition before ll_init_signal,
 * and no handler is installed while the internal-debug flag is on. Handlers
 * reach Velk through the functions of system.ll_break (SIGINT),
 * system.ll_sigpipe (SIGPIPE) and system.ll_merro (machine errors). */
extern int break_count_down;           /* interrupts left before "too many" is said; starts at 5 */
extern long vlk_intr_tick;    /* raised by every signal the kernel's handlers receive */
void ll_init_signal(void);
void ll_inton(void);
void ll_intoff(void);
void ll_int_ign(void);
void ll_int_std(void);
void vlk_ctrl_c(void);
void vlk_set_internal_debug(int on);   /* the configuration flag internal-debug */
int vlk_internal_debug_p(void);

typedef void (*vlk_signal_handler)(int);
vlk_signal_handler safe_signal(int sig, const char *name, vlk_signal_handler handler);

/* Calls fn; answers dflt instead when SIGBUS or SIGSEGV arrives while it runs. */
LL_object with_exit_on_merro(LL_object (*fn)(void), LL_object dflt);
/* What a guarded kernel step answers when it completes: any value but (),
 * and not t, which does not exist yet when the first collections run. */
#define VLK_GUARDED_RUN_COMPLETED ((LL_object)7)

/* Environment and clock. vlk_substitute_env_variables answers a malloc'ed text
 * in which every set $NAME and ${NAME} (NAME of letters and "_") is replaced by
 * its value; the caller frees it. */
const char *vlk_sys_getenv(const char *name);
char *vlk_substitute_env_variables(const char *text);
long vlk_clock_ticks(void);
long vlk_runtime(void);
long vlk_x_runtime(void);

/* Runs the command with "/bin/sh" "-c" and answers the raw wait status. A
 * successful "cd DIR" (or "cd" alone: HOME) also moves this process. */
int vlk_system(const char *command);
/* Runs argv[0], found through PATH, with the argument vector and no shell, as
 * vlk_system runs its shell; answers the raw wait status. */
int vlk_run_command(char *const argv[]);

/* The last system error: failing services record their text here, Velk reads
 * and clears it. */
void vlk_init_system_error(void);
void vlk_set_system_error(const char *text);
LL_object vlk_system_error(void);
const char *vlk_strerror(const char *function, int error_number); /* shared buffer */
const char *vlk_error_msg(const char *function, int error_number); /* shared buffer */
int vlk_errno(void);
const char *ll_system_name(void);
const char *ll_operating_system_family_name(void);

VLK_END_C

#endif
