// Literal text decoding and module elaboration: a table of literal blocks, and
// a hand-made library elaborated through the kernel's protocol.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../kit/kit_library.cpp"
#include "vlkcrt.h"
#include "vlk/literals.h"
#include "vlk/modules.h"
#include "vlk/symbols.h"

namespace {

using vlk::kit::Writer;

// Decodes a text (the "!" appended) cut into 512-byte chunks.
LL_object decode(const std::string &text)
{
    static std::string keep;
    static std::vector<const char *> chunks;
    keep = text + "!";
    vlk::kit::chunk(keep, chunks);
    return ll_decode_literals(chunks.data());
}

std::string num(unsigned v)
{
    Writer w;
    w.number(v);
    return w.text;
}

LL_object symbol(const char *dotted) { return vlk_string2symbol(dotted); }

TEST(Literals, NumbersAreTwoBiasedBytes)
{
    EXPECT_EQ(num(0), " @");
    EXPECT_EQ(num(17), " Q");
    EXPECT_EQ(ll_vector_length(decode("0" + num(0))), 0u);
    EXPECT_EQ(ll_vector_length(decode("0" + num(17) + std::string(17, '>'))), 17u);
    EXPECT_EQ(ll_string_length(decode("3 ?" + std::string(65535, 'x'))), 65535u);
}

TEST(Literals, EveryBlockKind)
{
    EXPECT_EQ(decode("6\x20\x3f\x20\x3f"), ll_int2obj(-1));
    EXPECT_EQ(decode("6" + num(0x1FFF) + num(0xFFFF)), ll_int2obj(536870911));
    EXPECT_EQ(decode("6" + num(0x2000) + num(0)), ll_int2obj(-536870912));
    EXPECT_EQ(ll_float_value(decode(std::string("2\x3f\xf0\0\0\0\0\0\0", 9))), 1.0);
    EXPECT_STREQ(ll_string_chars(decode("3 Cabc")), "abc");
    EXPECT_STREQ(ll_string_chars(decode("8 C Aabc")), "abc");
    EXPECT_EQ(decode("=" + num(0) + num(0x141)), ll_char2obj(0x41));
    EXPECT_EQ(decode(">"), 0u);
    EXPECT_EQ(decode(""), 0u);
    EXPECT_EQ(decode("4 A3 @"), 0u);  // "4" with an empty name is ()
    LL_object empty = decode("?3 @");
    EXPECT_EQ(ll_object_clan(empty), LL_object(LL_CW_SYMBOL));
    EXPECT_EQ(ll_symbol_name_length(empty), 0u);
    EXPECT_EQ(decode("?3 Hinternal"), symbol("internal"));
    EXPECT_EQ(decode("@?3 Hinternal3 Rfind-message-error"), symbol("internal.find-message-error"));
    EXPECT_EQ(decode("4 B?3 Hinternal3 Cfoo"), symbol("internal.foo"));
    EXPECT_EQ(decode("4 A3 Cfoo"), symbol("foo"));
    LL_object k = decode("< A3 Cfoo");
    EXPECT_EQ(ll_object_clan(k), LL_object(LL_CW_KEYWORD));
    EXPECT_EQ(ll_keyword_symbol(k), symbol("foo"));
    LL_object one = decode("1 A6 @ E");
    EXPECT_EQ(ll_car(one), ll_int2obj(5));
    EXPECT_EQ(ll_cdr(one), 0u);
    LL_object pair = decode("1 B6 @ E6 @ F");
    EXPECT_EQ(ll_cdr(pair), ll_int2obj(6));
    LL_object a32 = decode(":" + num(0x1234) + num(0x5678));
    EXPECT_EQ(ll_object_clan(a32), LL_object(LL_CW_ADDRESS));
    EXPECT_EQ(ll_row_ref(a32, 0), 0x12345678u);
    EXPECT_EQ(ll_row_ref(decode("9" + num(0x7fff) + num(0x1234) + num(0x5678) + num(0x9abc)), 0), 0x7fff123456789abcu);
    // The value is the last block before the end.
    EXPECT_EQ(decode("6 @ A6 @ B"), ll_int2obj(2));
}

// make-filename and type-clan are Velk functions of later libraries: stand-ins
// here, reached through their symbols as the decoder does.
LL_object fake_make_filename(LL_object, long, LL_object name) { return ll_make_cons(symbol("file"), name); }
LL_object fake_type_clan(LL_object, long, LL_object) { return ll_int2obj(LL_CLAN_VECTOR); }

TEST(Literals, BlocksThatCallVelkFunctions)
{
    vlk_elab_make_symbol_function(symbol("make-filename"), reinterpret_cast<LL_code>(fake_make_filename), ll_int2obj(0));
    vlk_elab_make_symbol_function(symbol("type-clan"), reinterpret_cast<LL_code>(fake_type_clan), ll_int2obj(0));
    LL_object f = decode("; A3 Da.vk");
    EXPECT_EQ(ll_car(f), symbol("file"));
    EXPECT_STREQ(ll_string_chars(ll_cdr(f)), "a.vk");
    std::string body("\x05\0\0\0\0\0\0\0", 8);
    LL_object row = decode("7 H" + body + " A3 Fvector");
    EXPECT_EQ(ll_row_clan_word(row), LL_CW_VECTOR);
    EXPECT_EQ(ll_row_ref(row, 0), 5u);
}

TEST(Literals, BlocksStraddleChunkBoundaries)
{
    std::string pad = "0" + num(2) + "3" + num(505) + std::string(505, 'p');  // 510 bytes
    LL_object v = decode(pad + "3 Jabcdefghij");
    EXPECT_STREQ(ll_string_chars(ll_row_ref(v, 1)), "abcdefghij");
    std::string pad2 = "0" + num(2) + "3" + num(504) + std::string(504, 'p');  // number split too
    LL_object w = decode(pad2 + "6" + num(0x1FFF) + num(0xFFFF));
    EXPECT_EQ(ll_row_ref(w, 1), ll_int2obj(536870911));
}

TEST(Literals, FloatsRoundTripThroughTheWriter)
{
    for (double x : {1.0, -0.5, 1e300, 0.1}) {
        Writer w;
        w.literal(vlk::kit::flt(x));
        EXPECT_EQ(ll_float_value(decode(w.text)), x);
    }
}

TEST(Literals, ShrinkKeepsTheUsedEntriesAndTheSymbols)
{
    LL_object v = llv_make_vector(10 * VLK_WORD_BYTES, ll_int2obj(1));
    ll_row_set(v, 5, symbol("five"));
    ll_row_set(v, 8, symbol("eight"));
    LL_object s = ll_shrink_literals(v, ll_int2obj(4));
    ASSERT_EQ(ll_vector_length(s), 6u);
    EXPECT_EQ(ll_row_ref(s, 3), ll_int2obj(1));
    EXPECT_EQ(ll_row_ref(s, 4), symbol("five"));
    EXPECT_EQ(ll_row_ref(s, 5), symbol("eight"));
    LL_object all = llv_make_vector(3 * VLK_WORD_BYTES, symbol("x"));
    EXPECT_EQ(ll_shrink_literals(all, ll_int2obj(1)), all);
}

// The error function every module sees: throws to internal.*error-tag*, as
// the run-time library's error does after its handlers.
LL_object throwing_error(LL_object, long, ...)
{
    LL_object frame = ll_lookup_catch_tag(symbol("internal.*error-tag*"));
    ll_throw(frame, symbol("abandoned"));
}

TEST(Elaboration, LibraryOfModules)
{
    vlk_elab_make_symbol_function(symbol("error"), throwing_error, ll_int2obj(0));
    vlk_set_current_unit_time(12345);
    llo_libkit_elaborate_libkit(0, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(vlk_current_unit_time(), 12345);

    LL_object one = ll_module_loaded_p(symbol("kitone"));
    ASSERT_NE(one, 0u);
    EXPECT_EQ(ll_row_ref(one, 1), symbol("standard"));
    EXPECT_EQ(ll_row_ref(one, 3), symbol("compiled"));
    EXPECT_EQ(time_t(ll_row_ref(one, 6)), 1600000000);
    EXPECT_EQ(ll_module_loaded_p(symbol("kitbad")), 0u);  // abandoned alone
    LL_object three = ll_module_loaded_p(symbol("kitthree"));
    ASSERT_NE(three, 0u);
    EXPECT_EQ(time_t(ll_row_ref(three, 6)), 1600000002);
    LL_object lib = ll_module_loaded_p(symbol("libkit"));
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(ll_row_ref(lib, 1), 0u);
    EXPECT_EQ(ll_row_ref(lib, 2), ll_int2obj(0));

    // Functions are callable through their symbols, across modules.
    EXPECT_EQ(vlk::kit::call(symbol("kit-quadruple"), ll_int2obj(5)), ll_int2obj(20));
    // Literal vectors were shrunk to the used entries plus the symbols.
    EXPECT_EQ(ll_vector_length(kitone::cell), 1u + 3u);
    EXPECT_EQ(ll_vector_length(kitthree::cell), 2u + 3u);

    unsigned long stamp = 0;
    llo_libkit_elaborate_libkit(0, VLK_LIBELAB_CHECK, nullptr, nullptr, &stamp);
    EXPECT_EQ(stamp, 1700000000UL);
    EXPECT_TRUE(vlk_probe_library(llo_libkit_elaborate_libkit));
}

TEST(Elaboration, RegisteringTwiceKeepsTheSecondRecord)
{
    ll_register_module_level(ll_make_string_copying_c("twice"), 1, 0);
    LL_object second = ll_register_module_level(symbol("twice"), 2, 0);
    EXPECT_EQ(ll_module_loaded_p(symbol("twice")), second);
    ll_unregister_module(second);
    EXPECT_EQ(ll_module_loaded_p(symbol("twice")), 0u);
}

TEST(Elaboration, MissingFunctionIsReported)
{
    testing::internal::CaptureStderr();
    elaborate_one_module("ghost", nullptr, 0);
    fflush(vlkstderr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("** Module elaboration function for `ghost' not present.\n"),
              std::string::npos);
}

}  // namespace
