// The command line: top arguments, configuration, image and run flags, and
// the flag store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flags.h"
#include "vlkcrt.h"

namespace {

// Parses the words as a command line (the first is the program).
void parse(std::vector<const char *> words)
{
    // The array is static so it outlives the call: ArgvAsStrings reads the words back through
    // vlk_argv after parse has returned.
    static std::vector<char *> argv;
    argv.clear();
    for (const char *w : words) argv.push_back(const_cast<char *>(w));
    // A C argv ends in a null pointer, which the count passed alongside leaves out.
    argv.push_back(nullptr);
    ll_parse_args(int(words.size()), argv.data());
}

LL_object S(const char *s) { return ll_make_string_copying_c(s); }

std::string strings(LL_object list)
{
    std::string out;
    // Follows cdr links until a zero tail, adding each car's text and a ';': a list of "a" and "b"
    // gives "a;b;", and an empty list gives "".
    for (LL_object l = list; l; l = ll_cdr(l)) out += std::string(ll_string_chars(ll_car(l))) + ";";
    return out;
}

TEST(Flags, TopArgumentsConfigAndRunFlags)
{
    parse({"prog", "a", "b", "-vlk-trace", "mm", "-x", "-y", "1", "2"});
    EXPECT_EQ(ll_get_current_debug(), 0xF000u);
    // Run flags are read from the words that the parse just before recorded.
    ll_parse_rflags();
    EXPECT_EQ(strings(ll_get_flag_values(0)), "a;b;");
    // A flag with no values has values 0 but reads as t, while an unknown flag reads as 0 but has
    // the integer 0 as its values.
    EXPECT_EQ(ll_get_flag_values(S("x")), 0u);
    EXPECT_EQ(ll_get_flag(S("x")), ll_t());
    EXPECT_EQ(strings(ll_get_flag(S("y"))), "1;2;");
    EXPECT_EQ(ll_get_flag(S("z")), 0u);
    EXPECT_EQ(ll_get_flag_values(S("z")), ll_int2obj(0));
    // A redirection word is a run flag named by its whole text.
    parse({"prog", "-vlkstdin=/dev/null"});
    ll_parse_rflags();
    EXPECT_EQ(ll_get_flag(S("vlkstdin=/dev/null")), ll_t());
}

TEST(Flags, OneValueIsTheStringAndLaterRecordsReplace)
{
    parse({"prog", "-name", "first", "-name", "second"});
    ll_parse_rflags();
    LL_object v = ll_get_flag(S("name"));
    ASSERT_TRUE(ll_stringp(v));
    // A flag with one value reads as that string, not as a list, and the second -name record
    // replaced the first.
    EXPECT_STREQ(ll_string_chars(v), "second");
    ll_set_flag(S("name"), S("third"));
    EXPECT_STREQ(ll_string_chars(ll_get_flag(S("name"))), "third");
}

TEST(Flags, ConfigurationSettings)
{
    struct Case {
        std::vector<const char *> words;
        bool free_row, pretend, gc_between, image_run;
        uint32_t save_when;
    } cases[] = {
        {{"p"}, true, false, false, true, 9},
        {{"p", "-vlk-free-row"}, true, false, false, true, 9},
        {{"p", "-vlk-free-row", "no"}, false, false, false, true, 9},
        {{"p", "-vlk-pretend-saving"}, true, false, false, true, 9},
        {{"p", "-vlk-pretend-saving", "yes"}, true, true, false, true, 9},
        {{"p", "-vlk-gc-between-modules"}, true, false, true, true, 9},
        {{"p", "-vlk-save-image-when", "datamoved", "notsaved"}, true, false, false, true, 9},
        {{"p", "-vlk-save-image-when", "force"}, true, false, false, true, 0x10},
        {{"p", "-vlk-save"}, true, false, false, false, 0x10},
        {{"p", "-vlk-save", "-vlk-image-run", "yes"}, true, false, false, true, 0x10},
    };
    for (const Case &c : cases) {
        // The config is reset before each case, so a setting from an earlier case cannot carry
        // over into the defaults checked here.
        vlk::config = vlk::ConfigFlags();
        parse(c.words);
        SCOPED_TRACE(c.words.back());
        EXPECT_EQ(vlk::config.free_row, c.free_row);
        EXPECT_EQ(vlk::config.pretend_saving, c.pretend);
        EXPECT_EQ(vlk::config.gc_between_modules, c.gc_between);
        EXPECT_EQ(vlk::config.image_run, c.image_run);
        EXPECT_EQ(vlk::config.save_when, c.save_when);
    }
    parse({"p", "-vlk-save"});
    EXPECT_EQ(ll_get_current_debug(), 0x400000u);
    parse({"p", "-vlk-unsavable-status", "1", "4", "-vlk-trace", "relocation", "elaboration"});
    // The two values given to -vlk-unsavable-status, 1 and 4, combine into 5.
    EXPECT_EQ(vlk::config.unsavable_status, 5);
    EXPECT_EQ(ll_get_current_debug(), 0x10400000u);
    EXPECT_EQ(ll_trace_mm_strategy(), LL_object(0x100003));
}

TEST(Flags, ImageFlagsComparedWithTheStoredOnes)
{
    parse({"p", "-lli-x", "1", "-y"});
    ll_parse_iflags();
    EXPECT_EQ(ll_check_new_iflags(), 1);
    parse({"p", "-lli-x", "1"});
    EXPECT_EQ(ll_check_new_iflags(), 1);
    // The check prints one line per differing image flag, so stdout is captured: a changed value
    // and the new flag w both make it return 0.
    testing::internal::CaptureStdout();
    parse({"p", "-lli-x", "2", "-lli-w"});
    EXPECT_EQ(ll_check_new_iflags(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "image flag x has changed from (\"1\")\n to (\"2\")\n"
              "image flag w has changed from ()\n to ()\n");
}

TEST(Flags, ArgvAsStrings)
{
    parse({"prog", "a", "-b"});
    // The program name and words starting with a dash come back unchanged.
    EXPECT_EQ(strings(vlk_argv()), "prog;a;-b;");
}

}  // namespace
