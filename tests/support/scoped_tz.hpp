#pragma once

// Switches the process's local zone for one test, then restores it. Tests
// whose expected values are local dates or offsets name the zone they assume.

#include <cstdlib>
#include <ctime>
#include <string>

namespace orvanta::test_support {

class ScopedTZ {
 public:
  explicit ScopedTZ(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTZ() {
    setenv("TZ", saved_.c_str(), 1);
    tzset();
  }
  ScopedTZ(const ScopedTZ&) = delete;
  ScopedTZ& operator=(const ScopedTZ&) = delete;

 private:
  std::string saved_ = "America/Chicago";
};

}  // namespace orvanta::test_support
