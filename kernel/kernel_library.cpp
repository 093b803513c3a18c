// The kernel's own library entry and locators: libvlkcrt elaborates nothing
// (the kernel initializes itself) but answers probes and locates its segments.
#include <dlfcn.h>
#include <sys/stat.h>

#include "vlk/modules.h"

namespace {

// Samples of the kernel's own segments: objects of the library's own. An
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

}  // namespace

extern "C" {

// Both records hold the same samples: the image code takes each segment's
// range from the loaded object around its sample.
void ll_commonrt_begin_locator(LL_object *record)
{
    record[VLK_LOCATOR_ZERO] = 0;
    record[VLK_LOCATOR_PRIVATE_BSS] = reinterpret_cast<LL_object>(&kernel_private_bss);
    record[VLK_LOCATOR_EXPORTED_BSS] = reinterpret_cast<LL_object>(&kernel_public_bss);
    record[VLK_LOCATOR_PRIVATE_DATA] = reinterpret_cast<LL_object>(&kernel_private_data);
    record[VLK_LOCATOR_EXPORTED_DATA] = reinterpret_cast<LL_object>(&kernel_public_data);
    record[VLK_LOCATOR_PRIVATE_TEXT] = reinterpret_cast<LL_object>(&kernel_private_text);
    record[VLK_LOCATOR_EXPORTED_TEXT] = reinterpret_cast<LL_object>(&kernel_public_text);
    record[VLK_LOCATOR_NAME] = reinterpret_cast<LL_object>("libvlkcrt");
}

void ll_commonrt_end_locator(LL_object *record) { ll_commonrt_begin_locator(record); }

LL_object llo_libvlkcrt_elaborate_libvlkcrt(LL_object, long argc, LL_object *begin, LL_object *end,
                                            unsigned long *build_time)
{
    if (argc == VLK_LIBELAB_CHECK) {
        ll_commonrt_begin_locator(begin);
        ll_commonrt_end_locator(end);
        *build_time = kernel_build_time();
    } else if (argc > 0) {
        vlk_library_elaboration_failed("libvlkcrt");
    }
    return 0;
}

}  // extern "C"
