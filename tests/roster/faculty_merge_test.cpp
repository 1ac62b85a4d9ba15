/*
 * Checks how two records of one person become one and how a whole list is reduced that way. The
 * earlier record supplies the IDs and the place in the list, while later texts that are not empty
 * replace the earlier ones. The list test relies on the same merge to combine people who share an
 * identity.
 */
#include "roster/faculty_merge.hpp"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

// Returns a new record on each call, so no merge can affect the next one.
Faculty earlier() {
  Faculty f{.ID = "f1",
            .CollegeID = "c1",
            .DepartmentID = "d1",
            .Name = "Jane Doe",
            .Title = "Professor",
            .Email = "jd@x.org",
            .Research = "Old research",
            .Enabled = true,
            .UpdatedAt = "2025-01-01T00:00:00Z"};
  f.Expertise.OpenAlexAuthorID = "A1";
  return f;
}

TEST(MergeFacultyRecord, FirstKeepsItsPlaceLaterTextsWin) {
  Faculty later{.ID = "f2",
                .CollegeID = "c2",
                .DepartmentID = "d2",
                .Name = "Jane  Doe",
                .Research = "New research",
                .Enabled = false,
                .Manual = true,
                .OverrideKey = "d1|jane roe"};
  later.Expertise.Summary = "never built";  // no author id, no update time
  Faculty merged = mergeFacultyRecord(earlier(), later);
  EXPECT_EQ(merged.ID, "f1");
  EXPECT_EQ(merged.CollegeID, "c1");
  EXPECT_EQ(merged.DepartmentID, "d1");
  EXPECT_TRUE(merged.Enabled);
  EXPECT_EQ(merged.Name, "Jane  Doe");
  EXPECT_EQ(merged.Title, "Professor");  // empty later title keeps the earlier one
  EXPECT_EQ(merged.Email, "jd@x.org");
  EXPECT_EQ(merged.Research, "New research");
  EXPECT_EQ(merged.Expertise.OpenAlexAuthorID, "A1");  // the earlier profile stays
  EXPECT_TRUE(merged.Manual);
  EXPECT_FALSE(merged.UserEdited);
  EXPECT_EQ(merged.OverrideKey, "d1|jane roe");

  // An update time alone makes the later profile count as built, so it now replaces the earlier
  // one.
  later.Expertise.UpdatedAt = "2025-02-01T00:00:00Z";
  EXPECT_EQ(mergeFacultyRecord(earlier(), later).Expertise.Summary, "never built");
}

TEST(DedupeFaculty, OneRecordPerIdentityKeyInFirstOrder) {
  Faculty a = earlier();
  Faculty b{.ID = "f2", .DepartmentID = "d1", .Name = "Ann Lee"};
  // Same person as a, since the degree is ignored; d has the same name but another department and
  // stays separate.
  Faculty c{.ID = "f3", .DepartmentID = "d1", .Name = "Jane Doe, Ph.D.", .Title = "Chair"};
  Faculty d{.ID = "f4", .DepartmentID = "d2", .Name = "Jane Doe"};
  auto out = dedupeFaculty({a, b, c, d});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].ID, "f1");
  EXPECT_EQ(out[0].Title, "Chair");
  EXPECT_EQ(out[0].Name, "Jane Doe, Ph.D.");
  EXPECT_EQ(out[1].ID, "f2");
  EXPECT_EQ(out[2].ID, "f4");
}

}  // namespace
}  // namespace orvanta
