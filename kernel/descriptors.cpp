// Descriptors for the Velk streams: open, close, and the fill and flush that
// wait through the select loop so that a blocked descriptor stalls nothing else.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

#include "vlk/select.h"
#include "vlk/signals.h"
#include "vlk/streams.h"

namespace {

enum { kSelectReady = 0 };

// At most this much per write: a writable pipe takes it without blocking, so a
// long flush keeps the select loop serving between its writes.
constexpr long kWriteChunk = PIPE_BUF;

long record_call(const char *call)
{
    vlk_set_system_error(vlk_strerror(call, errno));
    return -1;
}

}  // namespace

extern "C" {

int vlk_stdin(void) { return 0; }
int vlk_stdout(void) { return 1; }
int vlk_stderr(void) { return 2; }

int vlk_open_file(const char *path, int mode)
{
    static const int flags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_APPEND};
    if (mode < 0 || mode > 2) {
        vlk_set_system_error("Illegal mode in vlk_open_file");
        return -1;
    }
    int fd = open(path, flags[mode], 0666);
    if (fd < 0) vlk_set_system_error(vlk_strerror(nullptr, errno));
    return fd;
}

int vlk_close_file(int fd)
{
    int r = close(fd);
    if (r < 0) vlk_set_system_error(vlk_strerror(nullptr, errno));
    return r;
}

// An interrupted wait, read or write answers -1 with nothing recorded, so that
// the caller serves the interrupt and tries again.
long vlk_system_fillbuf(int fd, char *buffer, long size)
{
    if (vlk_select_wait(fd, 0) != kSelectReady) return -1;
    ssize_t n = read(fd, buffer, size_t(size));
    if (n < 0 && errno != EINTR) return record_call("read");
    return n;
}

long vlk_system_flushbuf(int fd, const char *buffer, long count)
{
    for (long done = 0; done < count;) {
        if (vlk_select_wait(fd, 1) != kSelectReady) return -1;
        ssize_t n = write(fd, buffer + done, size_t(std::min(count - done, kWriteChunk)));
        if (n < 0) return errno == EINTR ? -1 : record_call("write");
        done += n;
    }
    return count;
}

long vlk_fillbuf(int fd, char *buffer, long size) { return vlk_system_fillbuf(fd, buffer, size); }
long vlk_flushbuf(int fd, const char *buffer, long count) { return vlk_system_flushbuf(fd, buffer, count); }

int vlk_isatty(int fd) { return isatty(fd) == 1; }

int vlk_fcntl(int fd, int command, long argument)
{
    int r = fcntl(fd, command, argument);
    if (r < 0) vlk_set_system_error(vlk_strerror(nullptr, errno));
    return r;
}

int vlk_getfl(void) { return F_GETFL; }
int vlk_setfl(void) { return F_SETFL; }
int vlk_o_rdonly(void) { return O_RDONLY; }
int vlk_o_wronly(void) { return O_WRONLY; }
int vlk_o_rdwr(void) { return O_RDWR; }
int vlk_o_append(void) { return O_APPEND; }
int vlk_o_nonblock(void) { return O_NONBLOCK; }

void vlk_init_streams(void) {}

}  // extern "C"
