// Database files: created, written, replaced, read, mapped, deleted and read
// again by a process other than the one that wrote them.
#include <gtest/gtest.h>

#include <cstdarg>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "velk_functions.h"
#include "os_testing.h"
#include "vlkcrt.h"

namespace {

// Copies the bytes with an explicit length, so the NUL and newline inside odd_key survive.
LL_object str(const std::string &s) { return ll_make_substring_copying_c(s.data(), long(s.size())); }
std::map<std::string, std::string> mapped;
int map_calls;
// A map callback. It counts each visit and records key and value as text, so a later visit with
// the same key overwrites the earlier value.
LL_object record_pair(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object key = va_arg(ap, LL_object), value = va_arg(ap, LL_object);
    va_end(ap);
    map_calls++;
    mapped[vlk_test_text(key)] = vlk_test_text(value);
    return 0;
}

class Database : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        // Each test gets its own database name, x, inside a fresh scratch directory.
        path = at("x");
    }
    std::string path;
};

TEST_F(Database, LifeOfADatabase)
{
    void *db = ll_dbm_create(path.c_str());
    ASSERT_TRUE(db);
    // One file, NAME.db, under the name the page-file extension gives.
    EXPECT_EQ(access((path + ".db").c_str(), F_OK), 0);
    EXPECT_EQ(access((path + vlk_dbm_pag_extension()).c_str(), F_OK), 0);
    EXPECT_NE(access((path + ".dir").c_str(), F_OK), 0);

    const std::string odd_key("line\nend\0nul", 12);
    EXPECT_EQ(ll_dbm_insert_value(db, str("k"), str("first")), 0);
    // Inserting an existing key answers 1 and keeps the old value, which is why the fetch below
    // still reads first. Replacing overwrites it.
    EXPECT_EQ(ll_dbm_insert_value(db, str("k"), str("second")), 1);
    EXPECT_EQ(vlk_test_text(ll_dbm_fetch(db, str("k"))), "first");
    EXPECT_EQ(ll_dbm_replace_value(db, str("k"), str("third")), 0);
    EXPECT_EQ(vlk_test_text(ll_dbm_fetch(db, str("k"))), "third");
    EXPECT_EQ(ll_dbm_insert_value(db, str(""), str("")), 0);
    EXPECT_EQ(ll_dbm_insert_value(db, str(odd_key), str("v\n")), 0);
    EXPECT_EQ(ll_dbm_insert_value(db, str("gone"), str("soon")), 0);
    EXPECT_EQ(vlk_test_text(ll_dbm_fetch(db, str(""))), "");
    // The first delete answers 0. Deleting the same key again answers nonzero, and fetching a
    // missing key answers 0.
    EXPECT_EQ(ll_dbm_delete(db, str("gone")), 0);
    EXPECT_NE(ll_dbm_delete(db, str("gone")), 0);
    EXPECT_EQ(ll_dbm_fetch(db, str("gone")), 0u);
    EXPECT_EQ(ll_dbm_fetch(db, str("never")), 0u);

    // A reader may be open beside the writer.
    void *reader = ll_dbm_open_read(path.c_str());
    ASSERT_TRUE(reader);
    map_calls = 0;
    mapped.clear();
    EXPECT_EQ(ll_dbm_map(reader, vlk_test_function(record_pair)), 0);
    // Three pairs remain, since gone was deleted. The empty key and the key with a NUL come back
    // intact.
    EXPECT_EQ(map_calls, 3);
    EXPECT_EQ(mapped, (std::map<std::string, std::string>{{"k", "third"}, {"", ""}, {odd_key, "v\n"}}));
    ll_dbm_close(reader);
    ll_dbm_close(db);

    // Opening an absent database fails, and so does creating one in a directory that does not
    // exist.
    EXPECT_EQ(ll_dbm_open_read((dir + "/y").c_str()), nullptr);
    EXPECT_EQ(ll_dbm_open_write((dir + "/y").c_str()), nullptr);
    EXPECT_EQ(ll_dbm_create((dir + "/no/such/dir/z").c_str()), nullptr);
    // Creating over an existing database keeps what it holds.
    db = ll_dbm_create(path.c_str());
    ASSERT_TRUE(db);
    EXPECT_EQ(vlk_test_text(ll_dbm_fetch(db, str("k"))), "third");
    EXPECT_EQ(ll_dbm_error(db), 0);
    ll_dbm_close(db);
}

TEST_F(Database, ReadAfterTheWritingProcessHasEnded)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child writes 500 keys, each valued with i copies of v. It leaves through _exit, which
    // skips atexit handlers and stdio flushing, and exits with 1 if creation failed.
    if (pid == 0) {
        void *db = ll_dbm_create(path.c_str());
        for (int i = 0; db && i < 500; i++)
            ll_dbm_replace_value(db, str("key" + std::to_string(i)), str(std::string(i, 'v')));
        if (db) ll_dbm_close(db);
        _exit(db ? 0 : 1);
    }
    int status;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Status 0 means the child exited with code 0, so the writes were closed before the parent
    // reads them.
    ASSERT_EQ(status, 0);
    void *db = ll_dbm_open_write(path.c_str());
    ASSERT_TRUE(db);
    EXPECT_EQ(vlk_test_text(ll_dbm_fetch(db, str("key499"))), std::string(499, 'v'));
    // key0 was written with an empty value and reads back as empty text.
    EXPECT_EQ(vlk_test_text(ll_dbm_fetch(db, str("key0"))), "");
    map_calls = 0;
    ll_dbm_map(db, vlk_test_function(record_pair));
    EXPECT_EQ(map_calls, 500);
    ll_dbm_close(db);
}

}  // namespace
