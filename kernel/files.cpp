// File names, file attributes, directories, file copies and the user's
// password entry.
#include "vlk/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "roots.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/signals.h"
#include "vlk/streams.h"

namespace {

// lli_make_array takes bytes, hence the multiplication by VLK_WORD_BYTES in make_filename; words 1
// and 2 start as 0.
constexpr long kFilenameWords = 3;  // name string, then two words of the Velk side
// copy_stream's stack block: a 10000-byte file is read as 4096, 4096 and 1808 bytes.
constexpr size_t kCopyBlock = 4096;

// Shared buffers, kept for later calls and grown when a text needs it.
struct SharedBuffer {
    char *text = nullptr;
    size_t size = 0;
};
// The next call overwrites these texts, so every user copies the text into a Velk string before
// returning.
SharedBuffer filename_buffer, link_buffer;

// Keeps the block when it already holds size bytes; otherwise replaces it without copying the old
// text, so callers write only after this call. A failed allocation aborts, so the result is never
// null.
char *ensure(SharedBuffer &b, size_t size)
{
    if (size <= b.size) return b.text;
    char *block = static_cast<char *>(malloc(size));
    if (!block) vlk_abort("no memory left for a name buffer");
    free(b.text);
    b.text = block;
    b.size = size;
    return block;
}

// Records the text for the current errno, so it must run before errno can change, and hands result
// back unchanged: record(0) serves as a false answer, record(-1) as a failing one.
int record(int result)
{
    vlk_set_system_error(vlk_strerror(nullptr, errno));
    return result;
}

// Any negative result becomes -1 with the error recorded; 0 or a positive result passes through.
int checked(int r) { return r < 0 ? record(-1) : r; }

bool separator(char c) { return c == '/' || c == '\\'; }

// Writes the normal form of text into out (room for length + 1 bytes) and
// answers its length, or -1 when a ":" is misplaced.
long normalise(const char *text, long length, char *out)
{
    // root is the output index of a separator the final trim keeps: 0 at the first separator with
    // no ':' before it, else the index just after the ':'.
    long n = 0, root = -1;
    bool colon = false, slash = false;
    for (long i = 0; i < length; i++) {
        char c = text[i];
        if (c == ':') {
            // "c:/a" passes; ":a", "a:b:c" and "a/b:c" answer -1.
            if (i == 0 || colon || slash) return -1;
            colon = true;
            out[n++] = c;
            root = n;
        } else if (separator(c)) {
            // Runs of separators collapse, so a//b gives a/b.
            if (i > 0 && separator(text[i - 1])) continue;
            if (!colon && !slash) root = 0;
            slash = true;
            out[n++] = '/';
        } else {
            out[n++] = c;
        }
    }
    // "a/b/" gives "a/b", but "/" stays "/" and "c:/" keeps its slash, root being 2. Each input
    // byte writes at most one output byte, so length + 1 bytes always suffice.
    if (n > 0 && out[n - 1] == '/' && n - 1 != root) n--;
    out[n] = 0;
    return n;
}

LL_object make_filename(LL_object name)
{
    LL_object f = lli_make_array(kFilenameWords * VLK_WORD_BYTES, LL_CW_FILENAME);
    ll_row_set(f, 0, name);
    ll_row_set(f, 1, 0);
    ll_row_set(f, 2, 0);
    return f;
}

// On failure the error is recorded and record(0) makes the answer false.
bool stat_of(const char *path, struct stat *st) { return stat(path, st) == 0 || record(0); }

// The private directory of this process's temporary names: made once, 0700,
// so no other user can take or plant a name in it; removed at exit when empty.
char *private_directory;

// rmdir fails on a directory that still holds files, which then stay.
void remove_private_directory()
{
    if (private_directory) rmdir(private_directory);
}

const char *temporary_directory()
{
    if (private_directory) return private_directory;
    // TMPDIR when set and non-empty, else /tmp; mkdtemp replaces the Xs and makes the directory
    // 0700.
    const char *base = getenv("TMPDIR");
    if (!base || !*base) base = "/tmp";
    char *templ = nullptr;
    // A failure leaves errno from that call and private_directory null, so the next call tries
    // again; the exit handler is registered only on success.
    if (asprintf(&templ, "%s/velk%d.XXXXXX", base, int(getpid())) < 0) return nullptr;
    if (!mkdtemp(templ)) {
        free(templ);
        return nullptr;
    }
    private_directory = templ;
    atexit(remove_private_directory);
    return private_directory;
}

// The user's password entry: login name, full name and home directory, read
// once per process (a restored image's entry may be another user's).
LL_object password_cache[3];
// Set before the lookup, so a failed lookup is not repeated and the cache stays all 0.
bool password_read;

void read_password_entry()
{
    if (password_read) return;
    password_read = true;
    // The cache is registered as a root before any string is stored in it.
    vlk::check_in_root_once(password_cache, 3, VLK_SEG_PRIVATE_BSS);
    memset(password_cache, 0, sizeof password_cache);
    // getpwuid answers null without setting errno when no entry exists; clearing errno first tells
    // that case, which records a fixed text, from a real failure.
    errno = 0;
    struct passwd *pw = getpwuid(geteuid());
    if (!pw) {
        vlk_set_system_error(errno ? vlk_strerror(nullptr, errno) : "no password entry for this user");
        return;
    }
    password_cache[0] = ll_make_string_copying_c(pw->pw_name);
    password_cache[1] = ll_make_string_copying_c(pw->pw_gecos ? pw->pw_gecos : "");
    password_cache[2] = ll_make_string_copying_c(pw->pw_dir);
}

int copy_stream(FILE *in, FILE *out)
{
    char block[kCopyBlock];
    for (;;) {
        size_t n = fread(block, 1, sizeof block, in);
        // A short read means end of file unless ferror says otherwise; a file of exactly 8192
        // bytes ends on a third read of 0 bytes.
        if (n < sizeof block && ferror(in)) return -1;
        if (n > 0 && fwrite(block, 1, n, out) != n) return -1;
        if (n < sizeof block) return 0;
    }
}

}  // namespace

extern "C" {

LL_object vlk_substring_filename_string(const char *text, long length)
{
    // 0 for a misplaced ':', with no system error recorded.
    char *out = ensure(filename_buffer, size_t(length) * 2 + 2);
    long n = normalise(text, length, out);
    return n < 0 ? 0 : ll_make_substring_copying_c(out, n);
}

LL_object vlk_string_filename_string(LL_object string)
{
    return vlk_substring_filename_string(ll_string_chars(string), long(ll_string_length(string)));
}

LL_object vlk_substring_filename(const char *text, long length)
{
    LL_object name = vlk_substring_filename_string(text, length);
    return name ? make_filename(name) : 0;
}

LL_object vlk_system_filename_string(LL_object string) { return string; }

int vlk_get_umask(void)
{
    // umask can only be read by setting it; between these two calls the process mask is 0.
    mode_t mask = umask(0);
    umask(mask);
    return int(mask);
}

int vlk_set_umask(int mask) { return int(umask(mode_t(mask))); }

int vlk_access(const char *path, int mode)
{
    // 0 for a denied or missing path without recording anything; -1 with the error recorded for
    // any other failure.
    if (access(path, mode) == 0) return 1;
    if (errno == EACCES || errno == ENOENT) return 0;
    return record(-1);
}

long vlk_getcwd(char *buffer, long size)
{
    if (getcwd(buffer, size_t(size))) return long(strlen(buffer));
    // 0 means the buffer was too short, which no real path's length can be, so a caller may retry
    // with more room.
    return errno == ERANGE ? 0 : record(-1);
}

int vlk_chdir(const char *path) { return checked(chdir(path)); }
int vlk_chmod(const char *path, int mode) { return checked(chmod(path, mode_t(mode))); }
int vlk_mkdir(const char *path, int mode) { return checked(mkdir(path, mode_t(mode))); }
int vlk_mkdir2(const char *path) { return vlk_mkdir(path, ~vlk_get_umask() & 0777); }
int vlk_rmdir(const char *path) { return checked(rmdir(path)); }
int vlk_rename(const char *from, const char *to) { return checked(rename(from, to)); }
int vlk_unlink(const char *path) { return checked(unlink(path)); }
int vlk_symlink(const char *target, const char *link_name) { return checked(symlink(target, link_name)); }
int vlk_closedir(void *handle) { return checked(closedir(static_cast<DIR *>(handle))); }

// A name for a temporary file that names no existing file, inside this
// process's private directory.
LL_object vlk_tmpnam(void)
{
    // The counter persists across calls, giving vlk1, vlk2 and so on; lstat counts a dangling
    // symbolic link as taken.
    static unsigned long counter;
    const char *dir = temporary_directory();
    if (!dir) return LL_object(record(0));
    char name[4096];
    struct stat st;
    do snprintf(name, sizeof name, "%s/vlk%lu", dir, ++counter);
    while (lstat(name, &st) == 0);
    return ll_make_string_copying_c(name);
}

// Each generated accessor calls stat anew, following symbolic links, and answers -1 with the error
// recorded when it fails.
#define VLK_STAT_FIELD(fn, field)                      \
    long fn(const char *path)                          \
    {                                                  \
        struct stat st;                                \
        return stat_of(path, &st) ? long(field) : -1;  \
    }
VLK_STAT_FIELD(vlk_file_mode, st.st_mode)
VLK_STAT_FIELD(vlk_file_ino, st.st_ino)
VLK_STAT_FIELD(vlk_file_dev, st.st_dev)
VLK_STAT_FIELD(vlk_file_nlink, st.st_nlink)
VLK_STAT_FIELD(vlk_file_uid, st.st_uid)
VLK_STAT_FIELD(vlk_file_gid, st.st_gid)
VLK_STAT_FIELD(vlk_file_size, st.st_size)
VLK_STAT_FIELD(vlk_file_atime, st.st_atime)
VLK_STAT_FIELD(vlk_file_mtime, st.st_mtime)
VLK_STAT_FIELD(vlk_file_ctime, st.st_ctime)
#undef VLK_STAT_FIELD

int vlk_file_type(const char *path)
{
    struct stat st;
    if (!stat_of(path, &st)) return -1;
    // 0 to 7: directory, character device, block device, regular file, FIFO, symbolic link,
    // socket, anything else.
    switch (st.st_mode & S_IFMT) {
    case S_IFDIR: return 0;
    case S_IFCHR: return 1;
    case S_IFBLK: return 2;
    case S_IFREG: return 3;
    case S_IFIFO: return 4;
    case S_IFLNK: return 5;
    case S_IFSOCK: return 6;
    default: return 7;
    }
}

int vlk_file_link_p(const char *path)
{
    struct stat st;
    // Missing or denied paths answer 0 without recording; other failures record the error and also
    // answer 0.
    if (lstat(path, &st) == 0) return S_ISLNK(st.st_mode);
    if (errno != EACCES && errno != ENOENT) record(0);
    return 0;
}

void *vlk_opendir(const char *path)
{
    DIR *d = opendir(path);
    if (!d) record(0);
    return d;
}

// An entry whose name has no normal form (a misplaced ":") keeps its name as
// it is, so that such a name never ends the listing early.
LL_object vlk_readdir(void *handle)
{
    while (struct dirent *e = readdir(static_cast<DIR *>(handle))) {
        // 0 comes back once readdir yields nothing more.
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        long n = long(strlen(e->d_name));
        LL_object name = vlk_substring_filename_string(e->d_name, n);
        return make_filename(name ? name : ll_make_substring_copying_c(e->d_name, n));
    }
    return 0;
}

int vlk_which_probe(LL_object directory, LL_object name, const char *extension)
{
    ll_fill_buffer path;
    ll_init_fill_buffer(&path, 1024);
    // Always directory "/" name: an empty directory names the root.
    ll_fill_buffer_append(&path, ll_string_chars(directory));
    ll_fill_buffer_append(&path, "/");
    ll_fill_buffer_append(&path, ll_string_chars(name));
    if (extension) ll_fill_buffer_append(&path, extension);
    int found = access(ll_fill_buffer_string(&path), F_OK) == 0;
    ll_free_fill_buffer(&path);
    return found;
}

int vlk_copy_file(const char *from, const char *to, int appendp)
{
    struct stat a, b;
    // When both names reach one file (same device and inode), nothing is copied and 0 is answered;
    // opening it with "wb" would otherwise truncate the source.
    if (stat(from, &a) == 0 && stat(to, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) return 0;
    FILE *in = fopen(from, "rb");
    if (!in) return record(-1);
    FILE *out = fopen(to, appendp ? "ab" : "wb");
    if (!out) {
        int saved = errno;
        fclose(in);
        errno = saved;
        return record(-1);
    }
    int result = copy_stream(in, out);
    int saved = errno;
    fclose(in);
    // fclose flushes buffered output and can fail; its error counts only when the copy had
    // succeeded, so the first error is the one reported.
    if (fclose(out) != 0 && result == 0) result = -1, saved = errno;
    errno = saved;
    return result < 0 ? record(-1) : 0;
}

LL_object vlk_readlink(const char *path)
{
    size_t size = link_buffer.size ? link_buffer.size : 255;
    for (;;) {
        char *text = ensure(link_buffer, size);
        ssize_t n = readlink(path, text, size);
        if (n <= 0) return LL_object(record(0));
        // readlink neither adds a NUL nor reports truncation, so a full buffer means a retry at
        // double size: a 300-byte target reads 255 bytes, then 300 of 510.
        if (size_t(n) < size) return ll_make_substring_copying_c(text, n);
        size *= 2;
    }
}

LL_object vlk_ctermid(void)
{
    char name[L_ctermid];
    return ctermid(name) && *name ? ll_make_string_copying_c(name) : 0;
}

LL_object vlk_getlogin(void)
{
    // All three accessors share one lookup and answer 0 when the entry could not be read.
    read_password_entry();
    return password_cache[0];
}

LL_object vlk_full_name(void)
{
    read_password_entry();
    return password_cache[1];
}

LL_object vlk_home(void)
{
    read_password_entry();
    return password_cache[2];
}

LL_object vlk_getenv(const char *name)
{
    const char *value = getenv(name);
    return value ? ll_make_string_copying_c(value) : 0;
}

long vlk_bufsiz(void) { return 8192; }

}  // extern "C"
