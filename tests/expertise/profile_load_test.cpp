// A profile saved before topics and publications carried their own source and
// key is repaired by the start-up load.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/load_app.hpp"
#include "expertise/clock_fixture.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

class ProfileLoad : public test_support::PinnedClock {};

TEST_F(ProfileLoad, OldProfileGetsKeysSourcesConfidencesAndItsEdit) {
  test_support::TempDir dir;
  std::string dataDir = dir / "radar_data";
  fs::create_directories(dataDir);
  // The first topic's ID has blanks around it while the override key has none, so the edit applies
  // only if the key is built from the trimmed ID. The second topic has no ID at all, and neither
  // topic nor the publication names a source.
  test_support::writeFile(
      dataDir + "/state.json",
      R"({"version":"2.2.40","faculty":[{"id":"f1","collegeId":"qru-eng",)"
      R"("departmentId":"qru-eng-cse","name":"Jo Doe","enabled":true,"expertise":{)"
      R"("status":"VERIFIED","openAlexAuthorId":"A5","identityConfidence":84,)"
      R"("evidenceConfidence":70,"topics":[{"id":" T10017 ","name":"Robotics","weight":0.7},)"
      R"({"name":"Old Name","weight":0.5}],)"
      R"("topicOverrides":[{"key":"openalex:T10017","name":"Field Robotics"}],)"
      R"("publications":[{"title":"Robots","year":2024}]}}]})");

  auto app = loadAppFrom({dataDir, dir / "radar", ""});

  // The packaged roster joins the stored person at load; find ours by id.
  auto stored = std::find_if(app->state.Faculty.begin(), app->state.Faculty.end(),
                             [](const Faculty& f) { return f.ID == "f1"; });
  ASSERT_NE(stored, app->state.Faculty.end());
  const ExpertiseProfile& p = stored->Expertise;
  // The old file has one identity and one evidence figure. Both are carried over to OpenAlex, and
  // Crossref stays at 0.
  EXPECT_EQ(p.OpenAlexIdentityConfidence, 84);
  EXPECT_EQ(p.OpenAlexEvidenceConfidence, 70);
  EXPECT_EQ(p.CrossrefIdentityConfidence, 0);
  ASSERT_EQ(p.Topics.size(), 2u);
  EXPECT_EQ(p.Topics[0].SourceKey, "openalex:T10017");
  // Only the key is trimmed; the stored ID keeps its blanks.
  EXPECT_EQ(p.Topics[0].ID, " T10017 ");
  EXPECT_EQ(p.Topics[0].Source, "OpenAlex");
  // The original name must be recorded before the override is applied, or it would hold the edited
  // name.
  EXPECT_EQ(p.Topics[0].OriginalName, "Robotics");
  EXPECT_EQ(p.Topics[0].Name, "Field Robotics");
  EXPECT_TRUE(p.Topics[0].UserEdited);
  // Without an ID the key falls back to the name, in lower case and without its blank.
  EXPECT_EQ(p.Topics[1].SourceKey, "openalex:oldname");
  ASSERT_EQ(p.Publications.size(), 1u);
  EXPECT_EQ(p.Publications[0].Source, "OpenAlex");
}

}  // namespace
}  // namespace orvanta
