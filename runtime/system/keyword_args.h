// Keyword arguments of run-time functions that parse them by hand: pairs of a
// keyword and its value, read left to right, the last value of a keyword
// given twice kept.
#pragma once

#include "vlk/kit_calls.h"

namespace vlk::keywords {

using kit::Word;

// Reads the pairs args[from ...] against the n keywords of known into
// values (given[i] tells whether known[i] came). An argument in keyword
// position that is not a keyword, a keyword not among known, or a known
// keyword without a value is reported with caller, through the messages
// internal.keyword-not-symbol, internal.unknown-keyword and
// internal.missing-keyword-value. Answers true when the arguments parsed;
// otherwise *report holds what the error report answered.
bool parse(Word caller, const kit::Rest &args, long from, const Word *known, long n, Word *values, bool *given,
           Word *report);

}  // namespace vlk::keywords
