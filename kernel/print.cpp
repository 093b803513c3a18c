// The kernel's own printer and dump, usable when Velk code may not be: in
// traces, in the undefined function's report and in frame listings. Printing
// is bounded by three limits: nesting depth, elements per list, vector or
// field list, and values per top-level call.
#include <cstdio>
#include <cstring>

#include "gc_stack.h"
#include "roots.h"
#include "vlk/calls.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/numbers.h"
#include "vlk/print.h"
#include "vlk/stack.h"
#include "vlk/symbols.h"

namespace {

// The limits as fixnums, in a root once llo_print_control has set them, so
// that limits set while an image is built hold in every restored process.
struct Limits {
    LL_object depth, width, tokens;
} limits = {ll_int2obj(5), ll_int2obj(10), ll_int2obj(1000)};

long print_depth() { return long(ll_obj2int(limits.depth)); }
long print_width() { return long(ll_obj2int(limits.width)); }
long print_tokens() { return long(ll_obj2int(limits.tokens)); }

// One top-level print: the values printed so far, and whether the token limit
// has stopped it.
struct Printing {
    FILE *file;
    long tokens = 0;
    bool abandoned = false;
};

void prin(Printing &p, LL_object x, long depth);

void print_word(FILE *file, LL_object x) { fprintf(file, "#p%08lx", (unsigned long)x); }

// The symbol's package path, then its name.
void print_symbol(Printing &p, LL_object s, long depth)
{
    VLK_CHECK_NATIVE_STACK();
    LL_object package = ll_symbol_package(s);
    if (package) {
        if (ll_thing_clan(package) == LL_CW_SYMBOL) {
            print_symbol(p, package, depth);
        } else {
            fputs("<strange package: ", p.file);
            prin(p, package, depth);
            fputc('>', p.file);
        }
        fputc('.', p.file);
    }
    fwrite(ll_symbol_name_chars(s), 1, ll_symbol_name_length(s), p.file);
}

bool quote_symbol_p(LL_object x)
{
    return ll_thing_clan(x) == LL_CW_SYMBOL && !ll_symbol_package(x) && ll_symbol_name_length(x) == 5 &&
           memcmp(ll_symbol_name_chars(x), "quote", 5) == 0;
}

void print_list(Printing &p, LL_object x, long depth)
{
    LL_object rest = ll_cdr(x);
    if (quote_symbol_p(ll_car(x)) && ll_thing_clan(rest) == LL_CW_CONS && !ll_cdr(rest)) {
        fputc('\'', p.file);
        prin(p, ll_car(rest), depth);
        return;
    }
    fputc('(', p.file);
    for (long n = 0;; n++) {
        if (n == print_width()) {
            fputs("...", p.file);
            break;
        }
        prin(p, ll_car(x), depth);
        if (p.abandoned) return;
        x = ll_cdr(x);
        if (!x) break;
        if (ll_thing_clan(x) != LL_CW_CONS) {
            fputs(" . ", p.file);
            prin(p, x, depth);
            break;
        }
        fputc(' ', p.file);
    }
    if (!p.abandoned) fputc(')', p.file);
}

void print_vector(Printing &p, LL_object x, long depth)
{
    fputs("#(", p.file);
    size_t n = ll_vector_length(x);
    for (size_t i = 0; i < n && !p.abandoned; i++) {
        if (i) fputc(' ', p.file);
        if (long(i) == print_width()) {
            fputs("...", p.file);
            break;
        }
        prin(p, ll_row_ref(x, i), depth);
    }
    if (!p.abandoned) fputc(')', p.file);
}

// Prints fields first to first + n - 1, each after a space; false once the
// shared width count cuts the list (" ..." written).
bool print_fields(Printing &p, LL_object f, size_t first, size_t n, long &count, long depth)
{
    for (size_t i = 0; i < n; i++) {
        if (count++ == print_width()) {
            fputs(" ...", p.file);
            return false;
        }
        fputc(' ', p.file);
        prin(p, ll_row_ref(f, first + i), depth);
        if (p.abandoned) return false;
    }
    return true;
}

// The code word is a machine address, never a value, and prints as one.
void print_function(Printing &p, LL_object f, long depth)
{
    size_t system, user;
    if (ll_row_clan_word(f) == LL_CW_SMALL_FUNCTION) {
        system = ll_words_for_bytes(ll_row_length(f)) - 1;
        user = 0;
    } else {
        system = size_t(llv_len_function_system_fields(f)) / VLK_WORD_BYTES;
        user = size_t(llv_len_function_user_fields(f)) / VLK_WORD_BYTES;
    }
    size_t first = ll_row_clan_word(f) == LL_CW_SMALL_FUNCTION ? 1 : 2;
    fputs("<function code: ", p.file);
    print_word(p.file, ll_row_ref(f, 0));
    fputs(" system-fields:", p.file);
    long count = 0;
    if (print_fields(p, f, first, system, count, depth)) {
        fputs(" user-fields:", p.file);
        print_fields(p, f, first + system, user, count, depth);
    }
    if (p.abandoned) return;
    print_word(p.file, f);
    fputc('>', p.file);
}

void print_row(Printing &p, LL_object x, long depth)
{
    fprintf(p.file, "<#p%08lx clan %d, length %u,", (unsigned long)x, int(ll_row_clan_word(x) >> 2),
            ll_row_length(x));
    size_t n = ll_words_for_bytes(ll_row_length(x));
    for (size_t i = 0; i < n && !p.abandoned; i++) {
        if (long(i) >= print_width() - 2) {
            fputs(" ...", p.file);
            break;
        }
        fprintf(p.file, " %d:", int(i));
        prin(p, ll_row_ref(x, i), depth);
    }
    if (!p.abandoned) fputc('>', p.file);
}

void prin(Printing &p, LL_object x, long depth)
{
    VLK_CHECK_NATIVE_STACK();
    if (p.abandoned) return;
    if (++p.tokens > print_tokens()) {
        p.abandoned = true;
        return;
    }
    if (++depth > print_depth()) {
        fputc('&', p.file);
        return;
    }
    FILE *file = p.file;
    // Big-ints and ratios have no case of their own: they print as rows.
    switch (ll_thing_clan(x)) {
    case LL_CW_INT: fprintf(file, "%ld", long(ll_obj2int(x))); break;
    case LL_CW_CHAR: {
        unsigned c = ll_obj2char(x);
        if (c >= 32 && c <= 127) fprintf(file, "#\\%c", int(c));
        else fprintf(file, "#\\x%lx", (unsigned long)c);
        break;
    }
    case LL_CW_NOT_AN_OBJECT: print_word(file, x); break;
    case LL_CW_NULL: fputs("()", file); break;
    case LL_CW_SYMBOL: print_symbol(p, x, depth); break;
    case LL_CW_KEYWORD:
        print_symbol(p, ll_keyword_symbol(x), depth);
        fputc(':', file);
        break;
    case LL_CW_FLOAT: fprintf(file, "%f", ll_float_value(x)); break;
    case LL_CW_STRING:
        fputc('"', file);
        fwrite(ll_string_chars(x), 1, ll_string_length(x), file);
        fputc('"', file);
        break;
    case LL_CW_VECTOR: print_vector(p, x, depth); break;
    case LL_CW_CONS: print_list(p, x, depth); break;
    case LL_CW_FUNCTION:
    case LL_CW_SMALL_FUNCTION:
    case LL_CW_UNDEFINED_FUNCTION: print_function(p, x, depth); break;
    case LL_CW_UNDEF: fputs("<undef>", file); break;
    default: print_row(p, x, depth);
    }
}

// ---- dump

constexpr int kDumpIndentLimit = 40;
constexpr int kDumpIndentStep = 7;

void dump(FILE *file, LL_object x, int indent)
{
    VLK_CHECK_NATIVE_STACK();
    LL_object clan = ll_thing_clan(x);
    if (clan == LL_CW_INT) {
        fprintf(file, "%ld\n", long(ll_obj2int(x)));
    } else if (clan == LL_CW_NOT_AN_OBJECT) {
        fprintf(file, "       #p%08lx  not a Velk object\n", (unsigned long)x);
    } else if (clan == LL_CW_CHAR) {
        unsigned c = ll_obj2char(x);
        if (c >= 32 && c <= 127) fprintf(file, "#\\%c\n", int(c));
        else fprintf(file, "       #p%08lx  is perhaps a <char>\n", (unsigned long)x);
    } else if (clan == LL_CW_NULL) {
        fprintf(file, "       #p%08lx  ()\n", (unsigned long)x);
    } else if (clan == LL_CW_UNDEF) {
        fprintf(file, "       #p%08lx  undef\n", (unsigned long)x);
    } else if (indent >= kDumpIndentLimit) {
        fputs("...\n", file);
    } else {
        fprintf(file, "       #p%08lx\n", (unsigned long)x);
        fprintf(file, "%*sclan   %d\n", indent, "", int(ll_row_clan_word(x) >> 2));
        fprintf(file, "%*slength %u\n", indent, "", ll_row_length(x));
        size_t n = ll_words_for_bytes(ll_row_length(x));
        for (size_t i = 0; i < n; i++) {
            fprintf(file, "%*spointer%2d ", indent, "", int(i));
            dump(file, ll_row_ref(x, i), indent + kDumpIndentStep);
        }
    }
}

}  // namespace

extern "C" {

void ll_prin_object(FILE *file, LL_object x)
{
    Printing p{file};
    prin(p, x, 0);
    if (p.abandoned) fputs("...etc...", file);
    fflush(file);
}

void ll_print_object(FILE *file, LL_object x)
{
    ll_prin_object(file, x);
    fputc('\n', file);
    fflush(file);
}

LL_object llo_prin_object(LL_object x)
{
    ll_prin_object(vlkstdout, x);
    return x;
}

LL_object llo_print_object(LL_object x)
{
    ll_print_object(vlkstdout, x);
    return x;
}

LL_object llo_print_control(LL_object depth, LL_object width, LL_object tokens)
{
    vlk::check_in_root_once(&limits.depth, sizeof limits / VLK_WORD_BYTES, VLK_SEG_PRIVATE_DATA);
    limits = {depth, width, tokens};
    return 0;
}

void ll_dump_object(FILE *file, LL_object x)
{
    dump(file, x, kDumpIndentStep);
    fflush(file);
}

LL_object llo_dump_object(LL_object x)
{
    ll_dump_object(vlkstdout, x);
    return x;
}

// Every word of the native stack from this frame to the bottom that is a row
// start, with the row, on the trace output: which rows the stack keeps.
void vlk_print_stack_roots(void)
{
    vlk::StackRanges ranges = vlk::stack_ranges(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    for (int k = 0; k < ranges.count; k++)
        for (uintptr_t slot = ranges.from[k]; slot + VLK_WORD_BYTES <= ranges.to[k]; slot += VLK_WORD_BYTES) {
            LL_object word = *reinterpret_cast<const LL_object *>(slot);
            if (!ll_rowp(word)) continue;
            fprintf(vlktraceout, "stack slot 0x%08lx references 0x%08lx\n", (unsigned long)slot, (unsigned long)word);
            ll_print_object(vlktraceout, word);
        }
}

}  // extern "C"
