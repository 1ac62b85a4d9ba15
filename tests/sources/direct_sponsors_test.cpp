#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "direct_test_support.hpp"
#include "sources/sponsor_collectors.hpp"

namespace orvanta {
namespace {

using direct_test::confirmsEmpty;
using direct_test::DirectTest;
using direct_test::FakeReply;
using direct_test::FakeServer;
using direct_test::html;
using direct_test::titles;

// Every funder's fixed pages live on the fake server.
class SponsorTest : public DirectTest {
 protected:
  void SetUp() override {
    DirectTest::SetUp();
    for (Service s : {Service::Microsoft, Service::MetaAI, Service::AmazonScience, Service::Sloan,
                      Service::Knight}) {
      ASSERT_TRUE(setServiceOriginForTesting(s, server.origin()));
    }
  }
};

constexpr const char* kMsCatalog = "/en-us/research/academic-programs/";
constexpr const char* kMsProgram = "/en-us/research/academic-program/";

std::string msLink(const std::string& tail, const char* label = "Program") {
  return std::string("<a href=\"") + kMsProgram + tail + "\">" + label + "</a>";
}

TEST_F(SponsorTest, MicrosoftValidatesProgramPagesAndSortsByDeadline) {
  page(kMsCatalog, msLink("dated?utm=1") + msLink("dated?utm=2") + msLink("open-undated") +
                       msLink("closed") + msLink("closed-dated") + msLink("no-title") +
                       msLink("broken") + msLink("faq") +
                       R"(<a href="/en-us/research/academic-program/fellows/x">Fellows</a>)");
  page(std::string(kMsProgram) + "dated", "<h1>Dated Program</h1><p>Apply by May 20, 2026.</p>");
  page(std::string(kMsProgram) + "open-undated",
       "<h1>Open Program</h1><p>Call for proposals. Awards of $50,000.</p>");
  page(std::string(kMsProgram) + "closed",
       "<h1>Closed Program</h1><p>Submissions are now closed.</p>");
  page(std::string(kMsProgram) + "closed-dated",
       "<h1>Next Round</h1><p>Submissions are now closed. Next round opens April 1, 2026.</p>");
  page(std::string(kMsProgram) + "no-title", "<h2>Untitled</h2><p>Call for proposals</p>");
  server.get(std::string(kMsProgram) + "broken", FakeReply::text("down", 503));

  CollectResult r = collect(row("microsoft"));
  EXPECT_EQ(r.status, "WARNING");
  EXPECT_EQ(r.message,
            "Microsoft Academic Programs catalog reached; 3 current/open program calls validated "
            "from 6 program pages · 2 program page fetch(es) failed; prior verified Microsoft "
            "records will be preserved and this source can be retried · not read: " +
                server.url(std::string(kMsProgram) + "no-title") + " (no programme title), " +
                server.url(std::string(kMsProgram) + "broken") + " (HTTP 503)");
  ASSERT_EQ(r.records.size(), 3u);
  EXPECT_EQ(r.records[0].Title, "Open Program");  // no deadline sorts first
  EXPECT_EQ(r.records[0].FullDeadline, "");
  EXPECT_EQ(r.records[0].AwardCeiling, 50000);
  EXPECT_EQ(r.records[1].Title, "Next Round");
  EXPECT_EQ(r.records[1].FullDeadline, "2026-04-01");
  EXPECT_EQ(r.records[2].Title, "Dated Program");
  EXPECT_EQ(r.records[2].URL, server.url(std::string(kMsProgram) + "dated"));
  EXPECT_EQ(server.count("GET", std::string(kMsProgram) + "dated"), 1u);
  EXPECT_EQ(server.count("GET", std::string(kMsProgram) + "faq"), 0u);
}

TEST_F(SponsorTest, MicrosoftReadsAtMost60ProgramPages) {
  std::string links;
  for (int i = 0; i < 75; ++i) links += msLink("p" + std::to_string(i));
  page(kMsCatalog, links);
  for (int i = 0; i < 75; ++i) {
    page(std::string(kMsProgram) + "p" + std::to_string(i),
         "<h1>Closed</h1><p>Submissions are now closed.</p>");
  }
  CollectResult r = collect(row("microsoft"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message,
            "Microsoft Academic Programs catalog reached; 0 current/open program calls validated "
            "from 60 program pages");
  EXPECT_FALSE(confirmsEmpty(r));  // prior Microsoft records stay
  EXPECT_EQ(server.count("GET", std::string(kMsProgram) + "p59"), 1u);
  EXPECT_EQ(server.count("GET", std::string(kMsProgram) + "p60"), 0u);
}

TEST_F(SponsorTest, FirstPageFailureIsAnErrorForEveryFixedCatalog) {
  for (const char* id : {"microsoft", "meta", "amazon"}) {
    CollectResult r = collect(row(id));
    EXPECT_EQ(r.status, "ERROR") << id;
    EXPECT_EQ(r.message, "HTTP 404") << id;
  }
}

constexpr const char* kMetaPage = "/research/request-for-proposals/";

TEST_F(SponsorTest, MetaTakesHeadingsOfTheOpenSectionOnly) {
  page(kMetaPage,
       R"(<h1>Request for Proposals</h1><h2>Open Proposals</h2>
          <h3>AI Safety RFP</h3><p>Proposals due April 9, 2026.</p><a href="/rfp/safety">Learn More</a>
          <h3>Bare Call</h3>
          <h2>Closed Proposals</h2><h3>Old Call</h3><p>Due April 9, 2026.</p>)");
  CollectResult r = collect(row("meta"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message,
            "Meta AI RFP catalog reached; 2 proposal request(s) currently listed under Open "
            "Proposals");
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].Title, "AI Safety RFP");
  EXPECT_EQ(r.records[0].URL, server.url("/rfp/safety"));
  EXPECT_EQ(r.records[0].FullDeadline, "2026-04-09");
  EXPECT_EQ(r.records[1].Title, "Bare Call");
  EXPECT_EQ(r.records[1].URL, server.url(kMetaPage));
  EXPECT_EQ(r.records[1].Synopsis,
            "Meta AI lists this research proposal request in its current Open Proposals section.");
}

TEST_F(SponsorTest, MetaFallsBackToLinesFollowedByLearnMore) {
  page(kMetaPage,
       "<h2>OPEN PROPOSALS</h2><div>Project A</div><div>learn more</div><div>Project B</div>");
  CollectResult r = collect(row("meta"));
  ASSERT_EQ(r.records.size(), 1u);
  EXPECT_EQ(r.records[0].Title, "Project A");
  EXPECT_EQ(r.records[0].URL, server.url(kMetaPage));
  EXPECT_EQ(r.records[0].FullDeadline, "");
  EXPECT_EQ(r.records[0].Synopsis,
            "Meta AI lists this call in its current Open Proposals section.");
}

TEST_F(SponsorTest, MetaWithoutCallsOrSection) {
  page(kMetaPage, "<h2>Open Proposals</h2><p>None right now.</p><h2>Closed Proposals</h2>");
  CollectResult empty = collect(row("meta"));
  EXPECT_EQ(empty.status, "OK");
  EXPECT_TRUE(empty.records.empty());
  EXPECT_FALSE(confirmsEmpty(empty));  // prior Meta records stay

  page(kMetaPage, "<h2>Past programs</h2><p>Closed proposals only.</p>");
  CollectResult missing = collect(row("meta"));
  EXPECT_EQ(missing.status, "WARNING");
  EXPECT_EQ(missing.message, "Meta RFP page reached, but Open Proposals section was not found");
}

constexpr const char* kAmazonPage = "/research-awards/call-for-proposals";

TEST_F(SponsorTest, AmazonClosedCycleIsConfirmedEmpty) {
  page(kAmazonPage,
       R"(<p>Spring 2026: Closed</p><a href="/research-awards/call-for-proposals/x">Call</a>)");
  CollectResult r = collect(row("amazon"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_TRUE(r.records.empty());
  EXPECT_EQ(r.message,
            "Amazon Research Awards reached; current Spring 2026 call is closed (submission "
            "period closed May 13)");
  EXPECT_TRUE(confirmsEmpty(r));
  EXPECT_EQ(server.count("GET", "/research-awards/call-for-proposals/x"), 0u);
}

TEST_F(SponsorTest, AmazonWithAnotherOpenCycleValidatesCallLinksOnAnyHost) {
  FakeServer other;
  other.get("/research-awards/call-for-proposals/fall",
            FakeReply::text(html("<h1>Fall 2026 Call</h1><p>Due July 1, 2026</p>")));
  page(kAmazonPage, R"(<p>Spring 2026: Closed</p><p>Fall 2026:Open</p>
       <a href=")" + other.url("/research-awards/call-for-proposals/fall") +
                        R"(">Fall</a>
       <a href="/research-awards/faq">FAQ</a>)");
  CollectResult r = collect(row("amazon"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message, "Parsed 1 actionable current calls");
  EXPECT_EQ(titles(r), std::vector<std::string>{"Fall 2026 Call"});
  EXPECT_EQ(server.count("GET", "/research-awards/faq"), 0u);
}

TEST_F(SponsorTest, SchmidtParsesApplyCardsOncePerTitle) {
  page("/opportunities/",
       R"(<h1>Current Open Calls</h1>
          <h3>AI2050 Fellows</h3><p>Apply by April 3, 2026. Awards up to $500,000.</p>
          <a href="/ai2050">Apply</a>
          <h3>ai2050 fellows</h3><p>Apply again.</p>
          <h3>Center for Things</h3><p>Apply here.</p>
          <h3>Open Science</h3><p>Apply now.</p>
          <h3>About</h3><p>History.</p>)");
  CollectResult r = collect(row("schmidt", "/opportunities/"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message,
            "Schmidt official Opportunities catalog verified; 2 current open calls parsed");
  ASSERT_EQ(r.records.size(), 2u);
  EXPECT_EQ(r.records[0].Title, "AI2050 Fellows");
  EXPECT_EQ(r.records[0].URL, server.url("/ai2050"));
  EXPECT_EQ(r.records[0].FullDeadline, "2026-04-03");
  EXPECT_EQ(r.records[0].AwardCeiling, 500000);
  EXPECT_EQ(r.records[1].Title, "Open Science");
  EXPECT_EQ(r.records[1].NextActionLabel, "Open call — check official Apply page");
  EXPECT_EQ(r.records[1].NextActionDate, "");
}

TEST_F(SponsorTest, SchmidtWithoutMarkerOrCardsWarns) {
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"<h3>Call</h3><p>Apply now.</p>",
       "Schmidt page reached but current-open-call catalog marker was not found"},
      {"<p>Opportunities for funding</p><h3>Call</h3><p>Read more.</p>",
       "Schmidt catalog says current open calls exist, but no Apply cards could be parsed"},
  };
  for (const Case& c : cases) {
    page("/opportunities/", c.body);
    CollectResult r = collect(row("schmidt", "/opportunities/"));
    EXPECT_EQ(r.status, "WARNING") << c.message;
    EXPECT_EQ(r.message, c.message);
    EXPECT_TRUE(r.records.empty());
  }
}

TEST_F(SponsorTest, SloanGrantProcessAndFellowship) {
  page("/grants/open-calls", "<p>The Foundation does not currently have any open calls.</p>");
  page("/grants/apply", "<p>We accept letters of inquiry throughout the year.</p>");
  page("/fellowships/apply-2",
       "<p>2027 Sloan Research Fellowships: nominations due September 15, 2026.</p>");
  CollectResult r = collect(row("sloan", "/grants/open-calls"));
  EXPECT_EQ(r.status, "OK");
  EXPECT_EQ(r.message,
            "Sloan official pages verified; special Open Calls empty=true; 2 current "
            "year-round/fellowship funding mechanisms");
  ASSERT_EQ(r.records.size(), 2u);
  const Opportunity& grant = r.records[0];
  EXPECT_EQ(grant.Title, "Alfred P. Sloan Foundation Program Grants — year-round grant process");
  EXPECT_EQ(grant.URL, server.url("/grants/apply"));
  EXPECT_TRUE(grant.Rolling);
  EXPECT_EQ(grant.NextActionLabel, "Year-round grant inquiry / LOI");
  EXPECT_EQ(grant.FullDeadline, "");
  const Opportunity& fellowship = r.records[1];
  EXPECT_EQ(fellowship.Title, "2027 Sloan Research Fellowships — nominations");
  EXPECT_EQ(fellowship.FullDeadline, "2026-09-15");
  EXPECT_EQ(fellowship.AwardCeiling, 75000);
  EXPECT_EQ(fellowship.OpportunityType, "Faculty fellowship / nomination");
  EXPECT_EQ(fellowship.Eligibility,
            "Early-career, untenured tenure-track faculty in eligible Sloan Research Fellowship "
            "fields at U.S. or Canadian degree-granting institutions; see official eligibility "
            "rules.");
}

TEST_F(SponsorTest, SloanFailedGrantPageWarnsAndKeepsTheFellowship) {
  page("/grants/open-calls", "<p>Open calls below.</p>");
  server.get("/grants/apply", FakeReply::text("busy", 503));
  page("/fellowships/apply-2", "<p>2027 Sloan Research Fellowships open until October 1, 2026</p>");
  CollectResult r = collect(row("sloan", "/grants/open-calls"));
  EXPECT_EQ(r.status, "WARNING");
  EXPECT_EQ(r.message,
            "Sloan official pages verified; special Open Calls empty=false; 1 current "
            "year-round/fellowship funding mechanisms · 1 required page fetch(es) failed; prior "
            "verified Sloan records will be preserved and this source can be retried · not read: " +
                server.url("/grants/apply") + " (HTTP 503)");
  EXPECT_EQ(titles(r), std::vector<std::string>{"2027 Sloan Research Fellowships — nominations"});
}

// A fellowship cycle read with its dates all gone by has closed; a grant page
// without the year-round process says nothing of it.
TEST_F(SponsorTest, SloanWithoutQualifyingPagesKeepsPriorRecords) {
  page("/grants/open-calls", "<p>Open calls below.</p>");
  page("/grants/apply", "<p>Apply in spring.</p>");
  page("/fellowships/apply-2", "<p>2027 Sloan Research Fellowships were due January 5, 2026.</p>");
  CollectResult r = collect(row("sloan", "/grants/open-calls"));
  EXPECT_EQ(r.message,
            "Sloan official pages verified; special Open Calls empty=false; 0 current "
            "year-round/fellowship funding mechanisms");
  EXPECT_TRUE(r.records.empty());
  // The page without its cycle holds no call; it is handed over so that a
  // prior call on it is kept, and nothing here says that nothing is open.
  ASSERT_EQ(r.undated.size(), 1u);
  EXPECT_EQ(r.undated[0].Note,
            server.url("/grants/apply") + " (no current or closed cycle on the page)");
  EXPECT_FALSE(confirmsEmpty(r));
}

constexpr const char* kKnightPolicy =
    "<p>Rather than maintaining an always-open application process, we issue calls.</p>";

class KnightTest : public SponsorTest {
 protected:
  CollectResult collectKnightWith(std::string_view policy, std::string_view challenge,
                                  int challengeStatus = 200) {
    page("/how-we-fund/", policy);
    page("/knight-cities-challenge/", challenge, challengeStatus);
    return collect(row("knight", "/how-we-fund/"));
  }
};

TEST_F(KnightTest, VerifiedPolicyAndClosedChallengeIsConfirmedEmpty) {
  CollectResult r = collectKnightWith(std::string(kKnightPolicy) + R"(<a href="/c">Apply</a>)",
                                      "<p>The application period is closed.</p>");
  EXPECT_EQ(r.status, "OK");
  EXPECT_TRUE(r.records.empty());
  EXPECT_EQ(r.message,
            "Knight official funding policy verified; no always-open application process and the "
            "2026 Knight Cities Challenge is closed. ORVANTA will continue watching for the next "
            "open call.");
  EXPECT_TRUE(confirmsEmpty(r));
  EXPECT_EQ(server.count("GET", "/c"), 0u);
}

TEST_F(KnightTest, FailedChallengePageWarns) {
  CollectResult r = collectKnightWith(kKnightPolicy, "oops", 500);
  EXPECT_EQ(r.status, "WARNING");
  EXPECT_EQ(r.message,
            "Knight primary funding page was reached, but a checked program/status page failed "
            "(HTTP 500). Prior verified Knight records will be preserved; retry this source to "
            "complete coverage. Source reached; no current actionable calls passed date/status "
            "validation");
}

TEST_F(KnightTest, CandidateOutcomesDecideTheAnswer) {
  page("/calls/live", "<h1>Knight Call</h1><p>Due May 5, 2026</p>");
  const std::string live = R"(<a href="/calls/live">Apply</a>)";
  const std::string broken = R"(<a href="/calls/broken">Open call: apply</a>)";
  const std::string challengeOpen = "<p>Applications open soon.</p>";
  const std::string unread = " \u00b7 not read: " + server.url("/calls/broken") + " (HTTP 404)";
  struct Case {
    const char* name;
    std::string policy;
    const char* status;
    std::string message;
    size_t records;
  };
  const Case cases[] = {
      {"records, all pages read", kKnightPolicy + live, "OK",
       "Knight official funding page: 1 current validated open calls", 1},
      {"records beside a failed page", kKnightPolicy + live + broken, "WARNING",
       "Knight official funding page: 1 current calls parsed, but one or more candidate pages "
       "failed validation · Parsed 1 actionable current calls, but 1 candidate page fetch/parse "
       "attempt(s) failed; prior verified records are preserved and the source can be retried" +
           unread,
       1},
      // Failed candidate pages keep the prior records, so this must not be a
      // confirmed-empty "OK".
      {"verified policy, no record, a failed page", kKnightPolicy + broken, "WARNING",
       "Knight official funding page: 0 current calls parsed, but one or more candidate pages "
       "failed validation · Parsed 0 actionable current calls, but 1 candidate page fetch/parse "
       "attempt(s) failed; prior verified records are preserved and the source can be retried" +
           unread,
       0},
      {"verified policy, nothing found", kKnightPolicy, "OK",
       "Knight funding policy verified; no current open call detected. Source reached; no "
       "current actionable calls passed date/status validation",
       0},
      {"policy not verified, nothing found", "<p>We fund journalism.</p>" + broken, "WARNING",
       "Knight page reached but open-call policy/status could not be verified", 0},
  };
  for (const Case& c : cases) {
    CollectResult r = collectKnightWith(c.policy, challengeOpen);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.records.size(), c.records) << c.name;
  }
}

TEST(KnightPhrases, PolicyAndChallengeWording) {
  EXPECT_TRUE(knightFundingPolicyOK("From time to time, we issue OPEN CALLS."));
  EXPECT_FALSE(knightFundingPolicyOK("We issue open calls."));
  EXPECT_TRUE(knightChallengeClosed("Applications are now closed"));
  EXPECT_FALSE(knightChallengeClosed("Applications close soon"));
}

}  // namespace
}  // namespace orvanta
