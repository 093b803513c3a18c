// Building a heap and saving it: the kernel's start for a build, the size
// diagnosis file, and the new executable file written beside the running one
// and renamed over it.
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "flags.h"
#include "heap_walk.h"
#include "image.h"
#include "named_calls.h"
#include "vlk/flags.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/stack.h"
#include "vlk/startup.h"

namespace vlk {

namespace {

// The copy buffer in copy_range is static, so it is kept off the stack and shared by every call.
constexpr size_t kCopyBlock = 131072;

// Fills dir even when the check fails, so callers can name the directory. access checks against
// the real user ID.
bool directory_writable(char *dir, size_t size)
{
    executable_directory(dir, size);
    return access(dir, W_OK) == 0;
}

void set_image_flags(const char *welcome)
{
    // The welcome message is stored only while the flag's values equal the fixnum 0. image-date
    // takes the build time with ctime's newline removed.
    if (welcome && ll_get_flag_values(ll_make_string_copying_c("welcome-message")) == ll_int2obj(0))
        ll_set_flag(ll_make_string_copying_c("welcome-message"), ll_make_string_copying_c(welcome));
    time_t now = time(nullptr);
    char date[64];
    snprintf(date, sizeof date, "%s", ctime(&now));
    date[strcspn(date, "\n")] = 0;
    ll_set_flag(ll_make_string_copying_c("image-date"), ll_make_string_copying_c(date));
}

// ---- the size diagnosis file

void write_size_file(long size, bool not_saved)
{
    // When the image was not saved, the size written is raised to 10000 above the actual size
    // unless it is already larger. Example: size 500,000 with actual 520,000 writes 530,000.
    long actual = lli_actual_image_size();
    unsigned trace = ll_get_current_debug();
    if (not_saved) {
        vlk_errprintf(";;; Initial heap is not large enough.\n");
        if (size <= actual) size = actual + 10000;
    } else if (trace & kTraceElaboration) {
        vlktraceprintf(";;; Initial heap could be %ld bytes smaller.\n", lli_static_heap_reserve());
    }
    if (trace & kTraceElaboration) {
        vlktraceprintf(";;; The ideal initial heap size is: %ld bytes\n", lli_ideal_image_size());
        vlktraceprintf(";;; The actual initial heap size is: %ld bytes\n", actual);
    }
    char path[PATH_MAX + 8];
    snprintf(path, sizeof path, "%s.sz", executable_path_copy());
    if (trace & kTraceSizes) vlktraceprintf("sizefile = %s\n", path);
    // O_NOFOLLOW refuses a symbolic link as the last path component. A file that cannot be opened
    // means no diagnosis, and nothing is reported.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    FILE *f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        return;
    }
    fprintf(f,
            ";;; Diagnosis for initial heap size:\n#f\"%s\" ;; is the executable file.\n%ld ;; is the ideal "
            "initial heap size.\n%s ;; () = image was saved; t = couldn't save image.\n",
            executable_path(), size, not_saved ? "t" : "()");
    fclose(f);
}

void trace_sizes()
{
    if (!(ll_get_current_debug() & kTraceSizes)) return;
    vlktraceprintf(";;; Heap has already grown as much as %ld bytes,\n", lli_max_total_heap_length());
    vlktraceprintf(";;; and is currently %ld bytes big.\n", lli_total_heap_length());
    vlktraceprintf(";;; Memory necessary for it, including bitmap, was at most %ld bytes.\n", lli_ideal_image_size());
    vlktraceprintf(";;; Image was planned to occupy %ld bytes,\n", lli_actual_image_size());
    vlktraceprintf(";;; there are still %ld image bytes available for static heap.\n", lli_static_heap_reserve());
}

// ---- writing the new executable

// Where the area lies in the executable file: its offset in the loaded
// segment of the main program that holds it, or -1.
struct AreaSearch {
    uintptr_t area;
    size_t length;
    off_t offset;
};

// Takes each PT_LOAD header whose file-backed part, p_filesz, holds the whole area. The offset is
// the header's file offset plus the area's distance from the header's start. Example: start
// 0x400000, p_offset 0, area 0x612000 gives 0x212000. Returning nonzero stops dl_iterate_phdr
// after this first object.
int find_area(struct dl_phdr_info *info, size_t, void *data)
{
    auto *s = static_cast<AreaSearch *>(data);
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (ph.p_type == PT_LOAD && s->area >= start && s->area + s->length <= start + ph.p_filesz)
            s->offset = off_t(ph.p_offset + (s->area - start));
    }
    return 1;  // the main program comes first
}

// A save that cannot be finished says why and leaves the executable as it was.
bool save_failed(const char *text, const char *new_path, int fd)
{
    // perror reports errno from the last failing call. A partial new file is unlinked so the
    // executable's directory holds only the old file.
    perror("save image");
    vlk_errprintf("** %s; the image is not saved.\n", text);
    if (fd >= 0) close(fd);
    if (new_path) unlink(new_path);
    return false;
}

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        // A write interrupted by a signal is retried. A write of zero bytes counts as failure so
        // the loop cannot spin.
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// pread leaves the input's file offset alone. An early end of file (k == 0) fails the copy.
bool copy_range(int in, int out, off_t from, off_t to)
{
    static char block[kCopyBlock];
    while (from < to) {
        ssize_t k = pread(in, block, size_t(std::min<off_t>(to - from, off_t(kCopyBlock))), from);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0 || !write_all(out, block, size_t(k))) return false;
        from += k;
    }
    return true;
}

// Opens the new file beside the executable: exclusive, never through a
// link, with the executable's mode. A stale file of ours is replaced.
int open_new_file(const char *path, mode_t mode)
{
    // At most two tries. On EEXIST it removes the path only if lstat shows a regular file owned by
    // the effective user, then retries once. Otherwise it gives -1.
    for (int attempt = 0; attempt < 2; attempt++) {
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
        struct stat st;
        if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || unlink(path) != 0) break;
    }
    return -1;
}

void replace_executable(const char *path, const char *new_path, const char *old_path)
{
    // Without a renamable executable the new file stays beside it, and the commands are printed
    // unless lllim is set.
    if (!config.renamable_executable) {
        if (!config.lllim) {
            vlk_errprintf("\nIMPORTANT: you must run the following commands:\n");
            vlk_errprintf("   rm %s\n", path);
            vlk_errprintf("   mv %s %s\n", new_path, path);
        }
        return;
    }
    // The old file is kept under its other name only when it may not be removed.
    if (!config.removable_executable) {
        // The hard link keeps the old contents reachable under old_path. If it fails, the new file
        // is left unrenamed.
        if (link(path, old_path) != 0) {
            vlk_errprintf("save image: cannot rename %s to %s\n", path, old_path);
            perror("rename 1");
            return;
        }
        vlk_errprintf("\nyou should run the following command:\n");
        vlk_errprintf("   rm %s\n", old_path);
    }
    // One rename replaces the executable's name at once; the running process
    // keeps its own file.
    if (rename(new_path, path) != 0) {
        vlk_errprintf("save image: cannot rename %s to %s\n", new_path, path);
        perror("rename 2");
    }
}

bool write_executable()
{
    const char *path = executable_path();
    if (ll_get_current_debug() & kTraceElaboration) vlktraceprintf("Saving %s", path);
    // fstat gives the size to copy up to and the mode for the new file.
    int in = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        vlk_errprintf("current executable = %s\n", path);
        vlk_errprintf("current executable length = %ld\n", long(strlen(path)));
        return save_failed("Can't read current executable (open)", nullptr, in);
    }
    char dir[PATH_MAX];
    if (!directory_writable(dir, sizeof dir)) return save_failed("Can't write in image directory", nullptr, in);
    AreaSearch where = {reinterpret_cast<uintptr_t>(image.header), size_t(image.length), -1};
    dl_iterate_phdr(find_area, &where);
    // The bytes at the found offset must equal the header's mark, so the copy replaces exactly the
    // area in the file.
    char mark[sizeof image.header->mark];
    if (where.offset < 0 || pread(in, mark, sizeof mark, where.offset) != ssize_t(sizeof mark) ||
        memcmp(mark, image.header->mark, sizeof mark) != 0) {
        vlk_errprintf("current executable = %s\n", path);
        return save_failed("Couldn't locate image mark in executable (read)", nullptr, in);
    }
    char new_path[PATH_MAX + 8], old_path[PATH_MAX + 8];
    // New names take pid mod 500 (000 to 499) and old names that plus 500, so the two never
    // collide. Example: pid 12345 gives .345 and .845.
    snprintf(new_path, sizeof new_path, "%s.%03d", path, int(getpid() % 500));
    snprintf(old_path, sizeof old_path, "%s.%03d", path, int(getpid() % 500 + 500));
    int out = open_new_file(new_path, st.st_mode & 07777);
    if (out < 0) {
        vlk_errprintf("execore = %s\n", new_path);
        close(in);
        return save_failed("Can't create execore (open)", nullptr, -1);
    }
    // Writes the file bytes before the area, then the live area from memory, then the rest of the
    // file. fsync runs before the rename replaces the name.
    bool ok = copy_range(in, out, 0, where.offset) &&
              write_all(out, reinterpret_cast<const char *>(image.header), size_t(image.length)) &&
              copy_range(in, out, where.offset + image.length, st.st_size) && fsync(out) == 0;
    close(in);
    if (!ok) {
        vlk_errprintf("execore = %s, fd = %d, buff @ 0x%lx, size=%ld\n", new_path, out,
                      (unsigned long)reinterpret_cast<uintptr_t>(image.header), image.length);
        return save_failed("Can't write execore (write) (1)", new_path, out);
    }
    if (close(out) != 0) return save_failed("Can't write execore (write) (2)", new_path, -1);
    // Output is flushed before the executable's name changes hands.
    fflush(vlkstdout);
    fflush(vlkstderr);
    replace_executable(path, new_path, old_path);
    return true;
}

// S rounded up to the next multiple of 10000 above it.
long size_step(long n) { return ((n - 1) / 10000) * 10000 + 10000; }

}  // namespace

// ---- code-pointer rows

void make_codeptr_table(LL_object clan_list, CodeptrTable *out)
{
    // The first pass sizes the table as the largest fixnum clan plus one. If calloc fails, the
    // table is left empty, and every lookup then gives 0.
    long clans = 0;
    for (LL_object l = clan_list; ll_consp(l); l = ll_cdr(l))
        if (ll_consp(ll_car(l)) && ll_fixnump(ll_car(ll_car(l))))
            clans = std::max(clans, long(ll_obj2int(ll_car(ll_car(l)))) + 1);
    out->clans = clans;
    out->words = clans ? static_cast<uint32_t *>(calloc(size_t(clans), sizeof(uint32_t))) : nullptr;
    if (!out->words) out->clans = 0;
    for (LL_object l = clan_list; out->words && ll_consp(l); l = ll_cdr(l)) {
        LL_object pair = ll_car(l);
        if (!ll_consp(pair) || !ll_fixnump(ll_car(pair)) || !ll_fixnump(ll_cdr(pair))) continue;
        long clan = long(ll_obj2int(ll_car(pair))), index = long(ll_obj2int(ll_cdr(pair)));
        if (clan < 0) continue;
        // -1 marks every word of the clan's rows, and indexes 0 to 31 set one bit each. Other
        // indexes and negative clans are ignored.
        if (index == -1)
            out->words[clan] = UINT32_MAX;
        else if (index >= 0 && index < 32)
            out->words[clan] |= uint32_t(1) << index;
    }
}

void free_codeptr_table(CodeptrTable *t)
{
    free(t->words);
    t->words = nullptr;
    t->clans = 0;
}

LL_object codeptr_rows(LL_object clan_list)
{
    // The first walk counts rows so the vector can be sized. The k < n guard keeps the second walk
    // inside the vector, and word 0 gets the count actually stored.
    if (!clan_list) return 0;
    CodeptrTable table;
    make_codeptr_table(clan_list, &table);
    long n = 0;
    for_each_live_row([&](LL_object r) { n += codeptr_words_of(table, r) != 0; });
    // The vector itself is made before the rows are listed, so the walk that
    // fills it sees the heap as it will be saved.
    LL_object v = llv_make_vector((n + 1) * VLK_WORD_BYTES, 0);
    long k = 0;
    for_each_live_row([&](LL_object r) {
        if (k < n && codeptr_words_of(table, r)) ll_row_set(v, size_t(1 + k++), r);
    });
    ll_row_set(v, 0, ll_int2obj(k));
    free_codeptr_table(&table);
    return v;
}

// ---- building

void build_heap(LL_startup_function init, const char *welcome)
{
    vlk_init_kernel(nullptr);  // which leaves the dynamic stack active
    if (Image *h = image.header) {
        // The header fields are set before init runs, so the heap built from here carries them.
        h->init_status = 0;
        h->saved = 1;
        h->location = reinterpret_cast<uintptr_t>(h);
    }
    ll_parse_iflags();
    vlk_library_elaboration_ending("libvlkcrt");
    // init runs between the ending and the restart of libvlkcrt's elaboration.
    init();
    vlk_library_elaboration_starting("libvlkcrt");
    call_named_if_defined("internal.perform-calls-before-save-image", nullptr);
    bool defined;
    LL_object clans = call_named_if_defined("internal.codeptr-clans-indices", &defined);
    // A missing internal.codeptr-clans-indices leaves no clan list, so no code-pointer rows are
    // recorded.
    if (image.header) image.header->codeptr_clans = defined ? clans : 0;
    ll_deactivate_stack();  // the dynamic stack is not part of an image
    set_image_flags(welcome);
}

void build_image(LL_startup_function init, const char *welcome)
{
    // Halves the minimum allocation speed for the build, as build_and_save_image also does.
    lli_set_minimum_byte_allocation_speed(lli_default_minimum_byte_allocation_speed() / 2);
    build_heap(init, welcome);
}

void build_and_save_image(LL_startup_function init, const char *welcome, int n, LL_library_locator *libraries)
{
    fputs(config.before_saving_message, vlkstdout);
    fflush(vlkstdout);
    char dir[PATH_MAX];
    // The directory is checked before any building, so an unwritable one fails before the work is
    // spent.
    if (!config.pretend_saving && !directory_writable(dir, sizeof dir)) {
        vlk_errprintf("Can't save image of %s because directory %s is not writable.\n", executable_path(), dir);
        vlk_fatal("Can't create image as required.");
    }
    lli_set_minimum_byte_allocation_speed(lli_default_minimum_byte_allocation_speed() / 2);
    record_image_libraries(n, libraries);
    build_heap(init, welcome);
    Image *h = image.header;
    // The code-pointer rows are listed after the build, before the rootset is saved.
    h->codeptr_rows = codeptr_rows(h->codeptr_clans);
    save_rootset(h->rootset);
    trace_sizes();
    if (config.pretend_saving) return;
    // Example: ideal 1,600,000 plus a sixteenth gives 1,700,000 as the size to ask for, and the
    // save then stops.
    if (ll_heap_malloc_enabled_pred()) {
        long ideal = lli_ideal_image_size();
        write_size_file(size_step(ideal + ideal / 16), true);
        vlk_fatal("Image is larger than expected; can't save.");
    }
    long actual = lli_actual_image_size();
    // A diagnosis is written only when at least 30000 bytes could be trimmed. Example: actual
    // 1,000,000 with reserve 50,000 gives 950,000, and since 980,000 < 1,000,000 the file is
    // written.
    long s = size_step(actual - lli_static_heap_reserve());
    if (s + 30000 < actual) write_size_file(s, false);
    // The after-saving message follows any return of true, including one where the rename only
    // printed an error.
    if (!write_executable()) return;
    fputs(config.after_saving_message, vlkstdout);
    fflush(vlkstdout);
}

}  // namespace vlk
