// Module vlkstringe: strings: access, comparison, search, copying, concatenation,
// case and replacement, with the early `string` and `internal.sprintf-int`.
#include <cstring>

#include "blt_count.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<string>"), sym("<char>"), sym("<cons>"), sym("str"), sym("index"), sym("char"), sym("len"),
             sym("initch"), sym("s1"), sym("s2"), sym("substring"), sym("string"), sym("start"), sym("targets"),
             sym("dest"), sym("source"), sym("dest-start"), sym("source-start"), sym("length"), sym("destination"),
             sym("destination-start"), sym("size"), sym("pos1"), sym("pos2"), sym("string1"), sym("string2"),
             sym("collector"), sym("internal.verification-failed"), sym("character-row-index"), sym("errnoa"),
             sym("errnsa"), sym("errnia"), sym("erroob"), sym("internal.errnpl"), sym("setf"), sym("sref"),
             sym("string-index"), sym("internal.string-index-0"), sym("scan-string"), sym("internal.scanstring-0"),
             sym("internal.catenate-strings"), sym("uppercase"), sym("lowercase"), sym("internal.tail-cons"),
             sym("internal.tail-conc1"), sym("internal.catenate-tail-value-cdr"), str(""), str("<<int>>"),
             str("<<char>>"), str("<<float>>"))

bool is_string(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_STRING; }
bool is_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
long length_of(Word s) { return long(ll_string_length(s)); }
const unsigned char *bytes(Word s) { return ll_row_bytes(s); }
Word fix(long n) { return ll_int2obj(n); }

// The caller of a setter's errors: the list (setf reader).
Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// Argument checks, made first to last: each answers true when it passes, and
// otherwise keeps the error's report (the value of error when it returns).
// A setter's caller, the list (setf caller), is made only for a report.
struct Checks {
    Word caller;
    bool setter = false;
    Word report = 0;
    Word who() const { return setter ? setter_caller(caller) : caller; }
    bool string(Word x, Word name)
    {
        if (is_string(x)) return true;
        report = not_a(who(), SYM("<string>"), name, x);
        return false;
    }
    bool integer(Word x, Word name)
    {
        if (ll_fixnump(x)) return true;
        report = not_int(who(), name, x);
        return false;
    }
    bool character(Word x, Word name)
    {
        if (ll_charp(x)) return true;
        report = not_a(who(), SYM("<char>"), name, x);
        return false;
    }
    // errnsa and errnia: the message names the value alone.
    bool string_named(Word x)
    {
        if (is_string(x)) return true;
        report = raise(who(), SYM("errnsa"), x);
        return false;
    }
    bool integer_named(Word x)
    {
        if (ll_fixnump(x)) return true;
        report = raise(who(), SYM("errnia"), x);
        return false;
    }
    bool not_negative(Word n)
    {
        if (ll_obj2int(n) >= 0) return true;
        report = raise(who(), SYM("erroob"), n);
        return false;
    }
};

// ---------------------------------------------------------------------------
// Predicate, access and creation

VLK_DEFUN(stringp, "stringp", Word x)
{
    if (!ll_pred_objectp(x)) return raise(SELF, SYM("errnoa"), x);
    return is_string(x) ? x : 0;
}

VLK_DEFUN(slen, "slen", Word string)
{
    if (!is_string(string)) return not_a(SELF, SYM("<string>"), SYM("str"), string);
    return fix(length_of(string));
}

// The index check of sref and its setter, after the type checks.
bool in_range(Checks &c, Word string, Word index)
{
    long i = ll_obj2int(index);
    if (i >= 0 && i < length_of(string)) return true;
    c.report = raise(c.who(), SYM("internal.verification-failed"), SYM("character-row-index"), SYM("str"), string,
                     SYM("index"), index);
    return false;
}

VLK_DEFUN(sref, "sref", Word string, Word index)
{
    Checks c{SELF};
    if (!c.string(string, SYM("str")) || !c.integer(index, SYM("index")) || !in_range(c, string, index))
        return c.report;
    return ll_char2obj(bytes(string)[ll_obj2int(index)]);
}

VLK_DEFUN(sref_set, "internal.sref-set", Word string, Word index, Word ch)
{
    Checks c{SYM("sref"), true};
    if (!c.string(string, SYM("str")) || !c.integer(index, SYM("index")) || !c.character(ch, SYM("char")) ||
        !in_range(c, string, index))
        return c.report;
    lli_sset(string, ll_obj2int(index), long(ll_obj2char(ch)));
    return ch;
}

VLK_DEFUN(make_string, "make-string", Word len, Word initch)
{
    Checks c{SELF};
    if (!c.integer(len, SYM("len")) || !c.character(initch, SYM("initch"))) return c.report;
    if (ll_obj2int(len) < 0) return raise(SELF, SYM("erroob"), len, initch);
    return lli_make_string(ll_obj2int(len), int(ll_obj2char(initch)));
}

// ---------------------------------------------------------------------------
// Comparison: by unsigned codes, answering the first argument for true.

// Negative, zero or positive as a sorts before, with or after b.
int compare(Word a, Word b)
{
    long na = length_of(a), nb = length_of(b);
    int d = memcmp(bytes(a), bytes(b), size_t(na < nb ? na : nb));
    if (d != 0) return d;
    return na < nb ? -1 : na > nb;
}

VLK_DEFUN(string_eq, "string=", Word s1, Word s2)
{
    Checks c{SELF};
    if (!c.string(s1, SYM("s1")) || !c.string(s2, SYM("s2"))) return c.report;
    return lli_eqstring(s1, s2) ? s1 : 0;
}

VLK_DEFUN(string_lt, "string<", Word string1, Word string2)
{
    Checks c{SELF};
    if (!c.string(string1, SYM("string1")) || !c.string(string2, SYM("string2"))) return c.report;
    return compare(string1, string2) < 0 ? string1 : 0;
}

VLK_DEFUN(string_le, "string<=", Word string1, Word string2)
{
    Checks c{SELF};
    if (!c.string(string1, SYM("string1")) || !c.string(string2, SYM("string2"))) return c.report;
    return compare(string1, string2) <= 0 ? string1 : 0;
}

VLK_DEFUN(substring_eq, "substring=", Word size, Word string1, Word pos1, Word string2, Word pos2)
{
    Checks c{SELF};
    if (!c.integer(size, SYM("size")) || !c.integer(pos1, SYM("pos1")) || !c.integer(pos2, SYM("pos2")) ||
        !c.string(string1, SYM("string1")) || !c.string(string2, SYM("string2")) || !c.not_negative(size))
        return c.report;
    long n = ll_obj2int(size), p1 = ll_obj2int(pos1), p2 = ll_obj2int(pos2);
    if (p1 < 0 || p1 > length_of(string1) - n) return raise(SELF, SYM("erroob"), pos1);
    if (p2 < 0 || p2 > length_of(string2) - n) return raise(SELF, SYM("erroob"), pos2);
    return memcmp(bytes(string1) + p1, bytes(string2) + p2, size_t(n)) == 0 ? size : 0;
}

// ---------------------------------------------------------------------------
// Searching: each answers a fixnum index or ().

Word index_or_nil(const unsigned char *base, const void *hit)
{
    return hit ? fix(static_cast<const unsigned char *>(hit) - base) : 0;
}

// Places of the pattern's first character whose last character also matches
// are compared in full; once those comparisons have cost more than this many
// bytes beyond twice the text passed over, the search goes over to memmem,
// which stays linear on repetitive text.
constexpr long kCompareAllowance = 256;

// The first occurrence of pattern in string at start or after; both checked.
Word find_substring(Word pattern, Word string, long start)
{
    long m = length_of(pattern), n = length_of(string);
    if (m == 0) return fix(0);
    if (start > n - m) return 0;
    const unsigned char *s = bytes(string), *p = bytes(pattern);
    if (m == 1) return index_or_nil(s, memchr(s + start, p[0], size_t(n - start)));
    const unsigned char *at = s + start, *last = s + (n - m);
    long compared = 0;
    for (;;) {
        at = static_cast<const unsigned char *>(memchr(at, p[0], size_t(last - at + 1)));
        if (!at) return 0;
        if (at[m - 1] == p[m - 1]) {
            if (memcmp(at + 1, p + 1, size_t(m - 1)) == 0) return fix(at - s);
            compared += m;
        }
        if (at == last) return 0;
        at++;
        if (compared > kCompareAllowance + 2 * (at - s - start))
            return index_or_nil(s, memmem(at, size_t(s + n - at), p, size_t(m)));
    }
}

VLK_DEFUN(string_index_0, "internal.string-index-0", Word pattern, Word string)
{
    Checks c{SYM("string-index")};
    if (!c.string(pattern, SYM("substring")) || !c.string(string, SYM("string"))) return c.report;
    return find_substring(pattern, string, 0);
}

VLK_DEFUN(string_index, "string-index", Word pattern, Word string, Opt start)
{
    if (!start.given) return call(SYM("internal.string-index-0"), pattern, string);
    Checks c{SELF};
    if (!c.string(pattern, SYM("substring")) || !c.string(string, SYM("string")) ||
        !c.integer(start.value, SYM("start")) || !c.not_negative(start.value))
        return c.report;
    return find_substring(pattern, string, ll_obj2int(start.value));
}

// The start of a search that may be absent: checked with errnia and erroob.
bool search_start(Checks &c, Opt start, long *from)
{
    *from = 0;
    if (!start.given) return true;
    if (!c.integer_named(start.value) || !c.not_negative(start.value)) return false;
    *from = ll_obj2int(start.value);
    return true;
}

VLK_DEFUN(char_index, "char-index", Word ch, Word string, Opt start)
{
    Checks c{SELF};
    long from;
    if (!c.string(string, SYM("string")) || !c.character(ch, SYM("char")) || !search_start(c, start, &from))
        return c.report;
    long n = length_of(string);
    if (from >= n) return 0;
    return index_or_nil(bytes(string), memchr(bytes(string) + from, int(ll_obj2char(ch)), size_t(n - from)));
}

// The characters of a string as a set of codes.
struct CharSet {
    uint64_t bits[4] = {0, 0, 0, 0};
    explicit CharSet(Word s)
    {
        const unsigned char *p = bytes(s);
        for (long i = 0, n = length_of(s); i < n; i++) bits[p[i] >> 6] |= uint64_t(1) << (p[i] & 63);
    }
    bool has(unsigned char ch) const { return (bits[ch >> 6] >> (ch & 63)) & 1; }
};

// The first index from start whose character is (member) or is not (!member)
// in targets.
Word scan_set(Word string, Word targets, long from, bool member)
{
    long n = length_of(string);
    if (from >= n) return 0;
    const unsigned char *s = bytes(string);
    if (member && length_of(targets) == 1)
        return index_or_nil(s, memchr(s + from, bytes(targets)[0], size_t(n - from)));
    CharSet set(targets);
    for (long i = from; i < n; i++)
        if (set.has(s[i]) == member) return fix(i);
    return 0;
}

VLK_DEFUN(scanstring_0, "internal.scanstring-0", Word string, Word targets)
{
    Checks c{SYM("scan-string")};
    if (!c.string_named(string) || !c.string_named(targets)) return c.report;
    return scan_set(string, targets, 0, true);
}

VLK_DEFUN(scan_string, "scan-string", Word string, Word targets, Opt start)
{
    if (!start.given) return call(SYM("internal.scanstring-0"), string, targets);
    Checks c{SELF};
    long from;
    if (!c.string_named(string) || !c.string_named(targets) || !search_start(c, start, &from)) return c.report;
    return scan_set(string, targets, from, true);
}

VLK_DEFUN(span_string, "span-string", Word string, Word targets, Opt start)
{
    Checks c{SELF};
    Word from = start.or_else(fix(0));
    if (!c.string(string, SYM("string")) || !c.string(targets, SYM("targets")) || !c.integer(from, SYM("start")) ||
        !c.not_negative(from))
        return c.report;
    if (length_of(string) == 0) return 0;
    if (length_of(targets) == 0) return fix(0);
    return scan_set(string, targets, ll_obj2int(from), false);
}

// ---------------------------------------------------------------------------
// Extraction and copying

VLK_DEFUN(substring, "substring", Word string, Word start, Opt count)
{
    Checks c{SELF};
    if (!c.string(string, SYM("str")) || !c.integer(start, SYM("start")) ||
        (count.given && (!c.integer_named(count.value) || !c.not_negative(count.value))) || !c.not_negative(start))
        return c.report;
    long n = length_of(string), from = ll_obj2int(start);
    if (from > n) return STR("");
    long k = n - from;
    if (count.given && ll_obj2int(count.value) < k) k = ll_obj2int(count.value);
    Word s = lli_make_raw_string(k);
    memcpy(ll_row_bytes(s), bytes(string) + from, size_t(k));
    return s;
}

VLK_DEFUN(bltstring, "bltstring", Word destination, Word destination_start, Word source, Opt source_start,
          Opt length)
{
    Checks c{SELF};
    Word src_start = source_start.or_else(fix(0));
    if (!c.string(destination, SYM("destination")) || !c.string(source, SYM("source")) ||
        !c.integer(destination_start, SYM("destination-start")) || !c.integer(src_start, SYM("source-start")))
        return c.report;
    if (ll_obj2int(destination_start) < 0)
        return raise(SELF, SYM("erroob"), ll_make_cons(SYM("destination-start"), destination_start));
    Word n = length.or_else(0);
    if (n && !c.integer_named(n)) return c.report;
    long d = ll_obj2int(destination_start), s = ll_obj2int(src_start);
    long k = blt_count(n, length_of(destination), d, length_of(source), s);
    if (k > 0) memmove(ll_row_bytes(destination) + d, bytes(source) + s, size_t(k));
    return destination;
}

// The checks of the verified copy: types, signs, then both ranges.
Word check_string_copy(Word caller, Word dest, Word dest_start, Word source, Word source_start, Word length,
                       bool *failed)
{
    Checks c{caller};
    *failed = true;
    if (!c.string(dest, SYM("dest")) || !c.string(source, SYM("source")) || !c.integer(dest_start, SYM("dest-start")) ||
        !c.integer(source_start, SYM("source-start")) || !c.integer(length, SYM("length")) ||
        !c.not_negative(length) || !c.not_negative(dest_start) || !c.not_negative(source_start))
        return c.report;
    long n = ll_obj2int(length);
    if (ll_obj2int(dest_start) + n > length_of(dest)) return raise(caller, SYM("erroob"), dest, dest_start, length);
    if (ll_obj2int(source_start) + n > length_of(source))
        return raise(caller, SYM("erroob"), source, source_start, length);
    *failed = false;
    return 0;
}

Word string_copy(Word caller, Word dest, Word dest_start, Word extra, Word source, Word source_start, Word length)
{
    bool failed;
    Word report = check_string_copy(caller, dest, dest_start, source, source_start, length, &failed);
    if (failed) return report;
    return lli_string_copy(dest, ll_obj2int(dest_start), long(extra), source, ll_obj2int(source_start),
                           ll_obj2int(length));
}

VLK_DEFUN(string_copy_checked, "internal.string-copy", Word dest, Word dest_start, Word extra, Word source,
          Word source_start, Word length)
{
    return string_copy(SELF, dest, dest_start, extra, source, source_start, length);
}

// The copy compiled code calls when it has checked its arguments itself; the
// same tests still guard the heap against a call that has not.
VLK_DEFUN(bltstring_unchecked, "internal.bltstring", Word dest, Word dest_start, Word extra, Word source,
          Word source_start, Word length)
{
    return string_copy(SELF, dest, dest_start, extra, source, source_start, length);
}

// ---------------------------------------------------------------------------
// Concatenation

// The characters of a catenate part, or false when it is not a string, a
// symbol or a keyword.
bool part_chars(Word x, const char **p, long *n)
{
    if (!ll_rowp(x)) return false;
    switch (ll_row_clan_word(x)) {
    case LL_CW_STRING: *p = ll_string_chars(x), *n = length_of(x); return true;
    case LL_CW_SYMBOL: *p = vlk_symbol_name_ptr(x), *n = ll_obj2int(vlk_symbol_name_slen(x)); return true;
    case LL_CW_KEYWORD: *p = vlk_keyword_name_ptr(x), *n = ll_obj2int(vlk_keyword_name_slen(x)); return true;
    default: return false;
    }
}

// Two passes: the lengths are added up (and the parts checked), then the
// result is made at its final size and filled, directly when every part is
// a string.
VLK_DEFUN(catenate, "catenate", Rest parts)
{
    long total = 0;
    bool only_strings = true;
    for (Word x : parts) {
        const char *p;
        long n;
        if (!part_chars(x, &p, &n)) return raise(SELF, SYM("errnsa"), x);
        only_strings = only_strings && ll_row_clan_word(x) == LL_CW_STRING;
        total += n;
    }
    Word s = lli_make_raw_string(total);
    char *out = ll_string_chars(s);
    for (Word x : parts) {
        const char *p = ll_string_chars(x);
        long n = only_strings ? length_of(x) : 0;
        if (!only_strings) part_chars(x, &p, &n);
        memcpy(out, p, size_t(n));
        out += n;
    }
    return s;
}

VLK_DEFUN(catenate2, "internal.catenate", Word string1, Word string2)
{
    Checks c{SELF};
    if (!c.string_named(string1) || !c.string_named(string2)) return c.report;
    long n1 = length_of(string1), n2 = length_of(string2);
    return lli_string_catenate(lli_make_raw_string(n1 + n2), string1, n1, string2, n2);
}

VLK_DEFUN(catenate_strings, "internal.catenate-strings", Word list)
{
    long total = 0;
    Word l = list;
    for (; ll_consp(l); l = ll_cdr(l)) {
        if (!is_string(ll_car(l))) return raise(SELF, SYM("errnsa"), ll_car(l));
        total += length_of(ll_car(l));
    }
    if (l) return raise(SELF, SYM("internal.errnpl"), list);
    Word s = lli_make_raw_string(total);
    unsigned char *out = ll_row_bytes(s);
    for (l = list; l; l = ll_cdr(l)) {
        long n = length_of(ll_car(l));
        memcpy(out, bytes(ll_car(l)), size_t(n));
        out += n;
    }
    return s;
}

// A tail collector C is the cons (H . L): H's cdr is the collected list. The
// list and H, then C, go back to the allocator once the string is made.
VLK_DEFUN(catenate_tail_value_cdr, "internal.catenate-tail-value-cdr", Word collector)
{
    if (!ll_consp(collector) || !ll_consp(ll_car(collector)))
        return not_a(SELF, SYM("<cons>"), SYM("collector"), collector);
    Word head = ll_car(collector);
    Word s = call(SYM("internal.catenate-strings"), ll_cdr(head));
    ll_free_list(head);
    ll_free_row(collector);
    return s;
}

// ---------------------------------------------------------------------------
// Case and replacement

Word convert_case(Word caller, Word string, Word converter)
{
    if (!is_string(string)) return not_a(caller, SYM("<string>"), SYM("string"), string);
    long n = length_of(string);
    Word s = lli_make_raw_string(n);
    for (long i = 0; i < n; i++) {
        Word ch = call(converter, ll_char2obj(bytes(string)[i]));
        lli_sset(s, i, long(ch >> 2));
    }
    return s;
}

VLK_DEFUN(uppercase_string, "uppercase-string", Word string) { return convert_case(SELF, string, SYM("uppercase")); }
VLK_DEFUN(lowercase_string, "lowercase-string", Word string) { return convert_case(SELF, string, SYM("lowercase")); }

// The pieces between occurrences and the replacements are collected, then
// joined; with nothing to replace the answer is the argument itself.
VLK_DEFUN(string_replace, "internal.string-replace", Word string, Word old, Word replacement)
{
    Word at = call(SYM("internal.string-index-0"), old, string);
    if (!at || length_of(old) == 0) return string;
    long step = length_of(old);
    Word collector = call(SYM("internal.tail-cons"), 0);
    Word from = fix(0);
    while (at) {
        Word piece = call(SYM("substring"), string, from, fix(ll_obj2int(at) - ll_obj2int(from)));
        call(SYM("internal.tail-conc1"), collector, piece);
        call(SYM("internal.tail-conc1"), collector, replacement);
        from = fix(ll_obj2int(at) + step);
        at = call(SYM("string-index"), old, string, from);
    }
    call(SYM("internal.tail-conc1"), collector, call(SYM("substring"), string, from));
    return call(SYM("internal.catenate-tail-value-cdr"), collector);
}

// ---------------------------------------------------------------------------
// Early definitions, replaced by the object system and the stream module.

VLK_DEFUN(early_string, "string", Word x)
{
    if (!x) return STR("");
    if (ll_fixnump(x)) return STR("<<int>>");
    if (ll_charp(x)) return STR("<<char>>");
    if (is_string(x)) return x;
    if (is_clan(x, LL_CW_SYMBOL)) return vlk_id_name(x);
    if (is_clan(x, LL_CW_FLOAT)) return STR("<<float>>");
    return raise(SELF, SYM("errnsa"), x);
}

VLK_DEFUN(early_sprintf_int, "internal.sprintf-int", Word, Word, Word) { return STR("<<int>>"); }

void top_level() {}

}  // namespace

VLK_MODULE(vlkstringe, "standard", top_level)
