/* Boot file of the save-image hooks test executable, in the shape of a
 * generated one: the init function elaborates the run-time library and
 * registers a save-image hook before and after the image is written; the run
 * function tells what save-image-hook answered while the image was built and
 * what it answers now. */
#include <llincludes.h>

#include "vlk/runtime.h"

#define IMAGE_LENGTH 64000000
#define USE_IMAGE 1

/* Symbols and answers of the executable's own, in its data. */
enum { HOOK_BEFORE, HOOK_AFTER, SAVE_IMAGE_HOOK, ANSWER_DURING_BUILD, STATE_WORDS };
static LL_object state[STATE_WORDS];

static LL_object print_line(const char *text)
{
    fprintf(vlkstdout, "%s\n", text);
    return 0;
}

static LL_object before_hook(LL_object self, long argc, ...) { return print_line("before-save hook"); }
static LL_object after_hook(LL_object self, long argc, ...) { return print_line("after-start hook"); }

static LL_object save_image_hook(int argc, LL_object a, LL_object b, LL_object c, LL_object d)
{
    LL_object f = ll_symbol_function(state[SAVE_IMAGE_HOOK]);
    return argc ? LL_FUNCALL(f, argc, a, b, c, d) : LL_FUNCALL(f, 0);
}

static LL_object ll_initapp(void)
{
    ll_check_in_roots(state, STATE_WORDS, VLK_SEG_PRIVATE_DATA);
    vlk_elaborate_one_library("libvlkrt", llo_libvlkrt_elaborate_libvlkrt, 0);
    state[HOOK_BEFORE] = vlk_string2symbol("test.before-save");
    state[HOOK_AFTER] = vlk_string2symbol("test.after-start");
    state[SAVE_IMAGE_HOOK] = vlk_string2symbol("save-image-hook");
    vlk_elab_make_symbol_function(state[HOOK_BEFORE], before_hook, ll_int2obj(0));
    vlk_elab_make_symbol_function(state[HOOK_AFTER], after_hook, ll_int2obj(0));
    state[ANSWER_DURING_BUILD] = save_image_hook(4, vlk_keyword(0, ll_make_string_copying_c("add-before")),
                                                 state[HOOK_BEFORE],
                                                 vlk_keyword(0, ll_make_string_copying_c("add-after")),
                                                 state[HOOK_AFTER]);
    return 0;
}

static LL_object ll_runapp(void)
{
    fprintf(vlkstdout, "during the build: %s\n", state[ANSWER_DURING_BUILD] ? "t" : "()");
    fprintf(vlkstdout, "now: %s\n", save_image_hook(0, 0, 0, 0, 0) ? "t" : "()");
    fflush(vlkstdout);
    return 0;
}

static char *message = "Welcome to the save-image hooks test.";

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
    ll_liblocv[ll_liblocc++] = llo_libvlkrt_elaborate_libvlkrt;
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
