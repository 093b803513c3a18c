// The kernel's entry points into the Velk error system: argument-count faults
// through internal.errorwna, every other error through `error`.
#include <cstdarg>

#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "vlk/symbols.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/state.h"
#include "vlk/symbols.h"

namespace {

// `error` takes the caller, the message and at most 57 values.
constexpr int kMaxErrorValues = 57;

// Before the kernel's symbols exist no Velk code can take an error: it ends
// the process with the kernel's fatal message.
LL_object kernel_symbol(int word, const char *what)
{
    LL_object sym = vlkcrtbss[word];
    if (sym == 0) vlk_fatal(what);
    return sym;
}

}  // namespace

extern "C" {

LL_object llabc_argument_fault(LL_object name, long minimum, long maximum, long given)
{
    LL_object sym = kernel_symbol(VLK_BSS_ERRORWNA, "wrong number of arguments");
    return LL_SFUNCALL(sym, 4, name, ll_int2obj(ll_wrap30(minimum)), ll_int2obj(ll_wrap30(maximum)),
                       ll_int2obj(ll_wrap30(given)));
}

LL_object ll_user_error(LL_object caller, LL_object message, LL_object value)
{
    LL_object sym = kernel_symbol(VLK_BSS_ERROR, "error before the kernel's symbols exist");
    ll_an_error_occured();
    return LL_SFUNCALL(sym, 3, caller, message, value);
}

LL_object ll_runtime_error(const char *message)
{
    LL_object sym = kernel_symbol(VLK_BSS_ERROR, message);
    ll_an_error_occured();
    LL_object caller = ll_make_string_copying_c("velk runtime");
    LL_object text = ll_make_string_copying_c(message);
    return LL_SFUNCALL(sym, 3, caller, text, LL_object(0));
}

LL_object ll_lisp_error(const char *caller_package, const char *caller_name, const char *message_package,
                        const char *message_name, ...)
{
    LL_object sym = kernel_symbol(VLK_BSS_ERROR, message_name);
    ll_an_error_occured();
    LL_object args[2 + kMaxErrorValues];
    long n = 2;
    va_list ap;
    va_start(ap, message_name);
    for (LL_object v = va_arg(ap, LL_object); v != 0; v = va_arg(ap, LL_object))
        if (n < 2 + kMaxErrorValues) args[n++] = v;
    va_end(ap);
    args[0] = ll_symbol_from_strings(caller_package, caller_name);
    args[1] = ll_symbol_from_strings(message_package, message_name);
    return ll_array_apply(ll_symbol_function(sym), n, args);
}

}  // extern "C"
