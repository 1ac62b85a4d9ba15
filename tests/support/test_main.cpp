#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  // Tests assume a fixed local zone with daylight-saving changes unless a test
  // sets its own, whatever zone the caller's environment names.
  setenv("TZ", "America/Chicago", 1);
  tzset();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
