/*
 * Checks how a discovery index on disk is judged and described to the user. A test takes the
 * twelve-project layout, bends a field of it, has the fixture write it out and reads back the
 * status record through app. The remaining tests cover the manifest itself, the choice of data
 * folder and the grouping of digits in counts. Messages are compared whole, since their wording
 * also shows which check stopped the reading.
 */
#include "ideamatch/discovery_status.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "discovery_fixture.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test_support::DiscoveryFolder;
using test_support::DiscoveryIndexLayout;
using test_support::twelveProjects;

constexpr const char* kNotAvailable =
    "Funded Project Discovery requires ORVANTA_Funding_Intelligence_data/discovery_index beside "
    "the ORVANTA executable.";
// Shared by the cases whose manifest values are refused before any file is named.
constexpr const char* kIncomplete =
    "The discovery index is incomplete or incompatible. Rebuild it with ORVANTA Discovery Index "
    "Builder.";
// The 12 is the project count of twelveProjects(), so the two have to change together.
constexpr const char* kReady12 =
    "12 historical funded projects indexed and ready for local similarity search.";

class DiscoveryStatus : public DiscoveryFolder {};

// The order shows in which message wins. A projectCount of 0 or 2^33 also disagrees with the 12
// projects in the metadata blocks, yet gives kIncomplete, so the range of the values is judged
// before the counts are compared. 2^33 is past what 32 bits hold, and 65536 is one past the
// largest 16-bit value, 65535.
TEST_F(DiscoveryStatus, ChecksRunInOrderAndTheFirstFailureDecides) {
  struct Case {
    const char* name;
    std::function<void(DiscoveryIndexLayout&)> change;
    const char* status;
    std::string message;
  } cases[] = {
      {"ready with blanks around the status word", [](auto& s) { s.status = "  Ready "; }, "ready",
       kReady12},
      {"schema 1.0", [](auto& s) { s.schemaVersion = "1.0"; }, "invalid", kIncomplete},
      {"status building", [](auto& s) { s.status = "building"; }, "invalid", kIncomplete},
      {"no projects", [](auto& s) { s.projectCount = 0; }, "invalid", kIncomplete},
      {"more projects than 32-bit ordinals", [](auto& s) { s.projectCount = 1ull << 33; },
       "invalid", kIncomplete},
      {"blocks larger than a 16-bit count", [](auto& s) { s.blockSize = 65536; }, "invalid",
       kIncomplete},
      {"files lack a key",
       [](auto& s) {
         // Two keys are absent but the message names blocks alone: the check stops at the first
         // one it finds missing.
         s.leaveOut = {"blocks", "postings"};
       },
       "invalid", "The discovery index manifest is missing blocks. Rebuild the index."},
      {"a blank path", [](auto& s) { s.pathOf["queryModel"] = "  "; }, "invalid",
       "The discovery index manifest is missing queryModel. Rebuild the index."},
      {"bytes 0 accepts any size", [](auto& s) { s.bytesOf["postings"] = 0; }, "ready", kReady12},
      {"bytes one off names the path as written",
       [](auto& s) {
         // The leading "./" has to come back in the message, which quotes the manifest's path and
         // not a tidied one.
         s.pathOf["features"] = "./features.bin";
         s.bytesOffBy["features"] = 1;
       },
       "invalid",
       "The discovery index file ./features.bin is missing or incomplete. Rebuild the index."},
      {"a path that climbs out of the index folder",
       [](auto& s) { s.pathOf["projects"] = "../discovery_index/projects.bin"; }, "invalid",
       "The discovery index file ../discovery_index/projects.bin is missing or incomplete. "
       "Rebuild the index."},
      {"an absolute path", [](auto& s) { s.pathOf["blocks"] = "/etc/hostname"; }, "invalid",
       "The discovery index file /etc/hostname is missing or incomplete. Rebuild the index."},
      {"a missing file", [](auto& s) { s.pathOf["postings"] = "gone.bin"; }, "invalid",
       "The discovery index file gone.bin is missing or incomplete. Rebuild the index."},
      {"a count the metadata blocks do not list", [](auto& s) { s.projectCount = 1234567; },
       "invalid",
       "The discovery index is incomplete or incompatible: the manifest counts 1,234,567 projects "
       "but the metadata blocks list 12. Rebuild it with ORVANTA Discovery Index Builder."},
      {"a count that lies after a file that is missing",
       [](auto& s) {
         // Two things are wrong here. 13 against the 12 listed would give the count message, so
         // getting the file message proves that files are checked before the metadata blocks are
         // counted.
         s.projectCount = 13;
         s.pathOf["features"] = "gone.bin";
       },
       "invalid", "The discovery index file gone.bin is missing or incomplete. Rebuild the index."},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that none can pass or fail on files left by the one before.
    fs::remove_all(indexDir());
    DiscoveryIndexLayout layout = twelveProjects();
    c.change(layout);
    build(layout);
    discoveryIndexStatus s = getDiscoveryIndexStatus(app);
    EXPECT_EQ(s.Status, c.status) << c.name;
    EXPECT_EQ(s.Message, c.message) << c.name;
    EXPECT_EQ(s.Ready, std::string(c.status) == "ready") << c.name;
  }
}

// Separates an index that is not there, "not-available", from one whose manifest can be read but
// not decoded, "invalid".
TEST_F(DiscoveryStatus, MissingOrUndecodableManifest) {
  discoveryIndexStatus s = getDiscoveryIndexStatus(app);
  EXPECT_EQ(s.Status, "not-available");
  EXPECT_EQ(s.Message, kNotAvailable);
  // Both folders are filled in even without an index, so the user can be told where it was looked
  // for.
  EXPECT_EQ(s.DataDir, dir.str());
  EXPECT_EQ(s.IndexDir, indexDir().string());

  fs::create_directories(indexDir() / "manifest.json");  // a folder cannot be read
  EXPECT_EQ(getDiscoveryIndexStatus(app).Status, "not-available");
  // The folder has to go before build() can write a regular file under the same name.
  fs::remove_all(indexDir());

  build(twelveProjects());
  // Well-formed JSON, but schemaVersion is a number where the layout holds text. It gives the
  // unreadable message and not kIncomplete, so decoding fails before the version is compared.
  test_support::writeFile(indexDir() / "manifest.json", R"({"schemaVersion":1})");
  s = getDiscoveryIndexStatus(app);
  EXPECT_EQ(s.Status, "invalid");
  EXPECT_EQ(s.Message,
            "The discovery index manifest is unreadable. Rebuild the discovery index before using "
            "Funded Project Discovery.");
}

TEST_F(DiscoveryStatus, ReadyRecordReportsTheManifest) {
  build(twelveProjects());
  // Comparing the encoded text fixes key names and key order as well as values. The paths are
  // pasted in without JSON escaping, so this holds for folders whose names need none.
  EXPECT_EQ(json::encodeJSON(getDiscoveryIndexStatus(app)),
            R"({"ready":true,"status":"ready","message":")" + std::string(kReady12) +
                R"(","dataDir":")" + dir.str() + R"(","indexDir":")" + indexDir().string() +
                R"(","builderVersion":"test-builder 1","builtAt":"2026-01-02T03:04:05Z",)"
                R"("modelVersion":"hash-idf-1","projectCount":12,"postingCount":13,)"
                R"("earliestYear":2001,"latestYear":2020,)"
                R"("sources":{"NSF":{"projects":12,"earliestYear":2001,"latestYear":2020}}})");
}

TEST_F(DiscoveryStatus, BlankEnvironmentFallsBackBesideTheProgram) {
  ::setenv("ORVANTA_FUNDING_INTELLIGENCE_DIR", "  \t ", 1);
  // A value of blanks and a tab counts as no value, so the folder beside the program is used.
  EXPECT_EQ(fundingIntelligenceDir(app), dir / "app/ORVANTA_Funding_Intelligence_data");
  ::setenv("ORVANTA_FUNDING_INTELLIGENCE_DIR", (dir.str() + "/x/../intel/ ").c_str(), 1);
  // The trailing blank is trimmed and "x/.." folded away, while the final slash stays: as paths,
  // "intel/" and "intel" are not equal.
  EXPECT_EQ(fundingIntelligenceDir(app), dir / "intel/");
  ::unsetenv("ORVANTA_FUNDING_INTELLIGENCE_DIR");
  // With the variable unset and the program's path blank there is nothing left to start from but
  // the current directory.
  app.exePath = " ";
  EXPECT_EQ(fundingIntelligenceDir(app),
            (fs::current_path() / "ORVANTA_Funding_Intelligence_data").string());
}

// Covers the edges of grouping: 999 and 100,000 get no leading comma, 1000 gets its first one,
// zeros inside a group are kept, and the largest 64-bit value has 20 digits, so its first group
// holds two.
TEST(DiscoveryCount, GroupsOfThree) {
  struct Case {
    std::uint64_t n;
    const char* text;
  } cases[] = {{0, "0"},
               {999, "999"},
               {1000, "1,000"},
               {1234567, "1,234,567"},
               {100000, "100,000"},
               {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& c : cases) EXPECT_EQ(formatDiscoveryCount(c.n), c.text);
}

}  // namespace
}  // namespace orvanta
