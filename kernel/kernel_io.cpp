// The kernel's standard streams, its trace channel and its exits.
#include "vlk/kernel_io.h"

#include <cstdarg>
#include <cstdlib>

extern "C" {

// The four streams start null; vlk_default_streams fills only those still null, so a stream set
// beforehand is kept, and the trace channel takes whatever vlkstdout is at that moment.
FILE *vlkstdin;
FILE *vlkstdout;
FILE *vlkstderr;
FILE *vlktraceout;

// The trace bits, read and written only through ll_get_current_debug and ll_set_current_debug; the
// loader's traces test its dynload bit here.
static unsigned trace_mask;

void vlk_default_streams(void)
{
    if (!vlkstdin) vlkstdin = stdin;
    if (!vlkstdout) vlkstdout = stdout;
    if (!vlkstderr) vlkstderr = stderr;
    if (!vlktraceout) vlktraceout = vlkstdout;
}

int vlk_errprintf(const char *format, ...)
{
    // Defaults are filled on every call, so errors can be printed even before kernel
    // initialization has run.
    vlk_default_streams();
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(vlkstderr, format, ap);
    va_end(ap);
    fflush(vlkstderr);
    return n;
}

int vlktraceprintf(const char *format, ...)
{
    vlk_default_streams();
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(vlktraceout, format, ap);
    va_end(ap);
    fflush(vlktraceout);
    return n;
}

unsigned ll_get_current_debug(void) { return trace_mask; }
void ll_set_current_debug(unsigned mask) { trace_mask = mask; }

// An executable's own VlkFinish takes the place of this one.
__attribute__((weak)) void VlkFinish(void) {}

static void close_redirected(FILE **stream, FILE *own)
{
    // Only a redirected stream is closed: one that is neither the process's own stdout or stderr
    // nor the stream it is being reset to.
    if (*stream && *stream != own && *stream != stdout && *stream != stderr) fclose(*stream);
    *stream = own;
}

void ll_out(int status)
{
    // VlkFinish runs before any stream is closed, so it can still write to redirected streams.
    VlkFinish();
    close_redirected(&vlktraceout, stdout);
    close_redirected(&vlkstdout, stdout);
    close_redirected(&vlkstderr, stderr);
    fflush(stdout);
    fflush(stderr);
    exit(status);
}

void vlk_abort(const char *message)
{
    vlk_errprintf("Korvel Velk internal error: %s, quitting.\n", message);
    ll_out(1);
}

void vlk_fatal(const char *message)
{
    vlk_errprintf("** internal error: %s\n", message);
    ll_out(1);
}

}  // extern "C"
