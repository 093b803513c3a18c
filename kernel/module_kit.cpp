// The module kit: the literal-text writer and the elaboration steps shared by
// every hand-written module and library entry.
#include "vlk/module_kit.h"

#include <cstring>

namespace {

using vlk::kit::Lit;

// Literal text longer than this many chunks is not written by hand.
constexpr long kMaxChunks = 256;

// Writes literal text into out, or only counts its bytes when out is null.
struct Writer {
    unsigned char *out;
    long n;

    void byte(unsigned b)
    {
        if (out) out[n] = (unsigned char)b;
        n++;
    }
    void bytes(const void *p, long k)
    {
        if (out) memcpy(out + n, p, size_t(k));
        n += k;
    }
    void number(unsigned long v)
    {
        unsigned w = unsigned(v + VLK_LITERAL_NUMBER_BIAS) & 0xFFFF;
        byte(w >> 8);
        byte(w & 255);
    }
    void string(const char *s, long k)
    {
        byte('3');
        number((unsigned long)k);
        bytes(s, k);
    }
    // "a.b.c": c in package b in package a.
    void symbol(const char *dotted, long k)
    {
        long dot = k - 1;
        while (dot > 0 && dotted[dot] != '.') dot--;
        if (dot <= 0) {
            byte('?');
            string(dotted, k);
        } else {
            byte('@');
            symbol(dotted, dot);
            string(dotted + dot + 1, k - dot - 1);
        }
    }
    void literal(const Lit &l)
    {
        switch (l.kind) {
        case 's': symbol(l.text, long(strlen(l.text))); break;
        case 'k':
            byte('<');
            number(1);
            string(l.text, long(strlen(l.text)));
            break;
        case 't': string(l.text, long(strlen(l.text))); break;
        case 'f':
            byte('6');
            number(uint32_t(l.n) >> 16);
            number(uint32_t(l.n) & 0xFFFF);
            break;
        case 'c':
            byte('=');
            number(0);
            number((unsigned long)l.n);
            break;
        case 'd': {
            char b[8];
            ll_copy_float_to_string(&l.d, b);
            byte('2');
            bytes(b, 8);
            break;
        }
        default: byte('>');
        }
    }
    void text(const Lit *a, long na, const Lit *b, long nb)
    {
        byte('0');
        number((unsigned long)(na + nb));
        for (long i = 0; i < na; i++) literal(a[i]);
        for (long i = 0; i < nb; i++) literal(b[i]);
        byte('!');
    }
};

}  // namespace

namespace vlk::kit {

LL_object literal_text(const Lit *a, long na, const Lit *b, long nb)
{
    Writer count = {nullptr, 0};
    count.text(a, na, b, nb);
    LL_object s = lli_make_raw_string(count.n);
    Writer w = {ll_row_bytes(s), 0};
    w.text(a, na, b, nb);
    return s;
}

LL_object decode_text(LL_object text)
{
    long n = long(ll_string_length(text));
    if (n > kMaxChunks * VLK_LITERAL_CHUNK_BYTES) vlk_fatal("literal text too long");
    const char *chunks[kMaxChunks];
    const char *base = reinterpret_cast<const char *>(ll_row_bytes(text));
    for (long i = 0; i * VLK_LITERAL_CHUNK_BYTES < n; i++) chunks[i] = base + i * VLK_LITERAL_CHUNK_BYTES;
    return ll_decode_literals(chunks);
}

LL_object elaborate(const Module &m, long argc)
{
    enum { ERROR_TAG, NAME, LEVEL, APPENDED };
    if (argc != 0) return llabc_argument_fault(ll_symbol_from_strings(nullptr, m.name), 0, 0, argc);
    ll_check_in_module_root(m.cell);
    const Lit appended[APPENDED] = {sym("internal.*error-tag*"), sym(m.name), m.level ? sym(m.level) : nil()};
    *m.cell = decode_text(literal_text(m.literals, m.count, appended, APPENDED));
    LL_object v = *m.cell;
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer)) return ll_last_throw_value();
    ll_push_catch_frame(lit(v, m.count + ERROR_TAG), buffer);
    m.body(v);
    // Hand-written code has no code bounds: its code size is 0.
    ll_register_module_level(lit(v, m.count + NAME), 0, lit(v, m.count + LEVEL));
    *m.cell = ll_shrink_literals(v, ll_int2obj(m.used));
    ll_pop_catch_frame();
    return *m.cell;
}

LL_object elaborate_library(const char *name, const Unit *units, long n, unsigned long build_time,
                            void (*begin_locator)(LL_object *), void (*end_locator)(LL_object *), long argc,
                            LL_object *begin, LL_object *end, unsigned long *stamp)
{
    if (argc == VLK_LIBELAB_CHECK) {
        begin_locator(begin);
        end_locator(end);
        *stamp = build_time;
    } else if (argc > 0) {
        vlk_library_elaboration_failed(name);
    } else {
        vlk_library_elaboration_starting(name);
        for (long i = 0; i < n; i++) elaborate_one_module(units[i].name, units[i].function, units[i].build_time);
        vlk_library_elaboration_ending(name);
        ll_register_module_level(ll_make_string_copying_c(name), 0, 0);
    }
    return 0;
}

void fill_locator(LL_object *record, const void *private_bss, const void *exported_bss, const void *private_data,
                  const void *exported_data, void (*private_text)(), void (*exported_text)(), const char *name)
{
    record[VLK_LOCATOR_ZERO] = 0;
    record[VLK_LOCATOR_PRIVATE_BSS] = LL_object(private_bss);
    record[VLK_LOCATOR_EXPORTED_BSS] = LL_object(exported_bss);
    record[VLK_LOCATOR_PRIVATE_DATA] = LL_object(private_data);
    record[VLK_LOCATOR_EXPORTED_DATA] = LL_object(exported_data);
    record[VLK_LOCATOR_PRIVATE_TEXT] = LL_object(private_text);
    record[VLK_LOCATOR_EXPORTED_TEXT] = LL_object(exported_text);
    record[VLK_LOCATOR_NAME] = LL_object(name);
}

}  // namespace vlk::kit
