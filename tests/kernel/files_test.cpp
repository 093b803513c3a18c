// File names, files and directories, the password entry and times.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "os_testing.h"
#include "test_calls.h"
#include "vlkcrt.h"

namespace {

// Backslashes become slashes, runs of separators collapse, a trailing separator is dropped except
// at "/" or after "c:", and "$HOME" is kept as text; a colon is accepted only inside the first
// component and not at its start, and rejected names show as <nil>.
TEST(FileNames, NormalForm)
{
    struct Case {
        const char *text, *expected;
    } cases[] = {
        {"a//b\\\\c", "a/b/c"}, {"a/", "a"},       {"/", "/"},         {"c:\\x\\", "c:/x"},
        {"c:/", "c:/"},         {"c:", "c:"},      {"/x//", "/x"},     {"\\\\", "/"},
        {"a", "a"},             {"", ""},          {":a", "<nil>"},    {"a:b:c", "<nil>"},
        {"a/b:c", "<nil>"},     {"/a:", "<nil>"},  {"a:b/c/", "a:b/c"}, {"$HOME/x", "$HOME/x"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vlk_test_text(vlk_substring_filename_string(c.text, long(strlen(c.text)))), c.expected) << c.text;
    // A 3000-character name normalizes whole, its trailing slashes removed.
    std::string long_name(3000, 'n');
    long_name += "//";
    EXPECT_EQ(vlk_test_text(vlk_substring_filename_string(long_name.c_str(), long(long_name.size()))),
              std::string(3000, 'n'));
    // The record form carries the normal text in slot 0 and zero in slot 1; a name the string form
    // rejects gives 0 here too.
    LL_object f = vlk_substring_filename("x\\y", 3);
    EXPECT_EQ(ll_object_clan(f), LL_object(LL_CW_FILENAME));
    EXPECT_EQ(vlk_test_text(ll_row_ref(f, 0)), "x/y");
    EXPECT_EQ(ll_row_ref(f, 1), 0u);
    EXPECT_EQ(vlk_substring_filename(":", 1), 0u);
}

// Helpers that write and read whole files inside the scratch directory, named relative to it
// through at().
class Directory : public ScratchDirectory {
protected:
    void write(const char *name, const char *text)
    {
        // O_TRUNC makes each write replace earlier content, so tests can rewrite a file.
        int fd = open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, text, strlen(text)), ssize_t(strlen(text)));
        close(fd);
    }
    std::string read(const char *name)
    {
        std::string text;
        char buffer[64];
        int fd = open(at(name).c_str(), O_RDONLY);
        // Reads in 64-byte pieces until read answers 0 at end of file or -1 on failure.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
        close(fd);
        return text;
    }
};

TEST_F(Directory, ListingSkipsDotsAndEndsForGood)
{
    write("a", "");
    write(":odd", "");
    ASSERT_EQ(vlk_mkdir2(at("sub").c_str()), 0);
    void *d = vlk_opendir(dir.c_str());
    ASSERT_TRUE(d);
    std::set<std::string> names;
    while (LL_object f = vlk_readdir(d)) names.insert(vlk_test_text(ll_row_ref(f, 0)));
    EXPECT_EQ(names, (std::set<std::string>{"a", ":odd", "sub"}));
    // After the end the listing keeps answering 0.
    EXPECT_EQ(vlk_readdir(d), 0u);
    EXPECT_EQ(vlk_closedir(d), 0);
    EXPECT_EQ(vlk_opendir(at("missing").c_str()), nullptr);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
}

TEST_F(Directory, AttributesAndMissingFiles)
{
    write("f", "12345");
    ASSERT_EQ(vlk_symlink("f", at("link").c_str()), 0);
    EXPECT_EQ(vlk_file_size(at("f").c_str()), 5);
    EXPECT_EQ(vlk_file_size(at("link").c_str()), 5);
    // Type codes as the kernel gives them: 3 for a regular file, 0 for a directory, 1 for the
    // character device /dev/null.
    EXPECT_EQ(vlk_file_type(at("f").c_str()), 3);
    EXPECT_EQ(vlk_file_type(dir.c_str()), 0);
    EXPECT_EQ(vlk_file_type("/dev/null"), 1);
    EXPECT_EQ(vlk_file_link_p(at("link").c_str()), 1);
    EXPECT_EQ(vlk_file_link_p(at("f").c_str()), 0);
    EXPECT_EQ(vlk_test_text(vlk_readlink(at("link").c_str())), "f");
    // Reading a file that is not a link answers 0 and records EINVAL.
    EXPECT_EQ(vlk_readlink(at("f").c_str()), 0u);
    EXPECT_EQ(vlk_test_system_error(), strerror(EINVAL));
    // Equal inode numbers show that the link is followed.
    EXPECT_EQ(vlk_file_ino(at("f").c_str()), vlk_file_ino(at("link").c_str()));
    // The times of the file a link names, not of the link.
    const timespec file_times[2] = {{1000000000, 0}, {1234567890, 0}};
    const timespec link_times[2] = {{5, 0}, {6, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at("f").c_str(), file_times, 0), 0);
    // The link gets its own times with AT_SYMLINK_NOFOLLOW, so the answers below can only come
    // from the file.
    ASSERT_EQ(utimensat(AT_FDCWD, at("link").c_str(), link_times, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_EQ(vlk_file_atime(at("link").c_str()), 1000000000);
    EXPECT_EQ(vlk_file_mtime(at("link").c_str()), 1234567890);

    EXPECT_EQ(vlk_file_size(at("missing").c_str()), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    EXPECT_EQ(vlk_file_type(at("missing").c_str()), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    // A missing file is simply not a link: 0, with no error recorded.
    EXPECT_EQ(vlk_file_link_p(at("missing").c_str()), 0);
    EXPECT_EQ(vlk_test_system_error(), "");
    // Denials that hold for every user, the superuser included.
    EXPECT_EQ(vlk_access(at("f").c_str(), X_OK), 0);
    EXPECT_EQ(vlk_access(at("missing").c_str(), R_OK), 0);
    EXPECT_EQ(vlk_access(at("f").c_str(), R_OK), 1);
    EXPECT_EQ(vlk_access(at("f/x").c_str(), R_OK), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOTDIR));
    EXPECT_EQ(vlk_opendir(at("f").c_str()), nullptr);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOTDIR));
    EXPECT_EQ(vlk_unlink(at("missing").c_str()), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    EXPECT_EQ(vlk_rmdir(at("f").c_str()), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOTDIR));
    EXPECT_EQ(vlk_rename(at("f").c_str(), at("g").c_str()), 0);
    EXPECT_EQ(vlk_file_type(at("g").c_str()), 3);
    // The probe answers 1 when directory/name plus the extension exists: g exists, g.o does not.
    EXPECT_EQ(vlk_which_probe(ll_make_string_copying_c(dir.c_str()), ll_make_string_copying_c("g"), nullptr), 1);
    EXPECT_EQ(vlk_which_probe(ll_make_string_copying_c(dir.c_str()), ll_make_string_copying_c("g"), ".o"), 0);
}

// The probe is of directory "/" name extension, an empty directory naming the
// root, never of a name relative to the current directory.
TEST_F(Directory, WhichProbeOfAnEmptyDirectoryIsFromTheRoot)
{
    write("vlk-probe-here", "x");
    char start[4096];
    ASSERT_TRUE(getcwd(start, sizeof start));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    auto S = [](const std::string &s) { return ll_make_string_copying_c(s.c_str()); };
    // The file sits in the current directory, but an empty directory means the root, so
    // "/vlk-probe-here" is probed and not found.
    EXPECT_EQ(vlk_which_probe(S(""), S("vlk-probe-here"), nullptr), 0);
    // With dir "/tmp/d", the probe is "/" + "tmp/d/vlk-probe" + "-here", the file made above.
    EXPECT_EQ(vlk_which_probe(S(""), S(dir.substr(1) + "/vlk-probe"), "-here"), 1);
    EXPECT_EQ(vlk_which_probe(S(dir), S("vlk-probe-here"), nullptr), 1);
    ASSERT_EQ(chdir(start), 0);
}

TEST_F(Directory, CopyOntoItselfCopyAndAppend)
{
    write("f", "abc");
    ASSERT_EQ(link(at("f").c_str(), at("hard").c_str()), 0);
    // Copying a file onto itself, by its own name or through a hard link, succeeds and leaves its
    // content intact.
    EXPECT_EQ(vlk_copy_file(at("f").c_str(), at("f").c_str(), 0), 0);
    EXPECT_EQ(vlk_copy_file(at("f").c_str(), at("hard").c_str(), 0), 0);
    EXPECT_EQ(read("f"), "abc");
    std::string big(10000, 'z');
    write("big", big.c_str());
    EXPECT_EQ(vlk_copy_file(at("big").c_str(), at("copy").c_str(), 0), 0);
    EXPECT_EQ(read("copy"), big);
    // A third argument of 1 appends to the target instead of replacing it.
    EXPECT_EQ(vlk_copy_file(at("f").c_str(), at("copy").c_str(), 1), 0);
    EXPECT_EQ(read("copy"), big + "abc");
    EXPECT_EQ(vlk_copy_file(at("missing").c_str(), at("copy").c_str(), 0), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    EXPECT_EQ(vlk_copy_file(at("f").c_str(), at("no/dir").c_str(), 0), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    EXPECT_EQ(vlk_copy_file(dir.c_str(), at("copy2").c_str(), 0), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(EISDIR));
}

TEST_F(Directory, CurrentDirectoryAndUmask)
{
    char start[4096];
    ASSERT_TRUE(getcwd(start, sizeof start));
    ASSERT_EQ(vlk_chdir(dir.c_str()), 0);
    char buffer[4096];
    long n = vlk_getcwd(buffer, sizeof buffer);
    EXPECT_EQ(n, long(dir.size()));
    // A buffer of exactly n bytes has no room for the terminator, so the answer is 0; one more
    // byte gives the length n.
    EXPECT_EQ(vlk_getcwd(buffer, n), 0);
    EXPECT_EQ(vlk_getcwd(buffer, n + 1), n);
    EXPECT_EQ(vlk_chdir(at("missing").c_str()), -1);
    EXPECT_EQ(vlk_test_system_error(), strerror(ENOENT));
    ASSERT_EQ(chdir(start), 0);
    int old = vlk_set_umask(027);
    EXPECT_EQ(vlk_get_umask(), 027);
    // Under umask 027 the new directory comes out 0750.
    ASSERT_EQ(vlk_mkdir2(at("m").c_str()), 0);
    EXPECT_EQ(vlk_file_mode(at("m").c_str()) & 0777, 0750);
    // The old mask is restored so later tests create files as before.
    vlk_set_umask(old);
}

TEST(TemporaryNames, NameNoExistingFileInAPrivateDirectory)
{
    std::string a = vlk_test_text(vlk_tmpnam()), b = vlk_test_text(vlk_tmpnam());
    EXPECT_NE(a, b);
    EXPECT_EQ(vlk_file_type(a.c_str()), -1);
    // Takes the ENOENT left by the probe above so it is not left pending.
    vlk_system_error();
    std::string dir = a.substr(0, a.rfind('/'));
    // The names lie in a directory only the owner may enter, and each base name starts with "vlk".
    EXPECT_EQ(vlk_file_mode(dir.c_str()) & 0777, 0700);
    EXPECT_EQ(a.substr(a.rfind('/') + 1, 3), "vlk");
}

TEST(User, PasswordEntryIsReadOnce)
{
    LL_object home = vlk_home();
    if (!home) GTEST_SKIP() << "no password entry for this user";
    // The second call answers the same object: the entry is read once and kept.
    EXPECT_EQ(vlk_home(), home);
    EXPECT_TRUE(ll_stringp(vlk_getlogin()));
    EXPECT_TRUE(ll_stringp(vlk_full_name()));
    setenv("VLK_TEST_VALUE", "v", 1);
    EXPECT_EQ(vlk_test_text(vlk_getenv("VLK_TEST_VALUE")), "v");
    EXPECT_EQ(vlk_getenv("VLK_TEST_UNSET"), 0u);
    EXPECT_EQ(vlk_bufsiz(), 8192);
}

LL_object date(long year, long month, long day, long hour = 0, long minute = 0, long second = 0)
{
    // Starting from the epoch record fills every slot; year and month then go in C's form, years
    // since 1900 and months from 0, and the other fields keep epoch values until a conversion
    // recomputes them.
    LL_object v = vlk_gmtime(0);
    vlk_set_tm_year(v, year - 1900);
    vlk_set_tm_mon(v, month - 1);
    vlk_set_tm_mday(v, day);
    vlk_set_tm_hour(v, hour);
    vlk_set_tm_min(v, minute);
    vlk_set_tm_sec(v, second);
    return v;
}

TEST(Times, UniversalTimeWithoutTheCLibrary)
{
    struct Case {
        long year, month, day, hour, minute, second;
        time_t expected;
        long wday, yday;
    } cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 4, 0},
        {2000, 3, 1, 0, 0, 0, 951868800, 3, 60},
        {2000, 2, 29, 23, 59, 59, 951868799, 2, 59},
        {1999, 12, 31, 12, 0, 0, 946641600, 5, 364},
        {2024, 12, 31, 0, 0, 0, 1735603200, 2, 365},
        {2099, 12, 31, 23, 59, 59, 4102444799, 4, 364},
        // no leap day in 2100; before 1970
        {2100, 3, 1, 0, 0, 0, 4107542400, 1, 59},
        {1969, 12, 31, 23, 59, 59, -1, 3, 364},
        {1900, 3, 1, 0, 0, 0, -2203891200, 4, 59},
    };
    // Each date is converted to seconds, must fill weekday and day of year with daylight saving 0,
    // and must convert back to the same year and day.
    for (const Case &c : cases) {
        LL_object v = date(c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(vlk_gmktime(v), c.expected) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(vlk_tm_wday(v), c.wday);
        EXPECT_EQ(vlk_tm_yday(v), c.yday);
        EXPECT_EQ(vlk_tm_dst(v), 0);
        LL_object back = vlk_gmtime(c.expected);
        EXPECT_EQ(vlk_tm_year(back), c.year - 1900);
        EXPECT_EQ(vlk_tm_yday(back), c.yday);
    }
}

// TZ: one hour east of universal time, summer time from the last Sunday of March to the last
// Sunday of October.
TEST(Times, LocalTimeSettlesSummerTime)
{
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    LL_object summer = date(2024, 7, 1, 12);
    // A daylight-saving field of -1 leaves the choice to the conversion, which settles it to 1 in
    // July.
    vlk_set_tm_dst(summer, -1);
    time_t t = vlk_mktime(summer);
    EXPECT_EQ(vlk_tm_dst(summer), 1);
    EXPECT_EQ(vlk_tm_hour(summer), 12);
    // 12:00 summer time minus two hours.
    EXPECT_EQ(t, 1719828000);  // 10:00 universal time
    LL_object winter = date(2024, 1, 1, 12);
    vlk_set_tm_dst(winter, -1);
    // 12:00 winter time is 11:00 universal time: 1704067200 at midnight plus 39600 seconds.
    EXPECT_EQ(vlk_mktime(winter), 1704106800);
    EXPECT_EQ(vlk_tm_dst(winter), 0);
    LL_object local = vlk_localtime(t);
    EXPECT_EQ(vlk_test_text(vlk_strftime("%Y-%m-%d %H:%M %Z", local)), "2024-07-01 12:00 CEST");
    unsetenv("TZ");
    tzset();
}

// A time whose year does not fit the C library's record has no broken-down
// form: () with the system error recorded.
TEST(Times, TimesWithoutABrokenDownForm)
{
    // These times lie far beyond any year the C library's record can hold, so both conversions
    // answer () and record EOVERFLOW.
    for (time_t t : {time_t(LONG_MAX), time_t(LONG_MIN)}) {
        EXPECT_EQ(vlk_gmtime(t), 0u) << t;
        EXPECT_EQ(vlk_test_system_error(), strerror(EOVERFLOW));
        EXPECT_EQ(vlk_localtime(t), 0u) << t;
        EXPECT_EQ(vlk_test_system_error(), strerror(EOVERFLOW));
    }
}

// Every entry that reads or writes a record checks it first: a value that is
// not a vector, or a vector shorter than the record, is an error of the entry
// and its words are left alone.
TEST(Times, RecordsAreCheckedBeforeTheirWordsAreUsed)
{
    // Defining "error" as the recording entry turns each failure into a call whose arguments are
    // the entry's name, the message and the record.
    vlk_test_define("error", vlk_test_recording_entry);
    // A vector three words long, every word the fixnum 7.
    LL_object short_vector = llv_make_vector(3 * VLK_WORD_BYTES, ll_int2obj(7));
    struct Case {
        const char *entry;
        LL_object record;
        const char *message;
        long (*call)(LL_object);
        long failure;
    } cases[] = {
        {"vlk_tm_sec", short_vector, "erroob", [](LL_object v) { return vlk_tm_sec(v); }, 0},
        {"vlk_tm_dst", 0, "errvec", [](LL_object v) { return vlk_tm_dst(v); }, 0},
        {"vlk_set_tm_year", short_vector, "erroob", [](LL_object v) { return vlk_set_tm_year(v, 99); }, 99},
        {"vlk_set_tm_mon", ll_int2obj(4), "errvec", [](LL_object v) { return vlk_set_tm_mon(v, 1); }, 1},
        {"vlk_mktime", short_vector, "erroob", [](LL_object v) { return long(vlk_mktime(v)); }, -1},
        {"vlk_gmktime", ll_make_string_copying_c("x"), "errvec", [](LL_object v) { return long(vlk_gmktime(v)); }, -1},
        {"vlk_strftime", short_vector, "erroob", [](LL_object v) { return long(vlk_strftime("%Y", v)); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        vlk_test_call_count = 0;
        // Each failure answer differs per entry: 0 for readers and strftime, the given value for
        // setters, -1 for the time conversions.
        EXPECT_EQ(c.call(c.record), c.failure);
        ASSERT_EQ(vlk_test_call_count, 1);
        EXPECT_EQ(vlk_test_last_call.args[0], vlk_test_symbol(c.entry));
        EXPECT_EQ(vlk_test_last_call.args[1], vlk_test_symbol(c.message));
        EXPECT_EQ(vlk_test_last_call.args[2], c.record);
    }
    // The failed entries left every word of the short vector untouched.
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(ll_row_ref(short_vector, i), ll_int2obj(7));
}

TEST(Times, FormattingAndComparison)
{
    LL_object v = vlk_gmtime(951868800);
    EXPECT_EQ(vlk_test_text(vlk_strftime("%Y-%m-%d %H:%M:%S", v)), "2000-03-01 00:00:00");
    EXPECT_EQ(vlk_test_text(vlk_strftime("", v)), "");
    EXPECT_EQ(vlk_test_text(vlk_strftime("%p", v)), "AM");
    // 600 literal characters before the directive give a result longer than a small buffer, and it
    // still comes back whole.
    std::string wide = vlk_test_text(vlk_strftime(std::string(600, 'w').append("%Y").c_str(), v));
    EXPECT_EQ(wide, std::string(600, 'w') + "2000");
    // A zone word that is not one the C library gave out is not followed: the
    // C library names the zone itself.
    ll_row_set(v, 10, LL_object(0x1234));
    // Any value in slot 10 that the C library did not give out is ignored.
    EXPECT_EQ(vlk_test_text(vlk_strftime("[%Z]", v)), std::string("[") + tzname[0] + "]");
    // Times compare as signed 64-bit integers, answering 1 or 0.
    EXPECT_EQ(vlk_time_lt(-1, 0), 1);
    EXPECT_EQ(vlk_time_lt(2, -1), 0);
    EXPECT_EQ(vlk_time_lt(5, 5), 0);
    // Answers stay right past 32 bits, so the values are not truncated.
    EXPECT_EQ(vlk_time_lt(0xffffffff, 0x100000000), 1);
    EXPECT_EQ(vlk_time_eq(5, 5), 1);
    EXPECT_EQ(vlk_time_eq(-1, 0xffffffff), 0);
    // A time beyond the fixnums is a big-int; only a one-digit, non-negative
    // big-int converts back.
    EXPECT_EQ(vlk_timetolong(1000), ll_int2obj(1000));
    EXPECT_EQ(vlk_timetolong(-1), ll_int2obj(-1));
    // 951868800 is beyond the fixnums, so it comes back as a big-int.
    LL_object big = vlk_timetolong(951868800);
    EXPECT_EQ(ll_object_clan(big), LL_object(LL_CW_BIG_INT));
    EXPECT_EQ(vlk_btotime(big), 951868800);
    // 2^32 takes more than one digit and the negative value is refused, so both answer 0.
    EXPECT_EQ(vlk_btotime(BzFromString("4294967296", 10)), 0);
    EXPECT_EQ(vlk_btotime(BzFromString("-951868800", 10)), 0);
}

}  // namespace
