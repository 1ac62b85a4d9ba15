// The roster across loads: the packaged roster on a first start, and what the
// user deleted, switched off or renamed surviving restarts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/load_app.hpp"
#include "core/clock.hpp"
#include "core/log.hpp"
#include "core/state_json.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/seed_faculty.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using test_support::readFile;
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

// The four roster lists, each in id order (a start files the people of
// built-in departments after the others), encoded: what a load repair may
// change.
std::string rosterText(const State& s) {
  State roster;
  roster.Institutions = s.Institutions;
  roster.Colleges = s.Colleges;
  roster.Departments = s.Departments;
  roster.Faculty = s.Faculty;
  std::ranges::stable_sort(roster.Institutions, {}, &Institution::ID);
  std::ranges::stable_sort(roster.Colleges, {}, &College::ID);
  std::ranges::stable_sort(roster.Departments, {}, &Department::ID);
  std::ranges::stable_sort(roster.Faculty, {}, &Faculty::ID);
  std::string text;
  encodeState(roster, text);
  return text;
}

// A state saved when a new record could take the id of a renamed one holds
// two records with one id: the later one gets an id of its own, whatever
// points at the id stays with the first, and the log names both.
TEST_F(RosterLoad, RecordsSharingAnIdAreSeparatedAndLogged) {
  State s = load();
  s.Institutions.push_back(
      Institution{.ID = "inst-d", .Name = "Far Institute", .Enabled = true, .Manual = true});
  s.Institutions.push_back(
      Institution{.ID = "inst-d", .Name = "Near Institute", .Enabled = true, .Manual = true});
  for (const char* name : {"School of Law", "Law"}) {
    s.Colleges.push_back(College{
        .ID = "college-d", .InstitutionID = "qru", .Name = name, .Enabled = true, .Manual = true});
  }
  for (const char* name : {"Applied Physics", "Physics"}) {
    s.Departments.push_back(Department{
        .ID = "dept-d", .CollegeID = "college-d", .Name = name, .Enabled = true, .Manual = true});
  }
  for (const char* name : {"Ann Smith", "Ann Lee"}) {
    s.Faculty.push_back(Faculty{.ID = "manual-d",
                                .CollegeID = "college-d",
                                .DepartmentID = "dept-d",
                                .Name = name,
                                .Enabled = true,
                                .Manual = true,
                                .DirectoryStatus = "IMPORTED / MANUAL"});
  }
  store(s);
  State expected = s;
  expected.Institutions.back().ID = "inst-d-2";
  expected.Colleges.back().ID = "college-d-2";
  expected.Departments.back().ID = "dept-d-2";
  expected.Faculty.back().ID = "manual-d-2";

  const std::string log = dir / "orvanta.log";
  ASSERT_TRUE(logging::openFile(log));
  State again = load();
  logging::closeFile();
  EXPECT_EQ(rosterText(again), rosterText(expected));
  const std::string lines = readFile(log);
  for (
      const char* line :
      {R"(institution "Near Institute" shared the id "inst-d" with the earlier institution "Far Institute"; it now has the id "inst-d-2")",
       R"(college "Law" shared the id "college-d" with the earlier college "School of Law"; it now has the id "college-d-2")",
       R"(department "Physics" shared the id "dept-d" with the earlier department "Applied Physics"; it now has the id "dept-d-2")",
       R"(person "Ann Lee" shared the id "manual-d" with the earlier person "Ann Smith"; it now has the id "manual-d-2")"}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line << "\nin:\n" << lines;
  }
  // The next start finds nothing to repair.
  EXPECT_EQ(rosterText(load()), rosterText(expected));
}

// A person filed under a college that does not hold her department is
// placed under the department's college, logged; one whose department is
// gone is left as she is.
TEST_F(RosterLoad, APersonIsPlacedUnderHerDepartmentsCollegeAndLogged) {
  State s = load();
  s.Colleges.push_back(College{
      .ID = "college-law", .InstitutionID = "qru", .Name = "Law", .Enabled = true, .Manual = true});
  s.Departments.push_back(Department{.ID = "dept-tax",
                                     .CollegeID = "college-law",
                                     .Name = "Tax",
                                     .Enabled = true,
                                     .Manual = true});
  s.Faculty.push_back(Faculty{.ID = "misfiled",
                              .CollegeID = "qru-eng",
                              .DepartmentID = "dept-tax",
                              .Name = "Misfiled Person",
                              .Enabled = true,
                              .Manual = true,
                              .DirectoryStatus = "IMPORTED / MANUAL"});
  s.Faculty.push_back(Faculty{.ID = "orphan",
                              .CollegeID = "college-law",
                              .DepartmentID = "dept-gone",
                              .Name = "Orphan Person",
                              .Enabled = true,
                              .Manual = true});
  store(s);
  const std::string log = dir / "orvanta.log";
  ASSERT_TRUE(logging::openFile(log));
  State again = load();
  logging::closeFile();
  EXPECT_EQ(byID(again, "misfiled").CollegeID, "college-law");
  EXPECT_EQ(byID(again, "orphan").CollegeID, "college-law");
  // Nothing else moved.
  byID(again, "misfiled").CollegeID = "qru-eng";
  EXPECT_EQ(rosterText(again), rosterText(s));
  EXPECT_NE(
      readFile(log).find(
          R"(person "Misfiled Person" ("misfiled") was filed under college "qru-eng" while the department "dept-tax" is in college "college-law"; filed there now)"),
      std::string::npos)
      << readFile(log);
}

}  // namespace
}  // namespace orvanta
