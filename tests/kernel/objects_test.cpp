// Value words, object tests and the basic constructors.
#include <gtest/gtest.h>

#include <cstring>

#include "test_support.h"
#include "vlkcrt.h"

namespace {

LL_object word_at(LL_object row, size_t i) { return ll_row_words(row)[i]; }

TEST(ObjectWords, ClanOfImmediates)
{
    // Fixnum 0 encodes as the word 3 and character 0 as the word 2, so the two immediate kinds
    // differ in their low two bits, while () is the word 0.
    EXPECT_EQ(ll_object_clan(0), 3u);
    EXPECT_EQ(ll_object_clan(ll_int2obj(0)), 15u);
    EXPECT_EQ(ll_int2obj(0), 3u);
    EXPECT_EQ(ll_object_clan(ll_char2obj(0)), 11u);
    EXPECT_EQ(ll_char2obj(0), 2u);
    EXPECT_EQ(ll_object_clan(ll_make_cons(0, 0)), 91u);
}

TEST(ObjectWords, FixnumRangeAndWrap)
{
    EXPECT_EQ(ll_obj2int(ll_int2obj(LL_FIXNUM_MIN)), LL_FIXNUM_MIN);
    EXPECT_EQ(ll_obj2int(ll_int2obj(LL_FIXNUM_MAX)), LL_FIXNUM_MAX);
    EXPECT_EQ(ll_obj2int(ll_int2obj(-1)), -1);
    EXPECT_FALSE(ll_fixnum_fits(LL_FIXNUM_MAX + 1));
    EXPECT_FALSE(ll_fixnum_fits(LL_FIXNUM_MIN - 1));
    // ll_wrap30 wraps modulo 2^30: one past the maximum comes back as the minimum, and one below
    // the minimum comes back as the maximum.
    EXPECT_EQ(ll_wrap30(LL_FIXNUM_MAX + 1), LL_FIXNUM_MIN);
    EXPECT_EQ(ll_wrap30(LL_FIXNUM_MIN - 1), LL_FIXNUM_MAX);
    EXPECT_EQ(ll_obj2char(ll_char2obj(255)), 255u);
}

// Any word at all gets an answer: the words that are no value give clan 48.
TEST(ObjectTests, ThingClanOfEveryKindOfWord)
{
    // A 4-word vector and a 400-word vector (the loner of the table) give real rows whose interior
    // addresses can be probed.
    LL_object cons = ll_make_cons(0, 0);
    LL_object small = llv_make_vector(4 * VLK_WORD_BYTES, 0);
    LL_object big = llv_make_vector(400 * VLK_WORD_BYTES, 0);
    struct Case {
        const char *what;
        LL_object word;
        LL_object clan;
    } cases[] = {
        {"()", 0, 3},
        {"fixnum", ll_int2obj(-7), 15},
        {"character", ll_char2obj('a'), 11},
        {"word 4", 4, 195},
        {"tag 01 (an encoded fixnum)", ll_int2obj(7) + 2, 195},
        {"word 8", 8, 195},
        {"unaligned", cons + 8, 195},
        {"cons", cons, 91},
        {"inside a small row", small + 16, 195},
        {"inside a loner", big + 64, 195},
        {"loner", big, 79},
        {"above 4 GB", LL_object(1) << 32, 195},
        {"far above 4 GB", ~LL_object(15), 195},
        {"a C stack address", LL_object(reinterpret_cast<uintptr_t>(&cases)) & ~LL_object(15), 195},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ll_thing_clan(c.word), c.clan) << c.what;
        // A clan of 195 marks a word that is no value; any other clan must make ll_pred_objectp
        // true.
        bool value = c.clan != 195;
        EXPECT_EQ(ll_pred_objectp(c.word) != 0, value) << c.what;
        // A row is a value other than () whose low two bits are zero, so fixnums and characters
        // are values but not rows, while conses and loners are rows.
        bool row = value && c.word != 0 && (c.word & 3) == 0;
        EXPECT_EQ(ll_pred_arrayp(c.word) != 0, row) << c.what;
        EXPECT_EQ(vlk_test_c_rowp(c.word) != 0, row) << c.what;
    }
    EXPECT_EQ(ll_consp(cons), cons);
    EXPECT_EQ(ll_consp(big), 0u);
    EXPECT_EQ(ll_consp(12), 0u);
}

// The generated code's inline test answers like ll_pred_arrayp on every
// 8-byte word across a stretch of the heap holding rows of several sizes.
TEST(ObjectTests, InlineTestAgreesWithKernel)
{
    // Keeps 200 strings of 0 to 39 characters and 200 vectors of 0 to 24 words reachable through
    // kept, so rows of many sizes lie near first.
    LL_object first = ll_make_cons(0, 0), kept = first;
    for (int i = 0; i < 200; i++) {
        kept = ll_make_cons(lli_make_string(i % 40, 'x'), kept);
        kept = ll_make_cons(llv_make_vector((i % 25) * VLK_WORD_BYTES, 0), kept);
    }
    int rows = 0;
    // Checks every 8-byte word from 4 KB below the first cons to 64 KB above it; ASSERT stops at
    // the first disagreement and prints that word in hex.
    for (LL_object w = first - 4096; w < first + 65536; w += 8) {
        ASSERT_EQ(vlk_test_c_rowp(w) != 0, ll_pred_arrayp(w) != 0) << std::hex << w;
        rows += ll_pred_arrayp(w) != 0;
    }
    // More than 200 rows must be met, so the scan crossed allocated rows and not only free memory.
    EXPECT_GT(rows, 200);
    EXPECT_TRUE(ll_pred_arrayp(kept));
}

TEST(Strings, LayoutAndZeroFill)
{
    LL_object s = ll_make_string_copying_c("abcd");
    // The row length counts the terminating NUL: "abcd" gives 5 and "" gives 1.
    EXPECT_EQ(ll_row_length(s), 5u);
    EXPECT_EQ(ll_stringp(s), s);
    const unsigned char *b = ll_row_bytes(s);
    EXPECT_EQ(memcmp(b, "abcd", 4), 0);
    for (int i = 4; i < 8; i++) EXPECT_EQ(b[i], 0) << i;

    LL_object empty = ll_make_string_copying_c("");
    EXPECT_EQ(ll_row_length(empty), 1u);
    EXPECT_EQ(word_at(empty, 0), 0u);

    // Seven characters: the NUL is the last byte of the first word; fourteen:
    // the fill runs to the end of the second word.
    for (long n : {7L, 8L, 14L, 200L}) {
        LL_object r = lli_make_raw_string(n);
        EXPECT_EQ(ll_row_length(r), uint32_t(n + 1));
        // The bound (n + 8) & ~7 is the end of the word holding the NUL: n = 7 checks byte 7 only,
        // n = 14 checks bytes 14 and 15, and n = 200 checks bytes 200 to 207.
        for (long i = n; i < ((n + 8) & ~7L); i++) EXPECT_EQ(ll_row_bytes(r)[i], 0) << n << " " << i;
    }
    LL_object xs = lli_make_string(9, 'x');
    EXPECT_EQ(std::string(ll_string_chars(xs)), "xxxxxxxxx");
}

TEST(Strings, Comparison)
{
    LL_object a = ll_make_string_copying_c("velk");
    EXPECT_EQ(lli_eqstring(a, ll_make_string_copying_c("velk")), 1);
    EXPECT_EQ(lli_eqstring(a, ll_make_string_copying_c("vel")), 0);
    EXPECT_EQ(lli_eqstring(a, ll_make_string_copying_c("velK")), 0);
    // Same length, NUL inside: bytes compared, not C strings.
    LL_object n1 = ll_make_substring_copying_c("a\0b", 3), n2 = ll_make_substring_copying_c("a\0c", 3);
    EXPECT_EQ(lli_eqstring(n1, n2), 0);
    EXPECT_EQ(lli_eqstring(n1, ll_make_substring_copying_c("a\0b", 3)), 1);
}

TEST(Strings, ByteStoresCopyAndCatenate)
{
    LL_object s = lli_make_string(4, ' ');
    // lli_sset stores only the low byte of 0x1E9 and returns 0xE9; lli_bset returns the stored
    // byte as a signed char, so 0xE9 comes back as -23.
    EXPECT_EQ(lli_sset(s, 0, 0x1E9), 0xE9u);
    EXPECT_EQ(lli_bset(s, 1, 0xE9), (signed char)-23);
    EXPECT_EQ(ll_row_bytes(s)[1], 0xE9);

    LL_object t = ll_make_string_copying_c("abcdef");
    // Copies four bytes from offset 0 of t to offset 2 of the same string; the result "ababcd"
    // shows memmove behaviour, where a forward byte-by-byte copy would give "ababab".
    lli_string_copy(t, 2, 0, t, 0, 4);  // overlapping
    EXPECT_EQ(std::string(ll_string_chars(t)), "ababcd");

    LL_object d = lli_make_raw_string(5);
    lli_string_catenate(d, ll_make_string_copying_c("xy"), 2, ll_make_string_copying_c("123"), 3);
    EXPECT_EQ(std::string(ll_string_chars(d)), "xy123");
}

TEST(Lists, ConsesAndRawLists)
{
    EXPECT_EQ(make_raw_list(0), 0u);
    LL_object l = make_raw_list(3);
    int n = 0;
    for (LL_object c = l; c; c = ll_cdr(c), n++) {
        EXPECT_EQ(ll_car(c), 0u);
        EXPECT_EQ(ll_row_length(c), 16u);
    }
    EXPECT_EQ(n, 3);
    LL_object c = ll_make_cons(ll_int2obj(1), 0);
    EXPECT_EQ(ll_rplaca(c, ll_int2obj(2)), c);
    EXPECT_EQ(ll_rplacd(c, c), c);
    EXPECT_EQ(ll_car(c), ll_int2obj(2));
    EXPECT_EQ(ll_cdr(c), c);
}

TEST(Vectors, ByteLengthsAndKludgeIndex)
{
    // The length argument is in bytes: five words give a row length of 40, while ll_vector_length
    // counts 5 words.
    LL_object v = llv_make_vector(5 * VLK_WORD_BYTES, ll_int2obj(9));
    EXPECT_EQ(ll_row_length(v), 40u);
    EXPECT_EQ(ll_vector_length(v), 5u);
    for (size_t i = 0; i < 5; i++) EXPECT_EQ(word_at(v, i), ll_int2obj(9));
    EXPECT_EQ(llo_vset_kludge(v, 11, ll_int2obj(42)), ll_int2obj(42));  // fixnum 2 is the word 11
    EXPECT_EQ(word_at(v, 2), ll_int2obj(42));
    // Words 1 and 3 keep the fill value, so the encoded index changed exactly one word.
    EXPECT_EQ(word_at(v, 1), ll_int2obj(9));
    EXPECT_EQ(word_at(v, 3), ll_int2obj(9));
    EXPECT_EQ(llo_address_clan(), 395u);
}

TEST(Modules, RecordLayout)
{
    LL_object name = ll_make_string_copying_c("m");
    // Word 2 holds 1234 as a fixnum, while word 6 holds the time as a raw integer, which must
    // carry 4102444800, a value above LL_FIXNUM_MAX.
    LL_object m = ll_make_module(name, 0, 1234, ll_int2obj(1), 0, time_t(4102444800));
    EXPECT_EQ(ll_object_clan(m), 95u);
    EXPECT_EQ(ll_row_length(m), 7u * VLK_WORD_BYTES);
    EXPECT_EQ(word_at(m, 0), name);
    EXPECT_EQ(word_at(m, 2), ll_int2obj(1234));
    EXPECT_EQ(word_at(m, 4), 0u);
    EXPECT_EQ(word_at(m, 6), LL_object(4102444800));  // raw time, past 2038
}

TEST(Singletons, UndefMarker)
{
    LL_object u = vlkcrtbss[VLK_BSS_UNDEF];
    EXPECT_EQ(ll_object_clan(u), 307u);
    EXPECT_EQ(ll_row_length(u), 0u);
}

TEST(Roots, CheckInClearsOrKeeps)
{
    static LL_object cells[3] = {11, 22, 33};
    static LL_object kept[2] = {44, 55};
    long t1 = ll_next_check_in_result();
    // ll_check_in_roots zeroes the cells it registers, while ll_check_in_roots_untouched keeps
    // their contents; each check-in takes the next ticket.
    EXPECT_EQ(ll_check_in_roots(cells, 3, VLK_SEG_PRIVATE_BSS), t1);
    EXPECT_EQ(cells[0] | cells[1] | cells[2], 0u);
    EXPECT_EQ(ll_check_in_roots_untouched(kept, 2, VLK_SEG_PUBLIC_DATA), t1 + 1);
    EXPECT_EQ(kept[0], 44u);
    ll_check_out_roots(t1);
    EXPECT_EQ(ll_next_check_in_result(), t1 + 2);  // tickets are never reused
    EXPECT_STREQ(vlk_segment_type_name(6), "private stack");
    EXPECT_STREQ(vlk_segment_type_name(9), "**unknown type 9**");
}

TEST(Roots, TableGrowsKeepingEntries)
{
    static LL_object many[250];
    long first = ll_next_check_in_result();
    // Each ll_add_root takes one ticket, so 250 additions move the counter by 250.
    for (int i = 0; i < 250; i++) ll_add_root(&many[i], VLK_SEG_PRIVATE_BSS);
    struct Seen {
        int hits = 0;
    } seen;
    vlk_map_roots(
        [](LL_object *a, long n, long, void *s) {
            // Only single-cell ranges inside many are counted, so roots left by other tests don't
            // change the expected 250.
            if (a >= many && a < many + 250 && n == 1) static_cast<Seen *>(s)->hits++;
        },
        &seen);
    EXPECT_EQ(seen.hits, 250);
    EXPECT_EQ(ll_next_check_in_result(), first + 250);
}

}  // namespace
