/*
 * Checks the HTML text of each report kind against the shared fixture state. Most tests edit a
 * copy of that state, pass it through render, which first projects it to the enabled selection,
 * and then search the resulting string. Expected text is looked up in order, so the checks cover
 * sorting as well as content, while absent text proves filters and caps. The clock is fixed for
 * each test and released afterwards, because day counts and the generated line depend on the
 * current time.
 */
#include "reports/report_html.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.hpp"
#include "matching/projection.hpp"
#include "reports/report_fixture.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using report_fixture::kNow;
using report_fixture::match;
using report_fixture::reportState;

class ReportHTML : public testing::Test {
 protected:
  void SetUp() override { clock::setFixed(kNow); }
  void TearDown() override { clock::clearFixed(); }

  // The document of a kind over the enabled-people view of the state.
  static std::string render(const char* kind, const State& s = reportState()) {
    // The projection runs first, so people and departments that are switched off are gone before
    // the report is written. The same instant is passed here and set on the clock, which keeps
    // both sources of time in agreement.
    return reportHTML(kind, projectStateForSelection(s), kNow);
  }
};

// Every needle appears, each after the one before it.
void expectInOrder(const std::string& text, const std::vector<std::string>& needles) {
  // The search resumes after the end of the last hit, so two needles cannot share characters and a
  // repeated needle needs a second occurrence. A failed ASSERT leaves this helper only; the
  // calling test carries on.
  std::size_t from = 0;
  for (const std::string& n : needles) {
    std::size_t at = text.find(n, from);
    ASSERT_NE(at, std::string::npos) << "missing after offset " << from << ": " << n << "\n"
                                     << text;
    from = at + n.size();
  }
}

TEST_F(ReportHTML, DocumentEscapesStateTextAndNamesTheVersion) {
  // The generated line shows local time, so the zone is pinned: 15:05 UTC becomes 9:05 AM in
  // Chicago.
  test_support::ScopedTZ tz("America/Chicago");
  State s = reportState();
  // Holds all five characters that need escaping: angle brackets, double quote, ampersand and
  // apostrophe.
  s.Opportunities[0].Title = R"(<script>alert("x")</script> & 'q')";
  std::string html = render("opportunity_portfolio", s);
  EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(html.find("<title>Detailed Opportunity Portfolio</title>"), std::string::npos);
  EXPECT_NE(html.find("<p class=\"sub\">Generated March 4, 2026 9:05 AM · Orvanta v2.2.86</p>"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&#34;x&#34;)&lt;/script&gt; &amp; &#39;q&#39;"),
            std::string::npos);
  // The raw tag must be missing from the whole document, not just from the card that shows the
  // title.
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  for (const char* cls :
       {".card", ".tag", ".score", ".money", ".muted", ".grid", ".stat", ".warn"}) {
    EXPECT_NE(html.find(cls), std::string::npos) << cls;
  }
}

TEST_F(ReportHTML, OpportunityCardShowsFiguresFacultyAndCutSynopsis) {
  // The card is written directly, without a projection, so the opportunity needs no ID or status.
  // March 5 is one day after the fixed clock and gives "Due tomorrow"; the floor of 100,000 and
  // ceiling of 1,500,000 shorten to $100K and $1.5M.
  Opportunity o{.Title = "Grid",
                .Sponsor = "DOE",
                .OpportunityType = "Grant",
                .PreliminaryType = "Pre-proposal",
                .PreliminaryRequired = true,
                .PreliminaryDeadline = "2026-03-10",
                .NextActionDate = "2026-03-05",
                .AwardFloor = 100'000,
                .AwardCeiling = 1'500'000,
                .MatchScore = 88,
                .TeamScore = 71};
  o.SourceRefs = {SourceRef{.Source = "a"}, SourceRef{.Source = "b"}, SourceRef{.Source = "c"}};
  // Seven matches, P0 to P6, with scores 90 down to 84: one more than the card names, so P5 is the
  // last shown and P6 is left out.
  for (int i = 0; i < 7; ++i)
    o.Matches.push_back(match("f", ("P" + std::to_string(i)).c_str(), "d", 90 - i));
  // Each figure has its own value, so a label printed with the wrong field makes the evidence line
  // fail.
  o.Matches[0] = FacultyMatch{.Name = "P0",
                              .Score = 90,
                              .RankPercentile = 7,
                              .Confidence = 6,
                              .PublicationMax = 1,
                              .PublicationBreadth = 2,
                              .TopicAlignment = 3,
                              .RecentEvidence = 4,
                              .DeclaredAlignment = 5};
  // 300 three-byte characters: the 700-byte cut ends after the 233rd.
  std::string euro;
  for (int i = 0; i < 300; ++i) euro += "€";
  // The surrounding spaces must be trimmed before the cut. Otherwise they would use up bytes and
  // the expected text would not match.
  o.Synopsis = "  " + euro + "  ";
  std::string card;
  writeOppCard(card, o);
  expectInOrder(card, {"<h3>Grid</h3>", ">DOE<", ">Grant<", ">Seen in 3 streams<",
                       "$100K–$1.5M</span> · Due tomorrow · ", "Top fit 88 / Team 71",
                       "<b>Pre-proposal:</b> 2026-03-10", "Faculty: ", "P5 · ",
                       "Top-match evidence: best paper 1 · publication breadth 2 · topics 3 · "
                       "recent evidence 4 · QRU profile 5 · confidence 6 · percentile 7"});
  EXPECT_EQ(card.find("P6"), std::string::npos);
  // 233 characters of three bytes make 699 bytes; the 234th would end at 702, past the limit, so
  // it is dropped whole.
  std::string cut = euro.substr(0, 699) + "…";
  EXPECT_NE(card.find("<p class=\"muted\">" + cut + "</p>"), std::string::npos);
  // Sanitizing changes nothing when the text is already valid UTF-8, so equality shows that no
  // character was split.
  EXPECT_EQ(sanitizeUTF8(card), card);
}

TEST_F(ReportHTML, DigestListsPeopleWhoseMatchesReachThirty) {
  std::string html = render("faculty_digest");
  // Ada qualifies with 80 and Ben with 45. The closing heading tag is part of the needle because a
  // name can also occur inside an opportunity card, as Cy's does in the data for "Light & Matter".
  expectInOrder(html, {"<h2>Ada Byron</h2>", "Physics · Research of Ada Byron", "Identity 0",
                       "Evidence 90", "0 recent publications", "<h3>Light &amp; Matter</h3>",
                       "<h2>Ben Cole</h2>", "Ocean Floor"});
  EXPECT_EQ(html.find("Cy Dorn</h2>"), std::string::npos);  // best match 29
  EXPECT_EQ(html.find("Dee Eng</h2>"), std::string::npos);  // department off
}

TEST_F(ReportHTML, DigestOrdersByThePersonsScoreAndCapsAtTwelve) {
  State s = reportState();
  s.Opportunities.clear();
  // Scores 30, 31, ... 44: the twelve highest are 44 down to 33.
  for (int i = 0; i < 15; ++i) {
    // Stored from lowest to highest, so a digest that kept the stored order would fail. Each score
    // reaches thirty, which leaves the cap as the one reason for a call to be missing.
    Opportunity o{
        .ID = "x" + std::to_string(i), .Title = "Call " + std::to_string(30 + i), .Status = "Open"};
    o.Matches = {match("f1", "Ada Byron", "d1", 30 + i)};
    s.Opportunities.push_back(o);
  }
  std::string html = render("faculty_digest", s);
  // The "<" after the number ties the needle to the end of the title.
  expectInOrder(html, {"Call 44<", "Call 43<", "Call 33<"});
  EXPECT_EQ(html.find("Call 32<"), std::string::npos);
}

TEST_F(ReportHTML, DepartmentsCountTheirMatchingOpportunities) {
  std::string html = render("department_portfolio");
  // "Light & Matter" matches two people in Physics, with 80 and 29, yet it counts once. Chemistry
  // gets its one from Ben's match.
  expectInOrder(html, {"<h2>Physics</h2>", "1 matching opportunities", "Light &amp; Matter",
                       "<h2>Chemistry</h2>", "1 matching opportunities", "Ocean Floor"});
  // Dee's match of 90 does not bring her department back; a disabled department has no section at
  // all.
  EXPECT_EQ(html.find("History"), std::string::npos);
}

TEST_F(ReportHTML, CrossDepartmentNeedsTwoTrimmedDepartments) {
  std::string html = render("cross_department");
  // Ocean Floor qualifies because its team spans Physics and Chemistry. The team's names,
  // rationale and ideas follow its score.
  expectInOrder(html, {"<h3>Ocean Floor</h3>", "Team 1 · score 70", "Ada Byron · Ben Cole",
                       "Optics meets chemistry", "• Shared lab"});
  EXPECT_EQ(html.find("Light &amp; Matter"), std::string::npos);  // " Physics" twice
}

TEST_F(ReportHTML, DeadlinesSoonestFirstWithoutRollingOrUndated) {
  std::string html = render("deadline_calendar");
  // March 4 to March 20 is 16 days. The slash date sorts after it as a date but is printed just as
  // it was stored.
  expectInOrder(html, {"<b>2026-03-20</b> Full proposal — 16 days remaining",
                       "<b>04/15/2026</b> Letter of intent"});
  // One is rolling, one has no date, and the last is closed although its date is still ahead.
  for (const char* absent : {"Ocean Floor", "Undated", "Long Gone"}) {
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  }
}

TEST_F(ReportHTML, ExecutiveCountsAndRanksByTeamScore) {
  State s = reportState();
  // Ties keep stored order; only fifteen cards.
  for (int i = 0; i < 15; ++i) {
    // A team score of 65 falls between Ocean Floor (70) and Light & Matter (60), so the ties fill
    // the places after the first card.
    Opportunity o{.ID = "t" + std::to_string(i),
                  .Title = "Tie " + std::to_string(i),
                  .Status = "Open",
                  .TeamScore = 65};
    o.Teams = {report_fixture::team(65, {"Ada Byron"}, {"Physics"})};
    s.Opportunities.push_back(o);
  }
  std::string html = render("executive_brief", s);
  // Open counts the status "Open" alone: the 15 ties, Light & Matter and Undated make 17, while
  // the two "Posted" calls stay out. Light & Matter is also the one due within 30 days and the one
  // above a million. Ocean Floor plus Tie 0 to Tie 13 make fifteen cards.
  expectInOrder(html, {"<b>17</b><span>Open opportunities</span>",
                       "<b>1</b><span>Due ≤30 days</span>", "<b>1</b><span>$1M+ calls</span>",
                       "<b>0</b><span>Preliminary stages</span>", "Highest-leverage opportunities",
                       "<h3>Ocean Floor</h3>", "<h3>Tie 0</h3>", "<h3>Tie 13</h3>"});
  EXPECT_EQ(html.find("Tie 14<"), std::string::npos);
}

TEST_F(ReportHTML, NewsCoverageAndMethodology) {
  State s = reportState();
  // A hundred characters over the limit of 800, so the brief must cut the summary and add an
  // ellipsis.
  s.News[0].Summary = std::string(900, 's');
  s.News[0].FacultyMatches = {match("f1", "Ada Byron", "d1", 61)};
  // The ten counters all differ, so two that are swapped in the page show up as a mismatch.
  s.NSFCoverage = NSFCoverage{.RobotsSitemaps = 2,
                              .SitemapFiles = 3,
                              .SitemapCandidates = 4,
                              .SitemapActive = 5,
                              .SitemapErrors = 6,
                              .GrantsGovNSF = 7,
                              .CanonicalNSF = 1,
                              .Overlap = 8,
                              .DirectOnly = 9,
                              .GrantsGovOnly = 10};
  s.Sources = {SourceHealth{
      .Name = "NSF feed", .Method = "RSS", .Status = "OK", .Message = "fine", .Count = 12}};
  // These belong to Ben. The deleted topic must vanish from his list, and the source names are
  // shown in their proper spelling whatever the stored case or suffix.
  s.Faculty[1].Expertise.Topics = {
      ExpertiseTopic{.Name = "Catalysis", .Source = "openalex api"},
      ExpertiseTopic{.Name = "Gone", .Source = "crossref", .Deleted = true},
      ExpertiseTopic{.Name = "Surfaces", .Source = "Crossref"}};

  std::string news = render("news_brief", s);
  expectInOrder(news, {"<h3>Forecast: optics</h3>", ">Forecasted opportunity<", ">Signal 77<",
                       std::string(800, 's') + "…", "Relevant faculty: ", "Ada Byron · "});
  std::string coverage = render("source_coverage", s);
  expectInOrder(coverage,
                {"NSF coverage audit", "<b>1</b><span>Canonical NSF",
                 "<b>2</b><span>robots.txt sitemaps", "<b>3</b><span>Sitemap files",
                 "<b>5</b><span>NSF-direct current", "<b>7</b><span>Grants.gov NSF",
                 "Funding URLs: 4 · Sitemap/page errors: 6 · Overlap: 8 · "
                 "NSF-direct only: 9 · Grants.gov-only: 10",
                 "Source health", "<b>NSF feed</b>", ">OK<", ">RSS<", "fine · 12 records"});
  // Dee is verified too, but the projection removes her, so the count of verified identities is 1
  // and not 2.
  std::string method = render("matching_methodology", s);
  // Ada (90) before Ben and Cy (40, by name); Dee is not enabled.
  expectInOrder(
      method, {"<b>1</b><span>Verified scholarly identities", "<b>0</b><span>Partial profiles",
               "<b>2</b><span>Identity review needed", "<b>evidence-fit v3</b><span>Scoring model",
               "Individual Evidence Fit", "Team recommendation model", "Faculty evidence audit",
               "<h3>Ada Byron", "<h3>Ben Cole",
               "Topics: Catalysis [OpenAlex] · Surfaces [Crossref]", "<h3>Cy Dorn"});
  EXPECT_EQ(method.find("Dee Eng"), std::string::npos);

  // A model text with a description shows its name large and the whole text below.
  s.ScoringModel = "Evidence Fit v7.4 · topics + award linkage";
  // The large name is the part before the first separator. The earlier "evidence-fit v3" has none
  // and is shown alone.
  EXPECT_NE(render("matching_methodology", s)
                .find("<div class=\"stat named\"><b>Evidence Fit v7.4</b><span>Scoring model</span>"
                      "<small>Evidence Fit v7.4 · topics + award linkage</small></div>"),
            std::string::npos);
}

}  // namespace
}  // namespace orvanta
