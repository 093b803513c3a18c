// What the input, output and operating-system modules share: their message
// tables, <filename> rows, and methods added to generic functions that other
// modules make.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::io {

using vlk::kit::Word;

using Message = vlk::kit::MessageText;
using vlk::kit::add_messages;

// Kind tests of value words: a live row of the clan.
inline bool has_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
inline bool is_string(Word x) { return has_clan(x, LL_CW_STRING); }
inline bool is_symbol(Word x) { return has_clan(x, LL_CW_SYMBOL); }
inline bool is_cons(Word x) { return has_clan(x, LL_CW_CONS); }
inline bool is_float(Word x) { return has_clan(x, LL_CW_FLOAT); }

// <filename> objects: rows of the kernel clan 11, three words (the external
// string, then the caches of the expanded and the system string).
enum { FILENAME_EXTERNAL, FILENAME_EXPANDED, FILENAME_SYSTEM, FILENAME_WORDS };

inline bool filenamep(Word x) { return has_clan(x, LL_CW_FILENAME); }

// A new <filename> of the string, both caches empty: what telos.make-filename
// makes, with no check and no normalisation.
inline Word new_filename(Word external)
{
    Word f = lli_make_array(FILENAME_WORDS * VLK_WORD_BYTES, LL_CW_FILENAME);
    ll_row_set(f, FILENAME_EXTERNAL, external);
    ll_row_set(f, FILENAME_EXPANDED, 0);
    ll_row_set(f, FILENAME_SYSTEM, 0);
    return f;
}

// Adds the method function to the generic function named gf, specialised on
// the classes named in the list, when the generic function and every class
// exist: a module elaborated before the one that makes them leaves it out.
inline void add_method_when_generic(Word gf, long required, Word specializers, Word function)
{
    using vlk::kit::call;
    if (!vlk::kit::fbound(gf) || !vlk::kit::fbound(VLK_NAMED("generic-function-p")) ||
        !call(VLK_NAMED("generic-function-p"), ll_symbol_function(gf)))
        return;
    for (Word l = specializers; l; l = ll_cdr(l))
        if (!call(VLK_NAMED("telos.find-class"), ll_car(l))) return;
    call(VLK_NAMED("telos.make-defined-method"), gf, Word(0), ll_int2obj(required * 257), specializers, function,
         VLK_NAMED("<method>"));
}

// Argument words of generic functions of exactly one and exactly two
// required arguments (minimum + 256 x maximum).
constexpr long kOne = 257, kTwo = 514;

// A generic function of the argument word spec, bound to its name.
inline Word define_generic(Word name, long spec)
{
    Word gf = vlk::kit::call(VLK_NAMED("telos.make-generic-function"), VLK_NAMED("<generic-function>"), name,
                             ll_int2obj(spec), VLK_NAMED("<method>"), Word(0));
    ll_set_symbol_function(name, gf);
    return gf;
}
// Adds a method whose function is the code, on the specializers (a list of
// class names).
inline void define_method(Word gf, long spec, Word specializers, LL_code code)
{
    vlk::kit::call(VLK_NAMED("telos.make-defined-method"), gf, Word(0), ll_int2obj(spec), specializers,
                   vlk::kit::closure(code), VLK_NAMED("<method>"));
}

}  // namespace vlk::io
