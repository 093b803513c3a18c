// What the tests of the operating-system services share: the recorded system
// error and Velk strings as C++ text, and a private scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vlkcrt.h"

// The last system error, taken (and cleared); "" when none.
inline std::string vlk_test_system_error()
{
    LL_object e = vlk_system_error();
    return e ? ll_string_chars(e) : "";
}

// A Velk string's characters, NULs included; "<nil>" for ().
inline std::string vlk_test_text(LL_object s)
{
    return s ? std::string(ll_string_chars(s), ll_string_length(s)) : "<nil>";
}

// A fixture with a fresh directory under /tmp, removed with its contents.
class ScratchDirectory : public testing::Test {
protected:
    void SetUp() override
    {
        char templ[] = "/tmp/vlktestXXXXXX";
        ASSERT_TRUE(mkdtemp(templ));
        dir = templ;
    }
    void TearDown() override { EXPECT_EQ(system(("rm -rf " + dir).c_str()), 0); }
    std::string at(const char *name) const { return dir + "/" + name; }
    std::string dir;
};
