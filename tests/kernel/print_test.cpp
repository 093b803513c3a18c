// The kernel printer and dump: the printed text of every kind of value, and
// the depth, width and token limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"
#include "vlkcrt.h"

namespace {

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
    snprintf(buf, sizeof buf, "%08lx", (unsigned long)x);
    return buf;
}

LL_object str(const char *s) { return ll_make_string_copying_c(s); }
LL_object sym(const char *dotted) { return vlk_string2symbol(dotted); }
LL_object fix(long n) { return ll_int2obj(n); }
LL_object list(std::vector<LL_object> items, LL_object tail = 0)
{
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
        {vlk_longtoi_gen(LL_FIXNUM_MAX + 1), "536870912"},
        {vlk_longtoi_gen(-123456789012345L), "-123456789012345"},
        {ll_make_float_copying_c(1.5), "1.5"},
        {ll_make_float_copying_c(3.0), "3."},
        {ll_make_float_copying_c(inf), "Infinity."},
        {ll_make_float_copying_c(-inf), "-Infinity."},
        {ll_make_float_copying_c(nan), "NaN."},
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
    vlk_set_symbol_package(s, fix(7));
    EXPECT_EQ(printed(s), "<strange package: 7>.odd");

    LL_object row = lli_make_array(3 * VLK_WORD_BYTES, LL_CLAN_WORD(70));
    ll_row_set(row, 0, fix(1));
    ll_row_set(row, 1, sym("b"));
    ll_row_set(row, 2, 0);
    EXPECT_EQ(printed(row), "<#p" + hex(row) + " clan 70, length 24, 0:1 1:b 2:()>");

    LL_object wide = lli_make_array(12 * VLK_WORD_BYTES, LL_CLAN_WORD(70));
    for (int i = 0; i < 12; i++) ll_row_set(wide, i, fix(i));
    EXPECT_EQ(printed(wide), "<#p" + hex(wide) + " clan 70, length 96, 0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7 ...>");

    LL_object no_value = lli_make_array(VLK_WORD_BYTES, LL_CW_NOT_AN_OBJECT);
    EXPECT_EQ(printed(no_value), "#p" + hex(no_value));
}

TEST_F(PrinterTest, Functions)
{
    LL_object f = lli_make_function(some_code, 2, 1);
    ll_row_set(f, 2, fix(1));
    ll_row_set(f, 3, sym("s"));
    ll_row_set(f, 4, str("u"));
    std::string code = "#p" + hex(LL_object(&some_code));
    EXPECT_EQ(printed(f), "<function code: " + code + " system-fields: 1 s user-fields: \"u\"#p" + hex(f) + ">");

    LL_object wide = lli_make_function(some_code, 8, 4);
    for (int i = 0; i < 12; i++) ll_row_set(wide, 2 + i, fix(i));
    EXPECT_EQ(printed(wide), "<function code: " + code +
                                 " system-fields: 0 1 2 3 4 5 6 7 user-fields: 8 9 ...#p" + hex(wide) + ">");
}

TEST_F(PrinterTest, WidthLimit)
{
    EXPECT_EQ(printed(counted_list(10)), "(1 2 3 4 5 6 7 8 9 10)");
    EXPECT_EQ(printed(counted_list(12)), "(1 2 3 4 5 6 7 8 9 10 ...)");
    std::vector<LL_object> items;
    for (long i = 1; i <= 12; i++) items.push_back(fix(i));
    EXPECT_EQ(printed(vector_of(items)), "#(1 2 3 4 5 6 7 8 9 10 ...)");
}

TEST_F(PrinterTest, DepthLimit)
{
    LL_object x = list({sym("a")});
    for (int i = 0; i < 5; i++) x = list({x});
    EXPECT_EQ(printed(x), "(((((&)))))");
    // The symbol inside counts as a level of its own.
    EXPECT_EQ(printed(ll_car(x)), "(((((&)))))");
    EXPECT_EQ(printed(ll_car(ll_car(x))), "((((a))))");
}

TEST_F(PrinterTest, TokenLimitStopsACircularList)
{
    LL_object x = list({sym("a")});
    ll_rplacd(x, x);
    llo_print_control(fix(5), fix(100000), fix(1000));
    std::string text = printed(x);
    llo_print_control(fix(5), fix(10), fix(1000));
    std::string expected = "(a";
    for (int i = 1; i < 999; i++) expected += " a";
    EXPECT_EQ(text, expected + " ...etc...");
    // The limits are back: the next value prints whole.
    EXPECT_EQ(printed(list({fix(1)})), "(1)");
}

TEST_F(PrinterTest, PrintAddsALineEnd)
{
    EXPECT_EQ(capture([](FILE *f) { ll_print_object(f, fix(42)); }), "42\n");
}

TEST_F(PrinterTest, Dump)
{
    LL_object c = ll_make_cons(fix(7), 0);
    EXPECT_EQ(capture([&](FILE *f) { ll_dump_object(f, c); }),
              "       #p" + hex(c) + "\n"
                                   "       clan   22\n"
                                   "       length 16\n"
                                   "       pointer 0 7\n"
                                   "       pointer 1        #p00000000  ()\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, LL_object(5)); }), "       #p00000005  not a Velk object\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, ll_char2obj('z')); }), "#\\z\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, ll_char2obj(1)); }), "       #p00000006  is perhaps a <char>\n");
    EXPECT_EQ(capture([](FILE *f) { ll_dump_object(f, ll_undef()); }),
              "       #p" + hex(ll_undef()) + "  undef\n");

    // Rows nested deeper than the indentation limit are cut.
    LL_object deep = c;
    for (int i = 0; i < 8; i++) deep = ll_make_cons(deep, 0);
    std::string text = capture([&](FILE *f) { ll_dump_object(f, deep); });
    EXPECT_NE(text.find("pointer 0 ...\n"), std::string::npos);
}

}  // namespace
