// Sockets, pipes, child processes and host names for the select loop's users.
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vlk/heap.h"
#include "vlk/select.h"
#include "vlk/signals.h"

namespace {

// Static, so the pointer vlk_gethostname returns stays valid after it returns; each call
// overwrites it, and its last byte is kept as a terminator.
char host_name[65];  // vlk_gethostname's answer
// Kept in network byte order, as it is stored into sin_addr; the any-address default makes
// vlk_select_create_server listen on every interface.
uint32_t server_bind_address = htonl(INADDR_ANY);

// Records a system error built from errno and the name of the failed call, and gives -1 for the
// caller to return.
int failed_call(const char *call)
{
    vlk_set_system_error(vlk_strerror(call, errno));
    return -1;
}

// Closes the half-built socket; errno is saved around close so that the error recorded is the one
// from the call that failed, not from close.
int failed_on(int fd, const char *call)
{
    int saved = errno;
    close(fd);
    errno = saved;
    return failed_call(call);
}

// Like failed_call but without a call name, and it passes back whatever failure result the caller
// uses (-1, 0 or 1).
int record_bare(int result)
{
    vlk_set_system_error(vlk_strerror(nullptr, errno));
    return result;
}

// The IPv4 address of a dotted address or a host name; false when unknown.
bool resolve(const char *host, struct in_addr *address)
{
    // A dotted address is taken as it is, with no lookup; otherwise the first IPv4 result of
    // getaddrinfo is used.
    if (inet_aton(host, address)) return true;
    struct addrinfo hints = {}, *found = nullptr;
    hints.ai_family = AF_INET;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    *address = reinterpret_cast<struct sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// Builds an IPv4 socket address: port is cut to 16 bits and put in network order, and address is
// used as given.
struct sockaddr_in inet_address(int port, struct in_addr address)
{
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr = address;
    return a;
}

// Makes fd answer as descriptor standard. dup takes the lowest free descriptor, which is standard
// once it is closed, provided all lower ones are open; when fd already is standard, nothing is
// closed.
void become(int fd, int standard)
{
    if (fd == standard) return;
    close(standard);
    dup(fd);
}

}  // namespace

extern "C" {

// Gives the port in host byte order, or -1 when the service is unknown for that protocol.
int vlk_getservbyname(const char *service, int udp)
{
    struct servent *s = getservbyname(service, udp ? "udp" : "tcp");
    return s ? ntohs(uint16_t(s->s_port)) : -1;
}

// Returns the connected descriptor, or -1. An unknown host and system failures record an error; an
// interrupted connect closes the socket and records none.
int vlk_select_connect(int port, const char *host, int udp)
{
    struct in_addr address;
    if (!resolve(host, &address)) {
        vlk_set_system_error("unknown host");
        return -1;
    }
    int fd = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (fd < 0) return failed_call("socket");
    struct sockaddr_in a = inet_address(port, address);
    if (connect(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) < 0) {
        if (errno == EINTR) {
            close(fd);
            return -1;
        }
        return failed_on(fd, "connect");
    }
    return fd;
}

// Returns the previous address so that a caller can put it back; the new one takes effect at the
// next vlk_select_create_server.
uint32_t vlk_set_server_bind_address(uint32_t address)
{
    uint32_t previous = server_bind_address;
    server_bind_address = address;
    return previous;
}

// A TCP listener on the bind address, with a backlog of 1 pending connection; any failure closes
// the socket and records the failing call's error.
int vlk_select_create_server(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return failed_call("socket");
    struct sockaddr_in a = inet_address(port, in_addr{server_bind_address});
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) < 0) return failed_on(fd, "bind");
    if (listen(fd, 1) < 0) return failed_on(fd, "listen");
    return fd;
}

// Gives the port the socket is bound to, in host order, such as the one the system chose for a
// socket bound with port 0.
int vlk_select_socket_port(int socket)
{
    struct sockaddr_in a = {};
    socklen_t length = sizeof a;
    if (getsockname(socket, reinterpret_cast<struct sockaddr *>(&a), &length) < 0) return failed_call("getsockname");
    return ntohs(a.sin_port);
}

// An interrupted accept returns -1 with no error recorded; other failures record one.
int vlk_select_accept(int socket)
{
    int fd = accept(socket, nullptr, nullptr);
    if (fd < 0 && errno != EINTR) return record_bare(-1);
    return fd;
}

// Gives a cons of the read end and the write end, or 0 with a recorded error when pipe fails.
LL_object vlk_pipe(void)
{
    int fds[2];
    if (pipe(fds) < 0) return LL_object(record_bare(0));
    return ll_make_cons(ll_int2obj(fds[0]), ll_int2obj(fds[1]));
}

// The parent gets the child's pid, or -1 when fork fails, with nothing recorded. The child moves
// input_fd to 0 and output_fd to 1, closes fd_a and fd_b when they are non-negative, then runs
// command through sh -c; 127 is its exit status if exec fails.
int vlk_start_process(const char *command, int input_fd, int output_fd, int fd_a, int fd_b)
{
    pid_t pid = fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    become(input_fd, 0);
    if (fd_b >= 0) close(fd_b);
    become(output_fd, 1);
    if (fd_a >= 0) close(fd_a);
    ll_int_std();
    execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
    _exit(127);
}

// Returns 0 with out's slots 0 and 1 set to the pid and the raw status; without waitp the call
// does not block, and a pid of 0 means no child changed state. Returns 1 on failure, recording an
// error unless the wait was interrupted.
int vlk_waitpid(int pid, int waitp, LL_object out)
{
    int status = 0;
    pid_t r = waitpid(pid, &status, waitp ? 0 : WNOHANG);
    if (r < 0) return errno == EINTR ? 1 : record_bare(1);
    ll_row_set(out, 0, ll_int2obj(r));
    ll_row_set(out, 1, ll_int2obj(status));
    return 0;
}

// With groupp, pid names a process group. Gives 0 on success, or -1 with a recorded error.
int vlk_kill(int pid, int sig, int groupp)
{
    int r = groupp ? killpg(pid, sig) : kill(pid, sig);
    return r < 0 ? record_bare(-1) : 0;
}

LL_object vlk_signal_alist(void)
{
    static const struct {
        const char *name;
        int number;
    } signals[] = {{"SIGUSR2", SIGUSR2}, {"SIGUSR1", SIGUSR1}, {"SIGTERM", SIGTERM}, {"SIGSEGV", SIGSEGV},
                   {"SIGQUIT", SIGQUIT}, {"SIGPIPE", SIGPIPE}, {"SIGKILL", SIGKILL}, {"SIGINT", SIGINT},
                   {"SIGILL", SIGILL},   {"SIGHUP", SIGHUP},   {"SIGFPE", SIGFPE},   {"SIGABRT", SIGABRT}};
    LL_object list = 0;
    // The table is walked from its last entry and each pair is consed on the front, so the list
    // comes out in table order, starting with the SIGUSR2 pair.
    for (size_t i = sizeof signals / sizeof signals[0]; i-- > 0;) {
        LL_object pair = ll_make_cons(ll_make_string_copying_c(signals[i].name), ll_int2obj(signals[i].number));
        list = ll_make_cons(pair, list);
    }
    return list;
}

const char *vlk_gethostname(void)
{
    // One byte is held back and forced to 0 because gethostname need not terminate a truncated
    // name; on failure the answer is an empty string.
    if (gethostname(host_name, sizeof host_name - 1) < 0) host_name[0] = 0;
    host_name[sizeof host_name - 1] = 0;
    return host_name;
}

LL_object vlk_gethostaddr(const char *name)
{
    // An empty name stands for this host. When the name cannot be resolved or formatted, it is
    // handed back unchanged as a string.
    const char *host = *name ? name : vlk_gethostname();
    struct in_addr address;
    char dotted[INET_ADDRSTRLEN];
    if (!resolve(host, &address) || !inet_ntop(AF_INET, &address, dotted, sizeof dotted))
        return ll_make_string_copying_c(name);
    return ll_make_string_copying_c(dotted);
}

int vlk_getpid(void) { return getpid(); }

}  // extern "C"
