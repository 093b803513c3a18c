// Frames and meeting of the editor link, shared by the kernel and the relay.
#include "link_frame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace vlk {

long frame_read_exact(int fd, char *buffer, long n)
{
    for (long done = 0; done < n;) {
        ssize_t got = read(fd, buffer + done, static_cast<size_t>(n - done));
        // A read of 0 means the peer closed before n bytes arrived; the bytes already read are
        // dropped.
        if (got == 0) return kFrameEnd;
        if (got < 0) return kFrameFailed;
        done += got;
    }
    return 0;
}

long frame_write_exact(int fd, const char *bytes, long n)
{
    for (long done = 0; done < n;) {
        // On a socket, a peer that went away is a failed write, not a SIGPIPE
        // that ends the process.
        ssize_t put = send(fd, bytes + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        // send fails with ENOTSOCK on a pipe or file, so write takes over; either may write only
        // part, and the loop goes on from there.
        if (put < 0 && errno == ENOTSOCK) put = write(fd, bytes + done, static_cast<size_t>(n - done));
        if (put < 0) return kFrameFailed;
        done += put;
    }
    return 0;
}

long frame_parse_length(const char *field)
{
    int i = 0;
    while (i < kFrameLengthWidth && field[i] == ' ') i++;
    bool negative = false;
    if (i < kFrameLengthWidth && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    // A field of only spaces or only a sign has no digits and is a bad length.
    if (i == kFrameLengthWidth) return kFrameBadLength;
    long n = 0;
    for (; i < kFrameLengthWidth; i++) {
        if (field[i] < '0' || field[i] > '9') return kFrameBadLength;
        n = n * 10 + (field[i] - '0');  // at most 11 digits: no overflow
    }
    // "-0" reads as an empty body; any other negative length tells the reader that no message
    // follows.
    if (negative) return n == 0 ? 0 : kFrameEnd;
    return n > kFrameMaxLength ? kFrameBadLength : n;
}

long frame_read_length(int fd)
{
    char field[kFrameLengthWidth];
    long status = frame_read_exact(fd, field, kFrameLengthWidth);
    // Read errors pass through unchanged; only a complete field is parsed.
    return status < 0 ? status : frame_parse_length(field);
}

long frame_write_length(int fd, long n)
{
    char field[kFrameLengthWidth + 1];
    // Writing 5 gives eleven spaces then "5"; the extra byte holds snprintf's terminating null,
    // which is not sent.
    snprintf(field, sizeof field, "%12ld", n);
    return frame_write_exact(fd, field, kFrameLengthWidth);
}

long frame_write(int fd, const char *body, long n)
{
    long status = frame_write_length(fd, n);
    // The body is sent only after the whole length field went out.
    return status < 0 ? status : frame_write_exact(fd, body, n);
}

in_addr link_loopback_address()
{
    in_addr a;
    a.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

static int fail(int fd, const char *call, const char **failed_call)
{
    // close may overwrite errno, and callers read errno to learn why the call failed.
    int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    *failed_call = call;
    return -1;
}

int link_open_listener(in_addr address, int *port, const char **failed_call)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return fail(fd, "socket", failed_call);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_addr = address;
    // Ports from kLinkFirstPort up are tried in turn: EADDRINUSE moves on to the next port, and
    // any other bind error ends the search.
    for (int p = kLinkFirstPort;; p++) {
        // Past the last port, a wrapped port 0 would bind anywhere: give up instead.
        if (p > kLinkLastPort) {
            errno = EADDRINUSE;
            return fail(fd, "bind", failed_call);
        }
        where.sin_port = htons(static_cast<uint16_t>(p));
        if (bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0) {
            *port = p;
            break;
        }
        if (errno != EADDRINUSE) return fail(fd, "bind", failed_call);
    }
    if (listen(fd, 1) < 0) return fail(fd, "listen", failed_call);
    return fd;
}

bool link_peer_expected(const sockaddr_in &peer, in_addr expected)
{
    return peer.sin_family == AF_INET && peer.sin_addr.s_addr == expected.s_addr;
}

int link_accept_expected(int listener, in_addr expected, const char **failed_call)
{
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        int fd = accept(listener, reinterpret_cast<sockaddr *>(&peer), &size);
        if (fd < 0) return fail(-1, "accept", failed_call);
        // A peer whose address size or address differs is closed and the loop waits for the next
        // connection.
        if (size == sizeof peer && link_peer_expected(peer, expected)) return fd;
        close(fd);
    }
}

}  // namespace vlk
