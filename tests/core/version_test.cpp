#include <gtest/gtest.h>

#include <string>

#include "core/version.hpp"

TEST(Version, IsTheReleasedVersion) { EXPECT_EQ(std::string(orvanta::kVersion), "2.2.86"); }
