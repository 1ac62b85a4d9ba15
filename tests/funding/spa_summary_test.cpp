/*
 * Pins down how parsed workbook rows are rolled up into award projects, sponsor totals, roster
 * links and a search index. The rows are built in memory by small helpers, so no workbook is read
 * here; each test alters the fields it cares about and hands the rows to the code under test. The
 * expectations fix grouping keys, rounding, tie-breaks and output order together, so a change in
 * sorting also shifts the positions checked.
 */
#include "funding/spa_summary.hpp"

#include <gtest/gtest.h>

#include "core/ids.hpp"
#include "funding/spa_search.hpp"

namespace orvanta {
namespace {

// New and Cumulative get the same value, so a test that later changes one of them shows which
// field a total is taken from.
spaWorkbookRow row(std::string award, double cumulative, std::int64_t year = 2026) {
  spaWorkbookRow r;
  r.FiscalYear = year;
  r.FiscalLabel = std::to_string(year);
  r.AwardID = std::move(award);
  r.AwardName = "Alpha";
  r.Sponsor = "NSF";
  r.Cumulative = r.New = cumulative;
  return r;
}

Faculty person(std::string id, std::string name, std::string email = "") {
  Faculty f;
  f.ID = std::move(id);
  f.Name = std::move(name);
  f.Email = std::move(email);
  return f;
}

TEST(SPASummary, RolesDisplayNamesAndMostFrequent) {
  EXPECT_EQ(spaRole(" cO-pI "), "Co-PI");
  EXPECT_EQ(spaRole("Co Investigator"), "Investigator");
  EXPECT_EQ(spaRole("Principal Investigator"), "PI");
  EXPECT_EQ(spaRole(""), "Investigator");
  EXPECT_EQ(spaInvestigatorDisplayName(" Smith,  Jane   A. "), "Jane A. Smith");
  EXPECT_EQ(spaInvestigatorDisplayName("Jane Smith"), "Jane Smith");
  // Alpha and Beta tie at 2 and the alphabetically earlier one wins; the blank entry is ignored
  // although its count of 5 is the highest.
  EXPECT_EQ(mostFrequentString({{"Beta", 2}, {"Alpha", 2}, {" ", 5}}), "Alpha");
  EXPECT_EQ(mostFrequentString({{"", 3}}), "");
}

TEST(SPASummary, AwardKeysAmountsAndOrder) {
  auto a = row("A-1", 1000.5, 2025);
  auto b = row("A-1", 2000.5, 2026);
  auto g = row("", 10);
  g.GrantID = "G123";
  auto title1 = row("B-1", 5), title2 = row("B-1", 5), title3 = row("B-1", 5);
  title2.AwardName = "";
  title3.AwardName = "";
  auto [summary, projects] = summarizeSPAWorkbook({a, b, g, title1, title2, title3}, "f.xlsx", {});
  ASSERT_EQ(projects.size(), 3u);
  EXPECT_EQ(projects[0].ID, "spa-xlsx-" + stableID({"A-1"}));
  // Rounding comes after summing: 1000.5 + 2000.5 gives 3001, whereas adding the rounded yearly
  // amounts 1001 and 2001 would give 3002.
  EXPECT_EQ(projects[0].AwardAmount, 3001);
  ASSERT_EQ(projects[0].FiscalAmounts.size(), 2u);
  EXPECT_EQ(projects[0].FiscalAmounts[0].Amount, 1001);
  EXPECT_EQ(projects[0].FiscalAmounts[1].Amount, 2001);
  EXPECT_EQ(projects[0].LatestFYAmount, 2001);
  EXPECT_EQ(projects[0].Source, "QRU SPA Workbook");
  EXPECT_EQ(projects[1].AwardNumber, "B-1");
  // Two of the three B-1 rows have no title, yet the blanks do not outvote the single row that has
  // one.
  EXPECT_EQ(projects[1].Title, "Alpha");
  EXPECT_EQ(projects[2].AwardNumber, "grant:G123");
  EXPECT_EQ(projects[2].ID, "spa-xlsx-" + stableID({"grant:G123"}));

  // The project keyed by its grant is left out of the count, but its 10 is still in the total:
  // 3001 + 15 + 10 = 3026.
  EXPECT_EQ(summary.AwardCount, 2);
  EXPECT_EQ(summary.LatestFiscalYear, 2026);
  ASSERT_EQ(summary.FiscalYears.size(), 2u);
  EXPECT_EQ(summary.FiscalYears[0].FiscalYear, 2025);
  EXPECT_DOUBLE_EQ(summary.Total, 3026);
}

TEST(SPASummary, SponsorsAreCappedAndOrderedByTotalThenName) {
  std::vector<spaWorkbookRow> rows;
  for (int i = 0; i < 60; ++i) {
    auto r = row("A" + std::to_string(i), 100 + i);
    r.Sponsor = "Sponsor " + std::to_string(i);
    rows.push_back(r);
  }
  // New stays at 100 and 101 here, so leading the list with 500 proves that sponsors rank by
  // Cumulative; the tie is then settled by name.
  rows[1].Cumulative = rows[0].Cumulative = 500;
  rows[2].Sponsor = " ";
  auto [summary, projects] = summarizeSPAWorkbook(rows, "f.xlsx", {});
  ASSERT_EQ(summary.TopSponsors.size(), 50u);
  EXPECT_EQ(summary.TopSponsors[0].Sponsor, "Sponsor 0");
  EXPECT_EQ(summary.TopSponsors[1].Sponsor, "Sponsor 1");
  EXPECT_EQ(summary.TopSponsors[2].Sponsor, "Sponsor 59");
}

TEST(SPASummary, PeopleLinksByEmailThenUniqueName) {
  std::vector<Faculty> roster = {person("f-jane", "Jane A. Smith", "JSmith@qru.edu "),
                                 person("f-bob", "Bob Lee"), person("f-bob2", "Bob Lee"),
                                 person("f-ann", "Ann Diaz")};
  auto coPI = row("A-1", 1);
  coPI.Investigator = "Smith, Jane A.";
  coPI.InvestigatorType = "CO-PI";
  auto asPI = coPI;
  asPI.InvestigatorType = "PI";
  auto byEmail = coPI;  // the same person reached by e-mail as well
  byEmail.Email = "jsmith@qru.edu";
  byEmail.Investigator = "J. Smith";
  auto shared = row("A-1", 1);
  shared.Investigator = "Lee, Bob";
  auto ann = row("A-1", 1);
  ann.Investigator = "Ann Diaz";
  ann.InvestigatorType = "C";
  auto [summary, projects] =
      summarizeSPAWorkbook({coPI, byEmail, asPI, shared, ann}, "f.xlsx", roster);
  ASSERT_EQ(projects.size(), 1u);
  const auto& links = projects[0].Faculty;
  // Bob Lee is on the roster twice, so his name cannot pick one person and his row yields no link.
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].FacultyID, "f-jane");
  // Jane's three rows collapse into one link. The PI row wins with its name-match confidence of 92
  // although the e-mail row scores 100 as Co-PI, so role outranks confidence.
  EXPECT_EQ(links[0].Role, "PI");
  EXPECT_EQ(links[0].Confidence, 92);
  EXPECT_EQ(links[1].FacultyID, "f-ann");
  EXPECT_EQ(links[1].Role, "Co-PI");

  auto index = spaFacultyIndex(roster);
  auto link = spaMatchFaculty(index, byEmail);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->Confidence, 100);
  EXPECT_EQ(link->MatchBasis, "Exact QRU SPA workbook email + ORVANTA roster");
  EXPECT_FALSE(spaMatchFaculty(index, shared));
}

TEST(SPASearchIndex, HaystackAndOrder) {
  auto older = row("B", 1, 2025);
  auto newer = row("A", 1, 2026);
  newer.Investigator = "Smith, Jane";
  newer.BudgetDate = "2025-08-01";
  auto later = row("C", 1, 2026);
  later.BudgetDate = "2025-09-01";
  auto index = buildSPASearchIndex({older, newer, later});
  ASSERT_EQ(index.size(), 3u);
  // The later fiscal year comes first, then the later budget date within a year: C (September), A
  // (August), then B from 2025.
  EXPECT_EQ(index[0].Row.AwardID, "C");
  EXPECT_EQ(index[1].Row.AwardID, "A");
  EXPECT_EQ(index[2].Row.AwardID, "B");
  EXPECT_TRUE(spaSearchHaystackMatchesTerms(index[1].Haystack, {"jane smith", "nsf"}));
  EXPECT_EQ(index[1].SponsorNorm, "nsf");
}

}  // namespace
}  // namespace orvanta
