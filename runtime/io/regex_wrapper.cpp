// The regular-expression wrapper (vlkregexi): the C library's POSIX regcomp
// and regexec behind the calls regexp-match makes, see vlk/regex.h.
#include <cstdlib>
#include <cstring>

#include "vlk/regex.h"

namespace {
// The code of the last compile or execute call: 0 on success.
int last_code;
}  // namespace

extern "C" {

// Returns a heap-allocated compiled pattern, or nullptr; either way last_code holds the outcome
// for vlk_regerrno. Release the result with vlk_regfree.
regex_t *vlk_regcomp(const char *pattern, int flags)
{
    // These two flags are refused with REG_BADPAT before anything is allocated.
    if (flags & (REG_NOSPEC | REG_PEND)) {
        last_code = REG_BADPAT;
        return nullptr;
    }
    regex_t *compiled = static_cast<regex_t *>(malloc(sizeof(regex_t)));
    if (!compiled) {
        last_code = REG_ESPACE;
        return nullptr;
    }
    last_code = regcomp(compiled, pattern, flags);
    if (last_code == 0) return compiled;
    // A failed compile releases only the block.
    free(compiled);
    return nullptr;
}

int vlk_regerrno(void) { return last_code; }

// The text, truncated to VLK_REG_ERROR_BYTES, is the caller's to release with vlk_reg_free;
// nullptr if allocation fails.
char *vlk_regerror(int code, const regex_t *compiled)
{
    char *text = static_cast<char *>(malloc(VLK_REG_ERROR_BYTES));
    if (text) regerror(code, compiled, text, VLK_REG_ERROR_BYTES);
    return text;
}

// On success, returns VLK_REG_MATCHES (start, end) pairs to release with vlk_reg_free. On no match
// or error, returns nullptr, with last_code telling which.
int32_t *vlk_regexec(const regex_t *compiled, const char *string, int flags)
{
    int32_t *matches = static_cast<int32_t *>(malloc(2 * VLK_REG_MATCHES * sizeof(int32_t)));
    if (!matches) {
        last_code = REG_ESPACE;
        return nullptr;
    }
    regmatch_t found[VLK_REG_MATCHES];
    last_code = regexec(compiled, string, VLK_REG_MATCHES, found, flags);
    if (last_code != 0) {
        free(matches);
        return nullptr;
    }
    // Group 1 matched at 3..5 gives matches[2] = 3 and matches[3] = 5; a group that did not take
    // part keeps regexec's negative offsets.
    for (int i = 0; i < VLK_REG_MATCHES; i++) {
        matches[2 * i] = int32_t(found[i].rm_so);
        matches[2 * i + 1] = int32_t(found[i].rm_eo);
    }
    return matches;
}

// index must be below VLK_REG_MATCHES.
int vlk_regmatch_so(const int32_t *matches, int index) { return matches[2 * index]; }
int vlk_regmatch_eo(const int32_t *matches, int index) { return matches[2 * index + 1]; }

void vlk_regfree(regex_t *compiled)
{
    regfree(compiled);
    free(compiled);
}

// A negative size gives nullptr rather than wrapping to a huge size_t.
void *vlk_reg_malloc(long size) { return size >= 0 ? malloc(size_t(size)) : nullptr; }
void vlk_reg_free(void *block) { free(block); }
}
