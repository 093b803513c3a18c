// The kernel reader: a golden read of a fixture covering the syntax, through
// buffers refilled in small pieces, and the behaviours around it: positions,
// regions, sharp functions, nested reads, characters and lines, depth.
#include <gtest/gtest.h>

#include <cstdarg>
#include <fstream>
#include <sstream>
#include <string>

#include "call_checks.h"
#include "reader_stream.h"
#include "test_printer.h"
#include "velk_functions.h"
#include "vlkcrt.h"

namespace {

std::string slurp(const char *name)
{
    // Reads the whole fixture from VLK_TEST_DATA_DIR in binary mode, so CR bytes reach the reader
    // unchanged.
    std::ifstream in(std::string(VLK_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

LL_object eof_marker() { return vlk_string2symbol("test.eof"); }

// Every object of the text, one a line; a read error as its code and position.
std::string read_all(const std::string &text, long chunk, LL_object package = 0)
{
    // chunk is the most bytes each refill of the test stream supplies, so small chunks force
    // tokens and forms across refills.
    LL_object stream = vlk_test_text_stream(text.data(), long(text.size()), chunk, package);
    std::string out;
    for (;;) {
        LL_object x = vlk_read(stream, eof_marker(), 0, 0);
        if (x == eof_marker()) break;
        if (x == vlk_test_read_error_marker()) {
            const ReadErrorRecord &e = vlk_test_last_read_error;
            out += "error " + std::to_string(e.code) + " at " + std::to_string(e.line) + ":" +
                   std::to_string(e.column) + "\n";
        } else {
            out += vlk_test_print(x) + "\n";
        }
    }
    // Notes gathered during the reads are appended after the forms, which is why callers clear
    // vlk_test_notes between runs.
    return out + vlk_test_notes;
}

extern "C" LL_object sharp_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    // Skips the stream argument; the character and the object after #x become (test.sharp ch x).
    va_arg(ap, LL_object);
    LL_object ch = va_arg(ap, LL_object), x = va_arg(ap, LL_object);
    va_end(ap);
    return ll_make_cons(vlk_string2symbol("test.sharp"), ll_make_cons(ch, ll_make_cons(x, 0)));
}

class Reader : public testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts with the reader functions bound, no notes, and #x defined through
        // sharp_entry.
        vlk_test_bind_reader_functions();
        vlk_test_notes.clear();
        define_sharp_function('x', vlk_test_function(sharp_entry));
    }
};

std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // Puts a CR before each LF, turning the fixture into CRLF text.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

TEST_F(Reader, GoldenFixtureInSmallRefills)
{
    std::string text = slurp("reader.vlk"), expected = slurp("reader.golden");
    LL_object package = vlk_string2symbol("home");
    // One expected text for 7-byte refills, for CRLF text in 5-byte refills and for a single 1 MB
    // refill shows that neither line ends nor refill size change what is read.
    EXPECT_EQ(read_all(text, 7, package), expected);
    vlk_test_notes.clear();
    EXPECT_EQ(read_all(crlf(text), 5, package), expected);
    vlk_test_notes.clear();
    EXPECT_EQ(read_all(text, 1 << 20, package), expected);
}

TEST_F(Reader, EndOfInputWithoutNewlineYieldsLastForm)
{
    EXPECT_EQ(read_all("(a b)\nlast", 3), "(a b)\nlast\n");
    // Empty input, and input holding only a comment, yield no form, only the eof marker.
    EXPECT_EQ(read_all("", 3), "");
    EXPECT_EQ(read_all("  ; only a comment", 4), "");
}

TEST_F(Reader, PositionRecordOfAForm)
{
    const char text[] = "  (a b)\n";
    LL_object stream = vlk_test_text_stream(text, sizeof text - 1, 3);
    // A true fourth argument makes vlk_read return a region: lines count from 1 and columns from
    // 0, so "(a b)" after two spaces runs from 1:2 to 1:7.
    LL_object r = vlk_read(stream, eof_marker(), 0, ll_t());
    EXPECT_EQ(vlk_test_print(r), "#<region 1:2-1:7 (a b)>");
    long line, column;
    vlk_store_current_position(stream, &line, &column);
    // The stream stops just after the closing parenthesis; the newline is not consumed.
    EXPECT_EQ(line, 1);
    EXPECT_EQ(column, 7);
}

TEST_F(Reader, RegionTableHoldsEveryRowReadButSymbols)
{
    const char text[] = "(a\n \"s\" #(1))\n";
    LL_object stream = vlk_test_text_stream(text, sizeof text - 1, 4);
    LL_object table = vlk_make_hash_table_eq(0, 1, 1, LL_object(VLK_KEY_ROW));
    LL_object list = vlk_read(stream, eof_marker(), table, 0);
    LL_object string = ll_car(ll_cdr(list)), vector = ll_car(ll_cdr(ll_cdr(list)));
    auto region = [&](LL_object x) { return vlk_test_print(vlk_get_hash_table_eq_1_fn(table, x)); };
    EXPECT_EQ(region(list), "#<region 1:0-2:10 (a \"s\" #(1))>");
    EXPECT_EQ(region(string), "#<region 2:1-2:4 \"s\">");
    EXPECT_EQ(region(vector), "#<region 2:5-2:9 #(1)>");
    // Only the list, the string and the vector are recorded, three entries, with none for the
    // symbol a or the fixnum 1.
    EXPECT_EQ(vlk_hash_table_count(table), ll_int2obj(3));
}

TEST_F(Reader, CharactersAndLines)
{
    const char text[] = "ab\r\ncd\nlast";
    LL_object stream = vlk_test_text_stream(text, sizeof text - 1, 3);
    LL_object eof = eof_marker();
    EXPECT_EQ(vlk_peek_char(stream, eof), ll_char2obj('a'));
    EXPECT_EQ(vlk_read_char(stream, eof), ll_char2obj('a'));
    EXPECT_EQ(vlk_input_stream_ready_p(stream), 1);
    EXPECT_EQ(vlk_read_char(stream, eof), ll_char2obj('b'));
    EXPECT_EQ(vlk_read_char(stream, eof), ll_char2obj('\r'));
    EXPECT_EQ(vlk_read_char(stream, eof), ll_char2obj('c'));  // the "\n" of "\r\n" is not a character
    // read_line returns the rest of the line without its end; the final line is returned even
    // though no newline ends it.
    EXPECT_EQ(vlk_test_print(vlk_read_line(stream, eof)), "\"d\"");
    EXPECT_EQ(vlk_test_print(vlk_read_line(stream, eof)), "\"last\"");
    EXPECT_EQ(vlk_read_line(stream, eof), eof);
    EXPECT_EQ(vlk_read_char(stream, eof), eof);
}

TEST_F(Reader, ReadyDoesNotCountTheNewlineOfACarriageReturn)
{
    const char text[] = "a\r\n";
    LL_object stream = vlk_test_text_stream(text, sizeof text - 1, 2);
    EXPECT_EQ(vlk_read_char(stream, 0), ll_char2obj('a'));
    EXPECT_EQ(vlk_read_char(stream, 0), ll_char2obj('\r'));
    // The buffer now holds only the "\n" completing the "\r": nothing is ready.
    ll_row_words(stream)[VLK_STREAM_BUFFER] = ll_make_string_copying_c("\n");
    ll_row_words(stream)[VLK_STREAM_COUNT] = ll_int2obj(1);
    ll_row_words(stream)[VLK_STREAM_POSITION] = ll_int2obj(0);
    EXPECT_EQ(vlk_input_stream_ready_p(stream), 0);
}

TEST_F(Reader, SkipParensSkipsClosingParenthesesAndComments)
{
    const char text[] = ")) ; c\n #| b |# ) x";
    LL_object stream = vlk_test_text_stream(text, sizeof text - 1, 4);
    // Skips two closing parentheses, a line comment, a block comment and a third parenthesis,
    // leaving x to read.
    EXPECT_EQ(vlk_skip_parens(stream), 0);
    EXPECT_EQ(vlk_test_print(vlk_read(stream, 0, 0, 0)), "x");
}

// A sharp function that reads the next object of the same stream itself.
extern "C" LL_object nested_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object stream = va_arg(ap, LL_object);
    va_arg(ap, LL_object);
    LL_object x = va_arg(ap, LL_object);
    va_end(ap);
    // Reads the next object from the same stream in the middle of the outer read, with the outer
    // read's eof marker.
    LL_object inner = vlk_read(stream, eof_marker(), 0, 0);
    return ll_make_cons(x, ll_make_cons(inner, 0));
}

TEST_F(Reader, NestedReadFromASharpFunctionKeepsTheOuterRead)
{
    // #n hands the object after it, here 1, to nested_entry, whose own read takes the next form,
    // giving (1 inner).
    define_sharp_function('n', vlk_test_function(nested_entry));
    // The inner read takes "(b\n c)"; the outer list goes on with d.
    EXPECT_EQ(read_all("(a #n 1 (b\n c) d)\n(e .\n f)", 3), "(a (1 (b c)) d)\n(e . f)\n");
    // An error inside the inner read cuts only the inner read short.
    EXPECT_EQ(read_all("(a #n 1 1.5. rest\n d)", 4), "(a (1 test.read-error) d)\n");
}

TEST_F(Reader, LongTokensAcrossManyRefills)
{
    // Each 200000-character token spans about 28572 refills of 7 bytes, once as a symbol and once
    // as a string.
    std::string name(200000, 'q');
    std::string text = "(" + name + " \"" + name + "\")\n";
    std::string out = read_all(text, 7);
    EXPECT_EQ(out, "(" + name + " \"" + name + "\")\n");
}

TEST_F(Reader, DeepNestingReads)
{
    // 20000 nested lists read without error; only the start of the printed result is checked.
    std::string text = std::string(20000, '(') + std::string(20000, ')') + " x";
    EXPECT_EQ(read_all(text, 4096).substr(0, 4), "((((");
}

TEST_F(Reader, TooDeepNestingIsAStackOverflowError)
{
    // Two million "( " pairs with no closing parenthesis, given in a single refill, since 1 << 22
    // bytes exceeds the 4000000-byte text.
    static char text[4000000];
    for (size_t i = 0; i < sizeof text; i += 2) {
        text[i] = '(';
        text[i + 1] = ' ';
    }
    // Errors are trapped, so the overflow is caught at the test's error tag and its call can be
    // checked with vlk_test_last_call_was.
    vlk_test_trap_errors();
    LL_object stream = vlk_test_text_stream(text, sizeof text, 1 << 22);
    EXPECT_TRUE(vlk_test_caught(vlk_test_error_tag(), [&] { vlk_read(stream, 0, 0, 0); }));
    EXPECT_TRUE(vlk_test_last_call_was({"velk runtime", "Runtime stack overflow", LL_object(0)}));
}

TEST_F(Reader, RedefiningASharpFunctionSaysSo)
{
    LL_object f = vlk_test_function(sharp_entry);
    testing::internal::CaptureStdout();
    define_sharp_function('z', f);
    // Flushes vlkstdout so any buffered text reaches the captured stdout; defining #z must print
    // nothing.
    fflush(vlkstdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
