/*
 * Pins down the keys and title measures by which records of one funding opportunity are
 * recognised. Number, URL and sponsor each become a plain string, so that different spellings
 * compare equal, while a title becomes a set of tokens compared by overlap. For numbers and URLs
 * the expected strings also fix the order of the reduction steps. The table tests print the case
 * name on failure.
 */
#include "refresh/fusion_keys.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

// What is left after the prefixes go is lowercased and stripped to letters and digits. "NSF-NSF
// 24-1" does not start with "NSF ", so just the dash form is removed and the second NSF stays in
// the key.
TEST(CleanOppNum, PrefixesAndNormalForm) {
  struct Case {
    const char* name;
    const char* number;
    const char* want;
  };
  const Case cases[] = {
      {"nsf_blank_prefix", "NSF 24-570", "24570"},
      {"nsf_dash_prefix_any_case", "nsf-24-570", "24570"},
      {"bare", " 24-570 ", "24570"},
      {"glued_prefix_stays", "NSF24-570", "nsf24570"},
      {"program_description", "PD 24-1234", "pd241234"},
      // "NSF " goes first, then "NSF-" from what remains; each only once.
      {"blank_then_dash", "NSF NSF-24-1", "241"},
      {"dash_then_blank_keeps_second", "NSF-NSF 24-1", "nsf241"},
      {"twice_blank_keeps_second", "NSF NSF 24-1", "nsf241"},
      {"grants_gov", "HHS-2026-ACF-OCS-EE-0071", "hhs2026acfocsee0071"},
      {"no_letters_or_digits", " -/- ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(cleanOppNum(c.number), c.want) << c.name;
}

// "/a/?x=1" ends in "1", so the slash step finds nothing and the cut leaves "/a/", while a plain
// "/a/" becomes "/a": the two spellings give different keys.
TEST(NormURL, CaseBlanksSlashThenQuery) {
  struct Case {
    const char* name;
    const char* url;
    const char* want;
  };
  const Case cases[] = {
      {"case_blanks_slash", "  HTTPS://NSF.gov/Funding/PGM/ ", "https://nsf.gov/funding/pgm"},
      {"query_dropped", "https://nsf.gov/a?x=1&y=2", "https://nsf.gov/a"},
      // The slash is removed before the cut, so one before "?" stays.
      {"slash_before_query_stays", "https://nsf.gov/a/?x=1", "https://nsf.gov/a/"},
      {"only_one_slash", "https://nsf.gov/a//", "https://nsf.gov/a/"},
      {"query_only", "?x=1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normURL(c.url), c.want) << c.name;
}

// NSF must stand as a whole word in Sponsor or Agency: "Transfer" contains the letters but must
// not match, and a hyphen ends the word while an underscore does not. Otherwise the key comes from
// Sponsor, and the Agency "SLOAN" is ignored.
TEST(SponsorFamily, NSFByNameOrWordElseNormSponsor) {
  struct Case {
    const char* name;
    const char* sponsor;
    const char* agency;
    const char* want;
  };
  const Case cases[] = {
      {"abbreviation", "NSF", "", "nsf"},
      {"full_name", "National Science Foundation", "", "nsf"},
      {"us_full_name", "U.S. National Science Foundation", "", "nsf"},
      {"agency_code", "Directorate for Engineering", "NSF", "nsf"},
      {"hyphen_bounds_word", "NSF-ENG", "", "nsf"},
      {"inside_word_transfer", "Office of Technology Transfer", "", "officeoftechnologytransfer"},
      {"underscore_joins_word", "NSF_Partners", "", "nsfpartners"},
      {"other_sponsor", "Sloan Foundation", "SLOAN", "sloanfoundation"},
      {"no_letter_or_digit", " -- ", "", ""},
      {"empty", "", "", ""},
  };
  for (const auto& c : cases) {
    Opportunity o;
    o.Sponsor = c.sponsor;
    o.Agency = c.agency;
    EXPECT_EQ(sponsorFamily(o), c.want) << c.name;
  }
}

TEST(TitleTokens, DistinctSortedSetAndSignature) {
  // "for" is dropped before neighbours are paired, which is how "algorithms_quantum" arises, and
  // "computing" is cut to "comput". The repeated "quantum" is held once, leaving four words and
  // four pairs.
  const TitleTokenSet set = titleTokenSet("Quantum computing algorithms for quantum networks");
  const TitleTokenSet want = {"algorithms",        "algorithms_quantum", "comput",
                              "comput_algorithms", "networks",           "quantum",
                              "quantum_comput",    "quantum_networks"};
  EXPECT_EQ(set, want);
  // The literal is split because a hex escape takes in every hex digit after it, and "a" is one.
  EXPECT_EQ(titleSetSignature({"b", "a_b"}),
            "b\x1f"
            "a_b");
  EXPECT_EQ(titleSetSignature(titleTokenSet("Quantum networks")),
            "networks\x1fquantum\x1fquantum_networks");
  EXPECT_EQ(titleSetSignature(titleTokenSet("the and for")), "");
}

TEST(UniqueSourceCount, SourceElseURLKeys) {
  List<SourceRef> refs = {
      {"Grants.gov", "Federal", "https://g.gov/1", "1", ""},
      {" GRANTS.GOV ", "Federal", "https://g.gov/2", "2", ""},
      {"", "Foundation", "HTTPS://x.org/call/", "", ""},
      {"", "Foundation", "https://x.org/call?ref=feed", "", ""},
      {"", "Foundation", "  ", "", ""},
      {"NSF Direct", "Federal", "", "", ""},
  };
  // Grants.gov counts once although its URLs differ, the two x.org links share a key, NSF Direct
  // is the third, and the blank reference adds nothing.
  EXPECT_EQ(uniqueSourceCount(refs), 3);
  EXPECT_EQ(uniqueSourceCount(List<SourceRef>{}), 0);
}

TEST(TitleSimilarity, JaccardOfTokenSets) {
  EXPECT_DOUBLE_EQ(titleSimilarity("Quantum Networks", "quantum networks"), 1.0);
  // {quantum, networks, quantum_networks} against {quantum, sensors, quantum_sensors}.
  EXPECT_DOUBLE_EQ(titleSimilarity("Quantum networks", "Quantum sensors"), 0.2);
  EXPECT_DOUBLE_EQ(titleSimilarity("Quantum networks", "the and"), 0.0);
}

// The measure is shared / (a + b - shared), so 19 shared of 20 and 20 gives 19 / 21, about 0.905.
// Exactly 0.9 passes, and two empty sets do not count as equal.
TEST(NearEqualTitleSets, ThresholdAtNineTenths) {
  struct Case {
    const char* name;
    std::size_t shared, a, b;
    bool want;
  };
  const Case cases[] = {
      {"exactly_0_9", 18, 20, 18, true},      // 18 / 20
      {"just_below", 17, 20, 17, false},      // 17 / 20
      {"superset_0_909", 20, 20, 22, true},   // 20 / 22
      {"superset_0_869", 20, 20, 23, false},  // 20 / 23
      {"one_each_side", 19, 20, 20, true},    // 19 / 21
      {"empty_set", 0, 0, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(nearEqualTitleSets(c.shared, c.a, c.b), c.want) << c.name;
}

}  // namespace
}  // namespace orvanta
