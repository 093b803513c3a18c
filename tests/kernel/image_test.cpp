#include <gtest/gtest.h>
TEST(Image, Placeholder) {}
