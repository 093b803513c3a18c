// Object tests and the kernel's basic constructors: conses, strings, vectors,
// module records and the undef marker.
#include <cstring>

#include "bitmap.h"
#include "heap.h"
#include "vlk/roots.h"

using namespace vlk;

namespace {

LL_object *W(LL_object row) { return reinterpret_cast<LL_object *>(row); }

// A string row of n characters with its NUL and zero fill in place: the word
// holding byte n is cleared before anything else is written.
LL_object new_string(long n)
{
    // The row gets n + 1 bytes, the n characters plus the NUL after them.
    LL_object s = lli_make_array(n + 1, LL_CW_STRING);
    // With 8-byte words, n = 10 gives word 1 (bytes 8 to 15), so the NUL and the fill after it are
    // zero before any character is copied in.
    W(s)[n >> VLK_WORD_SHIFT] = 0;
    return s;
}

}  // namespace

extern "C" {

LL_object vlkcrtbss[VLK_BSS_WORDS];
// () is the word 0, which is why the clan tests below check x == 0 for LL_CW_NULL.
const LL_object ll_nil = 0;

// Fixnums, characters and () get fixed clan words; any other word is read as a row header with no
// check, unlike ll_thing_clan below.
LL_object ll_object_clan(LL_object x)
{
    if (ll_fixnump(x)) return LL_CW_INT;
    if (ll_charp(x)) return LL_CW_CHAR;
    if (x == 0) return LL_CW_NULL;
    return LL_object(ll_row_clan_word(x));
}

LL_object ll_thing_clan(LL_object x)
{
    if (ll_fixnump(x)) return LL_CW_INT;
    if (ll_charp(x)) return LL_CW_CHAR;
    if (x == 0) return LL_CW_NULL;
    // A word that is not an immediate, () or a live row yields LL_CW_NOT_AN_OBJECT instead of a
    // header read.
    if (!ll_rowp(x)) return LL_CW_NOT_AN_OBJECT;
    return LL_object(ll_row_clan_word(x));
}

int ll_pred_arrayp(LL_object x) { return ll_rowp(x); }

// A fixnum (tag 11), a character (tag 10), () or a live row; tag 01 is no value.
int ll_pred_objectp(LL_object x) { return ll_fixnump(x) || ll_charp(x) || x == 0 || ll_rowp(x); }

// These tests answer with the object itself for true and with () for false.
LL_object ll_consp(LL_object x) { return ll_thing_clan(x) == LL_CW_CONS ? x : 0; }
LL_object ll_stringp(LL_object x) { return ll_thing_clan(x) == LL_CW_STRING ? x : 0; }

LL_object ll_make_cons(LL_object car, LL_object cdr)
{
    // The header and both fields are written before end_critical_step is reached.
    LL_object c = alloc_cell(kConsClass);
    ll_set_row_header(c, 2 * VLK_WORD_BYTES, LL_CW_CONS);
    W(c)[0] = car;
    W(c)[1] = cdr;
    end_critical_step();
    return c;
}

LL_object ll_rplaca(LL_object cons, LL_object value)
{
    W(cons)[0] = value;
    return cons;
}

LL_object ll_rplacd(LL_object cons, LL_object value)
{
    W(cons)[1] = value;
    return cons;
}

// Each new cell is put in front, so n cells with () cars result; n of zero or less gives ().
LL_object make_raw_list(long n)
{
    LL_object list = 0;
    while (n-- > 0) list = ll_make_cons(0, list);
    return list;
}

LL_object lli_make_raw_string(long n) { return new_string(n); }

LL_object lli_make_string(long n, int byte)
{
    LL_object s = new_string(n);
    memset(ll_string_chars(s), byte, size_t(n));
    return s;
}

LL_object ll_make_string_copying_c(const char *s) { return ll_make_substring_copying_c(s, long(strlen(s))); }

LL_object ll_make_substring_copying_c(const char *p, long n)
{
    LL_object s = new_string(n);
    memcpy(ll_string_chars(s), p, size_t(n));
    return s;
}

int lli_eqstring(LL_object s1, LL_object s2)
{
    uint32_t len = ll_row_length(s1);
    // A string's row length counts its NUL, so "ab" has length 3 and two bytes are compared; equal
    // lengths are checked first so memcmp stays inside both rows.
    return len == ll_row_length(s2) && memcmp(ll_string_chars(s1), ll_string_chars(s2), len - 1) == 0;
}

unsigned lli_sset(LL_object s, long i, long value)
{
    // The same byte is stored by both setters; for 200 this one returns 200 and lli_bset returns
    // -56.
    ll_row_bytes(s)[i] = (unsigned char)value;
    return (unsigned char)value;
}

signed char lli_bset(LL_object s, long i, long value)
{
    ll_row_bytes(s)[i] = (unsigned char)value;
    return (signed char)value;
}

// The third argument is ignored; memmove keeps overlapping ranges within one string correct.
LL_object lli_string_copy(LL_object dst, long dst_offset, long, LL_object src, long src_offset, long n)
{
    memmove(ll_row_bytes(dst) + dst_offset, ll_row_bytes(src) + src_offset, size_t(n));
    return dst;
}

// dst must already hold n1 + n2 bytes; no NUL is written here.
LL_object lli_string_catenate(LL_object dst, LL_object s1, long n1, LL_object s2, long n2)
{
    memmove(ll_row_bytes(dst), ll_row_bytes(s1), size_t(n1));
    memmove(ll_row_bytes(dst) + n1, ll_row_bytes(s2), size_t(n2));
    return dst;
}

LL_object llv_make_vector(long byte_length, LL_object value)
{
    LL_object v = lli_make_array(byte_length, LL_CW_VECTOR);
    // With 8-byte words, a byte_length of 24 stores value in 3 words.
    for (long i = 0, n = byte_length >> VLK_WORD_SHIFT; i < n; i++) W(v)[i] = value;
    return v;
}

// The fixnum word 4i + 3 addresses element i: (index AND NOT 3) is 4i, scaled
// to 8-byte elements.
LL_object llo_vset_kludge(LL_object vector, LL_object index, LL_object value)
{
    // For element 2 the fixnum word is 11; 11 AND NOT 3 is 8, and 8 >> 2 is 2.
    W(vector)[(index & ~LL_object(3)) >> 2] = value;
    return value;
}

LL_object llo_address_clan(void) { return LL_CW_ADDRESS; }

LL_object ll_make_module(LL_object name, LL_object level, long code_size, LL_object state, LL_object load_date,
                         time_t mtime)
{
    LL_object m = lli_make_array(7 * VLK_WORD_BYTES, LL_CW_MODULE);
    LL_object *w = W(m);
    w[0] = name;
    w[1] = level;
    w[2] = ll_int2obj(code_size);
    w[3] = state;
    w[4] = 0;
    w[5] = load_date;
    // The mtime is stored as a raw word, not made a fixnum like code_size.
    w[6] = LL_object(mtime);
    return m;
}

void ll_init_undef(void)
{
    // The slot is checked in as a root before the zero-length undef row is stored in it.
    ll_check_in_roots(&vlkcrtbss[VLK_BSS_UNDEF], 1, VLK_SEG_PUBLIC_BSS);
    vlkcrtbss[VLK_BSS_UNDEF] = lli_make_array(0, LL_CW_UNDEF);
}

}  // extern "C"
