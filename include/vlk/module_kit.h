// The shape of a hand-written library module, the same as a compiled one:
// one literal table written as literal text and decoded by the kernel, one
// literal-vector cell registered as a root, one elaboration function that runs
// the module's body under a catch of internal.*error-tag*, registers the module
// and shrinks its literals. A module file reads:
//
//   namespace {
//   enum { L_FOO, L_KEEP };                        // literals the functions use
//   const vlk::kit::Lit literals[] = {vlk::kit::sym("foo")};
//   LL_object cell;
//   LL_object foo(LL_object self, long argc, ...) { ... }
//   void body(LL_object lit) { vlk::kit::defun(lit, L_FOO, foo); }
//   const vlk::kit::Module module = {"mymod", "standard", literals, 1, L_KEEP, &cell};
//   }
//   VLK_MODULE_ELABORATOR(mymod, module, body)
//
// C++ only; no Velk value lives in C++ memory: the literal text is plain bytes.
#pragma once

#include <string>
#include <vector>

#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/literals.h"
#include "vlk/modules.h"
#include "vlk/stack.h"

namespace vlk::kit {

// One literal of a module's table.
struct Lit {
    char kind;  // 's' symbol (dotted name), 'k' keyword, 't' string, 'f' fixnum, 'c' character, 'd' float, 'n' ()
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

// The literal writer: the text a compiler writes for the same table.
class Writer {
  public:
    std::string text;
    void number(unsigned v)
    {
        unsigned w = (v + VLK_LITERAL_NUMBER_BIAS) & 0xFFFF;
        text += char(w >> 8);
        text += char(w & 255);
    }
    void string(const std::string &s)
    {
        text += '3';
        number(unsigned(s.size()));
        text += s;
    }
    // "a.b.c": c in package b in package a.
    void symbol(const std::string &dotted)
    {
        size_t dot = dotted.rfind('.');
        if (dot == std::string::npos || dot == 0) {
            text += '?';
        } else {
            text += '@';
            symbol(dotted.substr(0, dot));
        }
        string(dot == std::string::npos || dot == 0 ? dotted : dotted.substr(dot + 1));
    }
    void literal(const Lit &l)
    {
        switch (l.kind) {
        case 's': symbol(l.text); break;
        case 'k': text += '<'; number(1); string(l.text); break;
        case 't': string(l.text); break;
        case 'f': text += '6'; number(unsigned(uint32_t(l.n) >> 16)); number(unsigned(l.n & 0xFFFF)); break;
        case 'c': text += '='; number(0); number(unsigned(l.n)); break;
        case 'd': {
            char bytes[8];
            ll_copy_float_to_string(&l.d, bytes);
            text += '2';
            text.append(bytes, 8);
            break;
        }
        default: text += '>';
        }
    }
};

// Cuts a text into the kernel's 512-byte chunks.
inline void chunk(const std::string &text, std::vector<const char *> &chunks)
{
    chunks.clear();
    for (size_t i = 0; i < text.size(); i += VLK_LITERAL_CHUNK_BYTES) chunks.push_back(text.data() + i);
}

// A module: its name, level, literal table and literal-vector cell. The kit
// appends three literals used only while elaborating: the error tag, the
// module's name symbol and its level symbol.
struct Module {
    const char *name;
    const char *level;
    const Lit *literals;
    int count;
    int keep;  // literals 0 .. keep - 1 are the ones the functions use
    LL_object *cell;
};

// The chunk array of a module's literal text, written once per process.
inline const char *const *literal_text(const Module &m)
{
    struct Text {
        const Module *module;
        std::string text;
        std::vector<const char *> chunks;
    };
    static std::vector<Text> texts;
    for (Text &t : texts)
        if (t.module == &m) return t.chunks.data();
    Writer w;
    w.text += '0';
    w.number(unsigned(m.count + 3));
    for (int i = 0; i < m.count; i++) w.literal(m.literals[i]);
    w.symbol("internal.*error-tag*");
    w.symbol(m.name);
    w.symbol(m.level);
    w.text += '!';
    texts.push_back({&m, std::move(w.text), {}});
    chunk(texts.back().text, texts.back().chunks);
    return texts.back().chunks.data();
}

inline LL_object lit(LL_object vector, int i) { return ll_row_ref(vector, size_t(i)); }
// Binds an exported function to its symbol, literal i.
inline LL_object defun(LL_object vector, int i, LL_code code) { return vlk_elab_make_symbol_function(lit(vector, i), code, ll_int2obj(0)); }
// Calls the function of a symbol: late binding, the last definition wins.
template <class... A> inline LL_object call(LL_object symbol, A... args)
{
    return LL_SFUNCALL(symbol, long(sizeof...(A)), LL_object(args)...);
}

}  // namespace vlk::kit

// The elaboration function llo_<m>_elaborate_<m> of a module, in the steps of
// the protocol: count check, root, decoding, catch, body, registration,
// shrinking, pop. A throw to the catch abandons this module only.
#define VLK_MODULE_ELABORATOR(c_name, module, body)                                                  \
    extern "C" LL_object llo_##c_name##_elaborate_##c_name(LL_object self, long argc)               \
    {                                                                                                \
        if (argc != 0) return llabc_argument_fault(0, 0, 0, argc);                                   \
        ll_check_in_module_root((module).cell);                                                      \
        *(module).cell = ll_decode_literals(vlk::kit::literal_text(module));                        \
        LL_object lit = *(module).cell;                                                              \
        LLJMP_BUF jb;                                                                                \
        if (LLSETJMP(jb)) return ll_last_throw_value();                                              \
        ll_push_catch_frame(vlk::kit::lit(lit, (module).count), jb);                                 \
        body(lit);                                                                                   \
        ll_register_module_level(vlk::kit::lit(lit, (module).count + 1), 0,                          \
                                 vlk::kit::lit(lit, (module).count + 2));                            \
        *(module).cell = ll_shrink_literals(lit, ll_int2obj((module).keep));                         \
        ll_pop_catch_frame();                                                                        \
        return *(module).cell;                                                                       \
    }
