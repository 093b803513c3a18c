// The save-image hooks over a real image: a copy of an executable that
// elaborates the run-time library registers a hook before the image is
// written and one after every start, and save-image-hook answers t while the
// libraries elaborate, () once the process has started.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class SaveImageHooks : public testing::Test {
protected:
    std::string dir, exe;

    void SetUp() override
    {
        char tmpl[] = "/tmp/vlk-hooks-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        exe = dir + "/hooks";
        std::ofstream(exe, std::ios::binary) << slurp(HOOKS_IMAGE_EXE);
        chmod(exe.c_str(), 0755);
    }

    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string run()
    {
        std::string out = dir + "/.out";
        int status = std::system(("'" + exe + "' > '" + out + "' 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp(out);
        return slurp(out);
    }
};

TEST_F(SaveImageHooks, RunBeforeTheImageIsWrittenAndAfterEveryStart)
{
    std::string built = run();
    EXPECT_NE(built.find("Saving image...\nbefore-save hook\n...image is saved.\n"
                         "after-start hook\nduring the build: t\nnow: ()\n"),
              std::string::npos)
        << built;
    std::string restored = run();
    EXPECT_EQ(restored.find("before-save hook"), std::string::npos) << restored;
    EXPECT_NE(restored.find("after-start hook\nduring the build: t\nnow: ()\n"), std::string::npos) << restored;
}

}  // namespace
