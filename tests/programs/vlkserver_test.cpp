// The editor relay, driven as the editor drives it: the test reads the relay's
// output and plays the Velk process that meets the editor through it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "link_editor.h"
#include "link_frame.h"

using namespace vlk_test;

namespace {

// Each test gets a newly started relay. TearDown kills a relay whose pid is still positive with
// SIGKILL, so a test that stops early leaves no relay waiting, and then collects it through
// finish_relay.
struct RelayFixture : testing::Test {
    Relay relay;
    void SetUp() override { ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relay)); }
    void TearDown() override
    {
        if (relay.pid > 0) kill(relay.pid, SIGKILL);
        finish_relay(&relay);
    }
};

// A status of -1 and an end by a signal both count as not having exited with the code.
bool exited_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

// Builds a frame as the relay reads it: the body's length right-aligned in twelve characters, then
// the body. "first" becomes eleven spaces, 5, then first.
std::string frame_text(const std::string &body)
{
    char field[16];
    snprintf(field, sizeof field, "%12zu", body.size());
    return field + body;
}

// The Velk process's end of the rendezvous: a listener of its own, announced
// through the relay, then an echo of every frame the editor sends.
void play_velk_process(int relay_port)
{
    int to_relay = connect_loopback(relay_port);
    int port = 0;
    const char *failed = "";
    int listener = vlk::link_open_listener(vlk::link_loopback_address(), &port, &failed);
    char text[64];
    snprintf(text, sizeof text, "(\"127.0.0.1\" . %d)\n", port);
    vlk::frame_write(to_relay, text, static_cast<long>(strlen(text)));
    // Closing this connection right after the one announcement frame ends the relay's only
    // connection, which lets it exit with 0.
    close(to_relay);
    // Without a listener or an editor connecting in time, the thread returns instead of waiting in
    // accept.
    if (listener < 0 || !readable_within(listener)) return;
    int editor = vlk::link_accept_expected(listener, vlk::link_loopback_address(), &failed);
    close(listener);
    std::string body;
    while (read_frame(editor, &body)) write_frame(editor, "echo:" + body);
    close(editor);
}

}  // namespace

TEST_F(RelayFixture, ForwardsEveryFrameInOrderThenEndsWhenItsConnectionEnds)
{
    const std::string big(1000000, 'b');
    std::thread peer([&] {
        int fd = connect_loopback(relay.port);
        write_frame(fd, "");
        // The million-byte body arrives in 1000-byte pieces, so the relay must gather one frame
        // from many reads.
        write_frame(fd, big, 1000);  // many small writes
        // Two frames in a single write check that the relay splits frames by their length fields,
        // not by writes.
        std::string both = frame_text("first") + frame_text("second");
        vlk::frame_write_exact(fd, both.data(), static_cast<long>(both.size()));
        close(fd);
    });
    std::string raw(12, '\0');
    ASSERT_TRUE(read_within(relay.out, raw.data(), 12));
    EXPECT_EQ(raw, "           0");  // an empty body is forwarded as eleven spaces and 0
    std::string body;
    ASSERT_TRUE(read_frame(relay.out, &body));
    EXPECT_EQ(body, big);
    ASSERT_TRUE(read_frame(relay.out, &body));
    EXPECT_EQ(body, "first");
    ASSERT_TRUE(read_frame(relay.out, &body));
    EXPECT_EQ(body, "second");
    peer.join();
    // After the peer closes, the relay's output ends with no further bytes.
    EXPECT_EQ(read_to_end(relay.out), "");
    EXPECT_EQ(read_to_end(relay.err), "");
    EXPECT_TRUE(exited_with(finish_relay(&relay), 0));
}

TEST_F(RelayFixture, RendezvousLetsTheEditorMeetTheVelkProcess)
{
    std::thread velk(play_velk_process, relay.port);
    std::string hello;
    ASSERT_TRUE(read_frame(relay.out, &hello));
    ASSERT_EQ(hello.rfind("(\"127.0.0.1\" . ", 0), 0u) << hello;
    int port = atoi(hello.c_str() + strlen("(\"127.0.0.1\" . "));
    // Rebuilding the whole text from the parsed port checks that atoi took every digit and only
    // the parenthesis and newline follow.
    EXPECT_EQ(hello, "(\"127.0.0.1\" . " + std::to_string(port) + ")\n");
    // The editor talks to the Velk process's listener directly; the relay carried only the
    // announcement.
    int link = connect_loopback(port);
    ASSERT_GE(link, 0);
    const std::string big(1000000, 'q');
    for (const std::string &message : {std::string(), big, std::string("(+ 1 2)")}) {
        ASSERT_TRUE(write_frame(link, message, 4096));
        std::string answer;
        ASSERT_TRUE(read_frame(link, &answer));
        EXPECT_EQ(answer, "echo:" + message);
    }
    close(link);
    velk.join();
    // The relay saw its one connection end after the announcement.
    EXPECT_TRUE(exited_with(finish_relay(&relay), 0));
}

TEST_F(RelayFixture, ServesOnlyAPeerOnItsOwnAddress)
{
    if (connect_loopback(0, "127.0.0.2") < 0 && errno == EADDRNOTAVAIL)
        GTEST_SKIP() << "no address 127.0.0.2 on the loopback interface";
    int stranger = connect_loopback(relay.port, "127.0.0.2");
    ASSERT_GE(stranger, 0);
    write_frame(stranger, "(from a stranger)");
    EXPECT_TRUE(ended_by_peer(stranger));
    close(stranger);
    int fd = connect_loopback(relay.port);
    ASSERT_GE(fd, 0);
    write_frame(fd, "(expected)");
    close(fd);
    std::string body;
    ASSERT_TRUE(read_frame(relay.out, &body));
    EXPECT_EQ(body, "(expected)");  // nothing of the stranger's came through
    EXPECT_TRUE(exited_with(finish_relay(&relay), 0));
}

// Frames that end the link. The relays of the table run side by side, so the
// one-second pause before each exit is paid once.
TEST(Relay, EndsTheLinkOnFramesThatAreCutShortOrMalformed)
{
    // status is the expected exit code, and diagnostic says whether the error stream must hold the
    // bad-frame-length line. Input cut short by the connection's end and a negative length end
    // with 0 silently; a non-digit in the twelve-character field, even a trailing blank, or a
    // length beyond the bound ends with 2.
    struct Case {
        const char *what;
        std::string sent;
        int status;
        bool diagnostic;
    } cases[] = {
        {"negative length", "          -5", 0, false},
        {"cut in the length", "   12", 0, false},
        {"cut in the body", "          10abc", 0, false},
        {"length not a number", "        1x2 abcdefghijkl", 2, true},
        {"trailing blank", "         12 abcdefghijklm", 2, true},
        {"length beyond the bound", "999999999999", 2, true},
    };
    constexpr int n = sizeof cases / sizeof cases[0];
    Relay relays[n];
    for (int i = 0; i < n; i++) {
        ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relays[i]));
        int fd = connect_loopback(relays[i].port);
        ASSERT_GE(fd, 0);
        vlk::frame_write_exact(fd, cases[i].sent.data(), static_cast<long>(cases[i].sent.size()));
        close(fd);
    }
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(read_to_end(relays[i].out), "");
        std::string err = read_to_end(relays[i].err);
        EXPECT_TRUE(exited_with(finish_relay(&relays[i]), cases[i].status));
        if (cases[i].diagnostic)
            EXPECT_EQ(err, std::string(VLKSERVER_PATH) + ": bad frame length\n");
        else
            EXPECT_EQ(err, "");
    }
}

TEST(Relay, TakesTheNextPortWhenOneIsInUse)
{
    // The test's own listener keeps this port in use while the relay starts, so the relay must
    // pass it; its port is at least 10000.
    int busy_port = 0;
    const char *failed = "";
    int busy = vlk::link_open_listener(vlk::link_loopback_address(), &busy_port, &failed);
    ASSERT_GE(busy, 0) << failed;
    Relay relay;
    ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relay));
    // Other tests running at the same time may free lower ports, so only the
    // busy one is known to be skipped.
    EXPECT_NE(relay.port, busy_port);
    EXPECT_GE(relay.port, 10000);
    close(busy);
    // No connection ever came to end the relay, so it is killed.
    kill(relay.pid, SIGKILL);
    finish_relay(&relay);
}

TEST(Relay, TurnsTheTerminalEchoOff)
{
    // A pseudo-terminal gives the relay a terminal while the test holds the master side. ECHO is
    // switched on first so the later check sees the relay clear it.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios modes;
    ASSERT_EQ(tcgetattr(terminal, &modes), 0);
    modes.c_lflag |= ECHO;
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &modes), 0);
    Relay relay;
    ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relay, terminal));
    std::string mark(50, '\0');
    // Reading the relay's fifty X characters waits for it before the terminal's modes are read
    // again.
    ASSERT_TRUE(read_within(master, mark.data(), 50));
    EXPECT_EQ(mark, std::string(50, 'X'));
    ASSERT_EQ(tcgetattr(terminal, &modes), 0);
    EXPECT_EQ(modes.c_lflag & ECHO, 0u);
    kill(relay.pid, SIGKILL);
    finish_relay(&relay);
    close(terminal);
    close(master);
}
