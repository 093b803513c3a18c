// The kernel's end of the editor link: frames read into Velk strings, the
// queue of received messages, and the reports of link failures.
#pragma once

#include "vlk/emacs.h"

namespace vlk {

// The Velk functions the link calls by name: emacs-signal-handler after a
// message is queued, emacs-close when the link ends or fails, and
// emacs-internal-error (call name, system text) for every failure. Until the
// kernel calls them through their symbols, these C hooks stand in for them;
// a null hook does nothing.
struct EmacsCallees {
    void (*signal_handler)();
    void (*close)();
    void (*internal_error)(LL_object what, LL_object text);
};
void emacs_set_callees(const EmacsCallees &callees);

// The link's read handler: read one frame from the descriptor (a fixnum);
// queue it, or at end of file close the link; then let Velk take the queue.
LL_object emacs_receive(LL_object datum);

// The rendezvous once connected to the relay: open a listener on the loopback
// address, announce it through the relay as ("127.0.0.1" . port), close the
// relay connection and accept the editor (only a loopback peer). Returns the
// editor's connection, or -1 after the failure has been reported.
int emacs_meet(int relay);

// Report a link failure: close, then the error report with two new strings.
void emacs_failure(const char *call, const char *text);

// Append a message at the end of the queue; drop every queued message.
void emacs_enqueue(LL_object message);
void emacs_clear_queue();

}  // namespace vlk
