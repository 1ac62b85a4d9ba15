/*
 * Checks how free-form sponsor names are reduced to one key, so that different spellings of a
 * sponsor compare equal. Known sponsors come from an ordered rule table; other names fall back to
 * their first six lower-case ASCII runs, and the record helpers feed sponsor and agency through
 * the same path.
 */
#include "matching/sponsor_key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(CanonicalSponsor, KnownSponsorsElseFirstSixRuns) {
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  };
  // The Board of Regents row needs a rule of its own: its name has exactly six words, so the
  // fallback would have kept "support fund". Lower-casing comes before splitting, which is why the
  // Kelvin sign survives as "k" while "É" only separates.
  const Case cases[] = {
      {"FoundationByName", "National Science Foundation", "nsf"},
      {"FoundationByWord", "NSF", "nsf"},
      {"WordInsideLongerWordDoesNotCount", "NSFX Partners Fund", "nsfx partners fund"},
      {"NihWithDash", "NIH-NIGMS", "nih"},
      {"NihInstitutesByName", "National Institutes of Health", "nih"},
      {"DoeBeforeNasaInTableOrder", "NASA and DOE", "doe"},
      {"OfficeOfNavalResearch", "Office of Naval Research (ONR)", "onr"},
      {"ArmyWithDots", "U.S. Army Research Laboratory", "army"},
      {"BoardOfRegents", "Belvarnia Board of Regents Support Fund", "belvarnia board of regents"},
      {"NsaByWord", "NSA Cybersecurity", "nsa"},
      {"NoRuleFirstSixRuns", "US Department of Defense Army Research Office",
       "us department of defense army research"},
      {"NotTrimmedButBlanksSeparate", "  Simons  Foundation ", "simons foundation"},
      {"NonAsciiLettersSeparateRuns", "Fondation Énergie-Québec", "fondation nergie qu bec"},
      {"KelvinSignLowerCasesToAscii", "\u212Aeck Foundation", "keck foundation"},
      {"Empty", "", ""},
      {"NonAsciiOnly", "Éé — ü", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(canonicalSponsor(c.text), c.want) << c.name;
}

TEST(CanonicalSponsor, RecordKeysJoinSponsorAndAgency) {
  // Neither field names the sponsor alone; the match needs both, joined with a blank.
  EXPECT_EQ(opportunitySponsorKey({.Sponsor = "Department of", .Agency = "Energy"}), "doe");
  EXPECT_EQ(projectSponsorKey({.Sponsor = "", .Agency = "NIH"}), "nih");
  EXPECT_EQ(projectSponsorKey({.Sponsor = "Keck", .Agency = "Foundation"}), "keck foundation");
}

}  // namespace
}  // namespace orvanta
