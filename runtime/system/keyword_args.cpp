// Keyword arguments parsed by hand (see keyword_args.h).
#include "keyword_args.h"

namespace vlk::keywords {

namespace {

// A keyword is a row whose clan word is LL_CW_KEYWORD.
bool keywordp(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_KEYWORD; }

// The index of key in known, compared by identity, or -1 when it is absent.
long position(Word key, const Word *known, long n)
{
    for (long i = 0; i < n; i++)
        if (known[i] == key) return i;
    return -1;
}

}  // namespace

bool parse(Word caller, const kit::Rest &args, long from, const Word *known, long n, Word *values, bool *given,
           Word *report)
{
    // Every slot is reset first, so a keyword that does not come reads as 0 with given false.
    for (long i = 0; i < n; i++) values[i] = 0, given[i] = false;
    for (long i = from; i < args.n; i += 2) {
        Word key = args[i];
        long k = keywordp(key) ? position(key, known, n) : -1;
        // Checks run in this order, so an unknown keyword in the last position is reported as
        // unknown, not as missing its value.
        if (!keywordp(key))
            *report = kit::raise(caller, VLK_NAMED("internal.keyword-not-symbol"), key);
        else if (k < 0)
            *report = kit::raise(caller, VLK_NAMED("internal.unknown-keyword"), key);
        else if (i + 1 >= args.n)
            *report = kit::raise(caller, VLK_NAMED("internal.missing-keyword-value"), key);
        else {
            // A later pair overwrites an earlier one, so the last value is kept.
            values[k] = args[i + 1];
            given[k] = true;
            continue;
        }
        // Parsing stops at the first error, and values read before it stay set.
        return false;
    }
    return true;
}

}  // namespace vlk::keywords
