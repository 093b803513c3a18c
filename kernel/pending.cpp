// Minimal forms of entry points that the allocator and the start-up need
// before the dynamic stack and the error path exist: until then an error ends
// the process with the kernel's fatal message.
#include "vlk/errors.h"
#include "vlk/kernel_io.h"

extern "C" {

LL_object ll_runtime_error(const char *message) { vlk_fatal(message); }

// Weak, so that the symbol table and the error path replace them when linked.
__attribute__((weak)) LL_object ll_user_error(LL_object, LL_object, LL_object) { vlk_fatal("error"); }
__attribute__((weak)) LL_object ll_symbol_from_strings(const char *, const char *) { return 0; }

void ll_emergency_exit(void)
{
    vlk_errprintf("** ll_emergency_exit: emergency exit tag not found, quitting\n");
    ll_out(1);
}

}  // extern "C"
