/* Boot file of the image test executables, in the shape of a generated one:
 * the image area in initialised data, the init function that elaborates the
 * test library and keeps state of the executable's own, the run function
 * that prints the state, VlkInit and main. */
#include <llincludes.h>

#include "imgtest.h"

#ifndef IMAGE_LENGTH
#define IMAGE_LENGTH 4000000
#endif
#define USE_IMAGE 1

/* State of the executable's own, in its data (which never moves). */
static LL_object exe_state;

static LL_object ll_initapp(void)
{
    ll_check_in_roots(&exe_state, 1, VLK_SEG_PRIVATE_DATA);
    exe_state = ll_make_string_copying_c("state kept by the executable");
    vlk_elaborate_one_library("libimgtest", llo_libimgtest_elaborate_libimgtest, imgtest_stamp);
    return 0;
}

static LL_object ll_runapp(void)
{
    fprintf(vlkstdout, "run: %s\n", ll_string_chars(exe_state));
    imgtest_report(vlkstdout);
    fflush(vlkstdout);
    return 0;
}

static char *message = "Welcome to the image test.";

static struct {
    long for_alignment;
    char as_a_string[IMAGE_LENGTH + PRE_STATIC_HEAP_BUFFER_SIZE + POST_STATIC_HEAP_BUFFER_SIZE];
} image = {0, IMAGE_MARK};

#define LL_LIBLOCC 2

int VlkInit(int argc, char **argv, char **envp)
{
    int ll_liblocc = 0;
    LL_library_locator ll_liblocv[LL_LIBLOCC + 1];
    ll_liblocv[ll_liblocc++] = llo_libvlkcrt_elaborate_libvlkcrt;
    ll_liblocv[ll_liblocc++] = llo_libimgtest_elaborate_libimgtest;
    return ll_application_main(USE_IMAGE, IMAGE_LENGTH + PRE_STATIC_HEAP_BUFFER_SIZE + POST_STATIC_HEAP_BUFFER_SIZE,
                               (Image *)image.as_a_string, ll_initapp, ll_runapp, message, argc, argv, envp,
                               ll_liblocc, ll_liblocv, PRE_STATIC_HEAP_BUFFER_SIZE, POST_STATIC_HEAP_BUFFER_SIZE);
}

int main(int argc, char **argv, char **envp)
{
    int status = VlkInit(argc, argv, envp);
    VlkFinish();
    return status;
}
