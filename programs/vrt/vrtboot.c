/* Boot file of vrt, the run-time library's own interactive program: the
 * kernel and libvlkrt, a heap image kept in the executable's data (built and
 * saved at the first start, restored at the next ones), and the top-level
 * module vrtrune, elaborated at every start, which runs the library's
 * read-eval-print loop. */
#include <llincludes.h>

#include "vlk/runtime.h"

/* Room for the heap of libvlkrt after its elaboration (about 1.4 MB), with
 * margin. */
#define IMAGE_LENGTH 4000000
#define USE_IMAGE 1

LL_object llo_vrtrune_elaborate_vrtrune(LL_object self, long argc);
#ifdef VRT_TEST_MODULE
/* A test build elaborates one module of its own after the library. */
LL_object llo_vrtspin_elaborate_vrtspin(LL_object self, long argc);
#endif

/* The library's build stamp, as the image code reads it from its entry. */
static unsigned long build_stamp(LL_library_locator entry)
{
    VlkLibraryRecord record;
    return vlk_locate_library(entry, &record) ? record.build_time : 0;
}

/* Each unit is dated by its library's build stamp; vrtrune by 0, for the
 * file of vrt itself. */
static LL_object ll_initapp(void)
{
    vlk_elaborate_one_library("libvlkrt", llo_libvlkrt_elaborate_libvlkrt,
                              build_stamp(llo_libvlkrt_elaborate_libvlkrt));
#ifdef VRT_TEST_MODULE
    elaborate_one_module("vrtspin", llo_vrtspin_elaborate_vrtspin, 0);
#endif
    return 0;
}

static LL_object ll_runapp(void)
{
    elaborate_one_module("vrtrune", llo_vrtrune_elaborate_vrtrune, 0);
    return 0;
}

static struct {
    long for_alignment;
    char as_a_string[IMAGE_LENGTH + PRE_STATIC_HEAP_BUFFER_SIZE + POST_STATIC_HEAP_BUFFER_SIZE];
} image = {0, IMAGE_MARK};

#define LL_LIBLOCC 2

int VlkInit(int argc, char **argv, char **envp)
{
    LL_library_locator libraries[LL_LIBLOCC] = {llo_libvlkcrt_elaborate_libvlkcrt, llo_libvlkrt_elaborate_libvlkrt};
    return ll_application_main(USE_IMAGE, IMAGE_LENGTH + PRE_STATIC_HEAP_BUFFER_SIZE + POST_STATIC_HEAP_BUFFER_SIZE,
                               (Image *)image.as_a_string, ll_initapp, ll_runapp, "Welcome to Korvel Velk.", argc,
                               argv, envp, LL_LIBLOCC, libraries, PRE_STATIC_HEAP_BUFFER_SIZE,
                               POST_STATIC_HEAP_BUFFER_SIZE);
}

int main(int argc, char **argv, char **envp)
{
    int status = VlkInit(argc, argv, envp);
    VlkFinish();
    return status;
}
