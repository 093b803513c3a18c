// A small library in the shape of a compiled one, for the heap image tests:
// its entry answers the protocol, and its one module keeps state in a root
// cell of the library: a list of strings and a code-pointer row that points
// into the library's code.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "imgtest.h"
#include "vlkcrt.h"
#include "vlk/flags.h"
#include "vlk/library.h"

namespace {

// Segment samples: objects of the library's own (an exported one that the
// executable refers to would answer its copy in the executable).
long sample_private_bss, sample_public_bss;
long sample_private_data = 1, sample_public_data = 1;
void sample_private_text() {}
void sample_public_text() {}

// The module's state, a registered root: the item list, its length, the
// last item and the code-pointer row.
enum { kItems, kCount, kLast, kCodeRow, kStateWords };
LL_object state[kStateWords];

const char *greeting() { return "greetings from the library"; }

// The hooks the kernel calls by name, defined as Velk functions whose code is
// in this library.
LL_object before_save(LL_object, long, ...)
{
    fprintf(vlkstdout, "before-save hook\n");
    return 0;
}

LL_object after_save(LL_object, long, ...)
{
    fprintf(vlkstdout, "after-save hook\n");
    return 0;
}

// Function objects, small and undefined functions hold code in word 0; the
// test's code-pointer rows in every word.
LL_object codeptr_clans(LL_object, long, ...)
{
    LL_object list = ll_make_cons(ll_make_cons(ll_int2obj(LL_CLAN_CODEPTR_VECTOR), ll_int2obj(-1)), 0);
    for (int clan : {LL_CLAN_UNDEFINED_FUNCTION, LL_CLAN_SMALL_FUNCTION, LL_CLAN_FUNCTION})
        list = ll_make_cons(ll_make_cons(ll_int2obj(clan), ll_int2obj(0)), list);
    return list;
}

// The defined symbols, kept alive as a module's literal vector keeps its own.
LL_object defined[3];
int defined_count;

void define(const char *dotted, LL_code code)
{
    if (defined_count == 0) ll_check_in_roots(defined, 3, VLK_SEG_PRIVATE_BSS);
    defined[defined_count++] = vlk_string2symbol(dotted);
    vlk_elab_make_symbol_function(defined[defined_count - 1], code, ll_int2obj(0));
}

LL_object str(const char *s) { return ll_make_string_copying_c(s); }

long flag_number(const char *name, long fallback)
{
    LL_object v = ll_get_flag(str(name));
    return ll_stringp(v) ? atol(ll_string_chars(v)) : fallback;
}

// Item i is a string of `width` characters beginning with its number.
void item_text(char *buf, long width, long i)
{
    memset(buf, '.', size_t(width));
    buf[width] = 0;
    char head[32];
    int n = snprintf(head, sizeof head, "item-%07ld", i);
    memcpy(buf, head, size_t(n) < size_t(width) ? size_t(n) : size_t(width));
}

constexpr long kWidth = 100;
constexpr long kItemBytes = 32 + 112;  // a cons cell and a 101-byte string's cell

LL_object elaborate_imgstate(LL_object, long)
{
    ll_check_in_roots(state, kStateWords, VLK_SEG_PRIVATE_BSS);
    define("internal.perform-calls-before-save-image", before_save);
    define("internal.perform-calls-after-save-image", after_save);
    define("internal.codeptr-clans-indices", codeptr_clans);
    long count = flag_number("state-bytes", 20 * kItemBytes) / kItemBytes;
    char buf[kWidth + 1];
    for (long i = count - 1; i >= 0; i--) {
        item_text(buf, kWidth, i);
        state[kItems] = ll_make_cons(str(buf), state[kItems]);
        if (i == count - 1) state[kLast] = ll_car(state[kItems]);
    }
    state[kCount] = ll_int2obj(count);
    // A kernel setting made while the heap is built, which a restore keeps.
    llo_print_control(ll_int2obj(4), ll_int2obj(3), ll_int2obj(1000));
    LL_object row = lli_make_array(VLK_WORD_BYTES, LL_CW_CODEPTR_VECTOR);
    ll_row_set(row, 0, reinterpret_cast<LL_object>(&greeting));
    vlk_proclaim_elab_lib_code_ptr(reinterpret_cast<void *>(&greeting));
    state[kCodeRow] = row;
    return 0;
}

// Root ranges registered more than once.
long doubled_roots()
{
    struct Seen {
        LL_object *addresses[4096];
        long n, doubled;
    };
    static Seen seen;
    seen.n = seen.doubled = 0;
    vlk_map_roots(
        [](LL_object *address, long, long, void *) {
            for (long i = 0; i < seen.n; i++)
                if (seen.addresses[i] == address) seen.doubled++;
            if (seen.n < 4096) seen.addresses[seen.n++] = address;
        },
        nullptr);
    return seen.doubled;
}

// The kernel's state in this process: the collector's switch, the print
// limits, doubled roots, and what n garbage conses do to the heap.
void report_kernel_state(FILE *out, long n)
{
    fprintf(out, "collections enabled: %d\n", ll_gc_enable_p());
    LL_object list = 0;
    for (long i = 4; i > 0; i--) list = ll_make_cons(ll_int2obj(i), list);
    fprintf(out, "print: ");
    ll_print_object(out, list);
    fprintf(out, "doubled roots: %ld\n", doubled_roots());
    long heap = lli_total_heap_length(), collections = lli_total_of_alloc_gc();
    for (long i = 0; i < n; i++) ll_make_cons(0, 0);
    fprintf(out, "%ld garbage conses: heap grew by %ld KB in %ld collections\n", n,
            (lli_total_heap_length() - heap) / 1024, lli_total_of_alloc_gc() - collections);
}

void fill_locator(LL_object *record)
{
    record[0] = 0;
    record[1] = reinterpret_cast<LL_object>(&sample_private_bss);
    record[2] = reinterpret_cast<LL_object>(&sample_public_bss);
    record[3] = reinterpret_cast<LL_object>(&sample_private_data);
    record[4] = reinterpret_cast<LL_object>(&sample_public_data);
    record[5] = reinterpret_cast<LL_object>(&sample_private_text);
    record[6] = reinterpret_cast<LL_object>(&sample_public_text);
    record[7] = reinterpret_cast<LL_object>("libimgtest");
}

}  // namespace

extern "C" {

const unsigned long imgtest_stamp = IMGTEST_STAMP;

LL_object llo_libimgtest_elaborate_libimgtest(LL_object, long argc, LL_object *begin, LL_object *end,
                                              unsigned long *build_time)
{
    if (argc == VLK_LIBELAB_CHECK) {
        fill_locator(begin);
        fill_locator(end);
        *build_time = imgtest_stamp;
    } else if (argc > 0) {
        vlk_library_elaboration_failed("libimgtest");
    } else {
        vlk_library_elaboration_starting("libimgtest");
        elaborate_one_module("imgstate", elaborate_imgstate, imgtest_stamp);
        vlk_library_elaboration_ending("libimgtest");
    }
    return 0;
}

void imgtest_report(FILE *out)
{
    LL_object items = state[kItems];
    fprintf(out, "items %ld, first %.12s, last %.12s\n", long(ll_obj2int(state[kCount])),
            items ? ll_string_chars(ll_car(items)) : "-", state[kLast] ? ll_string_chars(state[kLast]) : "-");
    auto code = reinterpret_cast<const char *(*)()>(ll_row_ref(state[kCodeRow], 0));
    fprintf(out, "code pointer: %s\n", code());
    long garbage = flag_number("kernel-state", -1);
    if (garbage >= 0) report_kernel_state(out, garbage);
    if (ll_get_flag_values(str("verify")) == ll_int2obj(0)) return;
    char buf[kWidth + 1];
    long i = 0;
    for (LL_object l = items; l; l = ll_cdr(l), i++) {
        item_text(buf, kWidth, i);
        if (strcmp(ll_string_chars(ll_car(l)), buf) != 0) {
            fprintf(out, "item %ld differs\n", i);
            return;
        }
    }
    fprintf(out, "verified %ld items\n", i);
}

}  // extern "C"
