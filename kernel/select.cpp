// The select loop: two tables of managed descriptors and the one wait that
// serves whichever of them becomes ready first.
#include "vlk/select.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>

#include "roots.h"
#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/signals.h"
#include "vlk/stack.h"
#include "vlk/symbols.h"

// The reader's test for a stream whose buffer or read state holds input.
extern "C" __attribute__((weak)) int vlk_input_stream_ready_p(LL_object stream);

using namespace vlk;

namespace {

// A set: word 0 the direction (0 input, 1 output), word 1 the high-water mark
// (entries from it on are unused), word 2 the first free entry below the mark
// (-1: none), then the entries. The entries are one registered root, so the
// Velk functions and data they hold stay alive.
// Entry words. A free entry's descriptor word holds -2 - (next free entry),
// so the free list ends with -1; a managed descriptor is never negative.
enum { kFd, kActive, kHandler, kHandlerVelk, kError, kErrorVelk, kPrepare, kPrepareVelk, kDatum, kEntryWords };
enum { kDirection, kCount, kFree, kHeaderWords };
constexpr long kSetWords = kHeaderWords + VLK_SELECT_MAX_ENTRIES * kEntryWords;

LL_object input_mfds[kSetWords];
LL_object output_mfds[kSetWords];
vlk_select_function select_fn = select;

const LL_object kFailed = ~LL_object(0);  // the fixnum -1: interrupted or failed

LL_object *set_of(int output) { return output ? output_mfds : input_mfds; }
long count_of(const LL_object *set) { return long(set[kCount]); }
LL_object *entry(LL_object *set, long i) { return set + kHeaderWords + i * kEntryWords; }
long fd_of(const LL_object *e) { return long(e[kFd]); }

long find_entry(LL_object *set, int fd)
{
    for (long i = 0, n = count_of(set); i < n; i++)
        if (fd_of(entry(set, i)) == fd) return i;
    return -1;
}

bool watchable(int fd) { return fd >= 0 && fd < FD_SETSIZE; }

// The entries of a set below its high-water mark: the collector reads no
// further (the root starts after the header).
long entry_words_in_use(const LL_object *entries, long)
{
    return count_of(entries - kHeaderWords) * kEntryWords;
}

void clear_set(LL_object *set, int direction)
{
    for (long i = 0; i < kSetWords; i++) set[i] = 0;
    set[kDirection] = LL_object(direction);
    set[kFree] = LL_object(-1L);
}

// A new entry's index: the free list first, then the next unused entry.
long take_entry(LL_object *set)
{
    long i = long(set[kFree]);
    if (i >= 0) {
        set[kFree] = LL_object(-2 - fd_of(entry(set, i)));
        return i;
    }
    if (count_of(set) >= VLK_SELECT_MAX_ENTRIES) return -1;
    set[kCount] = LL_object(count_of(set) + 1);
    return count_of(set) - 1;
}

void release_entry(LL_object *set, long i)
{
    LL_object *e = entry(set, i);
    for (long w = 0; w < kEntryWords; w++) e[w] = 0;
    if (i == count_of(set) - 1) {
        set[kCount] = LL_object(i);
        e[kFd] = LL_object(-1L);
    } else {
        e[kFd] = LL_object(-2 - long(set[kFree]));
        set[kFree] = LL_object(i);
    }
}

LL_object call_entry_function(LL_object fn, LL_object velk, LL_object datum)
{
    if (velk) return call_velk(fn, datum);
    return reinterpret_cast<vlk_fd_function>(fn)(datum);
}

// Runs an entry's handler with the entry inactive, under a protect frame;
// afterwards, also when a non-local exit passes, the entry is active again if
// the set still holds it for the same descriptor.
LL_object serve(LL_object *set, long i)
{
    LL_object *e = entry(set, i);
    long fd = fd_of(e);
    LL_object handler = e[kHandler], velk = e[kHandlerVelk], datum = e[kDatum];
    e[kActive] = 0;
    LLJMP_BUF buffer;
    volatile int leaving = LLSETJMP(buffer);
    if (!leaving) {
        ll_push_protect_frame(buffer);
        call_entry_function(handler, velk, datum);
        ll_pop_protect_frame(buffer);
    }
    if (i < count_of(set) && fd_of(e) == fd) e[kActive] = 1;
    if (leaving) ll_continue_unwinding();
    return datum;
}

bool live(LL_object *set, long i) { return i < count_of(set) && fd_of(entry(set, i)) >= 0 && entry(set, i)[kActive]; }

void prepare_fds()
{
    for (LL_object *set : {input_mfds, output_mfds})
        for (long i = 0; i < count_of(set); i++) {
            LL_object *e = entry(set, i);
            if (live(set, i) && e[kPrepare]) call_entry_function(e[kPrepare], e[kPrepareVelk], e[kDatum]);
        }
}

// The first active input entry whose datum is a stream (Velk `streamp`) with
// input already buffered: ready without any system call. Until the streams
// and the reader are there, no entry is.
LL_object streamp_symbol;

bool defined(LL_object fn) { return fn && ll_row_clan_word(fn) != LL_CW_UNDEFINED_FUNCTION; }

long buffered_stream_entry()
{
    if (!vlk_input_stream_ready_p) return -1;
    LL_object streamp = ll_symbol_function(vlk_symbol_by_name(&streamp_symbol, "streamp"));
    if (!defined(streamp)) return -1;
    for (long i = 0; i < count_of(input_mfds); i++) {
        LL_object datum = entry(input_mfds, i)[kDatum];
        if (live(input_mfds, i) && ll_rowp(datum) && call_velk(streamp, datum) && vlk_input_stream_ready_p(datum))
            return i;
    }
    return -1;
}

// What one system wait found ready: entries by index, awaited descriptors as
// flags; -1 / false for nothing.
struct Ready {
    long input = -1;
    bool awaited_input = false;
    long output = -1;
    bool awaited_output = false;
    bool any() const { return input >= 0 || awaited_input || output >= 0 || awaited_output; }
};

enum WaitResult { kReady = 0, kInterrupted = 1, kFailure = 2, kTimeout = 3 };

// Polls one descriptor without waiting: 1 ready, 0 not ready, -1 invalid.
int probe(int fd, bool output)
{
    struct pollfd p = {fd, short(output ? POLLOUT : POLLIN), 0};
    if (poll(&p, 1, 0) < 0) return errno == EINTR ? 0 : -1;
    if (p.revents & POLLNVAL) return -1;
    return p.revents != 0;
}

void add_active(fd_set *fds, int &max_fd, LL_object *set)
{
    for (long i = 0; i < count_of(set); i++)
        if (live(set, i)) {
            int fd = int(fd_of(entry(set, i)));
            FD_SET(fd, fds);
            if (fd > max_fd) max_fd = fd;
        }
}

long first_in(fd_set *fds, LL_object *set)
{
    for (long i = 0; i < count_of(set); i++)
        if (live(set, i) && FD_ISSET(int(fd_of(entry(set, i))), fds)) return i;
    return -1;
}

// Drops every active entry whose descriptor is no longer valid, then calls its
// error function with its datum.
void drop_bad_entries()
{
    for (LL_object *set : {input_mfds, output_mfds})
        for (long i = 0; i < count_of(set); i++) {
            LL_object *e = entry(set, i);
            if (!live(set, i) || fcntl(int(fd_of(e)), F_GETFD) >= 0 || errno != EBADF) continue;
            LL_object fn = e[kError], velk = e[kErrorVelk], datum = e[kDatum];
            release_entry(set, i);
            if (fn) call_entry_function(fn, velk, datum);
        }
}

bool invalid_fd(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

// Whether an entry found ready names a descriptor that is not open.
bool stale(const Ready &ready)
{
    return (ready.input >= 0 && invalid_fd(int(fd_of(entry(input_mfds, ready.input))))) ||
           (ready.output >= 0 && invalid_fd(int(fd_of(entry(output_mfds, ready.output)))));
}

int awaited_invalid()
{
    vlk_set_system_error("invalid file descriptor");
    return kFailure;
}

// One system wait over the active entries and the awaited descriptors (-1:
// none); timeout null waits without limit.
int system_select(int await_in, int await_out, struct timeval *timeout, Ready &ready)
{
    for (;;) {
        ready = Ready();
        for (int fd : {await_in, await_out}) {
            if (fd < 0) continue;
            int p = probe(fd, fd == await_out);
            if (p < 0 || !watchable(fd)) return awaited_invalid();
            if (p > 0) {
                (fd == await_in ? ready.awaited_input : ready.awaited_output) = true;
                return kReady;
            }
        }
        fd_set readable, writable;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        int max_fd = -1;
        add_active(&readable, max_fd, input_mfds);
        add_active(&writable, max_fd, output_mfds);
        if (await_in >= 0) FD_SET(await_in, &readable), max_fd = std::max(max_fd, await_in);
        if (await_out >= 0) FD_SET(await_out, &writable), max_fd = std::max(max_fd, await_out);
        int n = select_fn(max_fd + 1, &readable, &writable, nullptr, timeout);
        if (n >= 0) {
            ready.input = first_in(&readable, input_mfds);
            ready.awaited_input = await_in >= 0 && FD_ISSET(await_in, &readable);
            ready.output = first_in(&writable, output_mfds);
            ready.awaited_output = await_out >= 0 && FD_ISSET(await_out, &writable);
            // The system ignores descriptors beyond the process's descriptor
            // table and leaves their bits set: such an entry is invalid, not
            // ready.
            if (!stale(ready)) return ready.any() ? kReady : kTimeout;
            drop_bad_entries();
            continue;
        }
        if (errno == EINTR) return kInterrupted;
        if (errno != EBADF) {
            vlk_set_system_error(vlk_strerror("select", errno));
            return kFailure;
        }
        drop_bad_entries();
        for (int fd : {await_in, await_out})
            if (fd >= 0 && fcntl(fd, F_GETFD) < 0 && errno == EBADF) return awaited_invalid();
    }
}

}  // namespace

extern "C" {

void vlk_init_select(void)
{
    check_in_root_once(input_mfds + kHeaderWords, kSetWords - kHeaderWords, VLK_SEG_PUBLIC_BSS);
    check_in_root_once(output_mfds + kHeaderWords, kSetWords - kHeaderWords, VLK_SEG_PUBLIC_BSS);
    bound_root(input_mfds + kHeaderWords, entry_words_in_use);
    bound_root(output_mfds + kHeaderWords, entry_words_in_use);
    select_fn = select;
    clear_set(input_mfds, 0);
    clear_set(output_mfds, 1);
}

int vlk_select_add_fd(int fd, int output, LL_object handler, int handler_velk, LL_object error_fn, int error_velk,
                      LL_object prepare_fn, int prepare_velk, LL_object datum)
{
    if (!watchable(fd) || datum == kFailed) return -1;
    LL_object *set = set_of(output);
    long i = find_entry(set, fd);
    int result = i >= 0;
    if (i < 0 && (i = take_entry(set)) < 0) return -1;
    LL_object *e = entry(set, i);
    e[kFd] = LL_object(long(fd));
    e[kActive] = 1;
    e[kHandler] = handler;
    e[kHandlerVelk] = LL_object(handler_velk != 0);
    e[kError] = error_fn;
    e[kErrorVelk] = LL_object(error_velk != 0);
    e[kPrepare] = prepare_fn;
    e[kPrepareVelk] = LL_object(prepare_velk != 0);
    e[kDatum] = datum;
    return result;
}

int vlk_select_remove_fd(int fd, int output)
{
    LL_object *set = set_of(output);
    long i = fd >= 0 ? find_entry(set, fd) : -1;
    if (i < 0) return 1;
    release_entry(set, i);
    return 0;
}

static int switch_active(int fd, int output, LL_object on)
{
    LL_object *set = set_of(output);
    long i = fd >= 0 ? find_entry(set, fd) : -1;
    if (i < 0) return -1;
    LL_object *e = entry(set, i);
    if (e[kActive] == on) return 1;
    e[kActive] = on;
    return 0;
}

int vlk_select_activate_fd(int fd, int output) { return switch_active(fd, output, 1); }
int vlk_select_deactivate_fd(int fd, int output) { return switch_active(fd, output, 0); }

int vlk_select_fd_activated_p(int fd, int output)
{
    LL_object *set = set_of(output);
    long i = fd >= 0 ? find_entry(set, fd) : -1;
    return i >= 0 && entry(set, i)[kActive];
}

int vlk_select_fd_managed_p(int fd, int output) { return fd >= 0 && find_entry(set_of(output), fd) >= 0; }

LL_object vlk_select_managed_fds_list(int output)
{
    LL_object *set = set_of(output);
    LL_object list = 0;
    for (long i = 0; i < count_of(set); i++)
        if (fd_of(entry(set, i)) >= 0) list = ll_make_cons(entry(set, i)[kDatum], list);
    return list;
}

LL_object vlk_select_select(long seconds, long microseconds)
{
    long buffered = buffered_stream_entry();
    if (buffered >= 0) return serve(input_mfds, buffered);
    prepare_fds();
    struct timeval limit = {seconds, microseconds};
    Ready ready;
    switch (system_select(-1, -1, seconds < 0 ? nullptr : &limit, ready)) {
    case kReady:
        return ready.input >= 0 ? serve(input_mfds, ready.input) : serve(output_mfds, ready.output);
    case kTimeout:
        return 0;
    default:
        return kFailed;
    }
}

int vlk_select_wait(int fd, int output)
{
    for (;;) {
        long buffered = buffered_stream_entry();
        if (buffered >= 0) {
            serve(input_mfds, buffered);
            continue;
        }
        prepare_fds();
        Ready ready;
        int result = system_select(output ? -1 : fd, output ? fd : -1, nullptr, ready);
        if (result == kInterrupted || result == kFailure) return result;
        if (ready.input >= 0) {
            LL_object *e = ready.output >= 0 ? entry(output_mfds, ready.output) : nullptr;
            long out_fd = e ? fd_of(e) : -1;
            serve(input_mfds, ready.input);
            if (e && live(output_mfds, ready.output) && fd_of(e) == out_fd) serve(output_mfds, ready.output);
            continue;
        }
        if (ready.awaited_input) return 0;
        if (ready.output >= 0) {
            serve(output_mfds, ready.output);
            continue;
        }
        if (ready.awaited_output) return 0;
    }
}

vlk_select_function vlk_set_select_fn(vlk_select_function fn)
{
    vlk_select_function previous = select_fn;
    select_fn = fn ? fn : select;
    return previous;
}

}  // extern "C"
