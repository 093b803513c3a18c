// The regular-expression wrapper at C level: the match vector and its
// offsets, the last code, the error texts and the flags the C library lacks.
#include <gtest/gtest.h>

#include <cstring>

#include "vlk/regex.h"

TEST(RegexWrapper, MatchVectorHoldsWholeMatchAndGroups)
{
    regex_t *re = vlk_regcomp("x\\(a\\)*\\(b\\)", 0);
    ASSERT_NE(re, nullptr);
    int32_t *m = vlk_regexec(re, "zxb", 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(vlk_regerrno(), 0);
    EXPECT_EQ(vlk_regmatch_so(m, 0), 1);
    EXPECT_EQ(vlk_regmatch_eo(m, 0), 3);
    EXPECT_EQ(vlk_regmatch_so(m, 1), -1);
    EXPECT_EQ(vlk_regmatch_so(m, 2), 2);
    EXPECT_EQ(vlk_regmatch_eo(m, 2), 3);
    EXPECT_EQ(vlk_regmatch_so(m, 10), -1);
    vlk_reg_free(m);
    EXPECT_EQ(vlk_regexec(re, "xa", 0), nullptr);
    EXPECT_EQ(vlk_regerrno(), REG_NOMATCH);
    vlk_regfree(re);
}

TEST(RegexWrapper, CompileFailureKeepsItsCodeAndText)
{
    EXPECT_EQ(vlk_regcomp("a\\(", 0), nullptr);
    int code = vlk_regerrno();
    EXPECT_NE(code, 0);
    char *text = vlk_regerror(code, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_LT(strlen(text), size_t(VLK_REG_ERROR_BYTES));
    EXPECT_GT(strlen(text), 0u);
    vlk_reg_free(text);
}

// The C library has no flag for these: a compile asked for them fails rather
// than matching in another way than the caller meant.
TEST(RegexWrapper, FlagsTheLibraryLacksAreRefused)
{
    for (int flag : {REG_NOSPEC, REG_PEND}) {
        EXPECT_EQ(vlk_regcomp("a", flag), nullptr);
        EXPECT_EQ(vlk_regerrno(), REG_BADPAT);
    }
    regex_t *re = vlk_regcomp("A", REG_ICASE);
    ASSERT_NE(re, nullptr);
    int32_t *m = vlk_regexec(re, "a", 0);
    EXPECT_NE(m, nullptr);
    vlk_reg_free(m);
    vlk_regfree(re);
}
