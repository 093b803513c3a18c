// The symbols the kernel names directly, interned once at kernel start into
// words 0 to 14 of vlkcrtbss (word 5 unused) and into llsym_errudf.
#include "vlk/symbols.h"
#include "vlk/errors.h"
#include "vlk/roots.h"
#include "vlk/state.h"

namespace {

struct KernelSymbol {
    int word;
    const char *name;
};

constexpr KernelSymbol kKernelSymbols[] = {
    {VLK_BSS_CATCH, "catch"},
    {VLK_BSS_DYNAMIC_LET, "dynamic-let"},
    {VLK_BSS_ERROR, "error"},
    {VLK_BSS_ERRUDV, "errudv"},
    {VLK_BSS_ERRUDG, "internal.errudg"},
    {VLK_BSS_ERRORWNA, "internal.errorwna"},
    {VLK_BSS_LL_BREAK, "system.ll_break"},
    {VLK_BSS_LL_SIGPIPE, "system.ll_sigpipe"},
    {VLK_BSS_LL_MERRO, "system.ll_merro"},
    {VLK_BSS_UNWIND_PROTECT, "unwind-protect"},
    {VLK_BSS_COMPILED, "compiled"},
    {VLK_BSS_TOPLEVEL_TAG, "system.toplevel-tag"},
    {VLK_BSS_STACK_BOTTOM_GC, "internal.*stack-bottom-gc*"},
    {VLK_BSS_GC, "gc"},
};

}  // namespace

extern "C" {

LL_object llsym_errudf;

void ll_init_static_symbols(void)
{
    for (const KernelSymbol &k : kKernelSymbols) {
        ll_check_in_roots(&vlkcrtbss[k.word], 1, VLK_SEG_PUBLIC_BSS);
        vlkcrtbss[k.word] = vlk_string2symbol(k.name);
    }
    ll_check_in_roots(&llsym_errudf, 1, VLK_SEG_PUBLIC_BSS);
    llsym_errudf = vlk_string2symbol("errudf");
}

}  // extern "C"
