// The apply family: Velk functions written in the kernel that spread a list or
// a vector onto a call of up to 60 arguments.
#include <cstdarg>

#include "roots.h"
#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/modules.h"
#include "vlk/roots.h"
#include "vlk/symbols.h"

namespace {

// The symbols LL_DEFUN defined, kept alive by a root; the first empty word
// ends them (the count is not a C variable, which a restore would lose).
constexpr int kMaxDefinitions = 12;
LL_object defined[kMaxDefinitions];

int defined_count()
{
    int n = 0;
    while (n < kMaxDefinitions && defined[n]) n++;
    return n;
}

LL_object functionp_symbol;

// The arguments being assembled: elements beyond the 60th are counted only.
LL_object argument_vector[LL_MAX_SPREAD_ARGS];

struct Assembly {
    long n = 0;
    void add(LL_object v)
    {
        if (n < LL_MAX_SPREAD_ARGS) argument_vector[n] = v;
        n++;
    }
};

// Who reports: the entry's symbol as package and name.
struct Entry {
    const char *package, *name;
};
constexpr Entry kApply{nullptr, "apply"}, kPercentApply{nullptr, "%apply"}, kArrayApply{"internal", "array-apply"},
    kPercentArrayApply{"internal", "%array-apply"}, kArrayApply0{"internal", "array-apply0"};
constexpr Entry kApplyN[] = {{"internal", "apply0"}, {"internal", "apply1"}, {"internal", "apply2"},
                             {"internal", "apply3"}, {"internal", "apply4"}, {"internal", "apply5"}};

LL_object report(Entry e, const char *message, LL_object value)
{
    return ll_lisp_error(e.package, e.name, nullptr, message, value, LL_object(0));
}

// Calls with the assembled arguments, or reports a total beyond 60.
LL_object call_assembled(Entry e, LL_object f, const Assembly &a)
{
    if (a.n > LL_MAX_SPREAD_ARGS)
        return ll_lisp_error(e.package, e.name, "internal", "apply-too-many-args", ll_int2obj(a.n),
                             ll_int2obj(LL_MAX_SPREAD_ARGS), LL_object(0));
    return ll_array_apply(f, a.n, argument_vector);
}

// The count and function checks of the verifying entries; true when they pass
// (otherwise *result holds what the report answered).
bool verified(Entry e, long argc, LL_object f, LL_object *result)
{
    if (argc < 2) {
        *result = llabc_argument_fault(ll_symbol_from_strings(e.package, e.name), 2, -1, argc);
        return false;
    }
    if (!ll_functionp(f)) {
        *result = report(e, "errfun", f);
        return false;
    }
    return true;
}

// function, a1 .. ak, list: the list must be proper when checked.
LL_object spread_list(Entry e, bool check, long argc, va_list ap)
{
    LL_object f = va_arg(ap, LL_object);
    Assembly a;
    for (long i = 1; i < argc - 1; i++) a.add(va_arg(ap, LL_object));
    LL_object list = argc > 1 ? va_arg(ap, LL_object) : 0;
    LL_object tail = list;
    if (check) {
        for (; ll_consp(tail); tail = ll_cdr(tail)) a.add(ll_car(tail));
        if (tail) return report(e, "errbal", list);
    } else {
        for (; tail; tail = ll_cdr(tail)) a.add(ll_car(tail));
    }
    return call_assembled(e, f, a);
}

// function, a1 .. ak, vector.
LL_object spread_vector(Entry e, long argc, va_list ap)
{
    LL_object f = va_arg(ap, LL_object);
    Assembly a;
    for (long i = 1; i < argc - 1; i++) a.add(va_arg(ap, LL_object));
    LL_object v = argc > 1 ? va_arg(ap, LL_object) : 0;
    if (ll_thing_clan(v) != LL_CW_VECTOR) return report(e, "errvec", v);
    for (size_t i = 0; i < ll_vector_length(v); i++) a.add(ll_row_ref(v, i));
    return call_assembled(e, f, a);
}

#define VLK_VA_ENTRY(entry_name, body)                      \
    extern "C" LL_object entry_name(LL_object, long argc, ...) \
    {                                                       \
        va_list ap;                                         \
        va_start(ap, argc);                                 \
        LL_object result = body;                            \
        va_end(ap);                                         \
        return result;                                      \
    }

LL_object checked_apply(Entry e, long argc, va_list ap, bool vector)
{
    va_list peek;
    va_copy(peek, ap);
    LL_object f = argc > 0 ? va_arg(peek, LL_object) : 0;
    va_end(peek);
    LL_object result;
    if (!verified(e, argc, f, &result)) return result;
    return vector ? spread_vector(e, argc, ap) : spread_list(e, true, argc, ap);
}

VLK_VA_ENTRY(vlk_apply, checked_apply(kApply, argc, ap, false))
VLK_VA_ENTRY(vlk_percent_apply, spread_list(kPercentApply, true, argc, ap))
VLK_VA_ENTRY(vlk_apply0, spread_list(kApplyN[0], false, argc, ap))
VLK_VA_ENTRY(vlk_apply1, spread_list(kApplyN[1], false, argc, ap))
VLK_VA_ENTRY(vlk_apply2, spread_list(kApplyN[2], false, argc, ap))
VLK_VA_ENTRY(vlk_apply3, spread_list(kApplyN[3], false, argc, ap))
VLK_VA_ENTRY(vlk_apply4, spread_list(kApplyN[4], false, argc, ap))
VLK_VA_ENTRY(vlk_apply5, spread_list(kApplyN[5], false, argc, ap))
VLK_VA_ENTRY(vlk_array_apply, checked_apply(kArrayApply, argc, ap, true))
VLK_VA_ENTRY(vlk_percent_array_apply, spread_vector(kPercentArrayApply, argc, ap))

// function, vector: the vector's own words are the arguments.
LL_object spread_vector_in_place(va_list ap)
{
    LL_object f = va_arg(ap, LL_object);
    LL_object v = va_arg(ap, LL_object);
    long n = long(ll_vector_length(v));
    if (n > LL_MAX_SPREAD_ARGS)
        return ll_lisp_error(kArrayApply0.package, kArrayApply0.name, "internal", "apply-too-many-args",
                             ll_int2obj(n), ll_int2obj(LL_MAX_SPREAD_ARGS), LL_object(0));
    return ll_array_apply(f, n, ll_row_words(v));
}

VLK_VA_ENTRY(vlk_array_apply0, spread_vector_in_place(ap))

struct Definition {
    Entry entry;
    LL_code code;
};

}  // namespace

extern "C" {

void LL_DEFUN(const char *package, const char *name, LL_code code)
{
    int n = defined_count();
    if (n == kMaxDefinitions) vlk_abort("defun 438");
    vlk::check_in_root_once(defined, kMaxDefinitions, VLK_SEG_PRIVATE_BSS);
    LL_object sym = ll_symbol_from_strings(package, name);
    defined[n] = sym;
    vlk_proclaim_elaborating_library_pointer(reinterpret_cast<const void *>(code), VLK_SEG_PRIVATE_CODE);
    ll_set_symbol_function(sym, lli_make_function(code, 0, 0));
}

void ll_init_apply(void)
{
    const Definition table[] = {
        {kApply, vlk_apply},
        {kPercentApply, vlk_percent_apply},
        {kApplyN[0], vlk_apply0},
        {kApplyN[1], vlk_apply1},
        {kApplyN[2], vlk_apply2},
        {kApplyN[3], vlk_apply3},
        {kApplyN[4], vlk_apply4},
        {kApplyN[5], vlk_apply5},
        {kArrayApply, vlk_array_apply},
        {kPercentArrayApply, vlk_percent_array_apply},
        {kArrayApply0, vlk_array_apply0},
    };
    vlk_library_elaboration_starting("libvlkcrt");
    for (const Definition &d : table) LL_DEFUN(d.entry.package, d.entry.name, d.code);
    vlk_library_elaboration_ending("libvlkcrt");
}

LL_object ll_functionp(LL_object x)
{
    return LL_SFUNCALL(vlk_symbol_by_name(&functionp_symbol, "functionp"), 1, x);
}

}  // extern "C"
