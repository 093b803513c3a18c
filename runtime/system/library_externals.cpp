// Module vlklibexte: the error and warning bits of the kernel's image status,
// and argv.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

// The kernel reports these bits at the end of an image build (the build fails
// when the error bit is set).
VLK_DEFUN(an_error_occured, "_ll_an_error_occured")
{
    ll_an_error_occured();
    return 0;
}

VLK_DEFUN(a_warning_occured, "_ll_a_warning_occured")
{
    ll_a_warning_occured();
    return 0;
}

// The whole command line, program name first, as new strings.
VLK_DEFUN(argv, "argv") { return vlk_argv(); }

void top_level() {}

}  // namespace

VLK_MODULE(vlklibexte, "standard", top_level)
