#include "roster/name_mentions.hpp"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

const std::vector<std::string> kNames = {"Jane Doe", " Ann Lee ", "Bo Quist",
                                         "",         "Ann Leeds", "jane doe"};

TEST(FacultyNameMentionCount, CountsDifferentOtherNames) {
  struct Case {
    const char* text;
    const char* self;
    int want;
  } cases[] = {
      {"with Jane Doe and JANE   DOE again", "Bo Quist", 1},  // once however often
      {"Jane Doe, Ann Lee", " jane doe ", 1},                 // own name never counts
      {"Ann Leeds", "x", 2},                                  // plain substrings
      {"annlee", "x", 0},
      {"Jane\nDoe", "x", 1},  // white space runs become one blank
      {"", "x", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(facultyNameMentionCount(c.text, c.self, kNames), c.want) << c.text;
  }
}

// An index whose names share prefixes and suffixes, so that the search must
// follow its fail links to find every name.
TEST(FacultyNameIndex, FindsOverlappingNames) {
  FacultyNameIndex index({"he", "she", "his", "hers", "ushe"});
  EXPECT_EQ(index.mentionCount("ushers", ""), 4);  // ushe, she, he, hers
  EXPECT_EQ(index.mentionCount("ushers", "SHE"), 3);
  EXPECT_EQ(index.mentionCount("ahishe", ""), 3);  // his, she, he
}

TEST(CleanResearchAgainstFacultyNames, DropsSegmentsThatReadLikeRosterEntries) {
  const std::vector<std::string> names = {"Jane Doe", "Ann Lee", "Bo Quist"};
  std::string fifteenWords =
      "joint work with Ann Lee on soil water models for the delta region in spring";
  std::string fifteenWithMarker =
      "joint work with Ann Lee on soil water models for the faculty region in spring";
  struct Case {
    std::string research;
    std::string want;
  } cases[] = {
      {"Hydrology | Ann Lee: water policy | Wetlands", "Hydrology | Wetlands"},
      {"Hydrology; Ann Lee and Bo Quist, long list of many words that go on and on and on",
       "Hydrology"},
      {"Hydrology\n" + fifteenWords, "Hydrology | " + fifteenWords},
      {"Hydrology\r" + fifteenWithMarker, "Hydrology"},
      {"Jane Doe hydrology | Wetlands", "Jane Doe hydrology | Wetlands"},  // self
      {"  ", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cleanResearchAgainstFacultyNames(c.research, "Jane Doe", names), c.want)
        << c.research;
  }
}

}  // namespace
}  // namespace orvanta
