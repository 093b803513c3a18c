// Function objects and small functions: their constructors, closure copies,
// field lengths, and the kernel's own undefined function.
#include <cstdarg>

#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/roots.h"
#include "vlk/state.h"

namespace {

// A function row starts with two words: the code pointer, then the address where its user fields
// begin; the system fields lie between that header and the user fields.
constexpr long kFunctionHeaderBytes = 2 * VLK_WORD_BYTES;  // code pointer and user-field address
// The undefined function lists the arguments of calls with at most this many.
constexpr long kMaxListedArguments = 19;

LL_object *W(LL_object row) { return reinterpret_cast<LL_object *>(row); }

void proclaim_code(LL_code code)
{
    vlk_proclaim_elaborating_library_pointer(reinterpret_cast<const void *>(code), VLK_SEG_PRIVATE_CODE);
}

void set_fields(LL_object row, long first, long n, LL_object value)
{
    for (long i = 0; i < n; i++) W(row)[first + i] = value;
}

// Bytes from the row start to the user-field address, less the header: with s = 3 and 8-byte
// words, word 1 holds f + 16 + 24, so this answers 40 - 16 = 24.
long system_field_bytes(LL_object f) { return long(W(f)[1] - f) - kFunctionHeaderBytes; }
long user_field_bytes(LL_object f) { return long(f + ll_row_length(f) - W(f)[1]); }

}  // namespace

extern "C" {

LL_object lli_make_function(LL_code code, long s, long u)
{
    // The fields are left as lli_make_array gives them; only the two header words are set here.
    LL_object f = lli_make_array(kFunctionHeaderBytes + VLK_WORD_BYTES * (s + u), LL_CW_FUNCTION);
    W(f)[0] = reinterpret_cast<LL_object>(code);
    // With s = 2 and 8-byte words, the user fields start at f + 16 + 16 = f + 32.
    W(f)[1] = f + kFunctionHeaderBytes + VLK_WORD_BYTES * s;
    return f;
}

LL_object vlk_elab_make_initialized_function(LL_code code, long s, long u)
{
    proclaim_code(code);
    LL_object f = lli_make_function(code, s, u);
    // Only the s system fields, from word 2 on, are set to 0; the user fields are left as they
    // are.
    set_fields(f, 2, s, 0);
    return f;
}

LL_object vlk_elab_make_symbol_function(LL_object symbol, LL_code code, LL_object s_fixnum)
{
    LL_object f = vlk_elab_make_initialized_function(code, ll_obj2int(s_fixnum), 0);
    ll_set_symbol_function(symbol, f);
    return f;
}

LL_object vlk_elab_make_initialized_smallfunction(LL_code code, long n)
{
    proclaim_code(code);
    // A small function has a single header word, the code, then its n fields, with no user-field
    // address.
    LL_object f = lli_make_array(VLK_WORD_BYTES * (1 + n), LL_CW_SMALL_FUNCTION);
    W(f)[0] = reinterpret_cast<LL_object>(code);
    set_fields(f, 1, n, 0);
    return f;
}

LL_object abc_copy_function(LL_object t)
{
    long s = system_field_bytes(t) / VLK_WORD_BYTES;
    // With no system fields the same function is answered; otherwise a new row with the same code
    // and field counts is made.
    if (s == 0) return t;
    return lli_make_function(ll_function_code(t), s, user_field_bytes(t) / VLK_WORD_BYTES);
}

// Both lengths are in bytes, not words.
long llv_len_function_system_fields(LL_object f) { return system_field_bytes(f); }
long llv_len_function_user_fields(LL_object f) { return user_field_bytes(f); }

void ll_init_function(void)
{
    // The slot is checked in as a root before the function is stored in it.
    ll_check_in_roots(&vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION], 1, VLK_SEG_PUBLIC_BSS);
    LL_object f = lli_make_function(ll_initial_undefined_function, 0, 0);
    // The row keeps its length but gets the undefined-function header in place of the function
    // one.
    ll_set_row_header(f, ll_row_length(f), LL_CW_UNDEFINED_FUNCTION);
    vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION] = f;
}

void ll_set_undefined_function(LL_object f) { vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION] = f; }

LL_object ll_initial_undefined_function(LL_object self, long argc, ...)
{
    // vlktraceout points at stdout while the message is printed and is put back before returning.
    FILE *saved_trace = vlktraceout;
    FILE *out = vlkstdout;
    vlktraceout = out;
    fprintf(out, ";;; *** Undefined function called.\n");
    fprintf(out, ";;; *** To debug, consider setting a breakpoint at 0x%lx.\n",
            (unsigned long)reinterpret_cast<uintptr_t>(&ll_initial_undefined_function));
    fprintf(out, ";;; *** The function called is: ");
    ll_prin_object(out, self);
    fprintf(out, "\n");
    // With more than 19 arguments neither the count nor the arguments are printed.
    if (argc <= kMaxListedArguments) {
        fprintf(out, ";;; *** There were %ld arguments passed:\n", argc);
        va_list ap;
        va_start(ap, argc);
        for (long i = 0; i < argc; i++) {
            fprintf(out, ";;; *** Argument #%ld : ", i);
            ll_prin_object(out, va_arg(ap, LL_object));
            fprintf(out, "\n");
        }
        va_end(ap);
    }
    fprintf(out, ";;; *** Continuing execution returning nil.\n");
    fflush(out);
    vlktraceout = saved_trace;
    return 0;
}

}  // extern "C"
