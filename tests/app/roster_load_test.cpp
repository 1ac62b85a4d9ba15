// The roster across loads: the packaged roster on a first start, and what the
// user deleted, switched off or renamed surviving restarts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/load_app.hpp"
#include "core/clock.hpp"
#include "core/state_json.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/seed_faculty.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::writeFile;

class RosterLoad : public ::testing::Test {
 protected:
  void SetUp() override { clock::setFixed(TimePoint(std::chrono::seconds(1741100700))); }
  void TearDown() override { clock::clearFixed(); }

  // Loads the data folder, as a start of the program does.
  State load() {
    fs::create_directories(dir / "radar_data");
    return loadAppFrom({dir / "radar_data", dir / "radar", ""})->state;
  }
  void store(const State& s) {
    std::string text;
    encodeState(s, text);
    writeFile(dir / "radar_data/state.json", text);
  }

  TempDir dir;
};

std::size_t countID(const State& s, const std::string& id) {
  return std::ranges::count(s.Faculty, id, &Faculty::ID);
}

Faculty& byID(State& s, const std::string& id) {
  return *std::ranges::find(s.Faculty, id, &Faculty::ID);
}

TEST_F(RosterLoad, FirstStartHoldsThePackagedRoster) {
  State s = load();
  ASSERT_EQ(s.Faculty.size(), 179u);
  EXPECT_TRUE(std::ranges::all_of(s.Faculty, [](const Faculty& f) {
    return f.DirectoryStatus == "PACKAGED QRU ROSTER" && f.SourceURL.empty() && f.Enabled;
  }));
  EXPECT_EQ(s.Departments[8].LastCount, 11);
  EXPECT_EQ(s.Departments[8].LastStatus, "PACKAGED / IMPORTED ROSTER");
}

TEST_F(RosterLoad, DeletedSwitchedOffAndRenamedPeopleSurviveRestarts) {
  auto cse = seedFacultyForDept("qru-eng-cse");
  State s = load();
  // The user deletes cse[0], switches cse[1] off and gives cse[2] another
  // name and e-mail.
  std::erase_if(s.Faculty, [&](const Faculty& f) { return f.ID == cse[0].ID; });
  s.DeletedFacultyKeys = {facultyDeleteKey(cse[0])};
  byID(s, cse[1].ID).Enabled = false;
  Faculty& renamed = byID(s, cse[2].ID);
  renamed.OverrideKey = facultyIdentityKey(renamed);
  renamed.Name = "Renamed Person";
  renamed.Email = "renamed@qru.edu";
  renamed.UserEdited = true;
  store(s);
  for (int start = 0; start < 2; ++start) {
    State again = load();
    SCOPED_TRACE(start);
    EXPECT_EQ(countID(again, cse[0].ID), 0u);
    EXPECT_FALSE(byID(again, cse[1].ID).Enabled);
    EXPECT_EQ(countID(again, cse[2].ID), 1u);
    EXPECT_EQ(byID(again, cse[2].ID).Name, "Renamed Person");
    EXPECT_EQ(byID(again, cse[2].ID).DirectoryStatus, "USER UPDATED");
    EXPECT_EQ(again.Faculty.size(), 178u);
  }
}

// Three of the web site's navigation phrases can be real research words: what
// a user typed, edited or imported is never blanked at a start.
TEST_F(RosterLoad, ResearchTheUserWroteSurvivesRestarts) {
  constexpr const char* kOutreach =
      "Outreach: about the college tours for future students / Curriculum design of academic "
      "programs in robotics";
  const std::string edited = seedFacultyForDept("qru-eng-cse")[0].ID;
  State s = load();
  byID(s, edited).Research = kOutreach;
  byID(s, edited).UserEdited = true;
  s.Faculty.push_back(Faculty{.ID = "typed",
                              .DepartmentID = "qru-eng-cse",
                              .Name = "Typed Person",
                              .Research = kOutreach,
                              .Enabled = true,
                              .Manual = true});
  store(s);
  for (int start = 0; start < 2; ++start) {
    State again = load();
    SCOPED_TRACE(start);
    EXPECT_EQ(byID(again, edited).Research, kOutreach);
    EXPECT_EQ(byID(again, "typed").Research, kOutreach);
  }
}

}  // namespace
}  // namespace orvanta
