// The select loop serving managed descriptors while code waits, and the
// sockets, pipes and processes it serves.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gc_stack.h"
#include "test_calls.h"
#include "velk_functions.h"
#include "os_testing.h"
#include "vlkcrt.h"

namespace {

// A listening TCP socket on the loopback address and a free port.
int loopback_listener(int type = SOCK_STREAM)
{
    // The zeroed address leaves sin_port at 0, so bind picks a free port; callers read it back
    // with vlk_select_socket_port. A failed bind or listen returns -1.
    int fd = socket(AF_INET, type, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0) return -1;
    // Datagram sockets take no connections, so only stream sockets listen; a backlog of one covers
    // the single client each test connects.
    if (type == SOCK_STREAM && listen(fd, 1) != 0) return -1;
    return fd;
}

// What the C handlers saw.
std::string socket_text;
// Everything read_pipe_slowly received, compared whole against the 100000-byte pattern.
std::string pipe_text;
// Counts services of the pipe entry, including those whose read returned nothing.
int pipe_reads;
// Zero at start; only DescriptorBeyondTheTableIsReportedNotServed resets it, so each test that
// checks it counts from whatever earlier tests left.
int error_calls;
// The datum count_error last received, which shows which entry failed, since add_input makes each
// datum its descriptor.
LL_object error_datum;

// The datum is the descriptor as a Velk integer (see add_input). One read per service, at most 256
// bytes; end of file or an error appends nothing.
LL_object read_socket(LL_object datum)
{
    char buffer[256];
    ssize_t n = read(int(ll_obj2int(datum)), buffer, sizeof buffer);
    if (n > 0) socket_text.append(buffer, size_t(n));
    return 0;
}

// Reads slowly: at most 1000 bytes per service.
LL_object read_pipe_slowly(LL_object datum)
{
    // At most 1000 bytes per service, so the 100000-byte test needs at least 100 services before
    // pipe_text is whole.
    char buffer[1000];
    ssize_t n = read(int(ll_obj2int(datum)), buffer, sizeof buffer);
    if (n > 0) pipe_text.append(buffer, size_t(n));
    // Counted even when the read fails or hits end of file.
    pipe_reads++;
    return 0;
}

LL_object count_error(LL_object datum)
{
    error_calls++;
    error_datum = datum;
    return 0;
}

LL_object do_nothing(LL_object) { return 0; }

// Registers fd on the input side (second argument 0) with count_error as its error handler and the
// descriptor itself as datum. Returns vlk_select_add_fd's answer: 0 for a new entry, 1 for a
// replaced one, -1 when refused.
int add_input(int fd, vlk_fd_function handler)
{
    return vlk_select_add_fd(fd, 0, vlk_c_function_word(handler), 0, vlk_c_function_word(count_error), 0, 0, 0,
                             ll_int2obj(fd));
}

std::string read_to_end(int fd)
{
    std::string text;
    char buffer[64];
    // Stops on end of file (0) or a failure (negative) alike, so a failure just ends the text
    // early.
    for (long n; (n = vlk_fillbuf(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

// A child's output is read through a pipe while the loop also serves a
// loopback peer: the peer's message is taken while the read waits.
TEST(SelectLoop, ChildOutputThroughAPipeWhileASocketPeerIsServed)
{
    int listener = loopback_listener();
    ASSERT_GE(listener, 0);
    int port = vlk_select_socket_port(listener);
    // The last argument 0 asks for a stream connection; the UDP test passes 1 for a datagram
    // socket.
    int client = vlk_select_connect(port, "127.0.0.1", 0);
    ASSERT_GE(client, 0) << vlk_test_system_error();
    int server = vlk_select_accept(listener);
    ASSERT_GE(server, 0);
    socket_text.clear();
    ASSERT_EQ(add_input(server, read_socket), 0);
    // Written before any wait, so "hello" sits in the server socket until the loop serves that
    // entry.
    ASSERT_EQ(write(client, "hello", 5), 5);

    LL_object p = vlk_pipe();
    ASSERT_TRUE(ll_consp(p));
    int in = int(ll_obj2int(ll_car(p))), out = int(ll_obj2int(ll_cdr(p)));
    // The sleep keeps read_to_end waiting on the pipe, which is when the loop must serve the
    // socket for socket_text to become "hello".
    int pid = vlk_start_process("sleep 0.1; printf 'a\\nb\\n'", 0, out, in, -1);
    ASSERT_GT(pid, 0);
    // The parent's copy of the write end must go, or the pipe never reaches end of file and
    // read_to_end never returns.
    close(out);
    EXPECT_EQ(read_to_end(in), "a\nb\n");
    EXPECT_EQ(socket_text, "hello");

    // Two words: the reaped pid and its wait status.
    LL_object result = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    ASSERT_EQ(vlk_waitpid(pid, 1, result), 0);
    EXPECT_EQ(ll_row_ref(result, 0), ll_int2obj(pid));
    // A status of 0 means the child exited normally with code 0.
    EXPECT_EQ(ll_row_ref(result, 1), ll_int2obj(0));
    // Removed before the descriptor is closed, so the loop never watches a closed descriptor.
    vlk_select_remove_fd(server, 0);
    for (int fd : {in, client, server, listener}) close(fd);
}

TEST(SelectLoop, UdpDatagramOnLoopback)
{
    int receiver = loopback_listener(SOCK_DGRAM);
    ASSERT_GE(receiver, 0);
    int sender = vlk_select_connect(vlk_select_socket_port(receiver), "127.0.0.1", 1);
    ASSERT_GE(sender, 0) << vlk_test_system_error();
    socket_text.clear();
    ASSERT_EQ(add_input(receiver, read_socket), 0);
    ASSERT_EQ(write(sender, "datagram", 8), 8);
    // vlk_select_select returns the datum of the entry it served, here the receiver's descriptor,
    // and 0 when it served none.
    EXPECT_EQ(vlk_select_select(5, 0), ll_int2obj(receiver));
    EXPECT_EQ(socket_text, "datagram");
    vlk_select_remove_fd(receiver, 0);
    close(sender);
    close(receiver);
}

// A write larger than the pipe holds completes only because the loop serves
// the reader between the writes.
TEST(SelectLoop, LargeWriteToASlowlyReadPipeArrivesWhole)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string data(100000, 0);
    // The pattern repeats every 23 bytes; 23 does not divide 1000, so consecutive 1000-byte reads
    // differ and any lost or reordered piece breaks the comparison.
    for (size_t i = 0; i < data.size(); i++) data[i] = char('a' + i % 23);
    ASSERT_EQ(add_input(fds[0], read_pipe_slowly), 0);
    EXPECT_EQ(vlk_flushbuf(fds[1], data.data(), long(data.size())), long(data.size()));
    // Closing the write end lets the reader see end of file once the pipe is drained.
    close(fds[1]);
    // Serves whatever the flush left in the pipe, stopping once every byte has arrived or after
    // 1000 waits.
    for (int i = 0; i < 1000 && pipe_text.size() < data.size(); i++) vlk_select_select(5, 0);
    EXPECT_GT(pipe_reads, 30);
    EXPECT_TRUE(pipe_text == data);
    vlk_select_remove_fd(fds[0], 0);
    close(fds[0]);
}

TEST(SelectLoop, DescriptorClosedBehindTheLoopIsReportedOnce)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(add_input(fds[0], do_nothing), 0);
    close(fds[0]);
    // Nothing is served: the closed descriptor goes to the error handler, once, with its datum,
    // and the entry is dropped.
    EXPECT_EQ(vlk_select_select(0, 0), 0u);
    EXPECT_EQ(error_calls, 1);
    EXPECT_EQ(error_datum, ll_int2obj(fds[0]));
    EXPECT_FALSE(vlk_select_fd_managed_p(fds[0], 0));
    // The entry is gone, so a second wait does not report it again.
    EXPECT_EQ(vlk_select_select(0, 0), 0u);
    EXPECT_EQ(error_calls, 1);
    // An awaited descriptor that is not open is a failure of the wait.
    EXPECT_EQ(vlk_select_wait(fds[0], 0), 2);
    EXPECT_EQ(vlk_test_system_error(), "invalid file descriptor");
    close(fds[1]);
}

// A descriptor beyond the process's descriptor table, which the system's
// select passes over, is reported invalid too, never served as ready.
TEST(SelectLoop, DescriptorBeyondTheTableIsReportedNotServed)
{
    error_calls = 0;
    socket_text.clear();
    ASSERT_EQ(add_input(900, read_socket), 0);
    // Descriptor 900 is not open; the wait reports it to the error handler rather than serving it
    // as ready.
    EXPECT_EQ(vlk_select_select(0, 10000), 0u);
    EXPECT_EQ(error_calls, 1);
    EXPECT_EQ(error_datum, ll_int2obj(900));
    EXPECT_FALSE(vlk_select_fd_managed_p(900, 0));
}

TEST(SelectLoop, EntriesAddedReplacedRemovedAndRefused)
{
    for (int fd = 0; fd < VLK_SELECT_MAX_ENTRIES; fd++)
        ASSERT_EQ(vlk_select_add_fd(fd, 0, 0, 0, 0, 0, 0, 0, ll_int2obj(fd)), 0);
    // Re-adding descriptor 7 on the input side replaces its entry (1); the same descriptor on the
    // output side (185) is a separate, new entry (0).
    EXPECT_EQ(vlk_select_add_fd(7, 0, 0, 0, 0, 0, 0, 0, ll_int2obj(70)), 1);
    EXPECT_EQ(vlk_select_add_fd(7, 1, 0, 0, 0, 0, 0, 0, ll_int2obj(7)), 0);
    // The input side is full, so a new input descriptor is refused.
    EXPECT_EQ(vlk_select_add_fd(VLK_SELECT_MAX_ENTRIES, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(vlk_select_add_fd(FD_SETSIZE, 1, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(vlk_select_add_fd(-1, 1, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(vlk_select_add_fd(8, 1, 0, 0, 0, 0, 0, 0, ll_int2obj(-1)), -1);

    LL_object list = vlk_select_managed_fds_list(0);
    // The list runs from the place of the last entry down to place 0, so its head is the datum of
    // descriptor MAX-1.
    EXPECT_EQ(ll_car(list), ll_int2obj(VLK_SELECT_MAX_ENTRIES - 1));
    EXPECT_EQ(vlk_select_remove_fd(5, 0), 0);
    // A second removal finds no entry and answers 1; deactivation (196) answers the same way when
    // the entry is already inactive.
    EXPECT_EQ(vlk_select_remove_fd(5, 0), 1);
    EXPECT_EQ(vlk_select_deactivate_fd(6, 0), 0);
    EXPECT_EQ(vlk_select_deactivate_fd(6, 0), 1);
    EXPECT_FALSE(vlk_select_fd_activated_p(6, 0));
    // Activation needs a managed entry; descriptor 5 was removed, so -1.
    EXPECT_EQ(vlk_select_activate_fd(5, 0), -1);
    EXPECT_EQ(vlk_select_add_fd(5, 0, 0, 0, 0, 0, 0, 0, ll_int2obj(55)), 0);
    // The freed place is reused: the list keeps its order.
    long n = 0, at = -1;
    for (LL_object l = vlk_select_managed_fds_list(0); l; l = ll_cdr(l), n++)
        if (ll_car(l) == ll_int2obj(55)) at = n;
    // With MAX entries, place 5 sits at index MAX-1-5 from the head, where descriptor 5 stood
    // before its removal.
    EXPECT_EQ(at, VLK_SELECT_MAX_ENTRIES - 1 - 5);
    EXPECT_EQ(n, VLK_SELECT_MAX_ENTRIES);
    // Empties every entry, leaving the list empty.
    vlk_init_select();
    EXPECT_EQ(vlk_select_managed_fds_list(0), 0u);
}

// An entry whose datum is a new vector of its descriptor, made in a frame of
// its own so that only the entry holds it.
__attribute__((noinline)) void add_with_vector_datum(int fd)
{
    // Three words, each the descriptor, so the test can tell which entry holds which vector.
    LL_object datum = llv_make_vector(3 * VLK_WORD_BYTES, ll_int2obj(fd));
    ASSERT_EQ(vlk_select_add_fd(fd, 0, 0, 0, 0, 0, 0, 0, datum), 0);
}

// What the entries hold stays alive through collections, the last entry's
// too; entries given up hold nothing.
TEST(SelectLoop, EntriesKeepTheirDataAlive)
{
    vlk_init_select();
    for (int fd = 0; fd < 4; fd++) add_with_vector_datum(fd);
    vlk_select_remove_fd(3, 0);
    // Clears stale stack words that could still point at a vector and keep it alive through the
    // collection, hiding a missing root.
    vlk::clear_idle_stack_block();
    ll_rockbottom_gc();
    // The list runs from the newest remaining entry (2) down to 0, so fd counts down from 3 and
    // must end at 0 after exactly three entries.
    int fd = 3;
    for (LL_object l = vlk_select_managed_fds_list(0); l; l = ll_cdr(l)) {
        LL_object datum = ll_car(l);
        ASSERT_TRUE(ll_pred_arrayp(datum));
        --fd;
        for (int i = 0; i < 3; i++) EXPECT_EQ(ll_row_words(datum)[i], ll_int2obj(fd));
    }
    EXPECT_EQ(fd, 0);
    vlk_init_select();
}

LL_object remove_self(LL_object datum)
{
    // The second argument 1 names the output side, where this handler's entry lives.
    vlk_select_remove_fd(int(ll_obj2int(datum)), 1);
    return 0;
}

TEST(SelectLoop, OutputEntriesAndTimeOuts)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(vlk_select_select(0, 0), 0u);
    // The write end of an empty pipe is writable at once, so the next wait serves it and returns
    // its datum 1.
    ASSERT_EQ(vlk_select_add_fd(fds[1], 1, vlk_c_function_word(do_nothing), 0, 0, 0, 0, 0, ll_int2obj(1)), 0);
    EXPECT_EQ(vlk_select_select(0, 0), ll_int2obj(1));
    EXPECT_TRUE(vlk_select_fd_activated_p(fds[1], 1));
    // A handler that removes its own entry leaves it removed.
    ASSERT_EQ(vlk_select_add_fd(fds[1], 1, vlk_c_function_word(remove_self), 0, 0, 0, 0, 0, ll_int2obj(fds[1])), 1);
    EXPECT_EQ(vlk_select_select(0, 0), ll_int2obj(fds[1]));
    EXPECT_FALSE(vlk_select_fd_managed_p(fds[1], 1));
    // With no entries left the wait times out and returns 0.
    EXPECT_EQ(vlk_select_select(0, 1000), 0u);
    close(fds[0]);
    close(fds[1]);
}

LL_object select_tag;
int velk_handler_calls;
// Never returns: it counts the call and throws 9 to the catch of select_tag.
LL_object throwing_handler(LL_object, long, ...)
{
    velk_handler_calls++;
    ll_throw(ll_lookup_catch_tag(select_tag), ll_int2obj(9));
}

// A Velk handler that leaves by a throw: the throw goes on, and the entry is
// active again for the next wait.
TEST(SelectLoop, HandlerLeavingByAThrowLeavesItsEntryActive)
{
    select_tag = vlk_test_symbol("test.select-tag");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The handler never reads this byte, so the descriptor stays ready and the second round is
    // served again.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    ASSERT_EQ(vlk_select_add_fd(fds[0], 0, vlk_test_function(throwing_handler), 1, 0, 0, 0, 0, ll_int2obj(3)), 0);
    // After each throw the stack pointer must be back at this mark, showing the throw out of the
    // handler left nothing on the stack.
    LL_object mark = ll_current_stack_pointer();
    for (int round = 1; round <= 2; round++) {
        EXPECT_TRUE(vlk_test_caught(select_tag, [] { vlk_select_select(0, 0); }));
        EXPECT_EQ(ll_last_throw_value(), ll_int2obj(9));
        EXPECT_EQ(velk_handler_calls, round);
        EXPECT_TRUE(vlk_select_fd_activated_p(fds[0], 0));
        EXPECT_EQ(ll_current_stack_pointer(), mark);
    }
    vlk_select_remove_fd(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
}

TEST(Processes, ExitStatusSignalsAndFailures)
{
    LL_object result = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    // Starting succeeds; the child then exits with status 127 because the program cannot be run.
    int pid = vlk_start_process("/no/such/program", 0, 1, -1, -1);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(vlk_waitpid(pid, 1, result), 0);
    int status = int(ll_obj2int(ll_row_ref(result, 1)));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127);

    pid = vlk_start_process("sleep 5", 0, 1, -1, -1);
    // With 0 the call does not wait: the pid slot stays 0 while the child still runs.
    ASSERT_EQ(vlk_waitpid(pid, 0, result), 0);
    EXPECT_EQ(ll_row_ref(result, 0), ll_int2obj(0));
    EXPECT_EQ(vlk_kill(pid, SIGTERM, 0), 0);
    ASSERT_EQ(vlk_waitpid(pid, 1, result), 0);
    status = int(ll_obj2int(ll_row_ref(result, 1)));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);

    // The child was already reaped, so waiting again fails with ECHILD.
    EXPECT_EQ(vlk_waitpid(pid, 1, result), 1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ECHILD));
    // Signal 0 only checks whether the process exists; it is gone, so ESRCH.
    EXPECT_EQ(vlk_kill(pid, 0, 1), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ESRCH));
}

TEST(Sockets, RefusedConnectionAndClosedPeer)
{
    int listener = loopback_listener();
    int port = vlk_select_socket_port(listener);
    int client = vlk_select_connect(port, "127.0.0.1", 0);
    int server = vlk_select_accept(listener);
    ASSERT_GE(server, 0);
    close(client);
    char buffer[8];
    // The client closed its end, so the server reads end of file, 0.
    EXPECT_EQ(vlk_fillbuf(server, buffer, sizeof buffer), 0);
    close(server);
    close(listener);
    // The listener is closed, so nothing accepts on that port and the connection is refused.
    EXPECT_EQ(vlk_select_connect(port, "127.0.0.1", 0), -1);
    EXPECT_EQ(vlk_test_system_error(), std::string("connect(): ") + strerror(ECONNREFUSED));
    EXPECT_EQ(vlk_select_socket_port(-1), -1);
    EXPECT_EQ(vlk_test_system_error(), std::string("getsockname(): ") + strerror(EBADF));
    EXPECT_EQ(vlk_select_accept(-1), -1);
    // Unlike connect and getsockname, the accept failure carries no call-name prefix.
    EXPECT_EQ(vlk_test_system_error(), strerror(EBADF));
}

TEST(Sockets, NamesAndSignalList)
{
    EXPECT_EQ(vlk_getservbyname("no-such-service", 0), -1);
    LL_object own = vlk_gethostaddr("127.0.0.1");
    EXPECT_STREQ(ll_string_chars(own), "127.0.0.1");
    EXPECT_LE(strlen(vlk_gethostname()), 64u);
    EXPECT_EQ(vlk_getpid(), getpid());
    LL_object alist = vlk_signal_alist();
    LL_object first = ll_car(alist);
    EXPECT_STREQ(ll_string_chars(ll_car(first)), "SIGUSR2");
    // The alist pairs each signal name with its number: 12 entries from SIGUSR2 (12) to SIGABRT
    // (6).
    EXPECT_EQ(ll_cdr(first), ll_int2obj(12));
    long n = 0;
    LL_object last = 0;
    for (LL_object l = alist; l; l = ll_cdr(l), n++) last = ll_car(l);
    EXPECT_EQ(n, 12);
    EXPECT_STREQ(ll_string_chars(ll_car(last)), "SIGABRT");
    EXPECT_EQ(ll_cdr(last), ll_int2obj(6));
}

}  // namespace

// Servers bind every local address unless the program sets another one; the
// tests bind the loopback address only.
TEST(Sockets, ServersBindTheAddressSet)
{
    // Returns the address in force before, the default INADDR_ANY.
    uint32_t previous = vlk_set_server_bind_address(htonl(INADDR_LOOPBACK));
    EXPECT_EQ(previous, htonl(INADDR_ANY));
    int server = vlk_select_create_server(0);
    // Restored before the assertion, so a failed create does not leave later servers bound to
    // loopback only.
    vlk_set_server_bind_address(previous);
    ASSERT_GE(server, 0) << vlk_test_system_error();
    struct sockaddr_in a = {};
    socklen_t length = sizeof a;
    ASSERT_EQ(getsockname(server, reinterpret_cast<struct sockaddr *>(&a), &length), 0);
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    close(server);
}
