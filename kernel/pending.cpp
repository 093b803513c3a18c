// Minimal forms of entry points that the kernel calls before the subsystems
// that own them exist. Each is weak: the real definition takes its place.
#include "pending.h"

#include "vlk/state.h"

extern "C" {


}  // extern "C"

// ---- The kernel printer, for the values the start-up prints (strings, lists
// and fixnums), until the full printer exists.
#include <cstdio>

#include "vlk/heap.h"
#include "vlk/print.h"

extern "C" {

__attribute__((weak)) void ll_prin_object(FILE *file, LL_object x)
{
    if (x == 0) {
        fputs("()", file);
    } else if (ll_fixnump(x)) {
        fprintf(file, "%ld", long(ll_obj2int(x)));
    } else if (ll_stringp(x)) {
        fprintf(file, "\"%s\"", ll_string_chars(x));
    } else if (ll_consp(x)) {
        fputc('(', file);
        for (LL_object l = x;; l = ll_cdr(l)) {
            ll_prin_object(file, ll_car(l));
            if (!ll_cdr(l)) break;
            if (!ll_consp(ll_cdr(l))) {
                fputs(" . ", file);
                ll_prin_object(file, ll_cdr(l));
                break;
            }
            fputc(' ', file);
        }
        fputc(')', file);
    } else {
        fprintf(file, "#<%ld 0x%lx>", long(ll_object_clan(x) >> 2), (unsigned long)x);
    }
}

__attribute__((weak)) void ll_print_object(FILE *file, LL_object x)
{
    ll_prin_object(file, x);
    fputc('\n', file);
    fflush(file);
}

}  // extern "C"
