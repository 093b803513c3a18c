// Heap images end to end: copies of a test executable shaped like ivelk are
// run to build and save their image, then restored in fresh processes, with
// the test library loaded elsewhere each time.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vlkcrt.h"

extern char **environ;

namespace {

// One spawned run of the test executable: the exit status, or 128 plus the signal number when a
// signal killed it, and everything it wrote to stdout and stderr.
struct Outcome {
    int status;
    std::string out, err;
};

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a
// missing output file compares as "".
std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void copy_file(const std::string &from, const std::string &to)
{
    // The whole source is read before anything is written, so copying a file onto itself still
    // keeps its contents.
    std::string data = slurp(from);
    // Unlinking first makes the copy a new file rather than the old one truncated in place. The
    // copy is then made executable (0755), since the copies are what the tests run.
    unlink(to.c_str());
    std::ofstream(to, std::ios::binary) << data;
    chmod(to.c_str(), 0755);
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Output of the executable's run function once the image is in place. The building run prints it
// after the save messages, and every restore prints it alone.
const char kRunOutput[] =
    "after-save hook\n"
    "run: state kept by the executable\n"
    "items 20, first item-0000000, last item-0000019\n"
    "code pointer: greetings from the library\n";

// Each test gets its own temporary directory with copies of the executable and its library. Saving
// writes the image into the executable file, so it only ever rewrites the copy.
class Image : public testing::Test {
protected:
    std::string dir, exe;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vlk-image-XXXXXX";
        // mkdtemp fills in the XXXXXX in place; on failure the ASSERT stops the test before any
        // path is built.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        exe = dir + "/imgtest";
        copy_file(IMGTEST_EXE, exe);
        // The library copy sits next to the executable copy, and run puts this directory on
        // LD_LIBRARY_PATH, so the copy is the library that gets loaded.
        copy_file(IMGTEST_LIB, dir + "/libimgtest.so");
    }

    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

    // Runs `path` (or the copy) with argv[0] `name`, the test library taken
    // from the directory of the copy, and the extra environment words.
    Outcome run(std::vector<std::string> args, std::string path = "", std::string name = "", std::string env_path = "",
                std::vector<std::string> extra_env = {})
    {
        // With every default, run({}) spawns the copy with argv[0] set to its full path.
        if (path.empty()) path = exe;
        if (name.empty()) name = path;
        // The child gets only these variables plus the extras, none of the test process's own.
        // PATH defaults to /usr/bin:/bin unless a test supplies its own search path.
        std::vector<std::string> env = {"LD_LIBRARY_PATH=" + dir, "PATH=" + (env_path.empty() ? "/usr/bin:/bin" : env_path)};
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        // argv[0] can differ from the file actually spawned, which lets a test make the program
        // locate itself by a bare name.
        std::vector<char *> argv{const_cast<char *>(name.c_str())}, envp;
        // The args vector is a by-value parameter, so the pointers taken here stay valid until
        // posix_spawn has copied them.
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // Both streams go to files in the test directory, truncated on each run and read back only
        // after the child has exited.
        std::string out = dir + "/.out", err = dir + "/.err";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid;
        // posix_spawn, not posix_spawnp, so the path is used as given and PATH plays no part in
        // finding the file.
        int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        EXPECT_EQ(rc, 0);
        int status = 0;
        waitpid(pid, &status, 0);
        // For example, a child killed by signal 11 reports status 139.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), slurp(out), slurp(err)};
    }

    // Builds and saves the image with the given arguments and stops the test unless the save
    // message appeared.
    void save(std::vector<std::string> args = {})
    {
        Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(contains(r.out, "...image is saved.\n")) << r.out << r.err;
    }
};

TEST_F(Image, BuildsAndSavesThenRestoresWithoutElaborating)
{
    std::string fresh = slurp(exe);
    Outcome first = run({});
    EXPECT_EQ(first.status, 0) << first.err;
    // On the first run the image is built: the save messages come first, then the run output.
    EXPECT_EQ(first.out, std::string("Saving image...\nbefore-save hook\n...image is saved.\n") + kRunOutput);
    EXPECT_EQ(first.err, "");
    std::string saved = slurp(exe);
    // Same size but different bytes, so the image is written into the executable file in place.
    EXPECT_EQ(saved.size(), fresh.size());
    EXPECT_TRUE(saved != fresh);
    // A heap much smaller than the area: the size diagnosis says how small it could be.
    std::string sz = slurp(exe + ".sz");
    EXPECT_TRUE(contains(sz, ";;; Diagnosis for initial heap size:\n#f\"" + exe + "\" ;; is the executable file.\n"));
    EXPECT_TRUE(contains(sz, "0 ;; is the ideal initial heap size.\n() ;; () = image was saved; t = couldn't save image.\n"));
    // Address randomization counts as on whenever this setting is anything other than "0".
    bool randomized = slurp("/proc/sys/kernel/randomize_va_space") != "0\n";
    bool relocated = false;
    // Each pass is a restore, never a rebuild. A relocation needs to show up in only one of the
    // three passes.
    for (int i = 0; i < 3; i++) {
        Outcome again = run({"-verify", "-vlk-trace", "relocation"});
        EXPECT_EQ(again.status, 0) << again.err;
        // Under the relocation trace, the start-up's pop of the nesting stack
        // is traced between the after-save hook and the run function.
        std::string run_output = kRunOutput;
        // The two trace lines go right after the first line of the run output, the after-save
        // hook.
        run_output.insert(run_output.find('\n') + 1,
                          "ending elaboration of executable\nresuming elaboration of libvlkcrt\n");
        EXPECT_TRUE(contains(again.out, run_output + "verified 20 items\n")) << again.out;
        // The before-save hook runs only while the image is being built.
        EXPECT_FALSE(contains(again.out, "before-save hook"));
        relocated |= contains(again.out, "Relocated codeptr");
    }
    // Relocation is expected exactly when address randomization is on.
    EXPECT_EQ(relocated, randomized);
    // Restoring never rewrites the executable.
    EXPECT_TRUE(slurp(exe) == saved);
}

TEST_F(Image, ConfigurationFlagErrorsStopBeforeAnything)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
    } cases[] = {
        {{"-vlk-trace", "bogus"},
         {"*** ERROR: invalid value for config flag trace: bogus.\n",
          ";;; If specified, -vlk-trace\n    must be passed between 0 and 33 values, among:\n;;; default\n;;; none\n",
          ";;; gcverbose\n*** ERROR: couldn't parse config flags.\n",
          ";;; Here are the config flags received:\n;;; -vlk-trace \"bogus\" \n;;; Here are the image flags received:\n"}},
        {{"top", "-vlk-nosuch", "-run", "1"},
         {"*** ERROR: unknown config flag: nosuch.\n;;; Possible config flags are:\n;;; -vlk-before-saving-message\n"
          ";;; -vlk-after-saving-message\n;;; -vlk-save\n",
          ";;; Here are the run flags received:\n;;; -run \"1\" \n;;; Here are the main arguments received:\n;;; \"top\" \n"}},
        {{"-vlk-image-run", "yes", "no"},
         {"*** ERROR: too many values for config flag image-run: 2.\n;;; If specified, -vlk-image-run\n"
          "    must be passed between 0 and 1 values, among:\n;;; yes\n;;; no\n"}},
        {{"-vlk-before-saving-message"},
         {"*** ERROR: too few values for config flag before-saving-message: 0.\n"
          ";;; If specified, -vlk-before-saving-message\n    must be passed 1 values.\n"}},
    };
    std::string fresh = slurp(exe);
    for (const Case &c : cases) {
        Outcome r = run(c.args);
        // Labels any failure with the first argument of the case.
        SCOPED_TRACE(c.args[0]);
        // Every bad flag exits with status 1 and prints nothing on stdout.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        for (const std::string &line : c.lines) EXPECT_TRUE(contains(r.err, line)) << r.err;
    }
    // The file is unchanged, so flag errors stop the run before any image is built.
    EXPECT_TRUE(slurp(exe) == fresh);
}

TEST_F(Image, ChangedImageFlagRefusesTheImage)
{
    // Image flag x is fixed at "1" when the image is saved.
    save({"-lli-x", "1"});
    EXPECT_EQ(run({"-lli-x", "1"}).out, kRunOutput);
    // A different value for x refuses the saved image instead of building a new one.
    Outcome r = run({"-lli-x", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "image flag x has changed from (\"1\")\n to (\"2\")\n");
    EXPECT_EQ(r.err, "** internal error: Can't use current image\n");
}

TEST_F(Image, ChangedLibraryAsksForARebuild)
{
    save();
    // The library is replaced by a different build after the image was saved against the first
    // one.
    copy_file(IMGTEST_LIB_V2, dir + "/libimgtest.so");
    Outcome r = run({});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(contains(r.err, "** Velk library libimgtest contents changed.\n"
                                "   Executable was made against library built at "));
    EXPECT_TRUE(contains(r.err, "   You should check the value of your LD_LIBRARY_PATH environment variable:\n"));
    EXPECT_TRUE(contains(r.err, "   To rebuild the image, please make sure you have write access\n   to the directory " +
                                    dir + ", then run:\n   " + exe + " -vlk-save\n** internal error: can't restore image\n"))
        << r.err;
    // With an unsavable status the process ends with it at once.
    Outcome quiet = run({"-vlk-unsavable-status", "2", "8"});
    EXPECT_EQ(quiet.status, 10);
    EXPECT_FALSE(contains(quiet.err, "To rebuild"));
    // Saving again makes an image of the new library.
    Outcome rebuilt = run({"-vlk-save"});
    // Running with -vlk-save alone rebuilds the image without calling the run function.
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_FALSE(contains(rebuilt.out, "run:"));
    EXPECT_EQ(run({}).out, kRunOutput);
}

TEST_F(Image, HeapLargerThanTheAreaIsNotSaved)
{
    std::string fresh = slurp(exe);
    // Asks for 8000000 bytes of state, more than the heap area holds.
    Outcome r = run({"-lli-state-bytes", "8000000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, ";;; Initial heap is not large enough.\n** internal error: Image is larger than expected; can't save.\n");
    // A failed save leaves the executable untouched but still writes the size diagnosis.
    EXPECT_TRUE(slurp(exe) == fresh);
    std::string sz = slurp(exe + ".sz");
    EXPECT_TRUE(contains(sz, " ;; is the ideal initial heap size.\nt ;; () = image was saved; t = couldn't save image.\n"));
    // The number that starts the line after the executable-file line. For example, with a next
    // line of "12340000 ;; is the ideal initial heap size.", atol gives 12340000.
    long size = atol(sz.substr(sz.find("\n", sz.find("#f")) + 1).c_str());
    // The suggested size is a multiple of 10000 and larger than the state requested.
    EXPECT_EQ(size % 10000, 0);
    EXPECT_GT(size, 8000000);
}

TEST_F(Image, ImageRunNoStopsAfterBuildingOrRestoring)
{
    Outcome built = run({"-vlk-image-run", "no"});
    EXPECT_EQ(built.status, 0) << built.err;
    EXPECT_EQ(built.out, "Saving image...\nbefore-save hook\n...image is saved.\n");
    // On a restore with image-run "no" the program prints nothing at all.
    Outcome restored = run({"-vlk-image-run", "no"});
    EXPECT_EQ(restored.status, 0);
    EXPECT_EQ(restored.out, "");
}

TEST_F(Image, PretendSavingLeavesTheFileAlone)
{
    std::string fresh = slurp(exe);
    Outcome r = run({"-vlk-pretend-saving", "yes", "-vlk-trace", "execore-size"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, ";;; Heap has already grown as much as ")) << r.out;
    EXPECT_TRUE(contains(r.out, kRunOutput));
    EXPECT_TRUE(slurp(exe) == fresh);
    // A pretend save writes no .sz diagnosis file either.
    EXPECT_EQ(access((exe + ".sz").c_str(), F_OK), -1);
}

TEST_F(Image, RedirectedOutputTakesEverything)
{
    // Two -vlkstdout flags are given; only the one naming "out" is checked. An unreadable
    // -vlkstdin does not stop the run.
    Outcome r = run({"-vlkstdout=" + dir + "/first", "-vlkstdout=" + dir + "/out", "-vlkstdin=/nonexistent"});
    EXPECT_EQ(r.status, 0);
    // Everything, including the save messages, goes to the redirect file and none to the real
    // stdout.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir + "/out"), std::string("Saving image...\nbefore-save hook\n...image is saved.\n") + kRunOutput);
}

TEST_F(Image, FoundThroughALinkInPathAndSavedIntoTheRealFile)
{
    mkdir((dir + "/bin").c_str(), 0755);
    // The link is relative: from the bin directory, "../imgtest" resolves to the copy.
    ASSERT_EQ(symlink("../imgtest", (dir + "/bin/imgtest-link").c_str()), 0);
    std::string fresh = slurp(exe);
    // The copy itself is spawned, but argv[0] is a bare name. The program has to find its own file
    // through PATH, whose first entry does not exist.
    Outcome r = run({}, exe, "imgtest-link", "/nonexistent:" + dir + "/bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // The image was saved into the file behind the link.
    EXPECT_TRUE(slurp(exe) != fresh);
    struct stat st;
    ASSERT_EQ(lstat((dir + "/bin/imgtest-link").c_str(), &st), 0);
    // The link is still a link afterwards, not replaced by a regular file.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(run({}, exe, "imgtest-link", dir + "/bin").out, kRunOutput);
}

TEST_F(Image, ExecutableThatCannotBeLocated)
{
    // The default PATH holds no such program, so the executable cannot be located.
    Outcome missing = run({}, exe, "no-such-program");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "** can't locate executable no-such-program\n");
    // A path longer than the kernel's path buffers is not taken either.
    std::string deep = dir;
    // Six directories of 90 characters, each with its slash, add 546 characters to the test
    // directory path.
    for (int i = 0; i < 6; i++) {
        deep += "/" + std::string(90, 'd');
        mkdir(deep.c_str(), 0755);
    }
    copy_file(exe, deep + "/imgtest");
    Outcome too_long = run({}, deep + "/imgtest");
    EXPECT_EQ(too_long.status, 1);
    EXPECT_EQ(too_long.err, "** can't locate executable " + deep + "/imgtest\n");
}

// The heap's growth in KB and the collections over the garbage conses of the
// run flag "kernel-state"; -1 collections when the line is missing.
std::pair<long, long> garbage_effect(const std::string &out)
{
    // n receives the cons count, which is not returned. Any field sscanf does not reach stays -1.
    long n, grown = -1, collections = -1;
    // The search finds the marker text, then steps back to the start of its line for sscanf. For
    // example, "1000000 garbage conses: heap grew by 12 KB in 3 collections" gives {12, 3}.
    size_t at = out.find(" garbage conses: ");
    if (at != std::string::npos)
        sscanf(out.c_str() + out.rfind('\n', at) + 1, "%ld garbage conses: heap grew by %ld KB in %ld collections", &n,
               &grown, &collections);
    return {grown, collections};
}

// Every start of ivelk is a restore: the restored process has the kernel's
// whole state, as the process that built the heap had it.
TEST_F(Image, RestoredProcessKeepsTheKernelState)
{
    const char kState[] = "collections enabled: 1\nprint: (1 2 3 ...)\ndoubled roots: 0\n";
    // The first pass builds the heap and saves it; the second starts from the saved image.
    for (const char *which : {"built", "restored"}) {
        SCOPED_TRACE(which);
        Outcome r = run({"-kernel-state", "1000000"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.out, kState)) << r.out;
        auto [grown_kb, collections] = garbage_effect(r.out);
        // Unreclaimed, the conses would take 32 MB.
        EXPECT_GT(collections, 0) << r.out;
        EXPECT_LT(grown_kb, 1024);
    }
    // The collection stress setting is the process's, read at a restore too.
    Outcome stressed = run({"-kernel-state", "20000"}, "", "", "", {"VLK_GC_STRESS=50"});
    EXPECT_EQ(stressed.status, 0) << stressed.err;
    // With a stress value of 50 over 20000 conses, at least 20000 / 50 = 400 collections are
    // expected.
    EXPECT_GE(garbage_effect(stressed.out).second, 20000 / 50);
}

TEST(Startup, RetrievingASymbolBeforeTheStartAborts)
{
    // Static, so the cell stays valid while the death test runs the call in a child process.
    static LL_object cell;
    // The message is matched as a regular expression, so its asterisks, dot and parentheses are
    // escaped.
    EXPECT_DEATH(vlk_retrieve_symbol(&cell, "internal.x"), "\\*\\* Korvel Velk is used before VlkInit\\(\\) is called\\.");
}

}  // namespace
