/*
 * Checks the field validators and list helpers that roster edits rely on. The validators return an
 * empty optional when a value passes and the message to show when it does not, so the tables test
 * both the verdict and its wording. The list helpers change a State and take a StateUndo beside
 * it, and the test reads only the resulting lists.
 */
#include "roster/roster_checks.hpp"

#include <gtest/gtest.h>

#include "core/state_undo.hpp"
#include "roster/roster_edits.hpp"

namespace orvanta {
namespace {

TEST(RosterChecks, EmailAcceptsOnlyOnePlainAddress) {
  struct Case {
    const char* value;
    bool valid;
  };
  // Blank values pass because the field is optional, and outer blanks are tolerated. Anything
  // beyond one bare address fails, such as a display name, angle brackets, a comment or a second
  // address.
  const Case cases[] = {
      {"", true},
      {"   ", true},
      {"ada@example.edu", true},
      {"  Ada.Lovelace+lab@Mail.Example.EDU ", true},
      {"o'brien@example.ie", true},
      {"jos\xC3\xA9@\xC3\xA9" "cole.fr", true},
      {"Ada Lovelace <ada@example.edu>", false},
      {"<ada@example.edu>", false},
      {"ada@example.edu (work)", false},
      {"\"ada lovelace\"@example.edu", false},
      {"ada@example.edu, bob@example.edu", false},
      {"ada@@example.edu", false},
      {"ada", false},
      {"@example.edu", false},
      {"ada@", false},
      {".ada@example.edu", false},
      {"ada..l@example.edu", false},
      {"ada@example..edu", false},
      {"ada@example.edu.", false},
      {"ad a@example.edu", false},
  };
  for (const auto& c : cases) {
    auto failure = validateOptionalEmail(c.value);
    EXPECT_EQ(!failure.has_value(), c.valid) << c.value;
    if (failure) {
      EXPECT_EQ(*failure, "must be a valid email address");
    }
  }
}

TEST(RosterChecks, URLNeedsHostAndHTTPScheme) {
  struct Case {
    const char* value;
    const char* failure;  // nullptr: passes
  };
  // A missing scheme or host is reported before the choice of scheme: mailto:x has no host and
  // gets the first message, while ftp with a host gets the second.
  const Case cases[] = {
      {"", nullptr},
      {" https://www.example.edu/people ", nullptr},
      {"HTTP://example.edu", nullptr},
      {"www.example.edu/people", "must be an absolute http(s) URL"},
      {"/people", "must be an absolute http(s) URL"},
      {"mailto:x", "must be an absolute http(s) URL"},
      {"ftp://example.edu/file", "must use http or https"},
      {"javascript://example.edu/%0aalert(1)", "must use http or https"},
  };
  for (const auto& c : cases) {
    auto failure = validateOptionalHTTPURL(c.value);
    if (c.failure) {
      ASSERT_TRUE(failure.has_value()) << c.value;
      EXPECT_EQ(*failure, c.failure) << c.value;
    } else {
      EXPECT_FALSE(failure.has_value()) << c.value << ": " << failure.value_or("");
    }
  }
}

TEST(RosterChecks, ListHelpersTrimAndCompareExactly) {
  State s;
  StateUndo undo;
  s.DeletedCollegeIDs = {"a"};
  tombstone(s, undo, &State::DeletedCollegeIDs, " b ");
  tombstone(s, undo, &State::DeletedCollegeIDs, "b");
  tombstone(s, undo, &State::DeletedCollegeIDs, "  ");
  tombstone(s, undo, &State::DeletedCollegeIDs, "A");
  // " b " is stored trimmed, so the second "b" is a repeat, and the blank adds nothing. Case
  // counts, so "A" stands beside "a".
  EXPECT_EQ(s.DeletedCollegeIDs, (List<std::string>{"a", "b", "A"}));
  s.DeletedFacultyKeys = {"x", "y", "x", " x"};
  untombstone(s, undo, &State::DeletedFacultyKeys, "x");
  // Both copies of "x" go, but stored entries are compared untrimmed, so " x" stays.
  EXPECT_EQ(s.DeletedFacultyKeys, (List<std::string>{"y", " x"}));
  std::vector<Institution> institutions{{.ID = "i1", .Name = " Ridge College "}};
  EXPECT_TRUE(hierarchyNameExistsInstitution(institutions, "ridge COLLEGE", "other"));
  // The last argument names the record being edited, whose own name is no clash.
  EXPECT_FALSE(hierarchyNameExistsInstitution(institutions, "ridge college", "i1"));
}

}  // namespace
}  // namespace orvanta
