// The kernel's end of the editor link: frames read into Velk strings, the
// queue of received messages, and the reports of link failures.
#include "emacs_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "link_frame.h"
#include "roots.h"
#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/select.h"
#include "vlk/signals.h"

namespace vlk {

namespace {

// The Velk functions the link calls, by their symbols: interned at the first
// call, called through the function cell at every call.
LL_object signal_handler_symbol, close_symbol, internal_error_symbol;

void call_signal_handler()
{
    LL_SFUNCALL(vlk_symbol_by_name(&signal_handler_symbol, "internal.emacs-signal-handler"), 0);
}

void call_close() { LL_SFUNCALL(vlk_symbol_by_name(&close_symbol, "internal.emacs-close"), 0); }

// The received messages, a list oldest first, and its last pair so that a
// message is appended without walking the list. Both words are one root,
// registered at the first use.
LL_object queue[2];
enum { kHead, kLast };

void register_queue() { vlk::check_in_root_once(queue, 2, VLK_SEG_PRIVATE_BSS); }

// A failed call reported with the system's text for its error number.
int system_failure(const char *call, int error_number)
{
    emacs_failure(call, vlk_strerror(nullptr, error_number));
    return -1;
}

void read_failure(long status)
{
    if (status == kFrameBadLength)
        emacs_failure("read", "bad frame length");
    else
        system_failure("read", errno);
}

void write_failure() { system_failure("write", errno); }

// The relay connection failed: the select loop recorded "unknown host" or
// "call(): text"; the report names the call and gives the system's text.
int connect_failure(LL_object recorded)
{
    char text[256];
    snprintf(text, sizeof text, "%s", ll_string_chars(recorded));
    char *split = strstr(text, "(): ");
    if (!split) {
        emacs_failure("gethostbyname", text);
    } else {
        *split = 0;
        emacs_failure(text, split + 4);
    }
    return -1;
}

// One frame from fd: a new string, () at end of file, or false after a failure
// has been reported (the failure's error function is expected not to return).
bool read_frame(int fd, LL_object *message)
{
    *message = 0;
    long n = frame_read_length(fd);
    if (n == kFrameEnd) return true;
    if (n < 0) {
        read_failure(n);
        return false;
    }
    LL_object s = lli_make_raw_string(n);
    long status = frame_read_exact(fd, ll_string_chars(s), n);
    if (status == kFrameEnd) return true;
    if (status < 0) {
        read_failure(status);
        return false;
    }
    *message = s;
    return true;
}

}  // namespace

// Both strings are made before Velk runs: the texts may sit in buffers that
// Velk code reuses.
void emacs_failure(const char *call, const char *text)
{
    LL_object what = ll_make_string_copying_c(call);
    LL_object why = ll_make_string_copying_c(text);
    call_close();
    LL_SFUNCALL(vlk_symbol_by_name(&internal_error_symbol, "internal.emacs-internal-error"), 2, what, why);
}

// The announcement names the listener's address in dotted form: the host's
// name may resolve to another loopback address than the one listened on.
int emacs_meet(int relay)
{
    in_addr loopback = link_loopback_address();
    int port = 0;
    const char *failed_call = "";
    int listener = link_open_listener(loopback, &port, &failed_call);
    int error_number = errno;
    if (listener < 0) {
        close(relay);
        return system_failure(failed_call, error_number);
    }
    char text[64];
    snprintf(text, sizeof text, "(\"%s\" . %d)\n", "127.0.0.1", port);
    long status = frame_write(relay, text, static_cast<long>(strlen(text)));
    error_number = errno;
    close(relay);
    if (status < 0) {
        close(listener);
        return system_failure("write", error_number);
    }
    int link = link_accept_expected(listener, loopback, &failed_call);
    error_number = errno;
    close(listener);
    return link < 0 ? system_failure(failed_call, error_number) : link;
}

void emacs_enqueue(LL_object message)
{
    register_queue();
    LL_object pair = ll_make_cons(message, 0);
    if (queue[kHead])
        ll_rplacd(queue[kLast], pair);
    else
        queue[kHead] = pair;
    queue[kLast] = pair;
}

void emacs_clear_queue()
{
    register_queue();
    queue[kHead] = queue[kLast] = 0;
}

LL_object emacs_receive(LL_object datum)
{
    LL_object message;
    if (!read_frame(static_cast<int>(ll_obj2int(datum)), &message)) return 0;
    if (message)
        emacs_enqueue(message);
    else
        call_close();
    call_signal_handler();
    return 0;
}

}  // namespace vlk

using namespace vlk;

extern "C" {

int vlk_emacs_fd = -1;

int vlk_emacs_connect(int port, LL_object host)
{
    // An interrupted connect records no error and is tried again.
    int relay;
    LL_object recorded = 0;
    do relay = vlk_select_connect(port, ll_string_chars(host), 0);
    while (relay < 0 && !(recorded = vlk_system_error()));
    if (relay < 0) return connect_failure(recorded);
    int link = emacs_meet(relay);
    if (link < 0) return -1;
    vlk_emacs_close();  // a link met before is replaced, not left served
    vlk_emacs_fd = link;
    int added = vlk_select_add_fd(link, 0, vlk_c_function_word(emacs_receive), 0,
                                  vlk_c_function_word(vlk_emacs_error_fn), 0, 0, 0, ll_int2obj(link));
    // Refused only for a descriptor the loop cannot watch, or a full set.
    if (added < 0) return system_failure("select", link >= FD_SETSIZE ? EBADF : EMFILE);
    return added;
}

int vlk_emacs_connectedp(void) { return vlk_emacs_fd > 0 && vlk_select_fd_managed_p(vlk_emacs_fd, 0); }

void vlk_emacs_close(void)
{
    if (vlk_emacs_fd >= 0) {
        vlk_select_remove_fd(vlk_emacs_fd, 0);
        close(vlk_emacs_fd);
        vlk_emacs_fd = -1;
    }
    emacs_clear_queue();
}

int vlk_emacs_activate(void) { return vlk_select_activate_fd(vlk_emacs_fd, 0); }

// The loop has dropped the entry already. The number may name another file by
// now: forget it rather than let closing the link close that file.
LL_object vlk_emacs_error_fn(LL_object datum)
{
    if (vlk_emacs_fd == ll_obj2int(datum)) vlk_emacs_fd = -1;
    system_failure("select", EBADF);
    return 0;
}

int vlk_read_buffer(int fd, char *buffer, long n)
{
    long status = frame_read_exact(fd, buffer, n);
    if (status == kFrameFailed) read_failure(status);
    return status < 0 ? -1 : 0;
}

long vlk_read_number(int fd)
{
    long n = frame_read_length(fd);
    if (n == kFrameFailed || n == kFrameBadLength) read_failure(n);
    return n < 0 ? -1 : n;
}

LL_object vlk_read_message(int fd)
{
    LL_object message;
    return read_frame(fd, &message) ? message : 0;
}

int vlk_write_buffer(int fd, const char *bytes, long n)
{
    if (frame_write_exact(fd, bytes, n) < 0) write_failure();
    return 0;
}

int vlk_write_number(int fd, long n)
{
    if (frame_write_length(fd, n) < 0) write_failure();
    return 0;
}

int vlk_write_message(int fd, LL_object string)
{
    if (frame_write(fd, ll_string_chars(string), static_cast<long>(ll_string_length(string))) < 0) write_failure();
    return 0;
}

int vlk_write_string(int fd, const char *text)
{
    if (frame_write(fd, text, static_cast<long>(strlen(text))) < 0) write_failure();
    return 0;
}

int vlk_send_emacs_message(LL_object string) { return vlk_write_message(vlk_emacs_fd, string); }

LL_object vlk_emacs_unqueue_message(void)
{
    register_queue();
    LL_object pair = queue[kHead];
    if (!pair) return 0;
    queue[kHead] = ll_cdr(pair);
    if (!queue[kHead]) queue[kLast] = 0;
    return ll_car(pair);
}

}  // extern "C"
