// vlkserver: the editor's end of the editor link's rendezvous.
//
// The editor starts the relay and reads its standard output: a synchronisation
// mark, then the port of a listener on the loopback address, framed. A Velk
// process connects there and sends one frame naming its own listener; the relay
// copies every frame of that one connection to its standard output and ends
// one second after the connection ends. It never reads its standard input and
// never writes to the connection.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termio.h>
#include <unistd.h>

#include "link_frame.h"

namespace {

const char *program_name = "vlkserver";

constexpr int kSynchroLength = 50;  // 'X' characters the editor waits for

// Exit statuses.
constexpr int kStatusSystemFailure = 2;
constexpr int kStatusNoMemory = 3;

struct VlkMessage {
    int length;
    char *buffer;  // length bytes, not terminated
};

}  // namespace

// A failed system call ends the relay: "name: call: : system text".
[[noreturn]] static void vlk_emacs_errno_error(const char *call)
{
    char prefix[256];
    snprintf(prefix, sizeof prefix, "%s: %s: ", program_name, call);
    perror(prefix);
    exit(kStatusSystemFailure);
}

// A length field that is no decimal number, or announces more than a frame may
// hold, ends the relay instead of being forwarded.
[[noreturn]] static void vlk_bad_frame_error()
{
    fprintf(stderr, "%s: bad frame length\n", program_name);
    exit(kStatusSystemFailure);
}

static void *vlk_secure_malloc(size_t size)
{
    void *p = malloc(size ? size : 1);
    if (!p) {
        fprintf(stderr, "%s: not enough memory\n", program_name);
        exit(kStatusNoMemory);
    }
    return p;
}

static VlkMessage *vlk_make_message(int length)
{
    VlkMessage *m = static_cast<VlkMessage *>(vlk_secure_malloc(sizeof(VlkMessage)));
    m->length = length;
    m->buffer = static_cast<char *>(vlk_secure_malloc(static_cast<size_t>(length)));
    return m;
}

static void vlk_free_message(VlkMessage *m)
{
    free(m->buffer);
    free(m);
}

static char *vlk_message_buffer(VlkMessage *m) { return m->buffer; }
static int vlk_message_length(VlkMessage *m) { return m->length; }

// Framed input. Each returns -1 at end of file; a failed read ends the relay.
static int vlk_read_buffer(int fd, char *buffer, int n)
{
    long status = vlk::frame_read_exact(fd, buffer, n);
    if (status == vlk::kFrameFailed) vlk_emacs_errno_error("read");
    return status < 0 ? -1 : 0;
}

static long vlk_read_number(int fd)
{
    long n = vlk::frame_read_length(fd);
    if (n == vlk::kFrameFailed) vlk_emacs_errno_error("read");
    if (n == vlk::kFrameBadLength) vlk_bad_frame_error();
    return n < 0 ? -1 : n;
}

// One message, or null at end of file or for a negative length.
static VlkMessage *vlk_read_message(int fd)
{
    long n = vlk_read_number(fd);
    if (n < 0) return nullptr;
    VlkMessage *m = vlk_make_message(static_cast<int>(n));
    if (vlk_read_buffer(fd, vlk_message_buffer(m), vlk_message_length(m)) < 0) {
        vlk_free_message(m);
        return nullptr;
    }
    return m;
}

// Framed output; a failed write ends the relay.
static void vlk_write_buffer(int fd, const char *data, long n)
{
    if (vlk::frame_write_exact(fd, data, n) < 0) vlk_emacs_errno_error("write");
}

static void vlk_write_number(int fd, long n)
{
    if (vlk::frame_write_length(fd, n) < 0) vlk_emacs_errno_error("write");
}

static void vlk_write_message(int fd, VlkMessage *m)
{
    vlk_write_number(fd, vlk_message_length(m));
    vlk_write_buffer(fd, vlk_message_buffer(m), vlk_message_length(m));
}

static void vlk_write_string(int fd, const char *s)
{
    long n = static_cast<long>(strlen(s));
    vlk_write_number(fd, n);
    vlk_write_buffer(fd, s, n);
}

// Echo off on the editor's side when standard output is a terminal; when it is
// not, both calls fail and nothing changes.
static void vlk_init_terminal()
{
    struct termio modes;
    if (ioctl(1, TCGETA, &modes) < 0) return;
    modes.c_lflag &= static_cast<unsigned short>(~(ECHO | XCASE));
    (void)ioctl(1, TCSETAF, &modes);
}

static void vlk_emit_synchro_string()
{
    char mark[kSynchroLength];
    memset(mark, 'X', sizeof mark);
    ssize_t ignored = write(1, mark, sizeof mark);
    (void)ignored;
}

// The listener listens on the loopback address only: the Velk process that
// meets the editor runs on the editor's machine.
static int vlk_create_listener(int *port)
{
    const char *failed_call = "";
    int fd = vlk::link_open_listener(vlk::link_loopback_address(), port, &failed_call);
    if (fd < 0) vlk_emacs_errno_error(failed_call);
    return fd;
}

static int vlk_create_server(int fd)
{
    int port = 0;
    int listener = vlk_create_listener(&port);
    char text[16];
    snprintf(text, sizeof text, "%d\n", port);
    vlk_write_string(fd, text);
    const char *failed_call = "";
    int connection = vlk::link_accept_expected(listener, vlk::link_loopback_address(), &failed_call);
    if (connection < 0) vlk_emacs_errno_error(failed_call);
    close(listener);
    return connection;
}

static void vlk_forward_message(int from, int to)
{
    VlkMessage *m = vlk_read_message(from);
    if (!m) {
        sleep(1);
        exit(0);
    }
    vlk_write_message(to, m);
    vlk_free_message(m);
}

[[noreturn]] static void vlk_listen(int fd)
{
    if (fd >= FD_SETSIZE) {
        errno = EBADF;
        vlk_emacs_errno_error("select");
    }
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        if (select(fd + 1, &readable, nullptr, nullptr, nullptr) < 0) vlk_emacs_errno_error("select");
        if (FD_ISSET(fd, &readable)) vlk_forward_message(fd, 1);
    }
}

int main(int argc, char **argv)
{
    (void)argc;
    if (argv[0]) program_name = argv[0];
    vlk_init_terminal();
    vlk_emit_synchro_string();
    vlk_listen(vlk_create_server(1));
}
