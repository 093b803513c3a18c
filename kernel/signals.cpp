// Signal dispositions and handlers, shell commands, the environment, the
// process clock and the last system error.
#include "signals.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <spawn.h>
#include <sys/times.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include "flags.h"
#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "stack.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/state.h"
#include "vlk/streams.h"
#include "vlk/symbols.h"

extern char **environ;

using namespace vlk;

extern "C" {
int break_count_down = 5;
long vlk_intr_tick;
}

namespace {

// Set by ll_init_signal; until then, and whenever the configuration flag
// internal-debug is on, no handler is installed.
bool signals_initialized;
LL_object system_error_message;
char message_buffer[256];  // vlk_error_msg's shared text

// The signals a shell command and a child process run with at their default
// action, and that the kernel ignores while it waits for a shell command.
const int kRuntimeSignals[] = {SIGBUS, SIGTRAP, SIGPIPE, SIGINT, SIGILL, SIGSEGV, SIGFPE};
// The signals the quitting handler covers between ll_init_signal and ll_inton
// (SIGKILL, which the Part lists too, cannot be caught).
const int kQuitSignals[] = {SIGQUIT, SIGTRAP, SIGPIPE, SIGBUS, SIGILL, SIGFPE, SIGSEGV};
const int kMachineSignals[] = {SIGBUS, SIGTRAP, SIGILL, SIGFPE, SIGSEGV};

bool handlers_allowed() { return signals_initialized && !config.internal_debug; }

// The Velk functions the handlers call, through the kernel cells of their
// symbols; () while a symbol has no function yet.
struct Hook {
    int word;
    const char *name;
};
constexpr Hook kBreakHook = {VLK_BSS_LL_BREAK, "system.ll_break"};
constexpr Hook kSigpipeHook = {VLK_BSS_LL_SIGPIPE, "system.ll_sigpipe"};
constexpr Hook kMerroHook = {VLK_BSS_LL_MERRO, "system.ll_merro"};

LL_object hook_symbol(const Hook &h) { return vlk_symbol_by_name(&vlkcrtbss[h.word], h.name); }

LL_object hook_function(const Hook &h)
{
    LL_object symbol = vlkcrtbss[h.word];
    return symbol ? ll_symbol_function(symbol) : 0;
}

void set_action(int sig, void (*disposition)(int))
{
    struct sigaction sa = {};
    sa.sa_handler = disposition;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
}

void set_runtime_signals(void (*disposition)(int))
{
    if (!signals_initialized) return;
    for (int sig : kRuntimeSignals) set_action(sig, disposition);
}

// Installs a handler taking the signal's information and context.
void install_info_handler(int sig, void (*handler)(int, siginfo_t *, void *), struct sigaction *old = nullptr)
{
    struct sigaction sa = {};
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, old);
}

// A handler that calls Velk code may leave through a throw, which restores no
// signal mask: it unblocks its signal first, so that the signal is not left
// blocked (a fault arriving blocked would end the process).
void unblock(int sig)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

const char *signal_name(int sig)
{
    const char *name = sigabbrev_np(sig);
    return name ? name : "?";
}

void quitting_handler(int sig)
{
    vlk_intr_tick++;
    vlk_errprintf("Korvel Velk: quitting on signal %d\n", sig);
    ll_out(1);
}

// In a handler: whether a critical step runs, the signal then being counted
// for the step's end to act on.
bool held(volatile sig_atomic_t &count)
{
    if (held_signals.depth == 0) return false;
    count = count + 1;
    held_signals.held = 1;
    return true;
}

void broken_pipe(int sig)
{
    if (LL_object fn = hook_function(kSigpipeHook)) call_velk(fn, ll_int2obj(sig));
}

void break_handler(int sig)
{
    vlk_intr_tick++;
    if (held(held_signals.interrupts)) return;
    unblock(sig);
    vlk_ctrl_c();
}

void pipe_handler(int sig)
{
    vlk_intr_tick++;
    if (held(held_signals.broken_pipes)) return;
    unblock(sig);
    broken_pipe(sig);
}

// The register dump of a machine error: program counter, general registers,
// stack pointer at the signal, and the faulting address of a page fault. Its
// text is built in the handler's frame: the handler takes nothing from the C
// heap, which the fault may have caught in the middle of a change.
struct Dump {
    char text[1024];
    size_t used;
};

void append_line(Dump *d, const char *format, ...) __attribute__((format(printf, 2, 3)));
void append_line(Dump *d, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(d->text + d->used, sizeof d->text - d->used, format, ap);
    va_end(ap);
    if (n > 0) d->used = std::min(d->used + size_t(n), sizeof d->text - 1);
}

void register_dump(Dump *d, int sig, const siginfo_t *info, const ucontext_t *uc)
{
    const greg_t *r = uc->uc_mcontext.gregs;
    auto u = [r](int i) { return (unsigned long)r[i]; };
    append_line(d, " ** %%rip = 0x%016lx\n", u(REG_RIP));
    append_line(d, " ** %%rax = 0x%016lx, %%rbx = 0x%016lx, %%rcx = 0x%016lx, %%rdx = 0x%016lx\n", u(REG_RAX),
                u(REG_RBX), u(REG_RCX), u(REG_RDX));
    append_line(d, " ** %%rsi = 0x%016lx, %%rdi = 0x%016lx, %%rbp = 0x%016lx, %%rsp = 0x%016lx\n", u(REG_RSI),
                u(REG_RDI), u(REG_RBP), u(REG_RSP));
    append_line(d, " ** %%r8 = 0x%016lx, %%r9 = 0x%016lx, %%r10 = 0x%016lx, %%r11 = 0x%016lx\n", u(REG_R8),
                u(REG_R9), u(REG_R10), u(REG_R11));
    append_line(d, " ** %%r12 = 0x%016lx, %%r13 = 0x%016lx, %%r14 = 0x%016lx, %%r15 = 0x%016lx\n", u(REG_R12),
                u(REG_R13), u(REG_R14), u(REG_R15));
    if (sig == SIGSEGV && r[REG_TRAPNO] == 14)
        append_line(d, " ** faultaddr = 0x%016lx\n", (unsigned long)info->si_addr);
}

// The handler runs on the alternate signal stack. A fault next to the native
// stack's guard region is a stack overflow, reported as the depth check does;
// the faulting code cannot go on, so a report that returns ends in the
// emergency exit.
void machine_error_handler(int sig, siginfo_t *info, void *context)
{
    vlk_intr_tick++;
    if (sig == SIGSEGV && vlk_native_stack_fault_p(reinterpret_cast<uintptr_t>(info->si_addr))) {
        unblock(sig);
        vlk_native_stack_overflow();
        ll_emergency_exit();
    }
    Dump d;
    d.used = 0;
    d.text[0] = 0;
    register_dump(&d, sig, info, static_cast<ucontext_t *>(context));
    unblock(sig);
    // A critical step the fault came from is over: Velk code runs next.
    leave_critical_steps();
    LL_object dump = ll_make_string_copying_c(d.text);
    if (LL_object fn = hook_function(kMerroHook)) call_velk(fn, ll_int2obj(sig), dump);
}

// A with_exit_on_merro in force: its resume point, the fault handlers it
// replaced, and the guard around it. Kept in the guarded call's frame.
struct FaultGuard {
    sigjmp_buf resume;
    struct sigaction old_bus, old_segv;
    FaultGuard *outer;
};
FaultGuard *innermost_guard;

void merro_handler(int sig)
{
    if (ll_get_current_debug() & ~unsigned(VLK_TRACE_MM)) vlktraceprintf("<sig%d>", sig);
    siglongjmp(innermost_guard->resume, 1);
}

void restore_fault_handlers(const FaultGuard &g)
{
    sigaction(SIGBUS, &g.old_bus, nullptr);
    sigaction(SIGSEGV, &g.old_segv, nullptr);
}

bool is_name_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Appends the value of the reference at text[0] == '$' when its variable is
// set and answers the characters it used; 0 when it stays as written.
size_t substitute_reference(ll_fill_buffer *b, const char *text)
{
    bool braced = text[1] == '{';
    const char *name = text + 1 + braced;
    size_t n = 0;
    while (is_name_char(name[n])) n++;
    if (n == 0 || (braced && name[n] != '}')) return 0;
    char saved[256];
    if (n >= sizeof saved) return 0;
    memcpy(saved, name, n);
    saved[n] = 0;
    const char *value = getenv(saved);
    if (!value) return 0;
    ll_fill_buffer_append(b, value);
    return 1 + braced + n + braced;
}

// "cd", or "cd" and spaces and the directory: the directory, HOME for none;
// nullptr for any other command.
const char *cd_target(const char *command)
{
    if (strncmp(command, "cd", 2) != 0) return nullptr;
    const char *rest = command + 2;
    if (*rest != 0 && *rest != ' ') return nullptr;
    while (*rest == ' ') rest++;
    return *rest ? rest : getenv("HOME");
}

// Starts argv[0] (through PATH when search) with the run-time signals at their
// default action in the child; -1 when it cannot start.
pid_t spawn(const char *path, char *const argv[], bool search)
{
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : kRuntimeSignals) sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid;
    int failed = search ? posix_spawnp(&pid, path, nullptr, &attr, argv, environ)
                        : posix_spawn(&pid, path, nullptr, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    return failed ? -1 : pid;
}

// The kernel ignores the run-time signals until that child (and no other) has
// ended; a child that could not start reports status 127.
int wait_for_child(pid_t pid)
{
    int status = 127 << 8;
    if (pid > 0) {
        ll_int_ign();
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ll_inton();
    }
    return status;
}

}  // namespace

namespace vlk {

HeldSignals held_signals;

// Runs outside every step, where the handlers act at once and leave the
// counts alone. A count is taken down before its hook runs; a hook that
// throws leaves the rest held for the next step's end.
void act_on_held_signals()
{
    while (held_signals.interrupts > 0 || held_signals.broken_pipes > 0) {
        if (held_signals.interrupts > 0) {
            held_signals.interrupts = held_signals.interrupts - 1;
            vlk_ctrl_c();
        } else {
            held_signals.broken_pipes = held_signals.broken_pipes - 1;
            broken_pipe(SIGPIPE);
        }
    }
    held_signals.held = 0;
}

void leave_fault_guards()
{
    FaultGuard *g = innermost_guard;
    if (!g) return;
    while (g->outer) g = g->outer;
    restore_fault_handlers(*g);
    innermost_guard = nullptr;
}

}  // namespace vlk

extern "C" {

void vlk_set_internal_debug(int on) { config.internal_debug = on != 0; }
int vlk_internal_debug_p(void) { return config.internal_debug; }

vlk_signal_handler safe_signal(int sig, const char *name, vlk_signal_handler handler)
{
    struct sigaction sa = {}, old = {}, now = {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, &old);
    sigaction(sig, nullptr, &now);
    if (now.sa_handler != handler) {
        vlk_default_streams();
        fprintf(vlkstdout, "** couldn't set handler 0x%016lx for %s (signal %d)\n", (unsigned long)handler, name,
                sig);
        fprintf(vlkstdout, "** current handler is 0x%016lx, previous handler was 0x%016lx.\n",
                (unsigned long)now.sa_handler, (unsigned long)old.sa_handler);
    }
    return old.sa_handler;
}

void ll_init_signal(void)
{
    for (const Hook &h : {kBreakHook, kSigpipeHook, kMerroHook}) hook_symbol(h);
    vlk_init_signal_stack();
    signals_initialized = true;
    if (config.internal_debug) return;
    for (int sig : kQuitSignals) safe_signal(sig, signal_name(sig), quitting_handler);
}

void ll_inton(void)
{
    if (!handlers_allowed()) return;
    safe_signal(SIGPIPE, "SIGPIPE", pipe_handler);
    for (int sig : kMachineSignals) install_info_handler(sig, machine_error_handler);
    safe_signal(SIGINT, "SIGINT", break_handler);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void ll_intoff(void)
{
    if (!handlers_allowed()) return;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    sigaddset(&set, SIGINT);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

void ll_int_ign(void) { set_runtime_signals(SIG_IGN); }
void ll_int_std(void) { set_runtime_signals(SIG_DFL); }

void vlk_ctrl_c(void)
{
    if (break_count_down > 0)
        break_count_down--;
    else
        vlk_errprintf("IT: too many ^C's\n");
    if (LL_object fn = hook_function(kBreakHook)) call_velk(fn);
}

LL_object with_exit_on_merro(LL_object (*fn)(void), LL_object dflt)
{
    FaultGuard guard;
    guard.outer = innermost_guard;
    struct sigaction on = {};
    on.sa_handler = merro_handler;
    on.sa_flags = SA_ONSTACK;
    sigemptyset(&on.sa_mask);
    sigaction(SIGBUS, &on, &guard.old_bus);
    sigaction(SIGSEGV, &on, &guard.old_segv);
    volatile LL_object result = dflt;
    const sig_atomic_t steps = held_signals.depth;
    if (sigsetjmp(guard.resume, 1) == 0) {
        innermost_guard = &guard;
        result = fn();
    } else {
        held_signals.depth = steps;  // the steps fn began are over
    }
    restore_fault_handlers(guard);
    innermost_guard = guard.outer;
    return result;
}

const char *vlk_sys_getenv(const char *name) { return getenv(name); }

char *vlk_substitute_env_variables(const char *text)
{
    ll_fill_buffer b;
    ll_init_fill_buffer(&b, long(strlen(text)) + 1);
    while (*text) {
        size_t used = *text == '$' ? substitute_reference(&b, text) : 0;
        if (used) {
            text += used;
        } else {
            ll_fill_buffer_append_n(&b, text, 1);
            text++;
        }
    }
    return ll_fill_buffer_string(&b);
}

long vlk_clock_ticks(void) { return sysconf(_SC_CLK_TCK); }

long vlk_x_runtime(void)
{
    struct tms t;
    times(&t);
    return long(t.tms_utime) * 1000 / vlk_clock_ticks();
}

long vlk_runtime(void) { return vlk_x_runtime(); }

int vlk_system(const char *command)
{
    char *argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(command), nullptr};
    int status = wait_for_child(spawn("/bin/sh", argv, false));
    if (status == 0)
        if (const char *dir = cd_target(command)) (void)!chdir(dir);
    return status;
}

int vlk_run_command(char *const argv[]) { return wait_for_child(spawn(argv[0], argv, true)); }

void vlk_init_system_error(void)
{
    ll_check_in_roots(&system_error_message, 1, VLK_SEG_PRIVATE_BSS);
    system_error_message = 0;
}

void vlk_set_system_error(const char *text)
{
    system_error_message = ll_make_string_copying_c(text);
    ll_an_error_occured();
}

LL_object vlk_system_error(void)
{
    LL_object message = system_error_message;
    system_error_message = 0;
    return message;
}

const char *vlk_error_msg(const char *function, int error_number)
{
    const char *text = strerrordesc_np(error_number);
    if (function && text)
        snprintf(message_buffer, sizeof message_buffer, "%s(): %s", function, text);
    else if (function)
        snprintf(message_buffer, sizeof message_buffer, "%s(): error %d", function, error_number);
    else if (text)
        snprintf(message_buffer, sizeof message_buffer, "%s", text);
    else
        snprintf(message_buffer, sizeof message_buffer, "error %d", error_number);
    return message_buffer;
}

const char *vlk_strerror(const char *function, int error_number) { return vlk_error_msg(function, error_number); }

int vlk_errno(void) { return errno; }

const char *ll_system_name(void) { return "i86_linux2.0_egcs1.1"; }
const char *ll_operating_system_family_name(void) { return "unix"; }

}  // extern "C"
