// Module vlkregexe: matching strings against POSIX basic regular expressions.
// A pattern without special characters is found by a plain substring search;
// any other is compiled, run once and freed through the wrapper of
// vlk/regex.h. regexp-quote makes a pattern that matches a string literally.
#include <cstdlib>
#include <cstring>

#include "io/io_kit.h"
#include "vlk/regex.h"

namespace {
using namespace vlk::kit;
using vlk::io::is_string;

VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("substring"), sym("internal.scanstring-0"), sym("internal.string-index-0"), sym("internal.make-regexp-match"),
    sym("internal.make-regexp-submatch"), sym("regexp-match-start"), sym("regexp-match-end"),
    sym("regexp-match-string"), sym("regexp-match-len"), sym("ptr-address"), sym("sprintf"), sym("prin-string"), sym("string"),
    // Names in reports.
    sym("assertion-failed"), sym("errnsa"), sym("errnia"), sym("<string>"), sym("<int>"), sym("size"),
    sym("internal.vlk_reg_malloc"), str("%s"), str("$^.*[]\\"), kw("string"), kw("start"), kw("end"),
    kw("submatches"),
    // The forms of the argument checks, as the reports show them.
    sym("stringp"), sym("pattern"), sym("intp"), sym("or"), sym("null"), sym("start"), sym("end"),
    str("#<regexp-match %A start: %A end: %A>"), str("#<regexp-submatch %A start: %A end: %A>"),
    elab(sym("prin-object")), elab(sym("internal.<regexp-match>")), elab(sym("<regexp-match>")),
    elab(sym("<regexp-submatch>")), elab(sym("<object>")))

Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }

// The assertion of a failed argument check, with its form.
Word assertion_failed(Word caller, Word form) { return raise(caller, SYM("assertion-failed"), form); }

// The part of the string searched: the string itself from 0 to its end.
Word subject_of(Word string, Word start, Word end)
{
    if (start == ll_int2obj(0) && !end) return string;
    if (!end) return call(SYM("substring"), string, start);
    return call(SYM("substring"), string, start, ll_int2obj(ll_obj2int(end) - ll_obj2int(start)));
}

Word offset(long start, long n) { return ll_int2obj(start + n); }

// The plain search of a pattern without special characters.
Word plain_match(Word pattern, Word string, Word subject, long start)
{
    Word at = call(SYM("internal.string-index-0"), pattern, subject);
    if (!at) return 0;
    long i = ll_obj2int(at);
    return call(SYM("internal.make-regexp-match"), KEY("string"), string, KEY("start"), offset(start, i),
                KEY("end"), offset(start, i + long(ll_string_length(pattern))), KEY("submatches"),
                llv_make_vector(0, 0));
}

// The library's text of the last compile failure, as a Velk string.
Word compile_error_text()
{
    char text[VLK_REG_ERROR_BYTES] = "out of memory";
    if (char *buffer = vlk_regerror(vlk_regerrno(), nullptr)) {
        strncpy(text, buffer, sizeof text - 1);
        text[sizeof text - 1] = 0;
        vlk_reg_free(buffer);
    }
    return ll_make_string_copying_c(text);
}

// The submatches of the groups that took part in the match: element 0 is (),
// then one per group in order; empty when no group took part.
Word submatches_of(Word string, long start, const int32_t *offsets)
{
    Word kept[VLK_REG_MATCHES];
    long n = 0;
    for (int k = 1; k < VLK_REG_MATCHES; k++) {
        if (offsets[2 * k] < 0) continue;
        kept[n++] = call(SYM("internal.make-regexp-submatch"), KEY("string"), string, KEY("start"),
                         offset(start, offsets[2 * k]), KEY("end"), offset(start, offsets[2 * k + 1]));
    }
    if (n == 0) return llv_make_vector(0, 0);
    Word v = llv_make_vector((n + 1) * VLK_WORD_BYTES, 0);
    for (long i = 0; i < n; i++) ll_row_set(v, size_t(i + 1), kept[i]);
    return v;
}

// Compiles, runs and frees the pattern; the offsets are copied out of the
// wrapper's blocks before anything is allocated on the Velk heap, so a
// collection or an error never leaves a block behind.
Word compiled_match(Word caller, Word pattern, Word string, Word subject, long start, bool ignore_case)
{
    regex_t *compiled = vlk_regcomp(ll_string_chars(pattern), ignore_case ? REG_ICASE : 0);
    if (!compiled) return call(vlkcrtbss[VLK_BSS_ERROR], caller, STR("%s"), compile_error_text());
    int32_t *matches = vlk_regexec(compiled, ll_string_chars(subject), 0);
    vlk_regfree(compiled);
    if (!matches) return 0;
    int32_t offsets[2 * VLK_REG_MATCHES];
    for (int k = 0; k < VLK_REG_MATCHES; k++) {
        offsets[2 * k] = vlk_regmatch_so(matches, k);
        offsets[2 * k + 1] = vlk_regmatch_eo(matches, k);
    }
    vlk_reg_free(matches);
    Word submatches = submatches_of(string, start, offsets);
    return call(SYM("internal.make-regexp-match"), KEY("string"), string, KEY("start"), offset(start, offsets[0]),
                KEY("end"), offset(start, offsets[1]), KEY("submatches"), submatches);
}

VLK_DEFUN(regexp_match, "regexp-match", Word pattern, Word string, Opt ignore_case_p, Opt start_arg, Opt end_arg)
{
    Word start = start_arg.or_else(ll_int2obj(0)), end = end_arg.or_else(0);
    if (!is_string(pattern)) return assertion_failed(SELF, list2(SYM("stringp"), SYM("pattern")));
    if (!is_string(string)) return assertion_failed(SELF, list2(SYM("stringp"), SYM("string")));
    if (!ll_fixnump(start)) return assertion_failed(SELF, list2(SYM("intp"), SYM("start")));
    if (end && !ll_fixnump(end))
        return assertion_failed(SELF, ll_make_cons(SYM("or"), list2(list2(SYM("null"), SYM("end")),
                                                                   list2(SYM("intp"), SYM("end")))));
    Word subject = subject_of(string, start, end);
    bool ignore_case = ignore_case_p.or_else(0) != 0;
    if (!ignore_case && !call(SYM("internal.scanstring-0"), pattern, STR("$^.*[]\\")))
        return plain_match(pattern, string, subject, ll_obj2int(start));
    return compiled_match(SELF, pattern, string, subject, ll_obj2int(start), ignore_case);
}

VLK_DEFUN(regexp_match_len, "regexp-match-len", Word match)
{
    Word start = call(SYM("regexp-match-start"), match), end = call(SYM("regexp-match-end"), match);
    if (!ll_fixnump(start)) return raise(SELF, SYM("errnia"), start);
    if (!ll_fixnump(end)) return raise(SELF, SYM("errnia"), end);
    return ll_int2obj(ll_obj2int(end) - ll_obj2int(start));
}

// The characters a pattern gives a meaning of their own; never NUL.
bool special_p(char c) { return c != 0 && strchr("$^.*[]\\", c) != nullptr; }

VLK_DEFUN(regexp_quote, "regexp-quote", Word string)
{
    if (!is_string(string)) return raise(SELF, SYM("errnsa"), string);
    long n = long(ll_string_length(string)), specials = 0;
    for (long i = 0; i < n; i++) specials += special_p(ll_string_chars(string)[i]);
    Word quoted = lli_make_raw_string(n + specials);
    const char *from = ll_string_chars(string);
    char *to = ll_string_chars(quoted);
    for (long i = 0; i < n; i++) {
        if (special_p(from[i])) *to++ = '\\';
        *to++ = from[i];
    }
    *to = 0;
    return quoted;
}

VLK_DEFUN(reg_malloc, "internal.vlk_reg_malloc", Word size)
{
    if (!ll_fixnump(size)) return not_a(SELF, SYM("<int>"), SYM("size"), size);
    return call(SYM("ptr-address"), Word(vlk_reg_malloc(long(ll_obj2int(size)))));
}

// The matched text of a match or submatch.
VLK_ENTRY(match_string_method, "string", Word next, Word zero, Word match)
{
    Word start = call(SYM("regexp-match-start"), match);
    return call(SYM("substring"), call(SYM("regexp-match-string"), match), start,
                call(SYM("regexp-match-len"), match));
}

Word print_match(Word format, Word match, Word stream)
{
    Word text = call(SYM("sprintf"), 0, format, call(SYM("string"), match), call(SYM("regexp-match-start"), match),
                     call(SYM("regexp-match-end"), match));
    call(SYM("prin-string"), text, stream);
    return match;
}
VLK_ENTRY(prin_match_method, "prin-object", Word next, Word zero, Word match, Word stream)
{
    return print_match(STR("#<regexp-match %A start: %A end: %A>"), match, stream);
}
VLK_ENTRY(prin_submatch_method, "prin-object", Word next, Word zero, Word match, Word stream)
{
    return print_match(STR("#<regexp-submatch %A start: %A end: %A>"), match, stream);
}

// The methods go to string and prin-object once they are generic functions.
void add_methods()
{
    using vlk::io::add_method_when_generic;
    add_method_when_generic(SYM("string"), 1, ll_make_cons(SYM("internal.<regexp-match>"), 0),
                            closure(&entry<match_string_method>));
    add_method_when_generic(SYM("prin-object"), 2, list2(SYM("<regexp-match>"), SYM("<object>")),
                            closure(&entry<prin_match_method>));
    add_method_when_generic(SYM("prin-object"), 2, list2(SYM("<regexp-submatch>"), SYM("<object>")),
                            closure(&entry<prin_submatch_method>));
}

void top_level() { add_methods(); }

}  // namespace

VLK_MODULE(vlkregexe, "standard", top_level)
