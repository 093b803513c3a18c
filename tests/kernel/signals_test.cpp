// Signal handlers reaching Velk, interrupt counting, shell commands, the
// environment and the last system error.
#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/times.h>
#include <unistd.h>
#include <vector>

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
LL_object leave_machine_error(LL_object, long argc, ...)
{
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

TEST(Signals, MachineErrorGivesARegisterDumpWithTheFaultAddress)
{
    EXPECT_EXIT(
        {
            bind_hook(VLK_BSS_LL_MERRO, "system.ll_merro", leave_machine_error);
            ll_init_signal();
            ll_inton();
            if (sigsetjmp(after_fault, 1) == 0) *unmapped_8 = 1;
            bool ok = fault_signal == SIGSEGV && fault_dump.find(" ** %rip = 0x") == 0 &&
                      fault_dump.find(" ** faultaddr = 0x0000000000000008\n") != std::string::npos;
            exit(ok ? 0 : 1);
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
