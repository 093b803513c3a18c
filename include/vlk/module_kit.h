// The shape of every library module written by hand in C++, the same as a
// compiled one to the kernel: literal text decoded into a literal vector held
// in a root cell, an elaboration function llo_<m>_elaborate_<m>, and a
// library entry llo_<lib>_elaborate_<lib> with its two locators.
//
// One module file:
//
//   #include "vlk/module_kit.h"
//   namespace {
//   enum { L_FOO, L_BAR, L_NOTE };                // one index per literal
//   const vlk::kit::Lit literals[] = {vlk::kit::sym("foo"), vlk::kit::sym("bar"),
//                                     vlk::kit::str("only while elaborating")};
//   LL_object v;                                  // the literal-vector cell
//   LL_object foo(LL_object self, long argc, ...)
//   {
//       LL_object a[1];
//       VLK_ARGUMENTS(argc, a, vlk::kit::lit(v, L_FOO));
//       return LL_SFUNCALL(vlk::kit::lit(v, L_BAR), 1, a[0]);  // through the symbol
//   }
//   void body(LL_object v) { vlk::kit::defun(v, L_FOO, foo); /* top-level forms */ }
//   }
//   VLK_MODULE(mymod, "standard", literals, L_NOTE, v, body)
//
// One library file:
//
//   VLK_MODULE_DECLARE(mymod)
//   const vlk::kit::Unit units[] = {VLK_UNIT(mymod, 1700000000)};
//   VLK_LIBRARY(libmy, 1700000000, units)
//
// The functions use the literals before the fourth argument of VLK_MODULE
// (here L_NOTE); those from it on serve only the elaboration and are dropped
// after it, except symbols. The kit appends three more: internal.*error-tag*, the module
// name and its level. No Velk value lives in C++ memory.
#pragma once

#include <cstdarg>

#include "vlkcrt.h"

namespace vlk::kit {

// One literal of a module's table.
struct Lit {
    char kind;  // 's' symbol "pkg.name", 'k' keyword, 't' string, 'f' fixnum, 'c' character, 'd' float, 'n' ()
    const char *text;
    long n;
    double d;
};
constexpr Lit sym(const char *dotted) { return {'s', dotted, 0, 0}; }
constexpr Lit kw(const char *name) { return {'k', name, 0, 0}; }
constexpr Lit str(const char *text) { return {'t', text, 0, 0}; }
constexpr Lit fix(long n) { return {'f', nullptr, n, 0}; }
constexpr Lit chr(unsigned char c) { return {'c', nullptr, c, 0}; }
constexpr Lit flt(double d) { return {'d', nullptr, 0, d}; }
constexpr Lit nil() { return {'n', nullptr, 0, 0}; }

// The literal text of a vector of the literals of a, then those of b, as a
// compiler writes it ("0", the count, the blocks, "!"), in a Velk string.
LL_object literal_text(const Lit *a, long na, const Lit *b, long nb);
// Decodes a literal text held in a Velk string.
LL_object decode_text(LL_object text);

struct Module {
    const char *name;
    const char *level;
    const Lit *literals;
    long count;
    long used;
    LL_object *cell;
    void (*body)(LL_object literals);
};
// The steps of a module's elaboration function.
LL_object elaborate(const Module &m, long argc);

struct Unit {
    const char *name;
    LL_elaboration_function function;
    unsigned long build_time;
};
// The body of a library entry.
LL_object elaborate_library(const char *name, const Unit *units, long n, unsigned long build_time,
                            void (*begin_locator)(LL_object *), void (*end_locator)(LL_object *), long argc,
                            LL_object *begin, LL_object *end, unsigned long *stamp);
// Fills a locator record with one sample address per segment of the library.
void fill_locator(LL_object *record, const void *private_bss, const void *exported_bss, const void *private_data,
                  const void *exported_data, void (*private_text)(), void (*exported_text)(), const char *name);

inline LL_object lit(LL_object vector, long i) { return ll_row_ref(vector, size_t(i)); }
// Binds an exported function to its symbol, literal i.
inline LL_object defun(LL_object vector, long i, LL_code code)
{
    return vlk_elab_make_symbol_function(lit(vector, i), code, ll_int2obj(0));
}

}  // namespace vlk::kit

// In an entry (self, argc, ...) of fixed arity: checks argc against the length
// of the array a, reporting a wrong count under name, then reads the arguments.
#define VLK_ARGUMENTS(argc, a, name)                                                                     \
    do {                                                                                                 \
        constexpr long n_ = long(sizeof a / sizeof *a);                                                  \
        if ((argc) != n_) return llabc_argument_fault(name, n_, n_, argc);                               \
        va_list ap_;                                                                                     \
        va_start(ap_, argc);                                                                             \
        for (LL_object & x_ : a) x_ = va_arg(ap_, LL_object);                                            \
        va_end(ap_);                                                                                     \
    } while (0)

#define VLK_MODULE(c_name, level, literals, used, cell, body)                                            \
    extern "C" LL_object llo_##c_name##_elaborate_##c_name(LL_object, long argc)                        \
    {                                                                                                    \
        static const vlk::kit::Module module = {#c_name, level, literals,                              \
                                                long(sizeof literals / sizeof *literals), used, &cell, body}; \
        return vlk::kit::elaborate(module, argc);                                                        \
    }

#define VLK_MODULE_DECLARE(c_name) extern "C" LL_object llo_##c_name##_elaborate_##c_name(LL_object, long);
#define VLK_UNIT(c_name, build_time) {#c_name, llo_##c_name##_elaborate_##c_name, build_time}

// The library's segment samples (the image code finds each segment around its
// sample) and its two locators, then its entry.
#define VLK_LIBRARY(lib, build_time, units)                                                              \
    static int aa_##lib##_private_bss;                                                                   \
    int aa_##lib##_exported_bss;                                                                         \
    static int aa_##lib##_private_data = 1;                                                              \
    int aa_##lib##_exported_data = 1;                                                                    \
    static void aa_##lib##_private_text() {}                                                             \
    extern "C" void aa_##lib##_exported_text() {}                                                        \
    extern "C" void ll_##lib##_begin_locator(LL_object *r)                                               \
    {                                                                                                    \
        vlk::kit::fill_locator(r, &aa_##lib##_private_bss, &aa_##lib##_exported_bss,                     \
                               &aa_##lib##_private_data, &aa_##lib##_exported_data,                      \
                               aa_##lib##_private_text, aa_##lib##_exported_text, #lib);                 \
    }                                                                                                    \
    extern "C" void ll_##lib##_end_locator(LL_object *r) { ll_##lib##_begin_locator(r); }                \
    extern "C" LL_object llo_##lib##_elaborate_##lib(LL_object, long argc, LL_object *begin, LL_object *end, \
                                                     unsigned long *stamp)                               \
    {                                                                                                    \
        return vlk::kit::elaborate_library(#lib, units, long(sizeof units / sizeof *units), build_time,  \
                                           ll_##lib##_begin_locator, ll_##lib##_end_locator, argc, begin, end, \
                                           stamp);                                                       \
    }
