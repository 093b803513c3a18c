// The one entry by which an executable starts the system: stream redirections,
// the executable's own path, the command line, building or restoring the heap,
// then the run function.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "flags.h"
#include "image.h"
#include "named_calls.h"
#include "vlk/reader.h"
#include "vlk/gc.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/load.h"
#include "vlk/roots.h"
#include "vlk/select.h"
#include "vlk/stack.h"
#include "vlk/startup.h"
#include "vlk/streams.h"
#include "vlk/symbols.h"

namespace vlk {

namespace {

// Set first thing in ll_application_main; vlk_assert_started and vlk_started_p read it, so any
// call before entry aborts.
bool started;
// Counts entries into ll_application_main; a second entry is fatal.
int start_calls;
// Links followed before executable_file gives up, so a link loop fails on the 21st link instead of
// spinning.
constexpr int kMaxLinks = 20;

// ---- redirections

void redirect(FILE **stream, FILE *own, const char *path, const char *mode)
{
    FILE *f = fopen(path, mode);
    // A failed open reports nothing, so a bad path silently keeps the earlier stream.
    if (!f) return;  // the previous stream stays
    // Redirected output streams are unbuffered, so each write reaches the file at once.
    if (*mode == 'w') setvbuf(f, nullptr, _IONBF, 0);
    // Only a stream opened by an earlier word is closed, never the process's own; with two
    // -vlkstdout= words the later one wins and the first file is closed.
    if (*stream && *stream != own) fclose(*stream);
    *stream = f;
}

void redirect_streams(int argc, char **argv)
{
    vlkstdin = stdin;
    vlkstdout = stdout;
    vlkstderr = stderr;
    FILE *trace = nullptr;
    // sizeof minus one is the prefix length without its terminator, so w + 10 is the path after
    // "-vlkstdin=".
    static const char in[] = "-vlkstdin=", out[] = "-vlkstdout=", err[] = "-vlkstderr=", tr[] = "-vlktraceout=";
    for (int i = 1; i < argc; i++) {
        const char *w = argv[i];
        if (strncmp(w, in, sizeof in - 1) == 0) redirect(&vlkstdin, stdin, w + sizeof in - 1, "r");
        if (strncmp(w, out, sizeof out - 1) == 0) redirect(&vlkstdout, stdout, w + sizeof out - 1, "w");
        if (strncmp(w, err, sizeof err - 1) == 0) redirect(&vlkstderr, stderr, w + sizeof err - 1, "w");
        if (strncmp(w, tr, sizeof tr - 1) == 0) redirect(&trace, nullptr, w + sizeof tr - 1, "w");
    }
    // The trace stream falls back to vlkstdout as already redirected, not to the process's stdout.
    vlktraceout = trace ? trace : vlkstdout;
}

// ---- the executable's path

// Backslashes become slashes, repeated slashes one, a trailing slash goes.
void clean_path(char *p)
{
    char *out = p;
    // Example: "a\\b//c/" becomes "a/b/c".
    for (const char *in = p; *in; in++) {
        char c = *in == '\\' ? '/' : *in;
        if (c == '/' && out > p && out[-1] == '/') continue;
        *out++ = c;
    }
    // A lone "/" keeps its slash so the root stays named.
    if (out - p > 1 && out[-1] == '/') out--;
    *out = 0;
}

bool join(char *out, size_t size, const char *dir, const char *name)
{
    int n = snprintf(out, size, "%s/%s", dir, name);
    // snprintf returns the length it wanted; a value reaching size means the path was cut, and a
    // cut path is refused.
    if (n < 0 || size_t(n) >= size) return false;
    clean_path(out);
    return true;
}

// Follows at most 20 links; true when the path then names a regular file
// that may be executed (the path is left naming it).
bool executable_file(char *path, size_t size)
{
    for (int links = 0;; links++) {
        struct stat st;
        // lstat, not stat, so each link is seen and followed here one step at a time.
        if (lstat(path, &st) != 0) return false;
        if (!S_ISLNK(st.st_mode)) return S_ISREG(st.st_mode) && access(path, X_OK) == 0;
        if (links == kMaxLinks) return false;
        char text[PATH_MAX], dir[PATH_MAX];
        // readlink writes no terminator; one byte is kept free for it.
        ssize_t n = readlink(path, text, sizeof text - 1);
        if (n < 0) return false;
        text[n] = 0;
        // An absolute target replaces the path outright.
        if (text[0] == '/') {
            snprintf(path, size, "%s", text);
            clean_path(path);
            continue;
        }
        // A relative target is joined to the link's own directory; "bin/tool" linking to "../x"
        // gives "bin/../x", since clean_path leaves ".." in place.
        snprintf(dir, sizeof dir, "%s", path);
        char *slash = strrchr(dir, '/');
        if (slash)
            *slash = 0;
        else
            snprintf(dir, sizeof dir, ".");
        if (!join(path, size, dir, text)) return false;
    }
}

bool search_path(const char *name, char *found, size_t size)
{
    const char *path = getenv("PATH");
    if (!path) return false;
    for (const char *p = path;;) {
        const char *end = strchr(p, ':');
        size_t len = end ? size_t(end - p) : strlen(p);
        char dir[PATH_MAX];
        // A PATH entry too long for dir is skipped, not truncated.
        if (len < sizeof dir) {
            memcpy(dir, p, len);
            dir[len] = 0;
            clean_path(dir);
            // An empty entry, as in "::/usr/bin", means the current directory.
            if (join(found, size, len ? dir : ".", name) && executable_file(found, size)) return true;
        }
        if (!end) return false;
        p = end + 1;
    }
}

bool find_executable(const char *argv0, char *found, size_t size)
{
    char name[PATH_MAX];
    // A null argv0 or one that does not fit fails the search.
    if (!argv0 || snprintf(name, sizeof name, "%s", argv0) >= int(sizeof name)) return false;
    clean_path(name);
    // Absolute names are checked as given, names with a slash are taken from the working
    // directory, and bare names are searched in PATH.
    if (name[0] == '/') {
        snprintf(found, size, "%s", name);
        return executable_file(found, size);
    }
    if (strchr(name, '/')) {
        char cwd[PATH_MAX];
        return getcwd(cwd, sizeof cwd) && join(found, size, cwd, name) && executable_file(found, size);
    }
    return search_path(name, found, size);
}

void locate_executable(const char *argv0)
{
    char found[PATH_MAX];
    // The path must also fit the buffer slot, since strcpy below does no bounds check.
    if (!find_executable(argv0, found, sizeof found) || strlen(found) >= VLK_PATH_BUFFER_BYTES) {
        vlk_errprintf("** can't locate executable %s\n", argv0 ? argv0 : "");
        ll_out(1);
    }
    strcpy(reinterpret_cast<char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH]), found);
    strcpy(reinterpret_cast<char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH_COPY]), found);
}

// ---- the heap

void build_or_restore(int use_image, LL_startup_function init, LL_startup_function, const char *welcome, int n,
                      LL_library_locator *libraries)
{
    if (!use_image) {
        vlk_executable_starting(1);
        build_image(init, welcome);
        return;
    }
    // Any save condition enabled in config.save_when builds afresh and saves, even when an image
    // is present.
    if (save_conditions() & config.save_when) {
        vlk_executable_starting(1);
        build_and_save_image(init, welcome, n, libraries);
        return;
    }
    // Restoring needs a saved image at its original address; both messages may print before the
    // fatal error.
    bool none = !image.header->saved, moved = !none && area_moved();
    if (none) vlk_errprintf("No saved image\n");
    if (moved) vlk_errprintf("Data has moved\n");
    if (none || moved) vlk_fatal("Can't restore current image");
    // The argument is 1 on both build paths and 0 on restore.
    vlk_executable_starting(0);
    restore_image(n, libraries);
    if (!ll_check_new_iflags()) vlk_fatal("Can't use current image");
}

int report_build_status()
{
    // Bit 0 of init_status marks an error and bit 1 a warning; with no header both are clear and
    // the status is 0.
    int64_t status = image.header ? image.header->init_status : 0;
    if (status & 1) vlk_errprintf("** an error occured while building the image.\n");
    if (status & 2) vlk_errprintf("* a warning occured while building the image.\n");
    return int(status & 1);
}

}  // namespace

}  // namespace vlk

using namespace vlk;

extern "C" {

int vlk_started_p(void) { return started; }

void vlk_assert_started(void)
{
    if (started) return;
    vlk_errprintf("** Korvel Velk is used before VlkInit() is called.\n");
    abort();
}

LL_object vlk_retrieve_symbol(LL_object *cell, const char *dotted_name)
{
    vlk_assert_started();
    // The cell becomes a root only while no image startup is under way (slot zero); every call
    // then overwrites the cell.
    if (vlkcrtbss[VLK_BSS_IMAGE_STARTUP] == 0) ll_check_in_roots(cell, 1, VLK_SEG_PUBLIC_BSS);
    *cell = vlk_string2symbol(dotted_name);
    return *cell;
}

int ll_application_main(int use_image, long image_length, Image *area, LL_startup_function init,
                        LL_startup_function run, const char *welcome, int argc, char **argv, char **envp,
                        int library_count, LL_library_locator *libraries, long pre_buffer, long post_buffer)
{
    // Set before the twice check, so a second entry is already marked started when it fails.
    started = true;
    vlkcrtbss[VLK_BSS_IMAGE_STARTUP] = LL_object(use_image);
    if (++start_calls > 1) vlk_fatal("Cannot run Velk twice");
    redirect_streams(argc, argv);
    // The address of this volatile local marks the stack bottom; volatile keeps it in memory so
    // the address is real.
    volatile LL_object stack_mark = 0;
    vlkcrtbss[VLK_BSS_STACK_BOTTOM] = reinterpret_cast<LL_object>(&stack_mark);
    vlk_remember_stack_orientation();
    vlk_find_stack_bottom(envp);
    locate_executable(argv[0]);
    appli_config(use_image, image_length, area, pre_buffer, post_buffer);
    ll_parse_args(argc, argv);
    // An image is used only when an area was supplied as well.
    build_or_restore(use_image && area, init, run, welcome, library_count, libraries);
    // Cleared once the heap is ready, so vlk_retrieve_symbol registers roots from here on.
    vlkcrtbss[VLK_BSS_IMAGE_STARTUP] = 0;
    ll_set_free_row_mode(config.free_row);
    int status = report_build_status();
    // With image_run off, the build status is returned: 1 after a build error, else 0.
    if (!config.image_run) return status;
    define_syllable_readers();  // its dispatch table holds code addresses, which move
    ll_parse_rflags();
    enable_heap_malloc();
    vlk_init_streams();
    ll_allow_load();
    vlk_init_select();
    lli_set_minimum_byte_allocation_speed(lli_default_minimum_byte_allocation_speed());
    ll_activate_stack();
    call_named_if_defined("internal.perform-calls-after-save-image", nullptr);
    vlk_library_elaboration_ending(nullptr);  // "executable" after a restore, else "libvlkcrt"
    // run's own result is not seen; a normal finish returns 0.
    run();
    return 0;
}

}  // extern "C"
