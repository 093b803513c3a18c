// Literal text decoding: every block kind, numbers, chunk boundaries, the
// blocks that call Velk functions, the unknown block error, and shrinking.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "call_checks.h"
#include "vlk/module_kit.h"

namespace {

// Decodes a text (the "!" appended) cut into 512-byte chunks.
LL_object decode(const std::string &body)
{
    // Static, so the text and the chunk pointers outlive this call. Each call overwrites the
    // previous text.
    static std::string text;
    static std::vector<const char *> chunks;
    text = body + "!";
    chunks.clear();
    // A chunk pointer starts every VLK_LITERAL_CHUNK_BYTES bytes. For example, a 1200-byte text
    // gets chunks at 0, 512 and 1024.
    for (size_t i = 0; i < text.size(); i += VLK_LITERAL_CHUNK_BYTES) chunks.push_back(text.data() + i);
    return ll_decode_literals(chunks.data());
}

std::string num(unsigned v)
{
    // Adds the bias, keeps the low 16 bits and returns them high byte first. For example, w =
    // 0x1234 gives the bytes 0x12 and 0x34.
    unsigned w = (v + VLK_LITERAL_NUMBER_BIAS) & 0xFFFF;
    return {char(w >> 8), char(w & 255)};
}

LL_object symbol(const char *dotted) { return vlk_test_symbol(dotted); }
// Compares as a C string, so the characters up to the first NUL count.
bool same_string(LL_object s, const char *c) { return ll_stringp(s) && std::string(ll_string_chars(s)) == c; }

TEST(Literals, NumbersAreTwoBiasedBytes)
{
    struct Case {
        std::string bytes;
        unsigned value;
    } cases[] = {
        {" @", 0}, {" Q", 17}, {"\xDF\xC0", 0xBF80}, {"\x20\x3F", 0xFFFF}, {"\x1F\xFF", 0xFFBF},
    };
    // A vector block's count is such a number: decode it as one.
    for (const Case &c : cases) {
        // A vector block needs one '>' element block per counted entry, so large counts are
        // checked only through the string blocks below.
        if (c.value > 600) continue;
        EXPECT_EQ(ll_vector_length(decode("0" + c.bytes + std::string(c.value, '>'))), c.value);
    }
    // A string block's count is the same kind of number, so the large values are checked as string
    // lengths instead.
    EXPECT_EQ(ll_string_length(decode("3\x20\x3F" + std::string(65535, 'x'))), 65535u);
    EXPECT_EQ(ll_string_length(decode("3\xDF\xC0" + std::string(0xBF80, 'x'))), 0xBF80u);
}

// One case per block kind: the text and a check of what it decodes to.
struct BlockCase {
    // Names the case in failure messages.
    const char *what;
    std::string text;
    // Gets the decoded object and says whether it matches what the text should produce.
    bool (*check)(LL_object);
};

const BlockCase kBlocks[] = {
    {"vector of ()", "0 C>>>", [](LL_object x) { return ll_vector_length(x) == 3 && !ll_row_ref(x, 2); }},
    {"empty vector", "0 @", [](LL_object x) { return ll_object_clan(x) == LL_CW_VECTOR && !ll_vector_length(x); }},
    {"one-element list", "1 A6 @ E", [](LL_object x) { return ll_car(x) == ll_int2obj(5) && !ll_cdr(x); }},
    {"dotted pair", "1 B6 @ E6 @ F", [](LL_object x) { return ll_cdr(x) == ll_int2obj(6); }},
    {"float 1.0", std::string("2\x3F\xF0\0\0\0\0\0\0", 9), [](LL_object x) { return ll_float_value(x) == 1.0; }},
    {"float -2.5", std::string("2\xC0\x04\0\0\0\0\0\0", 9), [](LL_object x) { return ll_float_value(x) == -2.5; }},
    {"string", "3 Cabc", [](LL_object x) { return same_string(x, "abc"); }},
    {"empty string", "3 @", [](LL_object x) { return same_string(x, ""); }},
    {"multibyte string", "8 C Aabc", [](LL_object x) { return same_string(x, "abc"); }},
    {"4 without package", "4 A3 Cfoo", [](LL_object x) { return x == symbol("foo"); }},
    {"4 with package", "4 B?3 Hinternal3 Cfoo", [](LL_object x) { return x == symbol("internal.foo"); }},
    {"4 with empty name is ()", "4 A3 @", [](LL_object x) { return x == 0; }},
    {"? with empty name", "?3 @",
     [](LL_object x) { return ll_object_clan(x) == LL_CW_SYMBOL && ll_symbol_name_length(x) == 0; }},
    {"? symbol", "?3 Hinternal", [](LL_object x) { return x == symbol("internal"); }},
    {"@ symbol", "@?3 Hinternal3 Rfind-message-error",
     [](LL_object x) { return x == symbol("internal.find-message-error"); }},
    {"@ nested packages", "@@?3 Aa3 Ab3 Ac", [](LL_object x) { return x == symbol("a.b.c"); }},
    {"fixnum -1", "6\x20\x3F\x20\x3F", [](LL_object x) { return x == ll_int2obj(-1); }},
    {"fixnum max", "6@?\x20\x3F", [](LL_object x) { return x == ll_int2obj(536870911); }},
    {"fixnum min", "6@@ @", [](LL_object x) { return x == ll_int2obj(-536870912); }},
    {"fixnum 5", "6 @ E", [](LL_object x) { return x == ll_int2obj(5); }},
    {"address", ":2tv\xB8", [](LL_object x) { return ll_object_clan(x) == LL_CW_ADDRESS && ll_row_ref(x, 0) == 0x12345678u; }},
    {"64-bit address", "9 @\xA0\x3F" "2tv\xB8",
     [](LL_object x) { return ll_object_clan(x) == LL_CW_ADDRESS && ll_row_ref(x, 0) == 0x00007FFF12345678u; }},
    {"keyword", "< A3 Cfoo",
     [](LL_object x) { return ll_object_clan(x) == LL_CW_KEYWORD && ll_keyword_symbol(x) == symbol("foo"); }},
    {"keyword with package", "< B?3 Bkw3 Cfoo", [](LL_object x) { return ll_keyword_symbol(x) == symbol("kw.foo"); }},
    {"character 0x141 is 0x41", "= @!\x81", [](LL_object x) { return x == ll_char2obj(0x41); }},
    {"()", ">", [](LL_object x) { return x == 0; }},
    {"nothing", "", [](LL_object x) { return x == 0; }},
    {"the last block before the end", "6 @ A6 @ B", [](LL_object x) { return x == ll_int2obj(2); }},
};

TEST(Literals, EveryBlockKind)
{
    // Errors are trapped, so a decoding error is caught and reported for its case instead of
    // ending the test.
    vlk_test_trap_errors();
    for (const BlockCase &c : kBlocks) {
        LL_object x = 0;
        // x keeps 0 if decoding threw, so its check then runs against ().
        EXPECT_FALSE(vlk_test_caught(vlk_test_error_tag(), [&] { x = decode(c.text); })) << c.what;
        EXPECT_TRUE(c.check(x)) << c.what;
    }
}

// make-filename and type-clan belong to later libraries: stand-ins bound to
// their symbols, which the decoder calls by name.
extern "C" LL_object fake_make_filename(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    // Only the first variadic argument, the name, is read.
    LL_object name = va_arg(ap, LL_object);
    va_end(ap);
    // Returns a pair, so the test can see which name the decoder passed.
    return ll_make_cons(symbol("file"), name);
}
extern "C" LL_object fake_type_clan(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object type = va_arg(ap, LL_object);
    va_end(ap);
    // Any type other than the symbol vector is answered as the string clan.
    return ll_int2obj(type == symbol("vector") ? LL_CLAN_VECTOR : LL_CLAN_STRING);
}

TEST(Literals, BlocksThatCallVelkFunctions)
{
    // Both must be bound before decoding, since the decoder looks them up by name when it reaches
    // those blocks.
    vlk_test_define("make-filename", fake_make_filename);
    vlk_test_define("type-clan", fake_type_clan);
    LL_object f = decode("; A3 Da.vk");
    EXPECT_EQ(ll_car(f), symbol("file"));
    EXPECT_TRUE(same_string(ll_cdr(f), "a.vk"));
    std::string body("\x05\0\0\0\0\0\0\0", 8);
    // The 8 body bytes come first, then the type symbol, which fake_type_clan turns into the
    // vector clan.
    LL_object row = decode("7 H" + body + " A3 Fvector");
    EXPECT_EQ(ll_row_clan_word(row), LL_CW_VECTOR);
    EXPECT_EQ(ll_row_length(row), 8u);
    EXPECT_EQ(ll_row_ref(row, 0), 5u);
}

TEST(Literals, UnknownBlockTypeIsAnError)
{
    vlk_test_trap_errors();
    // An unknown block on its own, and one inside a vector block.
    for (const char *text : {"5", "0 B6 @ A\x7F"}) {
        vlk_test_call_count = 0;
        EXPECT_TRUE(vlk_test_caught(vlk_test_error_tag(), [&] { decode(text); })) << text;
        // Exactly one error call, with the runtime name, the message and () as its arguments.
        ASSERT_EQ(vlk_test_call_count, 1);
        EXPECT_TRUE(vlk_test_last_call_was({"velk runtime", "Unknown fasl type", LL_object(0)}));
    }
}

TEST(Literals, BlocksStraddleChunkBoundaries)
{
    // A string whose characters cross the boundary, then a fixnum whose
    // number is split by it.
    std::string pad = "0" + num(2) + "3" + num(501) + std::string(501, 'p');
    // The first string block takes 1 kind byte, 2 count bytes and 501 characters. The next string
    // therefore starts at byte 507, and its characters at 510 to 519 cross the 512 boundary.
    ASSERT_EQ(pad.size(), 507u);
    LL_object v = decode(pad + "3 Jabcdefghij");
    EXPECT_TRUE(same_string(ll_row_ref(v, 1), "abcdefghij"));
    std::string pad2 = "0" + num(2) + "3" + num(504) + std::string(504, 'p');
    // Here the fixnum's kind byte lands at 510, so its four number bytes at 511 to 514 are split
    // by the boundary.
    ASSERT_EQ(pad2.size(), 510u);
    LL_object w = decode(pad2 + "6" + num(0x1FFF) + num(0xFFFF));
    EXPECT_EQ(ll_row_ref(w, 1), ll_int2obj(536870911));
    // A string over three chunks.
    LL_object long_string = decode("3" + num(1500) + std::string(1500, 'q'));
    EXPECT_EQ(ll_string_length(long_string), 1500u);
    // 1500 characters plus the 3-byte header and "!" give chunks at 0, 512, 1024 and 1536.
    EXPECT_EQ(ll_string_chars(long_string)[1499], 'q');
}

TEST(Literals, TheKitWritesWhatTheDecoderReads)
{
    using namespace vlk::kit;
    // Covers the ends of the fixnum range, a float with no exact binary form and a very large
    // negative float, so the round trip has to be exact.
    const Lit table[] = {sym("a.b.c"), kw("k"), str("s"), fix(-536870912), fix(536870911), chr('x'),
                         flt(0.1), flt(-1e300), nil()};
    // The kit's literal_text writes the table, and decode_text reads that text back.
    LL_object v = decode_text(literal_text(table, 9));
    ASSERT_EQ(ll_vector_length(v), 9u);
    EXPECT_EQ(ll_row_ref(v, 0), symbol("a.b.c"));
    EXPECT_EQ(ll_keyword_symbol(ll_row_ref(v, 1)), symbol("k"));
    EXPECT_TRUE(same_string(ll_row_ref(v, 2), "s"));
    EXPECT_EQ(ll_row_ref(v, 3), ll_int2obj(-536870912));
    EXPECT_EQ(ll_row_ref(v, 4), ll_int2obj(536870911));
    EXPECT_EQ(ll_row_ref(v, 5), ll_char2obj('x'));
    EXPECT_EQ(ll_float_value(ll_row_ref(v, 6)), 0.1);
    EXPECT_EQ(ll_float_value(ll_row_ref(v, 7)), -1e300);
    EXPECT_EQ(ll_row_ref(v, 8), 0u);
}

TEST(Literals, FloatBytesAreMostSignificantFirst)
{
    double one = 1.0, back = 0;
    char bytes[8];
    // The eight bytes come out most significant first, whatever the host byte order.
    ll_copy_float_to_string(&one, bytes);
    EXPECT_EQ(std::string(bytes, 8), std::string("\x3F\xF0\0\0\0\0\0\0", 8));
    ll_copy_string_to_float(bytes, &back);
    EXPECT_EQ(back, 1.0);
}

TEST(Literals, ShrinkKeepsTheUsedEntriesAndTheSymbols)
{
    // Ten entries, all holding the fixnum 1, with symbols then placed at 5 and 8.
    LL_object v = llv_make_vector(10 * VLK_WORD_BYTES, ll_int2obj(1));
    ll_row_set(v, 5, symbol("five"));
    ll_row_set(v, 8, symbol("eight"));
    // Shrinking with 4 keeps entries 0 to 3 and, after them, only the symbols: 4 + 2 = 6 entries.
    LL_object s = ll_shrink_literals(v, ll_int2obj(4));
    ASSERT_EQ(ll_vector_length(s), 6u);
    EXPECT_EQ(ll_row_ref(s, 3), ll_int2obj(1));
    EXPECT_EQ(ll_row_ref(s, 4), symbol("five"));
    EXPECT_EQ(ll_row_ref(s, 5), symbol("eight"));
    LL_object all = llv_make_vector(3 * VLK_WORD_BYTES, symbol("x"));
    // When every entry is kept, the same vector object is returned.
    EXPECT_EQ(ll_shrink_literals(all, ll_int2obj(1)), all);
    LL_object none = llv_make_vector(3 * VLK_WORD_BYTES, 0);
    // A keep count equal to the length also returns the same object.
    EXPECT_EQ(ll_shrink_literals(none, ll_int2obj(3)), none);
}

}  // namespace
