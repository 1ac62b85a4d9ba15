/*
 * Gives index tests known data and a folder of their own to put it in. A test takes the ready
 * layout, alters it if it needs damage or odd counts, and passes it to build, which writes it
 * under the directory the environment variable names. Until build is called there is no index, so
 * a test can also check the answers for a missing one.
 */
#pragma once

// A funding-intelligence folder in a temp folder, found through
// ORVANTA_FUNDING_INTELLIGENCE_DIR, and the small index most tests search.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "core/app.hpp"
#include "support/discovery_index_builder.hpp"
#include "support/temp_dir.hpp"

namespace orvanta::test_support {

// Twelve projects in blocks of five. For the query "quantum" (one token, unit
// weight) a project's score is its "quantum" weight / 32767.
inline DiscoveryIndexLayout twelveProjects() {
  DiscoveryIndexLayout layout;
  auto add = [&](std::string id, std::map<std::string, std::int16_t> terms, std::string program,
                 std::string agency, std::vector<std::string> refs = {}) {
    layout.projects.push_back({std::move(id),
                             "Title " + std::to_string(layout.projects.size()),
                             std::move(program),
                             std::move(agency),
                             std::move(refs),
                             std::move(terms),
                             {},
                             {}});
  };
  // Ordinals follow the order of these calls, and tests rely on it: p3 and p4 tie at 8192 and must
  // come out in that order.
  add("p0", {{"quantum", 32767}}, "Quantum Leap", "NSF", {"Quantum Leap"});  // 1.0
  add("p1", {{"quantum", 13763}}, "Sensors", "NSF");                         // 0.42002624
  add("p2", {{"quantum", 6881}}, "Sensors", "NIH");                          // 0.20999786
  add("p3", {{"quantum", 8192}}, "Quantum Leap", "NSF");                     // 0.25000763
  add("p4", {{"quantum", 8192}}, "", "NSF", {"Sensors "});                   // 0.25000763
  add("p5", {{"sensor", 20000}}, "Sensors", "NSF");
  add("p6", {{"quantum", -3000}}, "Negative", "NSF");
  add("p7", {{"coral", 30000}}, "Oceans", "NOAA");
  add("p8", {{"coral", 20000}, {"sensor", 10000}}, "Oceans", "NOAA");
  add("p9", {{"glacier", 30000}}, "Polar", "NSF");
  add("p10", {{"glacier", 1000}}, "Polar", "NSF");
  add("p11", {{"quantum", 100}}, "Coral", "NSF");  // 0.0030518509
  return layout;
}

class DiscoveryFolder : public ::testing::Test {
 protected:
  // A derived fixture that overrides this must call it first, or the variable is not yet set when
  // its own setup runs.
  void SetUp() override {
    ::setenv("ORVANTA_FUNDING_INTELLIGENCE_DIR", dir.str().c_str(), 1);
    app.exePath = dir / "app/orvanta";
  }
  // The environment belongs to the process, so the variable would otherwise carry over into the
  // next test.
  void TearDown() override { ::unsetenv("ORVANTA_FUNDING_INTELLIGENCE_DIR"); }

  std::filesystem::path indexDir() const { return dir.path() / "discovery_index"; }
  void build(const DiscoveryIndexLayout& layout) { writeDiscoveryIndex(indexDir(), layout); }

  TempDir dir;
  App app;
};

}  // namespace orvanta::test_support
