// The editor link end to end: the test plays the editor with the real relay,
// the kernel meets it, and the kernel's read handler is served as the select
// loop serves it (the descriptor readable, then the handler).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "emacs_link.h"
#include "link_editor.h"
#include "vlkcrt.h"

using namespace vlk_test;

namespace {

// The Velk side's stand-ins: what they saw, and the link they close.
std::vector<std::string> received;
int closes;
int errors;

std::string text_of(LL_object s) { return std::string(ll_string_chars(s), ll_string_length(s)); }

void answer_queued_messages()
{
    while (LL_object m = vlk_emacs_unqueue_message()) {
        std::string text = text_of(m);
        received.push_back(text);
        std::string answer = "echo:" + text;
        vlk_send_emacs_message(ll_make_substring_copying_c(answer.data(), long(answer.size())));
    }
}

void close_link()
{
    closes++;
    if (vlk_emacs_fd >= 0) close(vlk_emacs_fd);
    vlk_emacs_fd = -1;
}

}  // namespace

TEST(EmacsRendezvous, TheEditorMeetsTheKernelThroughTheRelayAndTheyExchangeFrames)
{
    vlk::emacs_set_callees({answer_queued_messages, close_link, [](LL_object, LL_object) { errors++; }});
    vlk::emacs_clear_queue();
    Relay relay;
    ASSERT_TRUE(start_relay(VLKSERVER_PATH, &relay));

    const std::string big(1000000, 'e');
    const std::vector<std::string> sent{"", big, "(first)", "(second)"};
    std::string hello;
    std::vector<std::string> answers;
    std::thread editor([&] {
        if (!read_frame(relay.out, &hello) || hello.rfind("(\"127.0.0.1\" . ", 0) != 0) return;
        int link = connect_loopback(atoi(hello.c_str() + strlen("(\"127.0.0.1\" . ")));
        write_frame(link, sent[0]);
        write_frame(link, sent[1], 1000);  // many small writes
        std::string both = "           7(first)           8(second)";  // back to back
        write(link, both.data(), both.size());
        std::string answer;
        while (answers.size() < sent.size() && read_frame(link, &answer)) answers.push_back(answer);
        close(link);
    });

    int to_relay = connect_loopback(relay.port);
    ASSERT_GE(to_relay, 0);
    vlk_emacs_fd = vlk::emacs_meet(to_relay);
    ASSERT_GT(vlk_emacs_fd, 0);
    for (int served = 0; vlk_emacs_fd >= 0 && served < 10 && readable_within(vlk_emacs_fd); served++)
        vlk::emacs_receive(ll_int2obj(vlk_emacs_fd));
    editor.join();

    EXPECT_TRUE(received == sent);  // not printed when it fails: a megabyte
    ASSERT_EQ(answers.size(), sent.size());
    for (size_t i = 0; i < sent.size(); i++) EXPECT_TRUE(answers[i] == "echo:" + sent[i]) << i;
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(vlk_emacs_fd, -1);
    int status = finish_relay(&relay);  // its connection ended after the announcement
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
