// The editor's side of the editor link, played by the tests.
#include "link_editor.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "link_frame.h"

namespace vlk_test {

bool readable_within(int fd)
{
    // Waits for input on this one descriptor for up to kLinkTimeoutMs. A peer's hang-up or an
    // error also ends the poll with n > 0, so a closed connection counts as readable.
    pollfd p{fd, POLLIN, 0};
    int n;
    // A signal can interrupt poll, so it is retried. Otherwise n is 0 on time-out and negative on
    // any other error, and both give false.
    do n = poll(&p, 1, kLinkTimeoutMs);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

bool read_within(int fd, char *buffer, long n)
{
    // read may return fewer bytes than asked, so it loops until n bytes have arrived. Each piece
    // has its own time-out, so the total wait can exceed kLinkTimeoutMs. A got of 0 (end of file)
    // or a failure returns false.
    for (long done = 0; done < n;) {
        if (!readable_within(fd)) return false;
        ssize_t got = read(fd, buffer + done, static_cast<size_t>(n - done));
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

bool read_frame(int fd, std::string *body)
{
    char field[vlk::kFrameLengthWidth];
    // The fixed-width length field comes first, and a negative parsed length means the field is
    // malformed. The body is then sized to n so the read fills it in place.
    if (!read_within(fd, field, sizeof field)) return false;
    long n = vlk::frame_parse_length(field);
    if (n < 0) return false;
    body->assign(static_cast<size_t>(n), '\0');
    return read_within(fd, body->data(), n);
}

bool write_frame(int fd, const std::string &body, long piece)
{
    if (vlk::frame_write_length(fd, static_cast<long>(body.size())) < 0) return false;
    // The body goes out in writes of at most piece bytes. For example, 10 bytes with piece 4 are
    // written as 4, 4 and 2. piece must be positive, or n stays 0 and the loop never ends.
    for (size_t done = 0; done < body.size();) {
        size_t n = std::min(body.size() - done, static_cast<size_t>(piece));
        if (vlk::frame_write_exact(fd, body.data() + done, static_cast<long>(n)) < 0) return false;
        done += n;
    }
    return true;
}

std::string read_to_end(int fd)
{
    std::string text;
    char buffer[4096];
    // Collects input until end of file, a read failure, or a time-out with nothing to read.
    while (readable_within(fd)) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

int connect_loopback(int port, const char *source)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in where{};
    where.sin_family = AF_INET;
    // When source is given, the socket is bound to that address with port 0 (zeroed by the {}
    // initialiser), so the system picks the local port. The same where is then reused for the
    // destination.
    if (source &&
        (!inet_aton(source, &where.sin_addr) || bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) < 0)) {
        close(fd);
        return -1;
    }
    where.sin_addr = vlk::link_loopback_address();
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool ended_by_peer(int fd)
{
    char byte;
    // True only when input is ready and the one-byte read gives end of file or an error. A byte of
    // data or a time-out gives false.
    return readable_within(fd) && read(fd, &byte, 1) <= 0;
}

static bool read_announcement(Relay *relay)
{
    // The announcement is fifty 'X' bytes, then a frame whose body is the port followed by a
    // newline. atoi stops at that newline, and a port below kLinkFirstPort is rejected.
    std::string mark(50, '\0');
    if (!read_within(relay->out, mark.data(), 50) || mark != std::string(50, 'X')) return false;
    std::string port;
    if (!read_frame(relay->out, &port) || port.empty() || port.back() != '\n') return false;
    relay->port = atoi(port.c_str());
    return relay->port >= vlk::kLinkFirstPort;
}

bool start_relay(const char *path, Relay *relay, int out_fd)
{
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) < 0) return false;
    if (pipe2(err, O_CLOEXEC) < 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd >= 0 ? out_fd : out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    char *argv[] = {const_cast<char *>(path), nullptr};
    int status = posix_spawn(&relay->pid, path, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copies of the write ends so that the read ends reach end of file once
    // the relay exits.
    close(out[1]);
    close(err[1]);
    relay->out = out[0];
    relay->err = err[0];
    if (status != 0) {
        relay->pid = -1;
        return false;
    }
    // When out_fd is given, the relay's output bypasses the pipe, so there is no announcement to
    // read and relay->port stays as it was.
    return out_fd >= 0 || read_announcement(relay);
}

int finish_relay(Relay *relay)
{
    int status = -1;
    if (relay->pid > 0) {
        // Bounded wait: the relay ends about one second after its connection.
        for (int i = 0; i < kLinkTimeoutMs / 10; i++) {
            pid_t done = waitpid(relay->pid, &status, WNOHANG);
            if (done == relay->pid) break;
            status = -1;
            usleep(10000);
        }
        if (status == -1) {
            kill(relay->pid, SIGKILL);
            waitpid(relay->pid, nullptr, 0);
        }
        relay->pid = -1;
    }
    // The descriptors are set to -1, so a second call closes nothing twice.
    if (relay->out >= 0) close(relay->out);
    if (relay->err >= 0) close(relay->err);
    relay->out = relay->err = -1;
    return status;
}

}  // namespace vlk_test
