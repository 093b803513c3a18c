// Minimal forms of entry points that the kernel calls before the subsystems
// that own them exist. Each is weak: the real definition takes its place.
#include "pending.h"

extern "C" {

__attribute__((weak)) void vlk_library_elaboration_starting(const char *) {}
__attribute__((weak)) void vlk_library_elaboration_ending(void) {}

}  // extern "C"

// ---- The kernel printer, for the values the start-up prints (strings, lists
// and fixnums), until the full printer exists.
#include <cstdio>

#include "vlk/heap.h"
#include "vlk/print.h"

extern "C" {

__attribute__((weak)) void ll_prin_object(FILE *file, LL_object x)
{
    if (x == 0) {
        fputs("()", file);
    } else if (ll_fixnump(x)) {
        fprintf(file, "%ld", long(ll_obj2int(x)));
    } else if (ll_stringp(x)) {
        fprintf(file, "\"%s\"", ll_string_chars(x));
    } else if (ll_consp(x)) {
        fputc('(', file);
        for (LL_object l = x;; l = ll_cdr(l)) {
            ll_prin_object(file, ll_car(l));
            if (!ll_cdr(l)) break;
            if (!ll_consp(ll_cdr(l))) {
                fputs(" . ", file);
                ll_prin_object(file, ll_cdr(l));
                break;
            }
            fputc(' ', file);
        }
        fputc(')', file);
    } else {
        fprintf(file, "#<%ld 0x%lx>", long(ll_object_clan(x) >> 2), (unsigned long)x);
    }
}

__attribute__((weak)) void ll_print_object(FILE *file, LL_object x)
{
    ll_prin_object(file, x);
    fputc('\n', file);
    fflush(file);
}

}  // extern "C"

// ---- The library protocol's kernel side, in the form the image code needs,
// until module and library elaboration exist: probing, module elaboration as a
// call, and the kernel's own entry.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>

#include "library.h"
#include "vlk/kernel_io.h"
#include "vlk/state.h"

namespace {

bool probing, probe_answered;
time_t unit_time;

// Samples for the kernel's own segments: objects of the library's own. An
// exported object or function that the executable refers to would answer its
// copy in the executable, or the executable's call stub.
long kernel_private_bss, kernel_public_bss;
long kernel_private_data = 1, kernel_public_data = 1;
void kernel_private_text() {}
void kernel_public_text() {}

// The kernel's build time: its shared object's modification time.
unsigned long kernel_build_time()
{
    Dl_info info;
    struct stat st;
    if (!dladdr(reinterpret_cast<void *>(&kernel_private_text), &info) || !info.dli_fname) return 1;
    return stat(info.dli_fname, &st) == 0 && st.st_mtime > 0 ? (unsigned long)st.st_mtime : 1;
}

void fill_kernel_locator(LL_object *record)
{
    record[0] = 0;
    record[1] = reinterpret_cast<LL_object>(&kernel_private_bss);
    record[2] = reinterpret_cast<LL_object>(&kernel_public_bss);
    record[3] = reinterpret_cast<LL_object>(&kernel_private_data);
    record[4] = reinterpret_cast<LL_object>(&kernel_public_data);
    record[5] = reinterpret_cast<LL_object>(&kernel_private_text);
    record[6] = reinterpret_cast<LL_object>(&kernel_public_text);
    record[7] = reinterpret_cast<LL_object>("libvlkcrt");
}

}  // namespace

namespace vlk {

bool probe_library(LL_library_locator entry)
{
    probing = true;
    probe_answered = false;
    entry(0, VLK_LIBELAB_PROBE, nullptr, nullptr, nullptr);
    probing = false;
    return probe_answered;
}

}  // namespace vlk

extern "C" {

__attribute__((weak)) void vlk_library_elaboration_failed(const char *name)
{
    if (probing) {
        probe_answered = true;
        return;
    }
    vlk_errprintf("** Velk library %s expects Velk 3.3 calling protocol.\n", name);
    vlk_errprintf("   Please rebuild the executable %s\n", reinterpret_cast<const char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH]));
    vlk_fatal("can't restore image");
}

__attribute__((weak)) LL_object elaborate_one_module(const char *name, LL_elaboration_function function, unsigned long build_time)
{
    time_t saved = unit_time;
    unit_time = time_t(build_time);
    if (function)
        function(0, 0);
    else
        vlk_errprintf("** Module elaboration function for `%s' not present.\n", name);
    unit_time = saved;
    return 0;
}

__attribute__((weak)) LL_object llo_libvlkcrt_elaborate_libvlkcrt(LL_object, long argc, LL_object *begin, LL_object *end,
                                            unsigned long *build_time)
{
    if (argc == VLK_LIBELAB_CHECK) {
        fill_kernel_locator(begin);
        fill_kernel_locator(end);
        *build_time = kernel_build_time();
    } else if (argc > 0) {
        vlk_library_elaboration_failed("libvlkcrt");
    }
    return 0;
}

}  // extern "C"
