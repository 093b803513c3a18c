// Frames and meeting of the editor link, shared by the kernel and the relay
// program `vlkserver`: C library only, so that the relay links nothing else.
//
// A frame is the body length in decimal, right-aligned in 12 characters as
// "%12d" writes it, then exactly that many body bytes. Both peers of every link
// connection frame every message this way.
#pragma once

#include <netinet/in.h>

namespace vlk {

constexpr int kFrameLengthWidth = 12;

// Largest body a reader accepts. The length field could announce almost 10^12
// bytes; a peer announcing more than this is broken or hostile, and the reader
// drops the link instead of allocating what it asks for.
constexpr long kFrameMaxLength = 64L << 20;

// Listeners take the first free port from here upward.
constexpr int kLinkFirstPort = 10000;
constexpr int kLinkLastPort = 65535;

// Results of the frame readers besides a length (>= 0) or 0 for a body.
constexpr long kFrameEnd = -1;        // end of file inside the frame, or a negative length: no message
constexpr long kFrameFailed = -2;     // a system call failed; errno says why
constexpr long kFrameBadLength = -3;  // the length field is not a decimal number, or beyond kFrameMaxLength

// Read exactly n bytes: 0, kFrameEnd (the bytes read so far are lost) or kFrameFailed.
long frame_read_exact(int fd, char *buffer, long n);
// Write all n bytes: 0 or kFrameFailed.
long frame_write_exact(int fd, const char *bytes, long n);

// The body length held by a length field of kFrameLengthWidth bytes: optional
// leading spaces, an optional sign, then digits up to the end of the field.
long frame_parse_length(const char *field);
// Read one length field and parse it.
long frame_read_length(int fd);
// Write n as a length field: 0 or kFrameFailed.
long frame_write_length(int fd, long n);
// Write one whole frame: 0 or kFrameFailed.
long frame_write(int fd, const char *body, long n);

// Open a TCP listener on address, port the first free one from kLinkFirstPort
// (backlog 1). Returns the socket and stores the port, or returns -1 with errno
// set and *failed_call naming the failed call ("socket", "bind", "listen").
int link_open_listener(in_addr address, int *port, const char **failed_call);

// The link's peers all live on the listener's own loopback address: a
// connection from anywhere else is not the expected peer.
bool link_peer_expected(const sockaddr_in &peer, in_addr expected);

// Accept connections on listener until one comes from the expected address;
// others are closed at once. Returns the connection, or -1 with errno set and
// *failed_call set to "accept".
int link_accept_expected(int listener, in_addr expected, const char **failed_call);

// The loopback address 127.0.0.1, on which every link listener listens.
in_addr link_loopback_address();

}  // namespace vlk
