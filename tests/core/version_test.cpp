/*
 * Ties orvanta::kVersion to one literal; a version change must update both.
 */
#include "core/version.hpp"

#include <gtest/gtest.h>

#include <string>

TEST(Version, IsTheReleasedVersion) { EXPECT_EQ(std::string(orvanta::kVersion), "2.2.86"); }
