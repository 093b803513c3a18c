// Module vlkfilname: file names. A <filename> keeps the name as made, in its
// normal form, with its environment-variable references ($NAME, ${NAME}); the
// references are substituted at the first use that needs the expanded string,
// which is then cached, as is the string handed to the operating system.
// Directory, base name, extension, device and the merge of two names work on
// the expanded string.
#include <cstring>

#include "io/io_kit.h"
#include "vlk/files.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("errnsa"), sym("alphap"), sym("digitp"), sym("getenv"), sym("lowercase-string"), sym("string"),
             sym("internal.missing-filename-env-var"), sym("internal.unknown-filename-env-var"),
             sym("internal.missing-filename-var-closing"), sym("internal.errnfila"),
             sym("internal.err-filename-str"), sym("internal.err-incompat-dev"), str(""), str("/"),
             elab(sym("<filename>")))

constexpr Message kMessages[] = {
    {"internal.missing-filename-env-var", "missing environment variable in %A",
     "variable d'environnement manque dans %A"},
    {"internal.unknown-filename-env-var", "undefined environment variable in %A: %A",
     "variable d'environnement indéfinie dans %A: %A"},
    {"internal.missing-filename-var-closing", "missing '}' in %A after %A", "il manque le '}' dans %A après %A"},
    {"internal.errnfila", "`%A' is not a filename", "`%A' n'est pas un filename"},
    {"internal.err-filename-str", "incorrect file name string `%A'", "nom de fichier incorrect `%A'"},
    {"internal.err-incompat-dev", "incompatible devices in `%A' and `%A'", "devices incompatibles dans `%A' et `%A'"},
};

const char *chars(Word s) { return ll_string_chars(s); }
long length(Word s) { return long(ll_string_length(s)); }
Word substring(Word s, long from, long to) { return ll_make_substring_copying_c(chars(s) + from, to - from); }

// ---------------------------------------------------------------------------
// Environment variables.

bool name_start(Word c) { return ll_obj2char(c) == '_' || call(SYM("alphap"), c); }
bool name_char(Word c) { return name_start(c) || call(SYM("digitp"), c); }

// The end of the variable name that starts at i (i itself when there is none).
long name_end(Word s, long i)
{
    long n = length(s);
    if (i >= n || !name_start(ll_char2obj(static_cast<unsigned char>(chars(s)[i])))) return i;
    for (i++; i < n && name_char(ll_char2obj(static_cast<unsigned char>(chars(s)[i]))); i++) {}
    return i;
}

// before, value and after, in a new string.
Word splice(Word s, long cut, Word value, long resume)
{
    long vn = length(value), n = length(s), total = cut + vn + (n - resume);
    Word r = lli_make_raw_string(total);
    memcpy(ll_string_chars(r), chars(s), size_t(cut));
    memcpy(ll_string_chars(r) + cut, chars(value), size_t(vn));
    memcpy(ll_string_chars(r) + cut + vn, chars(s) + resume, size_t(n - resume));
    ll_string_chars(r)[total] = 0;
    return r;
}

// Each reference replaced by its variable's value; the search goes on after
// the inserted value, so a "$" inside a value stays as it is.
Word substitute(Word caller, Word s)
{
    for (long at = 0;;) {
        const char *dollar = static_cast<const char *>(memchr(chars(s) + at, '$', size_t(length(s) - at)));
        if (!dollar) return s;
        long cut = dollar - chars(s), from = cut + 1;
        bool braced = from < length(s) && chars(s)[from] == '{';
        if (braced) from++;
        long end = name_end(s, from);
        if (end == from) return raise(caller, SYM("internal.missing-filename-env-var"), s);
        Word name = substring(s, from, end);
        if (braced && (end >= length(s) || chars(s)[end] != '}'))
            return raise(caller, SYM("internal.missing-filename-var-closing"), s, name);
        Word value = call(SYM("getenv"), name);
        if (!value) return raise(caller, SYM("internal.unknown-filename-env-var"), s, name);
        s = splice(s, cut, value, end + (braced ? 1 : 0));
        at = cut + length(value);
    }
}

// The expanded string of a filename, computed once: its references
// substituted, then normalised again. A substitution that fails leaves the
// cache empty, so a later use tries again.
Word expanded(Word caller, Word f)
{
    if (Word e = ll_row_ref(f, FILENAME_EXPANDED)) return e;
    Word s = substitute(caller, ll_row_ref(f, FILENAME_EXTERNAL));
    Word normal = vlk_string_filename_string(s);
    if (!normal) return raise(caller, SYM("internal.err-filename-str"), s);
    ll_row_set(f, FILENAME_EXPANDED, normal);
    return normal;
}

Word system_string(Word f)
{
    if (Word s = ll_row_ref(f, FILENAME_SYSTEM)) return s;
    Word s = vlk_system_filename_string(expanded(SYM("string"), f));
    ll_row_set(f, FILENAME_SYSTEM, s);
    return s;
}

// ---------------------------------------------------------------------------
// Parts of a name.

// The length of the device part: through the first ":", 0 when none.
long device_length(Word s)
{
    const char *colon = static_cast<const char *>(memchr(chars(s), ':', size_t(length(s))));
    return colon ? colon - chars(s) + 1 : 0;
}

bool separator(char c) { return c == '/' || c == ':'; }

// The index of the last "/" or ":", -1 when none.
long last_separator(Word s)
{
    for (long i = length(s) - 1; i >= 0; i--)
        if (separator(chars(s)[i])) return i;
    return -1;
}

bool rest_absolute(Word s)
{
    long d = device_length(s);
    return d < length(s) && chars(s)[d] == '/';
}

// The checked filename's expanded string, or () after reporting a
// non-filename (when `error` returns).
Word checked_expanded(Word caller, Word f, bool *ok)
{
    *ok = filenamep(f);
    if (!*ok) return raise(caller, SYM("internal.errnfila"), f);
    return expanded(caller, f);
}

bool same_ignoring_case(Word a, Word b)
{
    if (lli_eqstring(a, b)) return true;
    return lli_eqstring(call(SYM("lowercase-string"), a), call(SYM("lowercase-string"), b));
}

VLK_DEFUN(make_filename, "make-filename", Word string)
{
    if (!is_string(string)) return raise(SELF, SYM("errnsa"), string);
    Word normal = vlk_string_filename_string(string);
    if (!normal) return raise(SELF, SYM("internal.err-filename-str"), string);
    return new_filename(normal);
}

VLK_DEFUN(filename_p, "filenamep", Word object) { return filenamep(object) ? object : 0; }

// Not a filename: reported rather than read as one.
VLK_DEFUN(filename_string, "internal.filename-string", Word f)
{
    if (!filenamep(f)) return raise(SELF, SYM("internal.errnfila"), f);
    return system_string(f);
}

VLK_ENTRY(string_method, "string", Word next, Word zero, Word f) { return system_string(f); }

VLK_DEFUN(substitute_env_variables, "internal.substitute-env-variables", Word caller, Word string)
{
    if (!is_string(string)) return raise(caller, SYM("errnsa"), string);
    return substitute(caller, string);
}

VLK_DEFUN(basename, "basename", Word f, Opt suffix_arg)
{
    if (!filenamep(f)) return raise(SELF, SYM("internal.errnfila"), f);
    Word suffix = suffix_arg.or_else(STR(""));
    if (!is_string(suffix)) return raise(SELF, SYM("errnsa"), suffix);
    Word e = expanded(SELF, f);
    long from = last_separator(e) + 1, to = length(e), sn = length(suffix);
    if (sn > 0 && to - from >= sn && memcmp(chars(e) + to - sn, chars(suffix), size_t(sn)) == 0) to -= sn;
    return new_filename(substring(e, from, to));
}

VLK_DEFUN(extension, "extension", Word f)
{
    bool ok;
    Word e = checked_expanded(SELF, f, &ok);
    if (!ok) return e;
    for (long i = length(e) - 1; i >= 0; i--) {
        if (separator(chars(e)[i])) break;
        if (chars(e)[i] == '.') return substring(e, i, length(e));
    }
    return STR("");
}

VLK_DEFUN(dirname, "dirname", Word f)
{
    bool ok;
    Word e = checked_expanded(SELF, f, &ok);
    if (!ok) return e;
    long i = last_separator(e);
    long end = i < 0 ? 0 : chars(e)[i] == ':' || i == 0 || chars(e)[i - 1] == ':' ? i + 1 : i;
    return new_filename(substring(e, 0, end));
}

VLK_DEFUN(device, "device", Word f)
{
    bool ok;
    Word e = checked_expanded(SELF, f, &ok);
    if (!ok) return e;
    long d = device_length(e);
    return d ? substring(e, 0, d) : STR("");
}

VLK_DEFUN(merge_filenames, "merge-filenames", Word f1, Word f2, Opt string_arg)
{
    if (!filenamep(f1)) return raise(SELF, SYM("internal.errnfila"), f1);
    if (!filenamep(f2)) return raise(SELF, SYM("internal.errnfila"), f2);
    Word tail = string_arg.or_else(STR(""));
    if (!is_string(tail)) return raise(SELF, SYM("errnsa"), tail);
    Word e1 = expanded(SELF, f1), e2 = expanded(SELF, f2);
    long n1 = device_length(e1), n2 = device_length(e2);
    Word d1 = substring(e1, 0, n1), d2 = substring(e2, 0, n2);
    Word r1 = substring(e1, n1, length(e1)), r2 = substring(e2, n2, length(e2));
    bool absolute = rest_absolute(e2);
    Word dev;
    if (n1 == 0) dev = d2;
    else if (n2 == 0) dev = d1;
    else if (absolute) dev = d2;
    else if (same_ignoring_case(d1, d2)) dev = d1;
    else return raise(SELF, SYM("internal.err-incompat-dev"), f1, f2);
    if (absolute) r1 = STR("");
    bool slash = !absolute && length(r1) > 0 && (length(r2) > 0 || length(tail) > 0);
    const Word parts[] = {dev, r1, slash ? STR("/") : STR(""), r2, tail};
    long total = 0;
    for (Word p : parts) total += length(p);
    Word r = lli_make_raw_string(total);
    long at = 0;
    for (Word p : parts) {
        memcpy(ll_string_chars(r) + at, chars(p), size_t(length(p)));
        at += length(p);
    }
    ll_string_chars(r)[total] = 0;
    return new_filename(r);
}

VLK_DEFUN(absolute_filename_p, "internal.absolute-filename-p", Word f)
{
    bool ok;
    Word e = checked_expanded(SELF, f, &ok);
    if (!ok) return e;
    return rest_absolute(e) ? f : 0;
}

void top_level()
{
    add_messages(kMessages);
    add_method_when_generic(SYM("string"), 1, ll_make_cons(SYM("<filename>"), 0), closure(&entry<string_method>));
}

}  // namespace

VLK_MODULE(vlkfilname, "standard", top_level)
