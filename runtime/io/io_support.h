// Kind tests of value words for the search-path, regular-expression, product
// and event-loop modules, beside what io_kit.h gives every io module.
#pragma once

#include "io/io_kit.h"
#include "vlk/module_kit.h"

namespace vlk::io {

inline bool is_clan(Word x, int clan_word) { return ll_row_candidate(x) && ll_row_clan_word(x) == clan_word; }
inline bool is_string(Word x) { return stringp(x); }
inline bool is_symbol(Word x) { return is_clan(x, LL_CW_SYMBOL); }
inline bool is_float(Word x) { return is_clan(x, LL_CW_FLOAT); }
inline bool is_cons(Word x) { return is_clan(x, LL_CW_CONS); }

}  // namespace vlk::io
