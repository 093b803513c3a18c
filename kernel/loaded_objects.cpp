// The address ranges of loaded objects, from the dynamic loader's program
// headers: a shared object moves as a whole, so every address inside it is
// attributed to it, whatever section the linker put it in.
#include "loaded_objects.h"

#include <link.h>

#include <algorithm>

namespace vlk {

namespace {

struct Search {
    uintptr_t address;
    ObjectRanges *out;
    bool found;
};

void widen(uintptr_t &low, uintptr_t &high, uintptr_t a, uintptr_t b)
{
    low = std::min(low, a);
    high = std::max(high, b);
}

int visit(struct dl_phdr_info *info, size_t, void *data)
{
    auto *s = static_cast<Search *>(data);
    ObjectRanges r = {info->dlpi_addr, UINTPTR_MAX, 0, UINTPTR_MAX, 0};
    bool contains = false;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
        uintptr_t low = info->dlpi_addr + ph.p_vaddr, high = low + ph.p_memsz - 1;
        if (ph.p_flags & PF_X)
            widen(r.code_low, r.code_high, low, high);
        else
            widen(r.data_low, r.data_high, low, high);
        contains |= s->address >= low && s->address <= high;
    }
    if (!contains) return 0;
    *s->out = r;
    s->found = true;
    return 1;
}

}  // namespace

bool loaded_object_ranges(uintptr_t a, ObjectRanges *out)
{
    Search s = {a, out, false};
    dl_iterate_phdr(visit, &s);
    return s.found;
}

}  // namespace vlk
