// Frames of the editor link: the length field, exact reads and writes, and the
// choice of the peer a listener accepts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include "link_frame.h"

TEST(LinkFrame, LengthFieldsParseAsTheirDecimalNumberOrAreRefused)
{
    // Each length field is exactly 12 characters, paired with the value frame_parse_length must
    // return for it.
    struct {
        const char *field;
        long length;
    } cases[] = {
        {"           0", 0},
        {"          17", 17},
        {"000000000042", 42},
        {"     1000000", 1000000},
        {"    67108864", vlk::kFrameMaxLength},
        {"    67108865", vlk::kFrameBadLength},
        {"999999999999", vlk::kFrameBadLength},
        {"          -3", vlk::kFrameEnd},
        {"          -0", 0},
        {"          +5", 5},
        {"            ", vlk::kFrameBadLength},
        {"           -", vlk::kFrameBadLength},
        {"         1 2", vlk::kFrameBadLength},
        {"          7 ", vlk::kFrameBadLength},
        {"        0x10", vlk::kFrameBadLength},
        {"\t          9", vlk::kFrameBadLength},
    };
    for (const auto &c : cases) EXPECT_EQ(vlk::frame_parse_length(c.field), c.length) << '"' << c.field << '"';
}

TEST(LinkFrame, WrittenFramesReadBackWholeAndEndOfFileMeansNoMessage)
{
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // An empty body still writes a full 12-character length field.
    ASSERT_EQ(vlk::frame_write(p[1], "", 0), 0);
    ASSERT_EQ(vlk::frame_write(p[1], "abc", 3), 0);
    // Only 7 raw bytes are written, less than a whole length field, so the stream ends partway
    // through a header.
    ASSERT_EQ(vlk::frame_write_exact(p[1], "    5ab", 7), 0);  // cut short
    close(p[1]);
    char raw[13] = {};
    // The first header is read raw to show its layout: the number right-aligned in 12 spaces.
    ASSERT_EQ(vlk::frame_read_exact(p[0], raw, 12), 0);
    EXPECT_STREQ(raw, "           0");
    ASSERT_EQ(vlk::frame_read_length(p[0]), 3);
    char body[4] = {};
    ASSERT_EQ(vlk::frame_read_exact(p[0], body, 3), 0);
    EXPECT_STREQ(body, "abc");
    // The cut-short header followed by end of file reads as kFrameEnd, and so does any later read.
    EXPECT_EQ(vlk::frame_read_length(p[0]), vlk::kFrameEnd);
    EXPECT_EQ(vlk::frame_read_length(p[0]), vlk::kFrameEnd);
    close(p[0]);
    // Reading from the closed descriptor is a failure, which is reported differently from end of
    // file.
    EXPECT_EQ(vlk::frame_read_length(p[0]), vlk::kFrameFailed);
}

TEST(LinkFrame, OnlyAPeerOnTheExpectedAddressIsExpected)
{
    // Builds a peer address with a chosen family, so a loopback address carried by a non-INET
    // family can be tried.
    auto peer = [](const char *dotted, sa_family_t family) {
        sockaddr_in a{};
        a.sin_family = family;
        inet_pton(AF_INET, dotted, &a.sin_addr);
        return a;
    };
    in_addr loopback = vlk::link_loopback_address();
    EXPECT_TRUE(vlk::link_peer_expected(peer("127.0.0.1", AF_INET), loopback));
    EXPECT_FALSE(vlk::link_peer_expected(peer("127.0.1.1", AF_INET), loopback));
    EXPECT_FALSE(vlk::link_peer_expected(peer("10.0.0.7", AF_INET), loopback));
    // Even the loopback address is rejected when the family is not AF_INET.
    EXPECT_FALSE(vlk::link_peer_expected(peer("127.0.0.1", AF_UNIX), loopback));
}

TEST(LinkFrame, ListenersTakeTheFirstFreePortOnLoopback)
{
    const char *failed = "";
    int first_port = 0, second_port = 0;
    int first = vlk::link_open_listener(vlk::link_loopback_address(), &first_port, &failed);
    ASSERT_GE(first, 0) << failed;
    int second = vlk::link_open_listener(vlk::link_loopback_address(), &second_port, &failed);
    ASSERT_GE(second, 0) << failed;
    EXPECT_GE(first_port, vlk::kLinkFirstPort);
    // The first listener still holds its port, so the second one takes a higher port.
    EXPECT_GT(second_port, first_port);
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ASSERT_EQ(getsockname(first, reinterpret_cast<sockaddr *>(&bound), &size), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(bound.sin_port), first_port);
    close(first);
    close(second);
}
