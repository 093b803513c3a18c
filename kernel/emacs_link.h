// The kernel's end of the editor link: frames read into Velk strings, the
// queue of received messages, and the reports of link failures.
#pragma once

#include "vlk/emacs.h"

namespace vlk {

// The link's read handler in the select loop: read one frame from the
// descriptor (a fixnum); queue it, or at end of file call
// internal.emacs-close; then call internal.emacs-signal-handler, which takes
// the queue.
LL_object emacs_receive(LL_object datum);

// The rendezvous once connected to the relay: open a listener on the loopback
// address, announce it through the relay as ("127.0.0.1" . port), close the
// relay connection and accept the editor (a peer on that same address only;
// others are closed). Returns the editor's connection, or -1 after the failure
// has been reported.
int emacs_meet(int relay);

// Report a link failure to Velk: internal.emacs-close, then
// internal.emacs-internal-error with two new strings, the call and the text.
void emacs_failure(const char *call, const char *text);

// Append a message at the end of the queue; drop every queued message.
void emacs_enqueue(LL_object message);
void emacs_clear_queue();

}  // namespace vlk
