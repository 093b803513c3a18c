// The editor link end to end: the test plays the editor with the real relay,
// the kernel meets it with vlk_emacs_connect, and the select loop serves the
// link until the editor closes it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "emacs_velk_side.h"
#include "link_editor.h"
#include "vlkcrt.h"

using namespace vlk_test;

namespace {

using Log = std::vector<std::string>;

const std::string kHelloStart = "(\"127.0.0.1\" . ";

// The kernel's announcement, forwarded by the relay: the port to connect to,
// or 0 when it is not there or not well formed.
int announced_port(const Relay &relay)
{
    std::string hello;
    if (!read_frame(relay.out, &hello) || hello.rfind(kHelloStart, 0) != 0) return 0;
    int port = atoi(hello.c_str() + kHelloStart.size());
    return hello == kHelloStart + std::to_string(port) + ")\n" ? port : 0;
}

// Serve the select loop until the link is gone; a pass that times out ends it.
void serve_until_closed()
{
    for (int pass = 0; vlk_emacs_connectedp() && pass < 50; pass++)
        if (vlk_select_select(kLinkTimeoutMs / 1000, 0) == 0) break;
}

bool exited_with_0(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace

TEST(EmacsRendezvous, TheEditorMeetsTheKernelThroughTheRelayAndTheSelectLoopServesTheLink)
{
    EmacsVelkSide side;
    side.answer = true;
    play_emacs_velk_side(&side);
    Relay relay;
    ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relay));

    const std::string big(1000000, 'e');
    const std::vector<std::string> sent{"", big, "(first)", "(second)"};
    std::vector<std::string> answers;
    std::thread editor([&] {
        int link = connect_loopback(announced_port(relay));
        write_frame(link, sent[0]);
        write_frame(link, sent[1], 1000);  // many small writes
        std::string both = "           7(first)           8(second)";  // back to back
        write(link, both.data(), both.size());
        std::string answer;
        while (answers.size() < sent.size() && read_frame(link, &answer)) answers.push_back(answer);
        close(link);
    });

    int added = vlk_emacs_connect(relay.port, ll_make_string_copying_c("127.0.0.1"));
    EXPECT_EQ(added, 0);
    EXPECT_TRUE(vlk_emacs_connectedp());
    EXPECT_EQ(vlk_emacs_activate(), 1);  // active already
    serve_until_closed();
    editor.join();

    EXPECT_TRUE(side.received == sent);  // not printed when it fails: a megabyte
    ASSERT_EQ(answers.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++) EXPECT_TRUE(answers[i] == "echo:" + sent[i]) << i;
    // One signal per message, then the end of the link: closed once.
    EXPECT_EQ(side.log, (Log{"signal", "signal", "signal", "signal", "close", "signal"}));
    EXPECT_FALSE(vlk_emacs_connectedp());
    EXPECT_EQ(vlk_emacs_fd, -1);
    EXPECT_EQ(vlk_select_managed_fds_list(0), LL_object(0));
    EXPECT_EQ(vlk_emacs_unqueue_message(), LL_object(0));
    // The relay's connection ended after the announcement: it waited and exited.
    EXPECT_TRUE(exited_with_0(finish_relay(&relay)));
}

TEST(EmacsRendezvous, OnlyTheExpectedPeerIsServedAndOnlyWhileTheProcessWaits)
{
    // Nothing listens on port 0: the connection fails, after the bind when the
    // address exists.
    if (connect_loopback(0, "127.0.0.2") < 0 && errno == EADDRNOTAVAIL)
        GTEST_SKIP() << "no address 127.0.0.2 on the loopback interface";
    EmacsVelkSide side;
    side.answer = true;
    play_emacs_velk_side(&side);
    Relay relay;
    ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relay));
    int input[2];  // stands for the terminal the process reads
    ASSERT_EQ(pipe(input), 0);

    bool stranger_refused = false, late_refused = false;
    std::string answer;
    std::thread editor([&] {
        int port = announced_port(relay);
        int stranger = connect_loopback(port, "127.0.0.2");
        stranger_refused = stranger >= 0 && ended_by_peer(stranger);
        if (stranger >= 0) close(stranger);
        int link = connect_loopback(port);
        write_frame(link, "(hello)");
        read_frame(link, &answer);
        late_refused = connect_loopback(port) < 0;  // the listener is closed
        write(input[1], "typed\n", 6);
        close(link);
    });

    EXPECT_EQ(vlk_emacs_connect(relay.port, ll_make_string_copying_c("127.0.0.1")), 0);
    // Waiting for the input serves the link meanwhile.
    EXPECT_EQ(vlk_select_wait(input[0], 0), 0);
    EXPECT_EQ(side.received, Log{"(hello)"});
    char typed[6];
    EXPECT_EQ(read(input[0], typed, sizeof typed), 6);
    serve_until_closed();
    editor.join();

    EXPECT_TRUE(stranger_refused);
    EXPECT_EQ(answer, "echo:(hello)");
    EXPECT_TRUE(late_refused);
    EXPECT_EQ(side.log, (Log{"signal", "close", "signal"}));
    EXPECT_FALSE(vlk_emacs_connectedp());
    EXPECT_TRUE(exited_with_0(finish_relay(&relay)));
    close(input[0]);
    close(input[1]);
}
