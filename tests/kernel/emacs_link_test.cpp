// The kernel's end of the editor link without the select loop: frames read
// into Velk strings and queued in order, frames written, failures reported.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "emacs_link.h"
#include "link_frame.h"
#include "vlkcrt.h"

namespace {

// What the link asked of the Velk side, in order.
std::vector<std::string> calls;

std::string text_of(LL_object s) { return std::string(ll_string_chars(s), ll_string_length(s)); }

struct EmacsLink : testing::Test {
    int link = -1, editor = -1;
    void SetUp() override
    {
        calls.clear();
        vlk::emacs_set_callees({[] { calls.push_back("signal"); }, [] { calls.push_back("close"); },
                                [](LL_object what, LL_object text) {
                                    calls.push_back("error " + text_of(what) + ": " + text_of(text));
                                }});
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
        vlk_emacs_fd = -1;
    }
    void receive() { vlk::emacs_receive(ll_int2obj(link)); }
    std::vector<std::string> queued()
    {
        std::vector<std::string> all;
        while (LL_object m = vlk_emacs_unqueue_message()) all.push_back(text_of(m));
        return all;
    }
};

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
    const std::string big(1000000, 'm');
    std::thread peer([&] {
        send_frame(editor, "", 1);
        send_frame(editor, big, 1000);  // many small writes
        std::string both = "           5first           6second";
        vlk::frame_write_exact(editor, both.data(), long(both.size()));
    });
    for (int i = 0; i < 4; i++) receive();
    peer.join();
    EXPECT_EQ(calls, std::vector<std::string>(4, "signal"));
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
    EXPECT_EQ(calls, (std::vector<std::string>{"signal", "close", "signal"}));
    EXPECT_EQ(queued(), std::vector<std::string>{"last"});
}

TEST_F(EmacsLink, AFrameCutShortIsNoMessage)
{
    vlk::frame_write_exact(editor, "          10abc", 15);
    close(editor);
    editor = -1;
    receive();
    EXPECT_EQ(calls, (std::vector<std::string>{"close", "signal"}));
    EXPECT_TRUE(queued().empty());
}

TEST_F(EmacsLink, BadLengthFieldsAreLinkFailuresNeverAllocations)
{
    for (const char *field : {"        1x2 ", "999999999999", "    67108865"}) {
        calls.clear();
        vlk::frame_write_exact(editor, field, 12);
        receive();
        EXPECT_EQ(calls, (std::vector<std::string>{"close", "error read: bad frame length"})) << field;
    }
    EXPECT_TRUE(queued().empty());
}

TEST_F(EmacsLink, SentMessagesAreFramed)
{
    vlk_emacs_fd = link;
    vlk_send_emacs_message(ll_make_string_copying_c(""));
    vlk_send_emacs_message(ll_make_string_copying_c("(ok 42)"));
    vlk_write_string(link, "(\"127.0.0.1\" . 10001)\n");
    std::string expected = "           0           7(ok 42)          22(\"127.0.0.1\" . 10001)\n";
    std::string got(expected.size(), '\0');
    ASSERT_EQ(vlk::frame_read_exact(editor, got.data(), long(got.size())), 0);
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(calls.empty());
}

TEST_F(EmacsLink, WritesWithoutALinkOrToAVanishedPeerAreLinkFailures)
{
    vlk_send_emacs_message(ll_make_string_copying_c("x"));
    close(editor);
    editor = -1;
    vlk_emacs_fd = link;
    vlk_send_emacs_message(ll_make_string_copying_c("y"));  // no SIGPIPE
    EXPECT_EQ(calls, (std::vector<std::string>{"close", std::string("error write: ") + strerror(EBADF), "close",
                                               std::string("error write: ") + strerror(EPIPE)}));
}
