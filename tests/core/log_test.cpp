#include "core/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orvanta {
namespace {

// A full disk must not swallow the line that reports it.
TEST(Log, ALineTheLogFileCannotTakeGoesToStandardError) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ASSERT_TRUE(logging::openFile("/dev/full"));
  testing::internal::CaptureStderr();
  ORV_LOG("saving {} failed: {}", "the state", "no space left on device");
  const std::string err = testing::internal::GetCapturedStderr();
  logging::closeFile();
  EXPECT_NE(err.find(" log_test.cpp:"), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with(": saving the state failed: no space left on device\n")) << err;
}

}  // namespace
}  // namespace orvanta
