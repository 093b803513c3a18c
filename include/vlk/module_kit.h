// The shape of every library module written by hand in C++, the same as a
// compiled one to the kernel: literal text decoded into a literal vector held
// in a root cell, an elaboration function llo_<m>_elaborate_<m> that binds the
// module's functions to their symbols and runs its top-level forms, and a
// library entry llo_<lib>_elaborate_<lib> with its two locators.
//
// A module reads as the list of its definitions:
//
//   #include "vlk/module_kit.h"
//   namespace {
//   using namespace vlk::kit;
//   VLK_LITERALS(sym("equal"), sym("<int>"), sym("n"), elab(str("only while elaborating")))
//
//   // (double n): twice the fixnum n.
//   VLK_DEFUN(twice, "double", Word n)
//   {
//       if (!ll_fixnump(n)) return not_a(SELF, SYM("<int>"), SYM("n"), n);
//       return call(SYM("equal"), n, n) ? ll_int2obj(2 * ll_obj2int(n)) : 0;
//   }
//
//   void top_level() { ll_global_set(SYM("*doubled*"), 0); }
//   }  // namespace
//   VLK_MODULE(mymod, "standard", top_level)
//
// Literals are declared once, by kind and text, and named by them in the code
// (SYM, KEY, STR, FLT): a name missing from the list does not compile. Those
// marked elab() serve only the elaboration and are dropped at its end. Every
// VLK_DEFUN is bound to its symbol, in order, before the top-level forms run;
// its parameters give its arity (Word required, Opt optional, Rest the rest,
// an optional leading Self the function object called), and the argument count
// is checked and the arguments unpacked for it. The kit appends the function
// names and three literals of its own: internal.*error-tag*, the module name
// and its level. No Velk value lives in C++ memory.
//
// A library:
//
//   VLK_MODULE_DECLARE(mymod)
//   const vlk::kit::Unit units[] = {VLK_UNIT(mymod, 1700000000)};
//   VLK_LIBRARY(libmy, 1700000000, units)
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <string_view>
#include <utility>

#include "vlk/kit_calls.h"
#include "vlkcrt.h"

namespace vlk::kit {

// One literal of a module's table.
struct Lit {
    char kind;  // 's' symbol "pkg.name", 'k' keyword, 't' string, 'f' fixnum, 'c' character, 'd' float, 'n' ()
    const char *text;
    long n;
    double d;
    bool elab_only;
};
constexpr Lit sym(const char *dotted) { return {'s', dotted, 0, 0, false}; }
constexpr Lit kw(const char *name) { return {'k', name, 0, 0, false}; }
constexpr Lit str(const char *text) { return {'t', text, 0, 0, false}; }
constexpr Lit fix(long n) { return {'f', nullptr, n, 0, false}; }
constexpr Lit chr(unsigned char c) { return {'c', nullptr, c, 0, false}; }
constexpr Lit flt(double d) { return {'d', nullptr, 0, d, false}; }
constexpr Lit nil() { return {'n', nullptr, 0, 0, false}; }
// A literal that serves only the elaboration.
constexpr Lit elab(Lit l)
{
    l.elab_only = true;
    return l;
}

// A module's table starts with a blank entry, so that it is never empty; the
// literal vector holds the literals used by the functions first, in their
// order, then those marked elab(); slot_of is a literal's index there.
// Not constexpr: a constant lookup that reaches it does not compile.
void literal_not_declared_in_the_modules_VLK_LITERALS();
constexpr Lit blank() { return {'x', "", 0, 0, false}; }
template <size_t N> consteval long kept_count(const Lit (&table)[N])
{
    long kept = 0;
    for (size_t j = 1; j < N; j++) kept += !table[j].elab_only;
    return kept;
}
template <size_t N> consteval long slot_of(const Lit (&table)[N], size_t i)
{
    long before = 0;
    for (size_t j = 1; j < i; j++) before += table[j].elab_only == table[i].elab_only;
    return table[i].elab_only ? kept_count(table) + before : before;
}
template <size_t N> consteval long index_of(const Lit (&table)[N], char kind, const char *text)
{
    for (size_t i = 1; i < N; i++)
        if (table[i].kind == kind && std::string_view(table[i].text) == text) return slot_of(table, i);
    literal_not_declared_in_the_modules_VLK_LITERALS();
    return -1;
}
template <size_t N> consteval long index_of_float(const Lit (&table)[N], double d)
{
    for (size_t i = 1; i < N; i++)
        if (table[i].kind == 'd' && table[i].d == d) return slot_of(table, i);
    literal_not_declared_in_the_modules_VLK_LITERALS();
    return -1;
}

// A module's state outside the heap: its literal-vector cell (a root) and
// whether its elaboration is running, for the literal checks.
struct ModuleState {
    LL_object vector;
    bool elaborating;
};

// Literal i of a module. A literal dropped when the elaboration ended is
// refused in every build (the test costs nothing for kept literals); debug
// builds also check the index against the vector.
template <long I, long Kept> inline LL_object literal(const ModuleState &m)
{
    if (I >= Kept && !m.elaborating) vlk_fatal("literal used after elaboration");
#ifndef NDEBUG
    if (size_t(I) >= ll_vector_length(m.vector)) vlk_fatal("literal index beyond the literal vector");
#endif
    return ll_row_ref(m.vector, size_t(I));
}

// One function of a module's table.
struct Fn {
    const char *name;
    LL_code code;
};

// The function registry: VLK_DEFUN specialises Defined<k> for the k-th
// function of the file, and VLK_MODULE gathers them in order.
template <template <int> class Defined, int... K>
consteval std::array<Fn, sizeof...(K)> function_table(std::integer_sequence<int, K...>)
{
    return {Fn{Defined<K>::type::name, &entry<typename Defined<K>::type>}...};
}

struct Module {
    const char *name;
    const char *level;
    const Lit *literals;
    long count;
    long kept;
    const Fn *functions;
    long function_count;
    ModuleState *state;
    void (*top_level)();
};
// The steps of a module's elaboration function.
LL_object elaborate(const Module &m, long argc);

// The steps of a module part's elaboration: those of a module without its
// catch frame and its registration, which the module that runs it makes.
void elaborate_part(const Module &m);

// The literal text of a module's literal vector, as a compiler writes it
// ("0", the count, the blocks, "!"), in a Velk string: the kept literals, the
// elaboration-only ones, the function names, then the kit's own three.
LL_object literal_text(const Module &m);
// The literal text of a plain table of literals, in its order.
LL_object literal_text(const Lit *table, long n);
// Decodes a literal text held in a Velk string.
LL_object decode_text(LL_object text);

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

}  // namespace vlk::kit

// The module's literals, its state and its function registry; first in the
// module's anonymous namespace.
#define VLK_LITERALS(...)                                                                                \
    constexpr ::vlk::kit::Lit literals[] = {::vlk::kit::blank(), __VA_ARGS__};                                                \
    ::vlk::kit::ModuleState module_state;                                                                \
    constexpr int function_counter_base = __COUNTER__;                                                   \
    template <int K> struct Defined;

#define VLK_LIT_AT(index)                                                                                \
    (::vlk::kit::literal<(index), ::vlk::kit::kept_count(literals)>(module_state))
#define SYM(dotted) VLK_LIT_AT(::vlk::kit::index_of(literals, 's', dotted))
#define KEY(name) VLK_LIT_AT(::vlk::kit::index_of(literals, 'k', name))
#define STR(text) VLK_LIT_AT(::vlk::kit::index_of(literals, 't', text))
#define FLT(d) VLK_LIT_AT(::vlk::kit::index_of_float(literals, d))

// A Velk function: VLK_DEFUN(c_name, "velk-name", parameters) { body }.
// In the body, SELF is the function's name symbol (the caller of its errors),
// interned at its first use into a root cell: one load after that.
#define VLK_DEFUN(c_name, velk_name, ...)                                                                \
    struct c_name {                                                                                      \
        static constexpr const char *name = velk_name;                                                   \
        static LL_object body(__VA_ARGS__);                                                              \
    };                                                                                                   \
    template <> struct Defined<__COUNTER__ - function_counter_base - 1> {                                \
        using type = c_name;                                                                             \
    };                                                                                                   \
    LL_object c_name::body(__VA_ARGS__)

#define SELF (VLK_NAMED(name))

// The code of function objects a module makes at run time (closures), not
// bound to any symbol: VLK_ENTRY(c_name, "velk-name", parameters) { body }
// with VLK_DEFUN's parameters; &entry<c_name> is the code, and velk-name the
// name under which a wrong argument count is reported (SELF in the body).
#define VLK_ENTRY(c_name, velk_name, ...)                                                                \
    struct c_name {                                                                                      \
        static constexpr const char *name = velk_name;                                                   \
        static LL_object body(__VA_ARGS__);                                                              \
    };                                                                                                   \
    LL_object c_name::body(__VA_ARGS__)

// The record of a module or module part, in the function that elaborates it.
#define VLK_MODULE_RECORD(c_name, level, top_level)                                                      \
    static constexpr auto functions = ::vlk::kit::function_table<Defined>(                               \
        std::make_integer_sequence<int, __COUNTER__ - function_counter_base - 1>{});                     \
    static const ::vlk::kit::Module module = {#c_name,                                                  \
                                              level,                                                     \
                                              literals + 1,                                              \
                                              long(sizeof literals / sizeof *literals) - 1,              \
                                              ::vlk::kit::kept_count(literals),                          \
                                              functions.data(),                                          \
                                              long(functions.size()),                                    \
                                              &module_state,                                             \
                                              top_level};

// The module's elaboration function; after the anonymous namespace.
#define VLK_MODULE(c_name, level, top_level)                                                             \
    extern "C" LL_object llo_##c_name##_elaborate_##c_name(LL_object, long argc)                        \
    {                                                                                                    \
        VLK_MODULE_RECORD(c_name, level, top_level)                                                      \
        return ::vlk::kit::elaborate(module, argc);                                                      \
    }

// A module too large for one file is written as parts: each part file has
// its own VLK_LITERALS and functions and ends with VLK_MODULE_PART(part,
// top_level), after its anonymous namespace; the module's top-level forms
// run each part with vlk_part_<part>() at its place (declared by
// VLK_PART_DECLARE), inside the module's own catch frame.
#define VLK_MODULE_PART(c_name, top_level)                                                               \
    void vlk_part_##c_name()                                                                             \
    {                                                                                                    \
        VLK_MODULE_RECORD(c_name, nullptr, top_level)                                                    \
        ::vlk::kit::elaborate_part(module);                                                              \
    }
#define VLK_PART_DECLARE(c_name) void vlk_part_##c_name();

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
