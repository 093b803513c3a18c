// The kernel's end of the editor link, its handler called directly: frames
// read into Velk strings and queued in order, frames written, failures
// reported to the Velk side.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "emacs_link.h"
#include "emacs_velk_side.h"
#include "link_frame.h"
#include "vlkcrt.h"

using namespace vlk_test;

namespace {

using Log = std::vector<std::string>;

// Expected report texts are built with vlk_strerror rather than fixed strings, so they follow the
// platform's wording for each error number.
std::string system_text(int error_number) { return vlk_strerror(nullptr, error_number); }

// Each test starts with the recording Velk side installed, an empty message queue and a connected
// Unix socket pair: link is the kernel's end, editor plays the peer.
struct EmacsLink : testing::Test {
    EmacsVelkSide side;
    int link = -1, editor = -1;
    void SetUp() override
    {
        play_emacs_velk_side(&side);
        // Clearing the queue keeps messages left by an earlier test out of queued().
        vlk::emacs_clear_queue();
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        link = fds[0];
        editor = fds[1];
    }
    void TearDown() override
    {
        if (link >= 0) close(link);
        if (editor >= 0) close(editor);
        // Resetting the global descriptor keeps a later test from writing to a descriptor this
        // test closed.
        vlk_emacs_fd = -1;
    }
    // One call of the handler, as the select loop makes when link is readable; the descriptor
    // travels as a fixnum.
    void receive() { vlk::emacs_receive(ll_int2obj(link)); }
    std::vector<std::string> queued()
    {
        std::vector<std::string> all;
        while (LL_object m = vlk_emacs_unqueue_message()) all.push_back(text_of(m));
        return all;
    }
};

// A frame is a 12-character right-aligned decimal length, then the body, written here in pieces of
// piece bytes so the reader must join short reads; "first" goes out as "           5first". An
// empty body sends only the length field; piece must be above zero for a non-empty body.
void send_frame(int fd, const std::string &body, size_t piece)
{
    char field[16];
    snprintf(field, sizeof field, "%12zu", body.size());
    vlk::frame_write_exact(fd, field, 12);
    for (size_t done = 0; done < body.size(); done += piece)
        vlk::frame_write_exact(fd, body.data() + done, long(std::min(piece, body.size() - done)));
}

}  // namespace

TEST_F(EmacsLink, FramesAreQueuedWholeAndInOrder)
{
    // With take_queue off, the four messages are read back from the queue below rather than handed
    // to the Velk side.
    side.take_queue = false;
    const std::string big(1000000, 'm');
    // The peer writes from its own thread: a megabyte can exceed the socket buffer, so writing it
    // here could block before receive drains it.
    std::thread peer([&] {
        send_frame(editor, "", 1);
        send_frame(editor, big, 1000);  // many small writes
        // Two frames in one write: the handler must stop after the 5 bytes of "first" and leave
        // the second frame for the next call.
        std::string both = "           5first           6second";
        vlk::frame_write_exact(editor, both.data(), long(both.size()));
    });
    // One call per frame: the empty one, the megabyte, "first", "second".
    for (int i = 0; i < 4; i++) receive();
    peer.join();
    EXPECT_EQ(side.log, Log(4, "signal"));
    std::vector<std::string> got = queued();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "");
    EXPECT_TRUE(got[1] == big);  // not printed when it fails: a megabyte
    EXPECT_EQ(got[2], "first");
    EXPECT_EQ(got[3], "second");
    EXPECT_EQ(vlk_emacs_unqueue_message(), LL_object(0));
}

TEST_F(EmacsLink, EndOfFileClosesTheLinkOnce)
{
    send_frame(editor, "last", 4);
    close(editor);
    editor = -1;
    receive();
    receive();
    // The first receive yields the frame; the second meets end of file, reported as a close
    // followed by a signal.
    EXPECT_EQ(side.log, (Log{"signal", "close", "signal"}));
    EXPECT_EQ(side.received, Log{"last"});
}

TEST_F(EmacsLink, AFrameCutShortIsNoMessage)
{
    // The length field promises 10 bytes but only 3 follow before end of file, so nothing is
    // delivered.
    vlk::frame_write_exact(editor, "          10abc", 15);
    close(editor);
    editor = -1;
    receive();
    EXPECT_EQ(side.log, (Log{"close", "signal"}));
    EXPECT_TRUE(side.received.empty());
}

TEST_F(EmacsLink, BadLengthFieldsAreLinkFailuresNeverAllocations)
{
    // A non-digit inside the field, twelve nines, and 67108865, one past 2^26: each must end the
    // link with one report.
    for (const char *field : {"        1x2 ", "999999999999", "    67108865"}) {
        side.log.clear();
        vlk::frame_write_exact(editor, field, 12);
        receive();
        EXPECT_EQ(side.log, (Log{"close", "error read: bad frame length"})) << field;
    }
    EXPECT_TRUE(side.received.empty());
}

TEST_F(EmacsLink, SentMessagesAreFramed)
{
    vlk_emacs_fd = link;
    vlk_send_emacs_message(ll_make_string_copying_c(""));
    vlk_send_emacs_message(ll_make_string_copying_c("(ok 42)"));
    vlk_write_string(link, "(\"127.0.0.1\" . 10001)\n");
    // Frames follow each other with no separator; the empty message is still a full length field
    // of 0, and the 22 counts the closing newline.
    std::string expected = "           0           7(ok 42)          22(\"127.0.0.1\" . 10001)\n";
    std::string got(expected.size(), '\0');
    ASSERT_EQ(vlk::frame_read_exact(editor, got.data(), long(got.size())), 0);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(side.log.empty());
}

TEST_F(EmacsLink, WritesWithoutALinkOrToAVanishedPeerAreLinkFailures)
{
    // No descriptor has been given to the link yet, so this write fails with EBADF, as the first
    // report below shows.
    vlk_send_emacs_message(ll_make_string_copying_c("x"));
    close(editor);
    editor = -1;
    vlk_emacs_fd = link;
    // The peer is gone, so the write fails with EPIPE and is reported instead of ending the
    // process.
    vlk_send_emacs_message(ll_make_string_copying_c("y"));  // no SIGPIPE
    EXPECT_EQ(side.log,
              (Log{"close", "error write: " + system_text(EBADF), "close", "error write: " + system_text(EPIPE)}));
    EXPECT_EQ(vlk_emacs_fd, -1);  // the close path closed the link
    // The close path already closed link, so TearDown must not close it again.
    link = -1;
}

TEST_F(EmacsLink, ARelayThatCannotBeReachedIsALinkFailure)
{
    // A loopback port bound but not listening: connections are refused, and
    // no other process can take the port while the cases run.
    int reserved = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(reserved, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the system pick a free port; getsockname reads back which.
    ASSERT_EQ(bind(reserved, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(getsockname(reserved, reinterpret_cast<sockaddr *>(&address), &length), 0);
    int port = ntohs(address.sin_port);
    struct Case {
        const char *host;
        std::string report;
    } cases[] = {
        // Not a valid name: refused without any look-up leaving the machine.
        {"no such host", "error gethostbyname: unknown host"},
        {"127.0.0.1", "error connect: " + system_text(ECONNREFUSED)},
    };
    for (const Case &c : cases) {
        side.log.clear();
        EXPECT_EQ(vlk_emacs_connect(port, ll_make_string_copying_c(c.host)), -1);
        EXPECT_EQ(side.log, (Log{"close", c.report})) << c.host;
        EXPECT_EQ(vlk_system_error(), LL_object(0)) << c.host;  // reported once, not left pending
    }
    EXPECT_FALSE(vlk_emacs_connectedp());
    close(reserved);
}

TEST_F(EmacsLink, ADescriptorClosedBehindTheLinksBackIsReportedBySelect)
{
    vlk_emacs_fd = link;
    // The link is registered with the select loop with emacs_receive as its reader and
    // vlk_emacs_error_fn as its error handler.
    ASSERT_EQ(vlk_select_add_fd(link, 0, vlk_c_function_word(vlk::emacs_receive), 0,
                                vlk_c_function_word(vlk_emacs_error_fn), 0, 0, 0, ll_int2obj(link)),
              0);
    EXPECT_TRUE(vlk_emacs_connectedp());
    close(link);
    link = -1;
    // The closed descriptor makes the select fail with EBADF; the error handler reports it and
    // clears the link.
    EXPECT_EQ(vlk_select_select(0, 0), LL_object(0));
    EXPECT_EQ(side.log, (Log{"close", "error select: " + system_text(EBADF)}));
    EXPECT_EQ(vlk_emacs_fd, -1);
    EXPECT_FALSE(vlk_emacs_connectedp());
}
