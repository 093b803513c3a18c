/* The select loop: every wait for a descriptor goes through it, and while one
 * piece of code waits, the loop serves every other managed descriptor.
 *
 * Two sets of managed descriptors, one for input and one for output, hold up
 * to VLK_SELECT_MAX_ENTRIES entries each. An entry names a descriptor and up to
 * three functions, each either a Velk function object (called as
 * f(f, 1, datum)) or a C function (called as f(datum)), plus a user datum,
 * any Velk value except the fixnum -1:
 *   handler   called when the descriptor is ready (readable for the input set,
 *             writable for the output set); the entry is inactive while its own
 *             handler runs, so a nested wait never serves it twice;
 *   error     called once when the descriptor turns out to be invalid (closed
 *             behind the loop's back); the entry is removed first;
 *   prepare   optional (0); called before every system wait.
 * Descriptors are raw C integers; an `output` argument is 0 for the input set
 * and non-zero for the output set. A descriptor the loop cannot watch
 * (negative, or not below FD_SETSIZE) is refused.
 *
 * Typical C use (a connection whose frames a C handler reads):
 *     vlk_select_add_fd(fd, 0, vlk_c_function_word(on_ready), 0,
 *                       vlk_c_function_word(on_error), 0, 0, 0, ll_int2obj(fd));
 * and later vlk_select_remove_fd(fd, 0) before closing the descriptor. */
#ifndef VLK_SELECT_H
#define VLK_SELECT_H

#include <sys/select.h>

#include "object.h"

VLK_BEGIN_C

#define VLK_SELECT_MAX_ENTRIES 1024

/* A C function of an entry, and the word that stands for it in an entry. */
typedef LL_object (*vlk_fd_function)(LL_object datum);
static inline LL_object vlk_c_function_word(vlk_fd_function f) { return (LL_object)f; }

/* The set up after every start: both sets empty, the C library's select. */
void vlk_init_select(void);

/* Manage a descriptor, active: 0 for a new entry, 1 when an entry for fd in
 * that set was overwritten, -1 when the set is full, the descriptor cannot be
 * watched or the datum is the fixnum -1. */
int vlk_select_add_fd(int fd, int output, LL_object handler, int handler_velk, LL_object error_fn, int error_velk,
                      LL_object prepare_fn, int prepare_velk, LL_object datum);
int vlk_select_remove_fd(int fd, int output);     /* 0 removed, 1 not managed */
int vlk_select_activate_fd(int fd, int output);   /* 0 changed, 1 already so, -1 not managed */
int vlk_select_deactivate_fd(int fd, int output); /* same */
int vlk_select_fd_activated_p(int fd, int output);
int vlk_select_fd_managed_p(int fd, int output);
LL_object vlk_select_managed_fds_list(int output); /* the data, reverse table order */

/* One pass: serve one ready entry and answer its datum; () on time-out
 * (negative seconds: none); the fixnum -1 when interrupted or failed (a
 * failure records the system error). */
LL_object vlk_select_select(long seconds, long microseconds);

/* Wait until fd (managed or not) is readable (writable when output), serving
 * managed descriptors meanwhile: 0 ready, 1 interrupted, 2 failure (recorded). */
int vlk_select_wait(int fd, int output);

typedef int (*vlk_select_function)(int, fd_set *, fd_set *, fd_set *, struct timeval *);
vlk_select_function vlk_set_select_fn(vlk_select_function fn); /* NULL: the C library's */

/* Sockets, pipes and processes. Failures record the system error. */
int vlk_getservbyname(const char *service, int udp);
int vlk_select_connect(int port, const char *host, int udp);
int vlk_select_create_server(int port);
/* The IPv4 address servers bind, in network order: every local address
 * (INADDR_ANY) unless a test program sets the loopback address. Answers the
 * address it replaces. */
uint32_t vlk_set_server_bind_address(uint32_t address);
int vlk_select_socket_port(int socket);
int vlk_select_accept(int socket);
LL_object vlk_pipe(void); /* (read fd . write fd), fixnums */
int vlk_start_process(const char *command, int input_fd, int output_fd, int fd_a, int fd_b);
int vlk_waitpid(int pid, int waitp, LL_object vector); /* 0: vector holds pid (0: no change), status */
int vlk_kill(int pid, int sig, int groupp);
LL_object vlk_signal_alist(void);
const char *vlk_gethostname(void);
LL_object vlk_gethostaddr(const char *name);
int vlk_getpid(void);

VLK_END_C

#endif
