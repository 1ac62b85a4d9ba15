/*
 * Tests how a person named on an award is tied to one faculty member, by name or by email. Names
 * are cut into tokens, two names are scored against each other, and a link is made only when
 * exactly one person scores high enough. RosterNameIndex must give the same answers as the linear
 * searches, so the tests run both side by side.
 */
#include "funding/award_people.hpp"

#include <gtest/gtest.h>

#include <random>

namespace orvanta {
namespace {

Faculty person(std::string id, std::string name, std::string college = "c1",
               std::string email = "") {
  Faculty f;
  f.ID = std::move(id);
  f.Name = std::move(name);
  f.CollegeID = std::move(college);
  f.Email = std::move(email);
  return f;
}

// The id c1 stands twice, first under an institution that is not in the list. A lookup that
// stopped there would find no institution for a person in c1 instead of qru. c3 has only such a
// dangling entry and leads to null.
State twoInstitutions() {
  State state;
  state.Institutions = {{.ID = "qru", .Name = "QRU"}, {.ID = "tech", .Name = "Tech"}};
  state.Colleges = {{.ID = "c1", .InstitutionID = "gone"},
                    {.ID = "c1", .InstitutionID = "qru"},
                    {.ID = "c2", .InstitutionID = "tech"},
                    {.ID = "c3", .InstitutionID = "nowhere"}};
  return state;
}

TEST(PersonNames, TokensDropPunctuationCredentialsAndSuffixes) {
  using V = std::vector<std::string>;
  EXPECT_EQ(personTokens("Dr. John Smith Jr."), (V{"john", "smith"}));
  EXPECT_EQ(personTokens("John Smith, PhD"), (V{"john", "smith"}));
  // Apostrophe and hyphen split a name, O'Brien into o and brien, while the asterisk below
  // vanishes without a break, giving josémaría. Accented capitals are lowered but keep their
  // accent.
  EXPECT_EQ(personTokens(" O'Brien-Núñez, (Ana) \"Bea\" III"),
            (V{"o", "brien", "núñez", "ana", "bea"}));
  EXPECT_EQ(personTokens("José*María  Ávila"), (V{"josémaría", "ávila"}));
}

TEST(PersonNames, ScoreTable) {
  // The order of the arguments matters: John Smith against a roster John Michael Smith loses 2
  // points for the middle name, the reverse loses none. A fitting initial gives 88, but Jo is no
  // initial and gives 0, as does a single name on either side.
  struct Case {
    const char* source;
    const char* roster;
    int want;
  } cases[] = {
      {"Smith, John A.", "John Smith", 100},
      {"J. Smith", "John Smith", 88},
      {"Jane Smith", "John Smith", 0},
      {"John Smith", "John Michael Smith", 98},
      {"John Michael Smith", "John Smith", 100},
      {"Smith", "John Smith", 0},
      {"John Smith", "Smith", 0},
      {"John Doe", "John Smith", 0},
      {"J. X. Smith", "John Smith", 88},
      {"J. Smith Jr.", "John Smith", 88},
      {"Dr. John Smith Jr.", "John Smith, PhD", 100},
      {"SMITH JOHN", "john smith", 100},
      {"Jo Smith", "John Smith", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(personNameScore(c.source, c.roster), c.want) << c.source << " / " << c.roster;
  }
}

TEST(PersonNames, ExactFacultyNeedsOneExactPerson) {
  State state = twoInstitutions();
  // Smith, John fits both a and c, so over the whole roster it links to no one; within qru only a
  // is left, within tech only c.
  std::vector<Faculty> people = {person("a", "John Smith", "c1"), person("b", "Jane Doe", "c2"),
                                 person("c", "John Q Smith", "c2"), person("d", "Ann Lee", "c3")};
  RosterNameIndex index(state, people);
  struct Case {
    const char* name;
    const char* institution;  // nullptr: any
    const char* want;         // "" : none
  } cases[] = {
      {"Smith, John", nullptr, ""},  // two people score 96 or more
      {"Smith, John", "qru", "a"},
      {"Smith, John", "tech", "c"},
      {"J. Smith", nullptr, ""},  // an initial never links
      {"Doe, Jane", nullptr, "b"},
      {"Doe, Jane", "qru", ""},
      {"Ann Lee", nullptr, "d"},
      {"Ann Lee", "nowhere", ""},  // her college names no loaded institution
  };
  for (const Case& c : cases) {
    const Faculty* linear =
        c.institution ? exactFacultyForNameInInstitution(c.name, people, c.institution, state)
                      : exactFacultyForName(c.name, people);
    const Faculty* indexed = c.institution
                                 ? index.exactFacultyForNameInInstitution(c.name, c.institution)
                                 : index.exactFacultyForName(c.name);
    EXPECT_EQ(linear ? linear->ID : "", c.want) << c.name;
    // Pointers are compared, not IDs: the index has to return the very element of people that the
    // linear search finds, so the vector must not grow once the index is built.
    EXPECT_EQ(indexed, linear) << c.name;
  }
  EXPECT_EQ(fundingInstitutionForFaculty(state, people[0])->ID, "qru");
  EXPECT_EQ(fundingInstitutionForFaculty(state, people[3]), nullptr);
}

TEST(PersonNames, IndexAnswersLikeTheLinearDefinitions) {
  State state = twoInstitutions();
  // Single letters act as initials, li is both a first and a last name, and so few names collide
  // easily, which brings up ambiguous matches as well as clear ones.
  const std::vector<std::string> given = {"john", "jane", "ann", "li", "j", "a", "maria"};
  const std::vector<std::string> family = {"smith", "lee", "li", "doe", "garcia"};
  const std::vector<std::string> colleges = {"c1", "c2", "c3", "cx"};
  std::mt19937 random(20261214);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::vector<Faculty> people;
  for (int i = 0; i < 60; ++i) {
    std::string name =
        pick(given) + (random() % 3 == 0 ? " " + pick(given) : "") + " " + pick(family);
    people.push_back(person("p" + std::to_string(i), name, pick(colleges)));
  }
  RosterNameIndex index(state, people);
  for (int i = 0; i < 400; ++i) {
    std::string name = random() % 2 ? pick(family) + ", " + pick(given) + " " + pick(given)
                                    : pick(given) + " " + pick(family);
    for (const char* institution : {"qru", "tech", "nowhere"}) {
      EXPECT_EQ(index.exactFacultyForNameInInstitution(name, institution),
                exactFacultyForNameInInstitution(name, people, institution, state))
          << name;
    }
    EXPECT_EQ(index.exactFacultyForName(name), exactFacultyForName(name, people)) << name;
  }
}

TEST(PersonNames, EmailMatchesIgnoringCaseAndBlanks) {
  std::vector<Faculty> people = {person("a", "A B", "c1", ""),
                                 person("b", "C D", "c1", " Jane.Doe@QRU.edu "),
                                 person("c", "E F", "c1", "jane.doe@qru.edu")};
  // b and c both hold this address once case and outer blanks are ignored; the earlier one wins.
  EXPECT_EQ(facultyByExactEmail("  JANE.DOE@qru.EDU\t", people)->ID, "b");
  // Person a has an empty address, yet a blank query must not match it.
  EXPECT_EQ(facultyByExactEmail("   ", people), nullptr);
  EXPECT_EQ(facultyByExactEmail("nobody@qru.edu", people), nullptr);
}

}  // namespace
}  // namespace orvanta
