// Descriptor files, fill buffers and single-value formatting.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

#include "os_testing.h"
#include "vlkcrt.h"

namespace {

TEST(FillBuffers, GrowByHalfAndKeepTheWholeText)
{
    ll_fill_buffer b;
    // The buffer starts with a block of size 1.
    ll_init_fill_buffer(&b, 1);
    // Each block is half as large again as the last plus one: 1, 2, 4, 7, 11,
    // 17; an append grows until its text and NUL fit below the limit.
    std::string expected;
    std::vector<long> sizes;
    for (int i = 0; i < 15; i++) {
        ll_fill_buffer_append(&b, "x");
        expected += "x";
        // The block size is taken as limit minus start plus one, and only changes of size are
        // recorded.
        long size = b.limit - b.start + 1;
        if (sizes.empty() || sizes.back() != size) sizes.push_back(size);
        EXPECT_EQ(std::string(ll_fill_buffer_string(&b)), expected);
    }
    // Sizes 1 and 2 never show up, because the first append already needs 4. After 15 appends the
    // text and its NUL take 16 bytes, which still fit in a block of 17.
    EXPECT_EQ(sizes, (std::vector<long>{4, 7, 11, 17}));
    // An append much longer than the block grows it as many steps as it needs within one call.
    ll_fill_buffer_append(&b, "a much longer piece of text than the block holds");
    expected += "a much longer piece of text than the block holds";
    EXPECT_EQ(std::string(ll_fill_buffer_string(&b)), expected);
    ll_reset_fill_buffer(&b);
    EXPECT_STREQ(ll_fill_buffer_string(&b), "");
    LL_object parts = llv_make_vector(2 * VLK_WORD_BYTES, 0);
    ll_row_set(parts, 0, ll_make_string_copying_c("-o"));
    ll_row_set(parts, 1, ll_make_string_copying_c("x.so"));
    // The separator follows every element, the last one too, which gives the trailing space.
    ll_fill_buffer_append_vector(&b, parts, " ");
    EXPECT_STREQ(ll_fill_buffer_string(&b), "-o x.so ");
    ll_free_fill_buffer(&b);
}

class DescriptorFiles : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        // The file sits inside the scratch directory that ScratchDirectory provides.
        path = at("f");
    }
    std::string contents()
    {
        int fd = vlk_open_file(path.c_str(), 0);
        std::string text;
        char buffer[16];
        // Reads in 16-byte pieces until vlk_fillbuf returns 0 or less, so files longer than the
        // buffer come back whole.
        for (long n; (n = vlk_fillbuf(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        vlk_close_file(fd);
        return text;
    }
    void write_file(int mode, const char *text)
    {
        int fd = vlk_open_file(path.c_str(), mode);
        ASSERT_GE(fd, 0);
        // vlk_flushbuf has to report every byte written.
        EXPECT_EQ(vlk_flushbuf(fd, text, long(strlen(text))), long(strlen(text)));
        vlk_close_file(fd);
    }
    std::string path;
};

TEST_F(DescriptorFiles, OpenModesTruncateAndAppend)
{
    // Mode 1 creates or truncates, and mode 2 appends; the later mode-1 write replaces both
    // earlier texts.
    write_file(1, "first");
    write_file(2, " second");
    EXPECT_EQ(contents(), "first second");
    write_file(1, "new");
    EXPECT_EQ(contents(), "new");
    // A mode outside those accepted fails with -1 and its own message, in place of an errno text.
    EXPECT_EQ(vlk_open_file(path.c_str(), 3), -1);
    EXPECT_EQ(vlk_test_system_error(), "Illegal mode in vlk_open_file");
    EXPECT_EQ(vlk_open_file((dir + "/missing").c_str(), 0), -1);
    // A failed open records strerror of its errno as the system error text.
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    EXPECT_EQ(vlk_close_file(-1), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(EBADF));
}

TEST(Descriptors, ClosedPeerAndConstants)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    char c;
    // A read from a pipe whose writer is closed returns 0 for end of file.
    EXPECT_EQ(vlk_fillbuf(fds[0], &c, 1), 0);
    close(fds[0]);

    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    // SIGPIPE is ignored, so the write to a pipe with no reader fails with EPIPE instead of ending
    // the process; the error text carries a "write(): " prefix.
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(vlk_flushbuf(fds[1], "x", 1), -1);
    EXPECT_EQ(vlk_test_system_error(), std::string("write(): ") + strerror(EPIPE));
    // The flags vlk_fcntl reads back for the write end include the write-only bit.
    EXPECT_EQ(vlk_fcntl(fds[1], vlk_getfl(), 0) & vlk_o_wronly(), vlk_o_wronly());
    close(fds[1]);
    EXPECT_EQ(vlk_fcntl(fds[1], vlk_getfl(), 0), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(EBADF));
    EXPECT_EQ(vlk_isatty(fds[1]), 0);
    EXPECT_EQ(vlk_o_append(), 1024);
    EXPECT_EQ(vlk_o_nonblock(), 2048);
    EXPECT_EQ(vlk_setfl(), 4);
}

TEST(Formatting, DirectivesForEachKind)
{
    struct Case {
        const char *format;
        long value;
        LL_object width;
        const char *expected;
    } integers[] = {
        {"%d", 42, 0, "42"},
        {"%*d", 42, ll_int2obj(5), "   42"},
        {"%-*d|", 42, ll_int2obj(5), "42   |"},
        {"%x", -1, 0, "ffffffff"},
        {"%#x", 255, 0, "0xff"},
        {"%5o", 8, 0, "   10"},
        {"%ld", 7, 0, "7"},
        {"%hd", 65537, 0, "1"},
        {"[%c]", 'a', 0, "[a]"},
        {"%d", 1L << 40, 0, "1099511627776"},
        {"100%% %d", 1, 0, "100% 1"},
        {"%d", 3, ll_int2obj(9), "3"},
        {"%hhd", 257, 0, "1"},
        {"%lld", 1L << 40, 0, "1099511627776"},
        {"%+d|", 5, 0, "+5|"},
        {"% d|", 5, 0, " 5|"},
        {"%'d", 1234567, 0, "1234567"},
        {"%.3d", 7, 0, "007"},
        {"%#o", 8, 0, "010"},
        {"%-3c|", 'a', 0, "a  |"},
        {"%c", 'a' + 256, 0, "a"},
        {"%c", (1L << 40) + 'b', 0, "b"},
    };
    // Each row formats one value with one directive; width is used only where the directive has a
    // "*". The table shows %hd and %hhd cutting 65537 and 257 down to 1, %c keeping only the low
    // byte, %d printing a value wider than 32 bits in full, and %' adding no grouping separators.
    for (const Case &c : integers) EXPECT_EQ(vlk_test_text(vlk_sprintf1_long(c.format, c.value, c.width)), c.expected) << c.format;
    double x = 3.14159;
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_double("%12.3f", &x, 0)), "       3.142");
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_double("%e", &x, 0)), "3.141590e+00");
    LL_object s = ll_make_string_copying_c("abc");
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_string("<%-5s>", s, 0)), "<abc  >");
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_string("%s", s, 0)), "abc");
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_double("%lf", &x, 0)), "3.141590");
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_double("%+.2e", &x, 0)), "+3.14e+00");
    // A pointer takes %lp with zero padding and prints it like %lx.
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_ptr("%08lx", 0x1230, 0)), "00001230");
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_ptr("%08lp", 0x1230, 0)), "00001230");
    // Unlike integer %x, which prints -1 as ffffffff, the pointer form keeps all the digits above
    // 32 bits.
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_ptr("%#x", 0x123456789aL, 0)), "0x123456789a");
    EXPECT_EQ(vlk_test_text(vlk_gcvt(&x)), "3.14159");
    double one = 1.0;
    // 1.0 keeps its trailing point and prints as "1.".
    EXPECT_EQ(vlk_test_text(vlk_gcvt(&one)), "1.");
}

TEST(Formatting, LongOutputIsWholeAndBadDirectivesAreRefused)
{
    std::string big(5000, 'q');
    LL_object s = ll_make_string_copying_c(big.c_str());
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_string("%s!", s, 0)), big + "!");
    // Output is not cut short: 5000 characters of text and a 3000-wide field both come back whole.
    EXPECT_EQ(vlk_test_text(vlk_sprintf1_long("%3000d", 1, 0)).size(), 3000u);

    // Refused are %n, anything other than exactly one integer directive, a stray or unfinished
    // "%", plain text with no directive, and the L and q modifiers. Each refusal returns 0 and
    // records the directive in the error text.
    const char *bad_integers[] = {"%n", "%5n", "%d %d", "%*.*d", "%s", "%f", "%lld%", "%", "plain", "%Ld", "%qd"};
    for (const char *format : bad_integers) {
        EXPECT_EQ(vlk_sprintf1_long(format, 1, ll_int2obj(2)), 0u) << format;
        EXPECT_EQ(vlk_test_system_error(), std::string("invalid format directive: ") + format);
    }
    double x = 1;
    EXPECT_EQ(vlk_sprintf1_double("%Lf", &x, 0), 0u);
    EXPECT_EQ(vlk_sprintf1_double("%d", &x, 0), 0u);
    EXPECT_EQ(vlk_sprintf1_string("%ls", s, 0), 0u);
    EXPECT_EQ(vlk_sprintf1_long("%*d", 1, 0), 0u);  // a "*" without a width
    // Widths and precisions this large are refused before any output is made.
    EXPECT_EQ(vlk_sprintf1_long("%999999999999d", 1, 0), 0u);
    EXPECT_EQ(vlk_sprintf1_long("%.200000000d", 1, 0), 0u);
    vlk_system_error();
}

// Each part of a directive is checked against its conversion: a length
// modifier, flag or precision that C does not define for it, or that would
// take another type, is refused before the C library sees the directive.
TEST(Formatting, EveryPartOfTheDirectiveIsChecked)
{
    struct Case {
        const char *kind, *format;
    } refused[] = {
        {"integer", "%hld"}, {"integer", "%lhd"},  {"integer", "%llld"}, {"integer", "%hhhd"}, {"integer", "%lc"},
        {"integer", "%hc"},  {"integer", "%.3c"},  {"integer", "%#d"},   {"integer", "%0c"},   {"integer", "%+x"},
        {"integer", "%'x"},  {"integer", "%5"},    {"integer", "%-"},    {"integer", "%l"},    {"integer", "%h"},
        {"integer", "%.d%"}, {"double", "%hf"},    {"double", "%llf"},   {"double", "%'e"},    {"double", "%f%"},
        {"string", "%hs"},   {"string", "%0s"},    {"string", "%#s"},    {"string", "%+s"},    {"pointer", "%hx"},
        {"pointer", "%hhx"}, {"pointer", "%c"},    {"pointer", "%+x"},
    };
    double x = 1;
    LL_object s = ll_make_string_copying_c("abc");
    for (const Case &c : refused) {
        std::string kind = c.kind;
        // The kind column picks the formatter, and each formatter is given a value of its own
        // type.
        LL_object result = kind == "integer"  ? vlk_sprintf1_long(c.format, 1, 0)
                           : kind == "double" ? vlk_sprintf1_double(c.format, &x, 0)
                           : kind == "string" ? vlk_sprintf1_string(c.format, s, 0)
                                              : vlk_sprintf1_ptr(c.format, 0x1230, 0);
        // On failure the message shows the text that was produced after all.
        EXPECT_EQ(result, 0u) << c.kind << " " << c.format << " gave " << vlk_test_text(result);
        EXPECT_EQ(vlk_test_system_error(), std::string("invalid format directive: ") + c.format);
    }
}

}  // namespace
