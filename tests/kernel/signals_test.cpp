// Signal handlers reaching Velk, interrupt counting, shell commands, the
// environment and the last system error.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/times.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "c_heap_counter.h"
#include "velk_functions.h"
#include "vlkcrt.h"

namespace {

// Makes the function of the symbol in a kernel cell the C entry.
void bind_hook(int word, const char *name, LL_object (*entry)(LL_object, long, ...))
{
    LL_object symbol = vlk_symbol_by_name(&vlkcrtbss[word], name);
    ll_row_set(symbol, VLK_SYM_FUNCTION, vlk_test_function(entry));
}

// Addresses no page is mapped at, hidden from the compiler.
int *volatile unmapped_8 = reinterpret_cast<int *>(uintptr_t(8));
int *volatile unmapped_16 = reinterpret_cast<int *>(uintptr_t(16));

int break_calls;
LL_object record_break(LL_object, long, ...)
{
    break_calls++;
    return 0;
}

int pipe_signal;
LL_object record_sigpipe(LL_object, long, ...);
LL_object record_sigpipe(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    pipe_signal = int(ll_obj2int(va_arg(ap, LL_object)));
    va_end(ap);
    return 0;
}

sigjmp_buf after_fault;
int fault_signal;
std::string fault_dump;
long c_heap_calls_at_hook;
LL_object leave_machine_error(LL_object, long argc, ...)
{
    c_heap_calls_at_hook = vlk_test_c_heap_calls();
    va_list ap;
    va_start(ap, argc);
    fault_signal = int(ll_obj2int(va_arg(ap, LL_object)));
    fault_dump = ll_string_chars(va_arg(ap, LL_object));
    va_end(ap);
    siglongjmp(after_fault, 1);
}

std::string read_all(FILE *f)
{
    std::string text;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;) text += char(c);
    return text;
}

int occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Six interrupts: every one reaches system.ll_break, and only the sixth says
// there were too many.
void six_interrupts()
{
    bind_hook(VLK_BSS_LL_BREAK, "system.ll_break", record_break);
    vlkstderr = tmpfile();
    ll_init_signal();
    ll_inton();
    for (int i = 0; i < 6; i++) raise(SIGINT);
    std::string said = read_all(vlkstderr);
    bool ok = break_calls == 6 && vlk_intr_tick == 6 && occurrences(said, "IT: too many ^C's\n") == 1 &&
              break_count_down == 0;
    exit(ok ? 0 : 1);
}

TEST(Signals, InterruptsAreCountedAndTheSixthComplains)
{
    EXPECT_EXIT(six_interrupts(), testing::ExitedWithCode(0), "");
}

// The break hook as Velk code is: it allocates, a cell and a loner, and keeps
// a record of each run; it also tells the parent that it ran. An interrupt
// may come while it runs, so each run takes its number and its record place
// at once.
int ack_fd = -1;
std::atomic<long> hook_runs;
constexpr long kMostRuns = 5000;
LL_object hook_records;  // a root: run n's record at n - 1, three copies of n
LL_object record_break_allocating(LL_object, long, ...)
{
    long run = ++hook_runs;
    LL_object record = llv_make_vector(3 * VLK_WORD_BYTES, ll_int2obj(run));
    llv_make_vector(40 * VLK_WORD_BYTES, 0);
    if (run <= kMostRuns) ll_row_set(hook_records, size_t(run - 1), record);
    (void)!write(ack_fd, "i", 1);
    return 0;
}

// Allocates lists and loners and checks them until go_fd ends; exits with 0
// when nothing was damaged and every interrupt the handler received was acted
// on once.
[[noreturn]] void allocate_while_interrupted(int go_fd, int ack)
{
    ack_fd = ack;
    ll_check_in_roots(&hook_records, 1, VLK_SEG_PRIVATE_BSS);
    hook_records = llv_make_vector(kMostRuns * VLK_WORD_BYTES, 0);
    bind_hook(VLK_BSS_LL_BREAK, "system.ll_break", record_break_allocating);
    vlkstderr = fopen("/dev/null", "w");  // "IT: too many ^C's" from the sixth on
    ll_init_signal();
    ll_inton();
    (void)!write(ack_fd, "r", 1);  // ready
    fcntl(go_fd, F_SETFL, O_NONBLOCK);
    bool intact = true;
    for (long round = 0;; round++) {
        LL_object list = 0;
        for (long i = 0; i < 100; i++) list = ll_make_cons(ll_int2obj(i), list);
        LL_object loner = llv_make_vector(30 * VLK_WORD_BYTES, ll_int2obj(round));
        long k = 100;
        for (LL_object c = list; c; c = ll_cdr(c)) intact &= ll_car(c) == ll_int2obj(--k);
        intact &= k == 0;
        for (size_t i = 0; i < 30; i++) intact &= ll_row_ref(loner, i) == ll_int2obj(round);
        char byte;
        if (read(go_fd, &byte, 1) == 0) break;
    }
    long runs = hook_runs;
    for (long n = 1; n <= std::min(runs, kMostRuns); n++) {
        LL_object record = ll_row_ref(hook_records, size_t(n - 1));
        for (size_t i = 0; i < 3; i++) intact &= ll_row_ref(record, i) == ll_int2obj(n);
    }
    _exit(!intact ? 2 : runs != vlk_intr_tick || break_count_down != 0 ? 3 : 0);
}

// The child's exit status; a child still running after the deadline is killed.
int wait_at_most(pid_t pid, int seconds)
{
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited++) {
        if (waited == seconds * 100) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    return status;
}

// Interrupts land anywhere in the allocator and the collector, also between
// taking a cell off its free list and giving it its header: each is acted on
// once, after the step it interrupted, and the allocating process survives.
// First one at a time, each acknowledged; then a burst, where the system may
// merge signals but every one the handler receives is acted on.
TEST(Signals, InterruptsWhileAllocatingAreEachActedOnOnce)
{
    int go[2], ack[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ack), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(go[1]);
        close(ack[0]);
        allocate_while_interrupted(go[0], ack[1]);
    }
    close(go[0]);
    close(ack[1]);
    auto answered = [&] {
        pollfd p = {ack[0], POLLIN, 0};
        char byte;
        return poll(&p, 1, 10000) == 1 && read(ack[0], &byte, 1) == 1;
    };
    constexpr int kOneAtATime = 4000;
    int acknowledged = 0;
    if (answered()) {
        for (; acknowledged < kOneAtATime; acknowledged++) {
            kill(pid, SIGINT);
            if (!answered()) break;
        }
    }
    for (int i = 0; i < 200; i++) kill(pid, SIGINT);
    close(go[1]);
    int status = wait_at_most(pid, 30);
    close(ack[0]);
    EXPECT_EQ(acknowledged, kOneAtATime);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: damaged rows, 3: interrupts not acted on once each";
}

TEST(Signals, QuittingHandlerBeforeHandlingIsOn)
{
    EXPECT_EXIT(
        {
            ll_init_signal();
            raise(SIGQUIT);
        },
        testing::ExitedWithCode(1), "Korvel Velk: quitting on signal 3\n");
}

TEST(Signals, InternalDebugInstallsNothing)
{
    EXPECT_EXIT(
        {
            vlk_set_internal_debug(1);
            ll_init_signal();
            ll_inton();
            raise(SIGINT);
        },
        testing::KilledBySignal(SIGINT), "");
}

// The configuration flag of the command line is the switch the handlers obey:
// under internal-debug an interrupt has the system's default effect.
void interrupt_after_parsing(std::vector<const char *> words)
{
    words.push_back(nullptr);
    ll_parse_args(int(words.size()) - 1, const_cast<char **>(words.data()));
    bind_hook(VLK_BSS_LL_BREAK, "system.ll_break", record_break);
    ll_init_signal();
    ll_inton();
    raise(SIGINT);
    exit(break_calls == 1 ? 0 : 1);
}

TEST(Signals, InternalDebugFlagOfTheCommandLine)
{
    EXPECT_EXIT(interrupt_after_parsing({"prog", "-vlk-internal-debug"}), testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(interrupt_after_parsing({"prog", "-vlk-internal-debug", "yes"}), testing::KilledBySignal(SIGINT), "");
    EXPECT_EXIT(interrupt_after_parsing({"prog", "-vlk-internal-debug", "no"}), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(interrupt_after_parsing({"prog"}), testing::ExitedWithCode(0), "");
}

TEST(Signals, BrokenPipeReachesVelkWithTheSignalNumber)
{
    EXPECT_EXIT(
        {
            bind_hook(VLK_BSS_LL_SIGPIPE, "system.ll_sigpipe", record_sigpipe);
            ll_init_signal();
            ll_inton();
            int fds[2];
            if (pipe(fds) != 0) exit(2);
            close(fds[0]);
            bool failed = write(fds[1], "x", 1) < 0 && errno == EPIPE;
            exit(failed && pipe_signal == SIGPIPE ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The heap's length at each broken pipe Velk was told of.
std::vector<long> heap_at_broken_pipe;
LL_object record_heap_at_sigpipe(LL_object, long, ...)
{
    heap_at_broken_pipe.push_back(lli_total_heap_length());
    return 0;
}

// The allocator's trace, written to a broken pipe while a chunk is added: the
// two broken pipes reach Velk once the chunk is in the heap.
void broken_pipes_while_a_chunk_is_added()
{
    bind_hook(VLK_BSS_LL_SIGPIPE, "system.ll_sigpipe", record_heap_at_sigpipe);
    heap_at_broken_pipe.reserve(8);
    ll_init_signal();
    ll_inton();
    int fds[2];
    if (pipe(fds) != 0) exit(2);
    close(fds[0]);
    vlktraceout = fdopen(fds[1], "w");
    setvbuf(vlktraceout, nullptr, _IONBF, 0);
    ll_gc_enable(0);
    long before = lli_total_heap_length();
    ll_set_current_debug(VLK_TRACE_MM);
    for (long i = 0; i < 1000000 && lli_total_heap_length() == before; i++) ll_make_cons(0, 0);
    ll_set_current_debug(0);
    long after = lli_total_heap_length();
    bool ok = after > before && heap_at_broken_pipe == std::vector<long>{after, after} && vlk_intr_tick == 2;
    exit(ok ? 0 : 1);
}

TEST(Signals, BrokenPipesInsideTheAllocatorReachVelkWhenItsStepEnds)
{
    EXPECT_EXIT(broken_pipes_while_a_chunk_is_added(), testing::ExitedWithCode(0), "");
}

TEST(Signals, MachineErrorGivesARegisterDumpWithTheFaultAddress)
{
    EXPECT_EXIT(
        {
            bind_hook(VLK_BSS_LL_MERRO, "system.ll_merro", leave_machine_error);
            ll_init_signal();
            ll_inton();
            long c_heap_calls = vlk_test_c_heap_calls();
            if (sigsetjmp(after_fault, 1) == 0) *unmapped_8 = 1;
            bool ok = fault_signal == SIGSEGV && fault_dump.find(" ** %rip = 0x") == 0 &&
                      fault_dump.find(" ** faultaddr = 0x0000000000000008\n") != std::string::npos;
            // The handler took nothing from the C heap, which the fault may have caught half-changed.
            exit(ok && c_heap_calls_at_hook == c_heap_calls ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

LL_object touch_null()
{
    return LL_object(*unmapped_16);
}
LL_object answer_seven() { return ll_int2obj(7); }
void marker_handler(int) {}

TEST(Signals, MemoryFaultGuardAnswersTheDefaultAndRestoresTheHandler)
{
    signal(SIGSEGV, marker_handler);
    EXPECT_EQ(with_exit_on_merro(touch_null, ll_int2obj(-5)), ll_int2obj(-5));
    EXPECT_EQ(with_exit_on_merro(answer_seven, ll_int2obj(-5)), ll_int2obj(7));
    struct sigaction now;
    sigaction(SIGSEGV, nullptr, &now);
    EXPECT_EQ(now.sa_handler, marker_handler);
    signal(SIGSEGV, SIG_DFL);
}

// A shell "cd" that succeeds also moves the process; nothing else does.
TEST(ShellCommands, CdMovesTheProcessOnlyWhenItIsTheWholeCommand)
{
    char start[4096];
    ASSERT_TRUE(getcwd(start, sizeof start));
    char home[] = "/tmp/vlkhomeXXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    setenv("HOME", home, 1);
    struct Case {
        const char *command;
        bool succeeds;
        const char *directory;  // where the process is afterwards (null: where it started)
    } cases[] = {
        {"cd /tmp", true, "/tmp"},
        {"cd   /", true, "/"},
        {"cd", true, home},
        {"cdx", false, nullptr},
        {"ls >/dev/null; cd /tmp", true, nullptr},
        {"cd /no/such/directory", false, nullptr},
        {"exit 3", false, nullptr},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(chdir(start), 0);
        int status = vlk_system(c.command);
        EXPECT_EQ(status == 0, c.succeeds) << c.command;
        char now[4096];
        ASSERT_TRUE(getcwd(now, sizeof now));
        EXPECT_STREQ(now, c.directory ? c.directory : start) << c.command;
    }
    EXPECT_EQ(vlk_system("exit 3"), 3 << 8);
    ASSERT_EQ(chdir(start), 0);
    rmdir(home);
}

TEST(Environment, SubstitutionOfSetVariables)
{
    setenv("HOME", "/home/velk", 1);
    setenv("VLK_EMPTY", "", 1);
    unsetenv("VLK_UNSET");
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {"${HOME}/x", "/home/velk/x"},  {"$HOME/x", "/home/velk/x"},   {"$HOME2", "/home/velk2"},
        {"$VLK_UNSET/x", "$VLK_UNSET/x"}, {"${HOME/x", "${HOME/x"},     {"a$", "a$"},
        {"$$HOME", "$/home/velk"},      {"<$VLK_EMPTY>", "<>"},        {"${}", "${}"},
        {"no reference", "no reference"},
    };
    for (const Case &c : cases) {
        char *text = vlk_substitute_env_variables(c.text);
        EXPECT_STREQ(text, c.expected) << c.text;
        free(text);
    }
    EXPECT_EQ(vlk_sys_getenv("VLK_UNSET"), nullptr);
}

TEST(SystemErrors, TextsAndTheirRecord)
{
    EXPECT_EQ(std::string(vlk_strerror("read", EBADF)), std::string("read(): ") + strerror(EBADF));
    EXPECT_STREQ(vlk_strerror(nullptr, ENOENT), strerror(ENOENT));
    EXPECT_STREQ(vlk_strerror("read", 4000), "read(): error 4000");
    EXPECT_STREQ(vlk_strerror(nullptr, 4000), "error 4000");
    EXPECT_EQ(vlk_system_error(), 0u);
    vlk_set_system_error("it failed");
    LL_object message = vlk_system_error();
    ASSERT_TRUE(ll_stringp(message));
    EXPECT_STREQ(ll_string_chars(message), "it failed");
    EXPECT_EQ(vlk_system_error(), 0u);
}

// The run time is the user CPU time in milliseconds. Once the process has
// used a few ticks, milliseconds differ from both ticks and seconds.
TEST(Clock, RuntimeIsUserTimeInMilliseconds)
{
    const long hz = sysconf(_SC_CLK_TCK);
    EXPECT_EQ(vlk_clock_ticks(), hz);
    struct tms before, after;
    volatile unsigned long spin = 0;
    for (times(&before); before.tms_utime < 5; times(&before))
        for (int i = 0; i < 1000000; i++) spin = spin + 1;
    long runtime = vlk_runtime(), x_runtime = vlk_x_runtime();
    times(&after);
    for (long ms : {runtime, x_runtime}) {
        EXPECT_GE(ms, long(before.tms_utime) * 1000 / hz);
        EXPECT_LE(ms, long(after.tms_utime) * 1000 / hz);
    }
}

}  // namespace
