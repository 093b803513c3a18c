// Module vlkcharctre: character classes and case conversion of Latin-1 characters.
//
// Letters are a-z, A-Z and the Latin-1 blocks 0xC0-0xD6, 0xD8-0xF6 and
// 0xF8-0xFF (0xD7 and 0xF7 are signs). A letter's two cases differ only in bit
// 0x20, lower case having it set, except 0xDF and 0xFF, lower-case letters
// without an upper-case form in Latin-1. The class tests compare codes with
// these bounds; no table is used.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("character"), sym("errnia"), sym("errnca"), sym("alphap"), sym("<="))

constexpr unsigned kCaseBit = 0x20;
constexpr unsigned kSmallSharpS = 0xDF;  // lower case, no upper-case form
constexpr unsigned kSmallYDiaeresis = 0xFF;  // lower case, no upper-case form

bool in(unsigned code, unsigned low, unsigned high) { return code >= low && code <= high; }

bool letter(unsigned c)
{
    return in(c, 'a', 'z') || in(c, 'A', 'Z') || in(c, 0xC0, 0xD6) || in(c, 0xD8, 0xF6) || in(c, 0xF8, 0xFF);
}

Word errnca(Word caller, Word x) { return raise(caller, SYM("errnca"), x); }

// A class predicate: the character when its code is in the class, else ().
Word classify(Word caller, Word c, bool (*test)(unsigned))
{
    if (!ll_charp(c)) return errnca(caller, c);
    return test(ll_obj2char(c)) ? c : 0;
}

// Its errors name the caller character.
VLK_DEFUN(char_, "char", Word object)
{
    if (ll_charp(object)) return object;
    if (ll_fixnump(object) && ll_obj2int(object) >= 0 && ll_obj2int(object) <= 255)
        return ll_char2obj(unsigned(ll_obj2int(object)));
    if (ll_stringp(object) && ll_string_length(object) == 1)
        return ll_char2obj(static_cast<unsigned char>(ll_string_chars(object)[0]));
    return raise(SYM("character"), SYM("errnia"), object);
}

// Whether c is a letter is asked of alphap through its symbol.
VLK_DEFUN(uppercase, "uppercase", Word c)
{
    if (!ll_charp(c)) return errnca(SELF, c);
    unsigned code = ll_obj2char(c);
    if (call(SYM("alphap"), c) && code != kSmallYDiaeresis) return ll_char2obj(code & ~kCaseBit);
    return c;
}

VLK_DEFUN(lowercase, "lowercase", Word c)
{
    if (!ll_charp(c)) return errnca(SELF, c);
    unsigned code = ll_obj2char(c);
    if (call(SYM("alphap"), c) && code != kSmallSharpS) return ll_char2obj(code | kCaseBit);
    return c;
}

VLK_DEFUN(digitp, "digitp", Word c)
{
    return classify(SELF, c, [](unsigned code) { return in(code, '0', '9'); });
}

VLK_DEFUN(alphap, "alphap", Word c) { return classify(SELF, c, letter); }

VLK_DEFUN(cntrlp, "cntrlp", Word c)
{
    return classify(SELF, c, [](unsigned code) { return code < 0x20; });
}

// Space, newline, tab, return and form feed; not the vertical tab. Its error
// passes the message symbol itself.
VLK_DEFUN(spacep, "spacep", Word c)
{
    if (!ll_charp(c)) return raise_symbol(SELF, SYM("errnca"), c);
    unsigned code = ll_obj2char(c);
    return code == ' ' || code == '\n' || code == '\t' || code == '\r' || code == '\f' ? c : 0;
}

// The generic (<= 0 code 255), through its symbol: the fixnum 0 when the code
// is a single byte, which every character's is. A fixnum stands for the code
// itself; any other argument is left to <= to judge.
VLK_DEFUN(single_byte_char_p, "internal.single-byte-char-p", Word c)
{
    Word code = ll_charp(c) ? ll_int2obj(ll_obj2char(c)) : c;
    return call(SYM("<="), ll_int2obj(0), code, ll_int2obj(255));
}

[[maybe_unused]] void top_level() {}

}  // namespace

VLK_MODULE(vlkcharctre, "standard", top_level)
