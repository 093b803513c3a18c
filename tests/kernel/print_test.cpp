// The kernel printer and dump: the printed text of every kind of value, and
// the depth, width and token limits; the heap walks, densities, reports and
// memory deltas.
#include <alloca.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gc_stack.h"
#include "heap.h"
#include "test_calls.h"
#include "test_support.h"
#include "vlkcrt.h"

namespace {

// Runs write against an open_memstream file and returns everything written; the buffer pointer and
// size are final only after fclose, so the text is taken after it and the buffer then freed.
template <class F> std::string capture(F write)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *file = open_memstream(&buffer, &size);
    write(file);
    fclose(file);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

std::string printed(LL_object x)
{
    return capture([&](FILE *f) { ll_prin_object(f, x); });
}

std::string hex(LL_object x)
{
    char buf[32];
    // Formats a word as at least eight hex digits, the form the printer uses after #p.
    snprintf(buf, sizeof buf, "%08lx", (unsigned long)x);
    return buf;
}

LL_object str(const char *s) { return ll_make_string_copying_c(s); }
LL_object sym(const char *dotted) { return vlk_string2symbol(dotted); }
LL_object fix(long n) { return ll_int2obj(n); }
LL_object list(std::vector<LL_object> items, LL_object tail = 0)
{
    // Conses from the last item backwards, so the list keeps the vector's order and ends in tail,
    // which is () by default.
    for (size_t i = items.size(); i-- > 0;) tail = ll_make_cons(items[i], tail);
    return tail;
}
LL_object counted_list(long n)
{
    std::vector<LL_object> items;
    for (long i = 1; i <= n; i++) items.push_back(fix(i));
    return list(items);
}
LL_object vector_of(std::vector<LL_object> items)
{
    LL_object v = llv_make_vector(long(items.size()) * VLK_WORD_BYTES, 0);
    for (size_t i = 0; i < items.size(); i++) ll_row_set(v, i, items[i]);
    return v;
}

// Only this function's address is used, in printed function rows; the attribute keeps its low four
// bits zero.
__attribute__((aligned(16))) LL_object some_code(LL_object, long, ...) { return 0; }

using PrinterTest = WithoutCollections;

TEST_F(PrinterTest, PrintsEveryKindOfValue)
{
    double inf = INFINITY, nan = NAN;
    LL_object keyword_x = vlk_keyword(0, str("x"));
    struct Case {
        LL_object value;
        std::string text;
    } cases[] = {
        {0, "()"},
        {ll_t(), "t"},
        {fix(0), "0"},
        {fix(LL_FIXNUM_MAX), "536870911"},
        {fix(LL_FIXNUM_MIN), "-536870912"},
        {ll_make_float_copying_c(1.5), "1.500000"},
        {ll_make_float_copying_c(3.0), "3.000000"},
        {ll_make_float_copying_c(-0.0), "-0.000000"},
        {ll_make_float_copying_c(1e-7), "0.000000"},
        {ll_make_float_copying_c(1e20), "100000000000000000000.000000"},
        {ll_make_float_copying_c(inf), "inf"},
        {ll_make_float_copying_c(-inf), "-inf"},
        {ll_make_float_copying_c(nan), "nan"},
        {ll_char2obj('a'), "#\\a"},
        {ll_char2obj(' '), "#\\ "},
        {ll_char2obj(10), "#\\xa"},
        {ll_char2obj(200), "#\\xc8"},
        {str("plain"), "\"plain\""},
        {str("say \"hi\""), "\"say \"hi\"\""},
        {str(""), "\"\""},
        {sym("alpha"), "alpha"},
        {sym("internal.errudg"), "internal.errudg"},
        {sym("a.b.c"), "a.b.c"},
        {keyword_x, "x:"},
        {vlk_keyword(sym("internal"), str("key")), "internal.key:"},
        {list({fix(1), fix(2), fix(3)}), "(1 2 3)"},
        {list({fix(1), list({sym("a"), str("s")}), 0}), "(1 (a \"s\") ())"},
        {ll_make_cons(fix(1), fix(2)), "(1 . 2)"},
        {list({fix(1), fix(2)}, sym("rest")), "(1 2 . rest)"},
        {list({sym("quote"), sym("a")}), "'a"},
        {list({sym("quote"), sym("a"), sym("b")}), "(quote a b)"},
        {list({sym("quote"), list({sym("quote"), fix(1)})}), "''1"},
        {vector_of({}), "#()"},
        {vector_of({fix(1), str("two"), list({fix(3)})}), "#(1 \"two\" (3))"},
        {ll_undef(), "<undef>"},
        {LL_object(5), "#p00000005"},
        {LL_object(0x7fff12345670UL), "#p7fff12345670"},
    };
    for (const Case &c : cases) EXPECT_EQ(printed(c.value), c.text);
}

TEST_F(PrinterTest, StrangePackageAndOtherRows)
{
    LL_object s = sym("odd");
    // A fixnum stored as a symbol's package is printed as a strange package in front of the name.
    vlk_set_symbol_package(s, fix(7));
    EXPECT_EQ(printed(s), "<strange package: 7>.odd");

    LL_object row = lli_make_array(3 * VLK_WORD_BYTES, LL_CLAN_WORD(70));
    ll_row_set(row, 0, fix(1));
    ll_row_set(row, 1, sym("b"));
    ll_row_set(row, 2, 0);
    // A row of an unknown clan prints its address, clan, byte length and each word as index:value.
    EXPECT_EQ(printed(row), "<#p" + hex(row) + " clan 70, length 24, 0:1 1:b 2:()>");

    LL_object wide = lli_make_array(12 * VLK_WORD_BYTES, LL_CLAN_WORD(70));
    for (int i = 0; i < 12; i++) ll_row_set(wide, i, fix(i));
    // Only the first eight words are printed, then "...": twelve words show 0 to 7.
    EXPECT_EQ(printed(wide), "<#p" + hex(wide) + " clan 70, length 96, 0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7 ...>");

    LL_object no_value = lli_make_array(VLK_WORD_BYTES, LL_CW_NOT_AN_OBJECT);
    EXPECT_EQ(printed(no_value), "#p" + hex(no_value));
}

// Big-ints and ratios print as rows: each body word printed as a value. A
// big-int's words are its digit count, its sign and its digits two by two.
TEST_F(PrinterTest, BigIntsAndRatiosAsRows)
{
    // 2^32 lies beyond the fixnum range, so both values are big-int rows; the positive and the
    // negative one differ only in word 1.
    LL_object big = vlk_longtoi_gen(1L << 32), negative = vlk_longtoi_gen(-(1L << 32));
    EXPECT_EQ(printed(big), "<#p" + hex(big) + " clan 33, length 24, 0:#\\x0 1:#p00000001 2:#p100000000>");
    EXPECT_EQ(printed(negative), "<#p" + hex(negative) + " clan 33, length 24, 0:#\\x0 1:-1 2:#p100000000>");

    // 2^32 + 1 is odd and 2^33 is a power of two, so they share no factor and the ratio keeps them
    // as given; each part prints as a nested big-int row.
    LL_object r = vlk_make_rational(BzFromInteger((1L << 32) + 1), BzFromInteger(1L << 33));
    ASSERT_EQ(ll_object_clan(r), LL_object(LL_CW_RATIO));
    LL_object n = ll_ratio_numerator(r), d = ll_ratio_denominator(r);
    EXPECT_EQ(printed(r), "<#p" + hex(r) + " clan 34, length 16, 0:<#p" + hex(n) +
                              " clan 33, length 24, 0:#\\x0 1:#p00000001 2:#p100000001> 1:<#p" + hex(d) +
                              " clan 33, length 24, 0:#\\x0 1:#p00000001 2:#p200000000>>");
}

TEST_F(PrinterTest, Functions)
{
    // The two system fields and the one user field sit at row words 2 to 4 and are printed after
    // the code address, with the row's own address last.
    LL_object f = lli_make_function(some_code, 2, 1);
    ll_row_set(f, 2, fix(1));
    ll_row_set(f, 3, sym("s"));
    ll_row_set(f, 4, str("u"));
    std::string code = "#p" + hex(LL_object(&some_code));
    EXPECT_EQ(printed(f), "<function code: " + code + " system-fields: 1 s user-fields: \"u\"#p" + hex(f) + ">");

    // Eight system and four user fields: the width limit of ten items counts across both groups,
    // so only two user fields appear before "...".
    LL_object wide = lli_make_function(some_code, 8, 4);
    for (int i = 0; i < 12; i++) ll_row_set(wide, 2 + i, fix(i));
    EXPECT_EQ(printed(wide), "<function code: " + code +
                                 " system-fields: 0 1 2 3 4 5 6 7 user-fields: 8 9 ...#p" + hex(wide) + ">");
}

TEST_F(PrinterTest, WidthLimit)
{
    // Ten items print whole; from the eleventh on, the list is cut with "...", and a vector is cut
    // the same way.
    EXPECT_EQ(printed(counted_list(10)), "(1 2 3 4 5 6 7 8 9 10)");
    EXPECT_EQ(printed(counted_list(12)), "(1 2 3 4 5 6 7 8 9 10 ...)");
    std::vector<LL_object> items;
    for (long i = 1; i <= 12; i++) items.push_back(fix(i));
    EXPECT_EQ(printed(vector_of(items)), "#(1 2 3 4 5 6 7 8 9 10 ...)");
}

TEST_F(PrinterTest, DepthLimit)
{
    // x is six nested lists around the symbol a, seven levels when the symbol is counted.
    LL_object x = list({sym("a")});
    for (int i = 0; i < 5; i++) x = list({x});
    // Five levels print and the sixth shows as &; car x still has six levels counting the symbol,
    // so it is cut too, while car car x, with five, prints whole.
    EXPECT_EQ(printed(x), "(((((&)))))");
    // The symbol inside counts as a level of its own.
    EXPECT_EQ(printed(ll_car(x)), "(((((&)))))");
    EXPECT_EQ(printed(ll_car(ll_car(x))), "((((a))))");
}

TEST_F(PrinterTest, TokenLimitStopsACircularList)
{
    LL_object x = list({sym("a")});
    ll_rplacd(x, x);
    // Raises the width so that only the token limit of 1000 can stop the circular list; 999
    // elements print before ...etc....
    llo_print_control(fix(5), fix(100000), fix(1000));
    std::string text = printed(x);
    // Restored right after printing, so later prints in this test and the others use the width of
    // 10 again.
    llo_print_control(fix(5), fix(10), fix(1000));
    std::string expected = "(a";
    for (int i = 1; i < 999; i++) expected += " a";
    EXPECT_EQ(text, expected + " ...etc...");
    // The limits are back: the next value prints whole.
    EXPECT_EQ(printed(list({fix(1)})), "(1)");
}

TEST_F(PrinterTest, PrintAddsALineEnd)
{
    // ll_print_object adds a newline after the form; ll_prin_object, used by printed, adds none.
    EXPECT_EQ(capture([](FILE *f) { ll_print_object(f, fix(42)); }), "42\n");
}

TEST_F(PrinterTest, Dump)
{
    LL_object c = ll_make_cons(fix(7), 0);
    // The dump gives the address, clan and byte length, then one line per word: a fixnum as its
    // value, and a pointer word as hex followed by its printed form.
    EXPECT_EQ(capture([&](FILE *f) { ll_dump_object(f, c); }),
              "       #p" + hex(c) + "\n"
                                   "       clan   22\n"
                                   "       length 16\n"
                                   "       pointer 0 7\n"
                                   "       pointer 1        #p00000000  ()\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, LL_object(5)); }), "       #p00000005  not a Velk object\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, ll_char2obj('z')); }), "#\\z\n");
    // 'z' dumps as #\z, but ll_char2obj(1), the word 6, dumps as a hex word with a hint instead.
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, ll_char2obj(1)); }), "       #p00000006  is perhaps a <char>\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, ll_undef()); }),
              "       #p" + hex(ll_undef()) + "  undef\n");

    // Rows nested deeper than the indentation limit are cut.
    LL_object deep = c;
    // Wraps the cons in eight more conses, deeper than the dump indents, so an inner pointer line
    // ends in "...".
    for (int i = 0; i < 8; i++) deep = ll_make_cons(deep, 0);
    std::string text = capture([&](FILE *f) { ll_dump_object(f, deep); });
    EXPECT_NE(text.find("pointer 0 ...\n"), std::string::npos);
}

}  // namespace

// ---- heap statistics

namespace {

using Disguised = volatile LL_object;

// Conses made in a frame well below the test's, their addresses kept only
// complemented, so that nothing on the stack keeps them alive.
__attribute__((noinline)) LL_object disguised_cons()
{
    volatile char *pad = static_cast<volatile char *>(alloca(1024));
    pad[0] = 0;
    // Returning the complement leaves no word equal to the cons's address in the result.
    return ~ll_make_cons(ll_int2obj(1), 0);
}

void collect()
{
    vlk::clear_idle_stack_block();
    ll_rockbottom_gc();
}

template <class F> std::string on_stdout(F write)
{
    return capture([&](FILE *f) {
        // Swaps vlkstdout for the capture file while write runs and then restores it, so kernel
        // reports written to vlkstdout land in the string.
        FILE *saved = vlkstdout;
        vlkstdout = f;
        write();
        vlkstdout = saved;
    });
}

constexpr long kOddClan = 5000;  // a clan nothing else uses

using HeapStatistics = WithoutCollections;

TEST_F(HeapStatistics, MemoryDeltaCountsWhatACollectionFreed)
{
    // Ending a delta that was never begun answers (), and no delta is active afterwards.
    EXPECT_EQ(ll_end_memory_delta(), LL_object(0));
    EXPECT_EQ(ll_memory_delta_p(), LL_object(0));
    // This first collection frees garbage left by earlier tests, so the delta below sees only the
    // three disguised conses.
    collect();
    Disguised dead[3] = {disguised_cons(), disguised_cons(), disguised_cons()};
    LL_object arrays[4][LL_CLAN_CONS + 1];
    // The four arrays receive, per clan, the count and bytes freed and then the count and bytes
    // allocated; each needs LL_CLAN_CONS + 1 entries so the cons clan is a valid index.
    EXPECT_EQ(ll_begin_memory_delta(LL_CLAN_CONS + 1, arrays[0], arrays[1], arrays[2], arrays[3]), LL_object(0));
    EXPECT_EQ(ll_memory_delta_p(), ll_t());
    collect();
    for (Disguised d : dead) EXPECT_FALSE(ll_pred_arrayp(~d));
    EXPECT_EQ(ll_end_memory_delta(), ll_t());
    EXPECT_EQ(ll_memory_delta_p(), LL_object(0));
    EXPECT_EQ(arrays[0][LL_CLAN_CONS], ll_int2obj(3));
    // 96 bytes for three conses is 32 each: a 16-byte body costs (16 + 23) / 16 * 16 = 32, the
    // same rule the next test uses.
    EXPECT_EQ(arrays[1][LL_CLAN_CONS], ll_int2obj(96));
    EXPECT_EQ(arrays[2][LL_CLAN_CONS], ll_int2obj(0));
    EXPECT_EQ(arrays[3][LL_CLAN_CONS], ll_int2obj(0));
}

TEST_F(HeapStatistics, MemoryDeltaCountsWhatWasAllocated)
{
    LL_object arrays[4][LL_CLAN_VECTOR + 1];
    ll_begin_memory_delta(LL_CLAN_VECTOR + 1, arrays[0], arrays[1], arrays[2], arrays[3]);
    LL_object kept[2] = {llv_make_vector(VLK_WORD_BYTES, 0), llv_make_vector(200 * VLK_WORD_BYTES, 0)};
    ll_end_memory_delta();
    EXPECT_EQ(arrays[2][LL_CLAN_VECTOR], ll_int2obj(2));
    // Each row costs its length plus 23, rounded down to a multiple of 16: 8 bytes take 16 and
    // 1600 bytes take 1616.
    EXPECT_EQ(arrays[3][LL_CLAN_VECTOR], ll_int2obj((8 + 23) / 16 * 16 + (1600 + 23) / 16 * 16));
    EXPECT_EQ(arrays[0][LL_CLAN_VECTOR], ll_int2obj(0));
    EXPECT_TRUE(ll_pred_arrayp(kept[0]) && ll_pred_arrayp(kept[1]));
}

TEST_F(HeapStatistics, PreviousArray)
{
    LL_object before = ll_make_cons(0, 0);
    LL_object c = ll_make_cons(0, 0);
    // Any address inside a row, aligned or not, maps back to the row's start; the row's own
    // address maps to an earlier row, and an address below the heap maps to 0.
    EXPECT_EQ(ll_previous_array(c + 8), c);
    EXPECT_EQ(ll_previous_array(c + 1), c);
    LL_object previous = ll_previous_array(c);
    EXPECT_LT(previous, c);
    EXPECT_GE(previous, before < c ? before : c - 4096);
    EXPECT_EQ(ll_previous_array(16), LL_object(0));
}

// Collections are off, so the rows other tests left stay: the counts are
// compared with those taken before the rows are made.
TEST_F(HeapStatistics, Densities)
{
    long count0[kOddClan + 1], bytes0[kOddClan + 1], count[kOddClan + 1], bytes[kOddClan + 1];
    long others0 = lli_gcinfoc_clan_density(kOddClan + 1, count0, bytes0);
    long lengths0[41], lengths[41];
    long longer0 = lli_gcinfol_length_density(41, lengths0);
    long clans[3000], lens[3000], pairs[3000];
    auto odd_pairs = [&] {
        // The search skips entry 0; each later entry pairs a clan word and a byte length with its
        // count.
        long used = lli_gcinfo_clangth_density(3000, clans, lens, pairs);
        EXPECT_GT(used, 1);
        for (long e = 1; e < used; e++)
            if (clans[e] == LL_CLAN_WORD(kOddClan) && lens[e] == 40) return pairs[e];
        return 0L;
    };
    long found0 = odd_pairs();

    LL_object rows[3];
    // Three 40-byte rows of the odd clan cost 48 bytes each, since (40 + 23) / 16 * 16 = 48.
    for (LL_object &r : rows) r = lli_make_array(40, LL_CLAN_WORD(kOddClan));
    // A clan beyond the kOddClan + 1 array entries is counted only in the returned number of
    // others; the 41-byte string does the same for the 41 length buckets.
    LL_object high = lli_make_array(8, LL_CLAN_WORD(kOddClan + 1));
    LL_object longer_row = lli_make_array(41, LL_CW_STRING);
    long others = lli_gcinfoc_clan_density(kOddClan + 1, count, bytes);
    EXPECT_EQ(count[kOddClan] - count0[kOddClan], 3);
    EXPECT_EQ(bytes[kOddClan] - bytes0[kOddClan], 3 * 48);
    EXPECT_EQ(others - others0, 1);

    long longer = lli_gcinfol_length_density(41, lengths);
    EXPECT_EQ(lengths[40] - lengths0[40], 3);
    EXPECT_EQ(longer - longer0, 1);

    EXPECT_EQ(odd_pairs() - found0, 3);
    EXPECT_EQ(lli_gcinfo_clangth_density(2, clans, lens, pairs), 2);
    EXPECT_GT(pairs[0], 0);
    EXPECT_TRUE(ll_pred_arrayp(high) && ll_pred_arrayp(longer_row));
}

TEST_F(HeapStatistics, GcinfoReports)
{
    // 0x4e2b is 5002 * 4 + 3, a clan word with the same low bits 11 as a fixnum.
    constexpr long clan = kOddClan + 2;  // clan word 0x4e2b
    LL_object rows[2] = {lli_make_array(40, LL_CLAN_WORD(clan)), lli_make_array(40, LL_CLAN_WORD(clan))};
    LL_object high = lli_make_array(8, LL_CLAN_WORD(70000));
    LL_object huge = lli_make_array(70000, LL_CLAN_WORD(kOddClan + 1));
    std::string text = on_stdout([] { ll_gcinfo(); });
    EXPECT_EQ(text.rfind("GC-INFO: All existing objects sorted by clan (aka type-numer):\n", 0), 0u);
    // Two 40-byte rows report 96 bytes, 48 each; the clan-70000 row falls under the Clan> line and
    // the 70000-byte row under Length>0x00010000.
    EXPECT_NE(text.find("\nClan=0x00004e2b:     2 instances, using 96 bytes.\n"), std::string::npos);
    EXPECT_NE(text.find("\nClan>0x00040003:     1 instances\n"), std::string::npos);
    EXPECT_NE(text.find("\nGC-INFO: All existing objects sorted by length:\n"), std::string::npos);
    EXPECT_NE(text.find("\nLength>0x00010000:     1 instances\n"), std::string::npos);
    long length = lli_gcinfo_heap_length();
    char last[256];
    // The report ends with the heap length from lli_gcinfo_heap_length in MB, KB, bytes and hex;
    // the expected tail is built with the same printf pattern.
    snprintf(last, sizeof last,
             "GC-INFO: Process memory used (``malloced'') by Velk for its objects:\n"
             "%6.3f MB ( = %01d KB = %01ld B = 0x%01lx B )\n",
             double(length) / 1048576, int(length / 1024), length, (unsigned long)length);
    ASSERT_GE(text.size(), strlen(last));
    EXPECT_EQ(text.substr(text.size() - strlen(last)), last);

    std::string pairs = on_stdout([] { gcinfo_clangth(); });
    EXPECT_EQ(pairs.rfind("GC-INFO: All existing objects sorted by length:\n"
                          "please wait, this process is can be extreeeeemly slow...done\n",
                          0),
              0u);
    EXPECT_NE(pairs.find("\nClan=0x00004e2b, Length=0x00000028:     2 instances\n"), std::string::npos);
    EXPECT_NE(pairs.find("\nOther clans and lengths:                0 instances\n"), std::string::npos);
    EXPECT_TRUE(ll_pred_arrayp(rows[0]) && ll_pred_arrayp(rows[1]) && ll_pred_arrayp(high) && ll_pred_arrayp(huge));
}

TEST_F(HeapStatistics, StackRootsArePrinted)
{
    // volatile makes the cons's address live in a stack slot, where the stack-root printer finds
    // it.
    volatile LL_object held = ll_make_cons(ll_int2obj(31), ll_int2obj(41));
    std::string text = capture([&](FILE *f) {
        FILE *saved = vlktraceout;
        vlktraceout = f;
        vlk_print_stack_roots();
        vlktraceout = saved;
    });
    char line[128];
    snprintf(line, sizeof line, " references 0x%08lx\n(31 . 41)\n", (unsigned long)held);
    EXPECT_EQ(text.rfind("stack slot 0x", 0), 0u);
    EXPECT_NE(text.find(line), std::string::npos);
}

// Nine numbers per piece: chunks, loners, root ranges, then the bitmap.
LL_object morsel_list;
// Collects its argc arguments, after the function argument, into a list in call order and pushes
// that list onto morsel_list, so the newest piece comes first.
LL_object record_morsel(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object piece = 0;
    std::vector<LL_object> args;
    for (long i = 0; i < argc; i++) args.push_back(va_arg(ap, LL_object));
    va_end(ap);
    for (size_t i = args.size(); i-- > 0;) piece = ll_make_cons(args[i], piece);
    morsel_list = ll_make_cons(piece, morsel_list);
    return 0;
}

TEST_F(HeapStatistics, MemoryMorsels)
{
    // The static ticket registers morsel_list as a root only once, even if the test is repeated,
    // so the recorded pieces survive collections during the map.
    static const long ticket = ll_check_in_roots(&morsel_list, 1, VLK_SEG_PRIVATE_BSS);
    (void)ticket;
    morsel_list = 0;
    LL_object loner = llv_make_vector(100 * VLK_WORD_BYTES, 0);
    ll_map_memory_morsels(lli_make_function(record_morsel, 0, 0));
    std::vector<std::vector<long>> pieces;
    for (LL_object l = morsel_list; l; l = ll_cdr(l)) {
        std::vector<long> piece;
        // A value that is not a fixnum is recorded as -1, so it can't match any expected number.
        for (LL_object p = ll_car(l); p; p = ll_cdr(p)) piece.push_back(ll_fixnump(ll_car(p)) ? long(ll_obj2int(ll_car(p))) : -1);
        ASSERT_EQ(piece.size(), 9u);
        pieces.insert(pieces.begin(), piece);
    }
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.back()[8], 3);
    long last_kind = 0;
    bool loner_seen = false, cons_chunk = false;
    for (const auto &p : pieces) {
        // Kinds, held in element 8, never decrease, and the last piece is of kind 3.
        EXPECT_GE(p[8], last_kind);
        last_kind = p[8];
        // A kind-0 piece with 24 in element 3 is a cons chunk; its element 4 must equal the sum of
        // elements 5 to 7.
        if (p[8] == 0 && p[3] == 24) {
            cons_chunk = true;
            EXPECT_EQ(p[2], 9);
            EXPECT_EQ(p[4], p[5] + p[6] + p[7]);
        }
        // The loner's start is read from its header row; the 100-word vector shows 800 bytes in
        // elements 2 and 3 and 1 in element 5.
        if (p[8] == 1 && p[0] == long(ll_row_ref(loner - vlk::kLonerRowOffset, vlk::kLonerStart))) {
            loner_seen = true;
            EXPECT_EQ(p[2], 800);
            EXPECT_EQ(p[3], 800);
            EXPECT_EQ(p[5], 1);
        }
    }
    EXPECT_TRUE(cons_chunk);
    EXPECT_TRUE(loner_seen);
}

long morsels_seen;
LL_object count_morsel(LL_object, long, ...)
{
    morsels_seen++;
    return 0;
}

// The map copies the pieces into a C buffer before its first call: the buffer
// is given back when the function returns and when it throws out of the map.
TEST_F(HeapStatistics, MemoryMapGivesItsBufferBack)
{
    morsels_seen = 0;
    ll_map_memory_morsels(lli_make_function(count_morsel, 0, 0));
    // Estimates the map's buffer at nine words per piece, from a first run that only counts.
    const long buffer_bytes = morsels_seen * 9 * VLK_WORD_BYTES;
    ASSERT_GT(buffer_bytes, 0);
    const struct {
        const char *what;
        LL_code code;
        bool throws;
    } cases[] = {{"returning", count_morsel, false}, {"throwing", vlk_test_throwing_entry, true}};
    constexpr int kMaps = 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LL_object f = lli_make_function(c.code, 0, 0);
        LL_object stack_mark = ll_current_stack_pointer();
        vlk_test_call_count = 0;
        // uordblks from mallinfo2 counts the bytes in use; growth below one buffer after eight
        // maps shows the buffer is given back on each run, whether it returns or throws.
        const long before = long(mallinfo2().uordblks);
        for (int i = 0; i < kMaps; i++)
            EXPECT_EQ(vlk_test_caught(vlk_test_error_tag(), [&] { ll_map_memory_morsels(f); }), c.throws);
        EXPECT_LT(long(mallinfo2().uordblks) - before, buffer_bytes);
        // An unchanged stack pointer shows that the throw left no frames of the map behind.
        EXPECT_EQ(ll_current_stack_pointer(), stack_mark);
        if (c.throws) {
            EXPECT_EQ(vlk_test_call_count, kMaps) << "the throw ends the map";
        }
    }
}

TEST_F(HeapStatistics, MapArraysVisitsRowsInAddressOrder)
{
    LL_object c = ll_make_cons(0, 0);
    struct Seen {
        LL_object last = 0, target;
        bool ordered = true, found = false;
    } seen;
    seen.target = c;
    map_arrays(
        [](LL_object row, void *data) {
            Seen *s = static_cast<Seen *>(data);
            // Addresses must strictly increase, and the fresh cons must be among the rows visited.
            if (row <= s->last) s->ordered = false;
            s->last = row;
            if (row == s->target) s->found = true;
        },
        &seen);
    EXPECT_TRUE(seen.ordered);
    EXPECT_TRUE(seen.found);
}

}  // namespace
