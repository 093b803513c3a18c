// The editor's side of the editor link, played by the tests: starts the relay,
// reads what it writes and exchanges frames over loopback connections. Every
// wait is bounded by a time-out, so a broken peer fails a test instead of
// hanging it.
#pragma once

#include <string>
#include <sys/types.h>

namespace vlk_test {

// Long enough for a loaded machine, short enough to fail a hung test quickly.
constexpr int kLinkTimeoutMs = 5000;

struct Relay {
    pid_t pid = -1;
    int out = -1;  // the relay's standard output
    int err = -1;  // its error stream
    int port = 0;  // the port it announced
};

// Start the relay at path with its output on pipes (or on out_fd when it is
// not -1), read the synchronisation mark and the announced port.
bool start_relay(const char *path, Relay *relay, int out_fd = -1);
// Wait for the relay's exit; its wait status, or -1 on time-out (the relay is
// then killed). Closes its pipes.
int finish_relay(Relay *relay);

// Read exactly n bytes within the time-out.
bool read_within(int fd, char *buffer, long n);
// Read one frame within the time-out; false at end of file or on time-out.
bool read_frame(int fd, std::string *body);
// Write one frame in writes of at most piece bytes.
bool write_frame(int fd, const std::string &body, long piece = 1L << 20);
// Whatever fd holds until its end of file (bounded by the time-out).
std::string read_to_end(int fd);

// A TCP connection to 127.0.0.1:port, made from the local address source when
// given (another loopback address plays a peer the link does not expect); -1
// when it cannot be made.
int connect_loopback(int port, const char *source = nullptr);
// True when the peer ends the connection (within the time-out) without sending
// anything.
bool ended_by_peer(int fd);
// Wait until fd is readable; false on time-out.
bool readable_within(int fd);

}  // namespace vlk_test
