/*
 * Checks the packaged engineering roster that the program ships with. One test fixes the order and
 * size of the departments, another walks through every record and tests its form and uniqueness,
 * and the last checks the lookup by department against the full list. The clock is frozen while
 * the roster is built, because each record carries the time of its creation.
 */
#include "roster/seed_faculty.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "roster/faculty_identity.hpp"
#include "roster/faculty_text.hpp"
#include "roster/home_institution.hpp"

namespace orvanta {
namespace {

TEST(SeedEngineeringFaculty, NineDepartmentsInOrderWithTheirCounts) {
  // Counts runs of neighbouring people, not totals, so a department split into two blocks would
  // show up twice and fail.
  std::vector<std::pair<std::string, int>> runs;
  for (const auto& f : seedEngineeringFaculty()) {
    if (runs.empty() || runs.back().first != f.DepartmentID) runs.emplace_back(f.DepartmentID, 0);
    ++runs.back().second;
  }
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{{"qru-eng-bae", 18},
                                                            {"qru-eng-che", 18},
                                                            {"qru-eng-cee", 26},
                                                            {"qru-eng-cse", 29},
                                                            {"qru-eng-cm", 18},
                                                            {"qru-eng-ece", 18},
                                                            {"qru-eng-mie", 27},
                                                            {"qru-eng-pete", 14},
                                                            {"qru-eng-dmae", 11}}));
}

TEST(SeedEngineeringFaculty, RecordsFollowThePackagedForm) {
  clock::setFixed(TimePoint(std::chrono::seconds(1741100700)));
  auto people = seedEngineeringFaculty();
  // The time is already in the records, and the fixed clock is shared state that later tests must
  // not inherit.
  clock::clearFixed();
  std::set<std::string> keys, emails, ids;
  const std::string pageBase = serviceURL(Service::QruEngineering, "/ece/faculty/");
  for (const auto& f : people) {
    SCOPED_TRACE(f.Name);
    bool dmae = f.DepartmentID == "qru-eng-dmae";
    // A person without an email is identified by name instead, so the name goes into the ID twice.
    std::string contact = f.Email.empty() ? f.Name : f.Email;
    EXPECT_EQ(f.ID, "fac-" + stableID({f.DepartmentID, contact, f.Name}));
    EXPECT_EQ(f.CollegeID, "qru-eng");
    EXPECT_EQ(f.RoleClass, "faculty");
    EXPECT_TRUE(f.Enabled);
    // 1741100700 is 15:05 UTC on 4 March 2025, which is 09:05 at six hours behind UTC.
    EXPECT_EQ(f.UpdatedAt, "2025-03-04T09:05:00-06:00");
    EXPECT_EQ(f.SourceURL, "");
    EXPECT_EQ(f.DirectoryStatus, "");
    EXPECT_FALSE(f.Manual || f.UserEdited);
    EXPECT_LE(f.Research.size(), 164u);
    // Packaged research is clean already: only its separators may change.
    std::string asBars = f.Research;
    // Ends because the replacement holds no "; " that could be found again.
    for (std::size_t at; (at = asBars.find("; ")) != std::string::npos;)
      asBars.replace(at, 2, " | ");
    EXPECT_EQ(sanitizeDeclaredResearch(f.Research), asBars);
    if (dmae) {
      EXPECT_EQ(f.Title, "Faculty");
      EXPECT_EQ(f.Email, "");
    } else {
      EXPECT_TRUE(f.Email.ends_with("@" + std::string(home::kMailDomain)) ||
                  f.Email.ends_with("@" + std::string(home::kAgCenterMailDomain)));
      EXPECT_TRUE(emails.insert(f.Email).second);
    }
    // An equality of two conditions: ECE people must have a page under this base, and people
    // elsewhere must not.
    EXPECT_EQ(f.ProfileURL.starts_with(pageBase), f.DepartmentID == "qru-eng-ece");
    // insert() reports false in second for a value already present, so a repeated key fails at the
    // person who repeats it.
    EXPECT_TRUE(keys.insert(facultyIdentityKey(f)).second);
    EXPECT_TRUE(ids.insert(f.ID).second);
  }
  EXPECT_EQ(people.size(), 179u);
}

TEST(SeedFacultyForDept, ExactIdOnly) {
  auto ece = seedFacultyForDept("qru-eng-ece");
  ASSERT_EQ(ece.size(), 18u);
  // 18 + 18 + 26 + 29 + 18 = 109 people stand before this department, so its first person is at
  // index 109.
  EXPECT_EQ(ece.front().ID, seedEngineeringFaculty()[18 + 18 + 26 + 29 + 18].ID);
  EXPECT_TRUE(seedFacultyForDept("QRU-ENG-ECE").empty());
  EXPECT_TRUE(seedFacultyForDept("").empty());
}

}  // namespace
}  // namespace orvanta
