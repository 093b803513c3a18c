/* Boot file of the interactive programs: ivelk (the kernel, libvlkrt,
 * libvlkeval and libvlkdev) and, built with VLK_RUNTIME_ONLY, vrt (the kernel
 * and libvlkrt alone). The heap image is kept in the executable's data: the
 * first start builds and saves it, the next ones restore it. The top-level
 * module vlkrune is elaborated at every start and runs the loop. */
#include <llincludes.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vlk/runtime.h"
#ifndef VLK_RUNTIME_ONLY
#include "vlk/dev.h"
#include "vlk/eval.h"
#endif

/* Room for the heap after the libraries' elaboration (about 1.4 MB with
 * libvlkrt alone), with margin. */
#ifdef VLK_RUNTIME_ONLY
#define IMAGE_LENGTH 4000000
#else
#define IMAGE_LENGTH 16000000
#endif
#define USE_IMAGE 1

LL_object llo_vlkrune_elaborate_vlkrune(LL_object self, long argc);
#ifdef VLK_TEST_MODULE
/* A test build elaborates one module of its own after the libraries. */
LL_object llo_vrtspin_elaborate_vrtspin(LL_object self, long argc);
#endif

/* The Velk libraries, elaborated in this order when the image is built. */
static const struct {
    const char *name;
    LL_library_locator entry;
} velk_libraries[] = {
    {"libvlkrt", llo_libvlkrt_elaborate_libvlkrt},
#ifndef VLK_RUNTIME_ONLY
    {"libvlkeval", llo_libvlkeval_elaborate_libvlkeval},
    {"libvlkdev", llo_libvlkdev_elaborate_libvlkdev},
#endif
};
#define VELK_LIBRARY_COUNT (sizeof velk_libraries / sizeof *velk_libraries)

/* A library's build stamp, as the image code reads it from its entry. */
static unsigned long build_stamp(LL_library_locator entry)
{
    VlkLibraryRecord record;
    return vlk_locate_library(entry, &record) ? record.build_time : 0;
}

/* Each library is dated by its build stamp; vlkrune by 0, for the file of
 * the program itself. */
static LL_object ll_initapp(void)
{
    for (unsigned long i = 0; i < VELK_LIBRARY_COUNT; i++)
        vlk_elaborate_one_library(velk_libraries[i].name, velk_libraries[i].entry,
                                  build_stamp(velk_libraries[i].entry));
#ifdef VLK_TEST_MODULE
    elaborate_one_module("vrtspin", llo_vrtspin_elaborate_vrtspin, 0);
#endif
    return 0;
}

static LL_object ll_runapp(void)
{
    elaborate_one_module("vlkrune", llo_vlkrune_elaborate_vlkrune, 0);
    return 0;
}

static struct {
    long for_alignment;
    char as_a_string[IMAGE_LENGTH + PRE_STATIC_HEAP_BUFFER_SIZE + POST_STATIC_HEAP_BUFFER_SIZE];
} image = {0, IMAGE_MARK};

int VlkInit(int argc, char **argv, char **envp)
{
    LL_library_locator libraries[1 + VELK_LIBRARY_COUNT] = {llo_libvlkcrt_elaborate_libvlkcrt};
    for (unsigned long i = 0; i < VELK_LIBRARY_COUNT; i++) libraries[1 + i] = velk_libraries[i].entry;
    return ll_application_main(USE_IMAGE, IMAGE_LENGTH + PRE_STATIC_HEAP_BUFFER_SIZE + POST_STATIC_HEAP_BUFFER_SIZE,
                               (Image *)image.as_a_string, ll_initapp, ll_runapp, "Welcome to Korvel Velk.", argc,
                               argv, envp, (int)(1 + VELK_LIBRARY_COUNT), libraries, PRE_STATIC_HEAP_BUFFER_SIZE,
                               POST_STATIC_HEAP_BUFFER_SIZE);
}

/* VLK_DIR, the directory of the system init file, when the environment does
 * not give it and the program is the build's own (VLK_BUILD_DIR, its
 * programs directory): the build directory, so that the programs run from the
 * build tree without installing. Any other copy needs VLK_DIR, as the
 * start-up asks. */
static void default_vlk_dir(void)
{
#ifdef VLK_BUILD_DIR
    char path[PATH_MAX], programs[PATH_MAX];
    if (getenv("VLK_DIR")) return;
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || !realpath(VLK_BUILD_DIR "/programs", programs)) return;
    path[n] = 0;
    char *slash = strrchr(path, '/');
    if (!slash) return;
    *slash = 0;
    if (strcmp(path, programs) == 0) setenv("VLK_DIR", VLK_BUILD_DIR, 0);
#endif
}

int main(int argc, char **argv, char **envp)
{
    default_vlk_dir();
    int status = VlkInit(argc, argv, envp);
    VlkFinish();
    return status;
}
