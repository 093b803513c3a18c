/* The editor link: one connection with the editor, met through the relay
 * `vlkserver`. Every message in both directions is a frame: the body length
 * as "%12d", then the body. Received messages wait in a queue, oldest first,
 * until the Velk side takes them. */
#ifndef VLK_EMACS_H
#define VLK_EMACS_H

#include "object.h"

VLK_BEGIN_C

/* The link's descriptor, -1 while there is no link. */
extern int vlk_emacs_fd;

/* The rendezvous through the relay listening at host (a Velk string: a name or
 * a dotted address) and port; the link then joins the select loop's input
 * set. Answers what vlk_select_add_fd answers (0, or 1 when the descriptor was
 * already managed), or -1 after a failure has been reported to Velk
 * (internal.emacs-close, then internal.emacs-internal-error). */
int vlk_emacs_connect(int port, LL_object host);
/* 1 while the link is open and managed by the select loop, else 0. */
int vlk_emacs_connectedp(void);
/* Close the link when there is one and drop every queued message. */
void vlk_emacs_close(void);
/* Make the link's entry active again, so that it is served while its own
 * handler still runs: as vlk_select_activate_fd. */
int vlk_emacs_activate(void);
/* The link's error function in the select loop: its descriptor was found
 * closed behind the link's back. */
LL_object vlk_emacs_error_fn(LL_object datum);

/* Framed input: 0, or -1 at end of file. A failed read is a link failure. */
int vlk_read_buffer(int fd, char *buffer, long n);
long vlk_read_number(int fd);     /* the body length, -1 at end of file or for a negative length */
LL_object vlk_read_message(int fd); /* a new string, or () when there is no message */

/* Framed output; a failed write is a link failure. */
int vlk_write_buffer(int fd, const char *bytes, long n);
int vlk_write_number(int fd, long n);
int vlk_write_message(int fd, LL_object string);
int vlk_write_string(int fd, const char *text);
int vlk_send_emacs_message(LL_object string);

/* The oldest queued message, taken off the queue; () when it is empty. */
LL_object vlk_emacs_unqueue_message(void);

VLK_END_C

#endif
