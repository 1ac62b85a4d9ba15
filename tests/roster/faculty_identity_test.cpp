/*
 * Tests how a person's name is reduced to a stable form and how that form becomes the key that
 * identifies them. Credentials are stripped first, then case, spacing and some punctuation are
 * evened out, and the result is joined to the department ID. When nothing is left of the name, the
 * key falls back to the email and then to the ID. Role classes derived from job titles are checked
 * at the end.
 */
#include "roster/faculty_identity.hpp"

#include <gtest/gtest.h>

#include "roster/faculty_text.hpp"

namespace orvanta {
namespace {

// A credential takes the text after it along, so "Ray Lune, LEED  AP, more text" ends at the name.
// Hyphens, apostrophes and underscores become spaces, and runs of white space shrink to one: "Jane
// Q. Doe-Smith, Ph.D." gives "jane q doe smith".
TEST(NormPersonName, StripsCredentialsAndPunctuation) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Jane Doe, PhD, P.E.", "jane doe"},
      {"Jane Q. Doe-Smith, Ph.D.", "jane q doe smith"},
      {"  jane   doe ", "jane doe"},
      {"Ray Lune P.E.", "ray lune"},
      {"Ray Lune, F.ASCE", "ray lune"},
      {"Ray Lune FASCE", "ray lune"},
      {"Ray Lune, LEED  AP, more text", "ray lune"},
      {"Ray Lune COSS", "ray lune"},
      {"Ray Lune, fmp", "ray lune"},
      {"Ray\tLune\tPhD", "ray lune"},
      {"Ray Lune,\nCOSS", "ray lune"},
      {"Ray Lune\r\rpe", "ray lune"},
      {"Li Pe", "li"},               // a last word that is a credential goes
      {"Peter Penn", "peter penn"},  // credential letters inside words stay
      {"O\u2019Neil-Smith", "o neil smith"},
      {"D'Arcy_Lune", "d arcy lune"},
      {"Ana (Bea) \"Cy\" & Di", "ana (bea) \"cy\" & di"},  // other punctuation stays
      {"| Ray Lune |", "ray lune"},
      {"- Ray Lune, PhD -", "ray lune"},
      {"---", ""},
      {"\u00C9mile Zola", "\u00E9mile zola"},
  };
  for (const auto& c : cases) EXPECT_EQ(normPersonName(c.in), c.want) << c.in;
}

TEST(NormPersonName, TrimsSeparatorsLeftBeforeTheCredential) {
  EXPECT_EQ(stripCredentials("Ray Lune | PhD"), "Ray Lune");
  // Separators at both ends are trimmed even when there is no credential. Case is kept, since
  // lowercasing belongs to normPersonName.
  EXPECT_EQ(stripCredentials(", Ray Lune -"), "Ray Lune");
  // The credential takes the rest of its line only.
  EXPECT_EQ(stripCredentials("Ray Lune, PhD, x\nnext"), "Ray Lune\nnext");
}

Faculty person(const char* dept, const char* name, const char* email, const char* id) {
  return Faculty{.ID = id, .DepartmentID = dept, .Name = name, .Email = email};
}

TEST(FacultyIdentityKey, FallsBackFromNameToEmailToID) {
  EXPECT_EQ(facultyIdentityKey(person("qru-eng-cse", "Jane Q. Doe-Smith, Ph.D.", "", "f1")),
            "qru-eng-cse|jane q doe smith");
  // Email and ID differ here, but neither enters the key while the name is usable.
  EXPECT_EQ(facultyIdentityKey(person("qru-eng-cse", "Jane Doe, Ph.D.", "", "f1")),
            facultyIdentityKey(person("qru-eng-cse", "jane  doe", "x@y", "f2")));
  EXPECT_NE(facultyIdentityKey(person("qru-eng-cse", "Jane Doe", "", "f1")),
            facultyIdentityKey(person("qru-eng-che", "Jane Doe", "", "f1")));
  // "--" normalizes to nothing, so the email is used, trimmed and in lower case. The blank email
  // in the next check leaves only the ID.
  EXPECT_EQ(facultyIdentityKey(person("d", "--", " Jo@Qru.EDU ", "f1")), "d|jo@qru.edu");
  EXPECT_EQ(facultyIdentityKey(person("d", "--", "  ", "f1")), "d|f1");
}

TEST(FacultyDeleteKey, IsTheOverrideKeyWhenSet) {
  Faculty p = person("d", "Jane Doe", "", "f1");
  EXPECT_EQ(facultyDeleteKey(p), "d|jane doe");
  // The override replaces the whole key, department part included, so a changed name does not
  // alter it.
  p.OverrideKey = "d|jane roe";
  EXPECT_EQ(facultyDeleteKey(p), "d|jane roe");
}

TEST(ClassifyRole, FirstMatchingClassWins) {
  // Order decides where a title fits two classes: "Adjunct Instructor" is adjunct before it is
  // teaching. Markup and case are ignored, and a title that fits no special class, even an empty
  // one, is "faculty".
  struct Case {
    const char* title;
    const char* want;
  } cases[] = {
      {"Professor Emeritus", "emeritus"},
      {"Adjunct Instructor", "adjunct"},
      {"Teaching Faculty", "teaching"},
      {"Senior <b>Lecturer</b>", "teaching"},
      {"INSTRUCTOR", "teaching"},
      {"Associate Professor", "faculty"},
      {"", "faculty"},
  };
  for (const auto& c : cases) EXPECT_EQ(classifyRole(c.title), c.want) << c.title;
}

}  // namespace
}  // namespace orvanta
