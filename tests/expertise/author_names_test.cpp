// Person names against scholarly author names, name variants and ORCID forms.

#include "expertise/author_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {
namespace {

// These tables fix the name scores, name variants and ORCID spellings that author matching builds
// on. A score compares the first and last words before the middle ones, variants turn one roster
// name into several searchable forms, and the ORCID helpers strip the URL prefix. All of them take
// raw text, so blanks, case and punctuation are part of the input under test.
struct NameCase {
  const char* what;
  const char* person;
  const char* candidate;
  int score;
};

TEST(AuthorNameScore, Table) {
  // Equal first and last words give 42 and each shared middle word adds 3, so B and C make 48. A
  // third would make 51, above the 50 of equal names, hence the limit at 48. Differing middle
  // words cost nothing, and different last words give 0 whatever the first words are.
  const NameCase cases[] = {
      {"equal names", "Maria L. Gomez", "maria l gomez", 50},
      {"same first and last, other middle", "Maria Luisa Gomez", "Maria Teresa Gomez", 42},
      {"first words share the first letter", "Maria Gomez", "Marta Gomez", 34},
      {"other first word", "Maria Gomez", "Ana Gomez", 24},
      {"different last words", "Maria Gomez", "Maria Lopez", 0},
      {"one word, equal", "Gomez", "gomez", 45},
      {"one word, different", "Gomez", "Maria Gomez", 0},
      {"two shared middle words", "Ana B C Diaz", "Ana B C X Diaz", 48},
      {"a third shared middle word stays at 48", "Ana B C D Diaz", "Ana B C D X Diaz", 48},
      {"credential is not a word", "Ana Diaz, Ph.D.", "Ana Diaz", 50},
      {"blank names are no evidence", "", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(authorNameScore(c.person, c.candidate), c.score) << c.what;
  }
}

TEST(FacultyNameVariants, NicknameGivesFormalAndShortForms) {
  // Order matters: the trimmed original comes first, then the name without the brackets, then the
  // nickname in place of the first name.
  EXPECT_EQ(
      facultyNameVariants("  Katherine (Kate) Miller "),
      (std::vector<std::string>{"Katherine (Kate) Miller", "Katherine Miller", "Kate Miller"}));
  // Forms equal after normalisation are dropped; an empty name has none.
  EXPECT_EQ(facultyNameVariants("Jo Smith"), std::vector<std::string>{"Jo Smith"});
  // Empty brackets give no short form, but the bracketed spelling still counts as different from
  // "Jo Smith", so both stay.
  EXPECT_EQ(facultyNameVariants("Jo () Smith"),
            (std::vector<std::string>{"Jo () Smith", "Jo Smith"}));
  EXPECT_TRUE(facultyNameVariants("   ").empty());
  // A closing bracket before the opening one is no nickname.
  EXPECT_EQ(facultyNameVariants("Jo) (Smith"), std::vector<std::string>{"Jo) (Smith"});
}

TEST(ORCIDForms, PrefixesBlanksAndCase) {
  EXPECT_EQ(normalizeORCIDValue(" https://orcid.org/0000-0002-1825-009X "), "0000-0002-1825-009x");
  EXPECT_EQ(normalizeORCIDValue("HTTP://ORCID.ORG/0000-0002-1825-009x"), "0000-0002-1825-009x");
  Faculty person;
  person.Expertise.ORCID = "  https://orcid.org/0000-0002-1825-009X";
  // Unlike normalizeORCIDValue, facultyORCID keeps the capital X, so its result must be normalised
  // before it is compared with a normalised value.
  EXPECT_EQ(facultyORCID(person), "0000-0002-1825-009X");
  person.Expertise.ORCID = "http://orcid.org/0000-0001";
  EXPECT_EQ(facultyORCID(person), "0000-0001");
}

}  // namespace
}  // namespace orvanta
