/*
 * Pins how an NSF funding page becomes an Opportunity, and how the smaller readers behind such a
 * page treat odd input. parseNSFPage takes the address, the raw markup and the stripped text, and
 * returns nothing when it finds no title. Whether a deadline is ahead or past depends on today, so
 * tests that compare dates with today use the fixture with its fixed clock, while the money, award
 * count and host tables run without it. Most tables pair a named input with the exact result, so a
 * changed rule shows up as one named case.
 */
#include "sources/nsf_page.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"

namespace orvanta {

// Prints in the same order as the braces in the money table: floor, ceiling, program funding.
void PrintTo(const AwardMoney& m, std::ostream* os) {
  *os << "{" << m.floor << ", " << m.ceiling << ", " << m.programFunding << "}";
}

namespace {

// Pages are read on 2026-03-10 at noon, local time.
class NsfPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Besides deciding which deadlines are past, the fixed time lets a test call nowISO after
    // parsing and get the very stamp the parser stored.
    clock::setFixed(localMidnight(CivilDate{2026, 3, 10}) + std::chrono::hours(12));
  }
  // Without this, later tests in the same program would go on seeing March 2026.
  void TearDown() override { clock::clearFixed(); }
};

// Derives the text from the same markup, so both arguments agree; a test that wants them to differ
// calls parseNSFPage itself.
std::optional<Opportunity> parseHTML(std::string_view url, std::string_view html) {
  return parseNSFPage(url, html, stripHTML(html));
}

// Built with traps: uneven spaces, an entity and a nested tag in the heading, the number in a
// paragraph of its own, a directorate listed twice, a deadline already past, and an amount after
// the eligibility heading that must not count as an award.
const char* kSolicitation = R"(<html><body>
<h1 class="title">Quantum   Widgets &amp; <em>Systems</em></h1>
<p>Program Solicitation</p>
<p>NSF</p><p>26-512</p>
<p>Posted: February 2, 2026</p>
<p>Directorate for Engineering</p>
<p>Directorate for Engineering</p>
<p>Office of Integrative Activities</p>
<h2>Letter of Intent Due Date(s) (required):</h2><p>April 1, 2026</p>
<h2>Full Proposal Deadline(s):</h2><p>May 15, 2026</p><p>October 1, 2025</p>
<h2>TABLE OF CONTENTS</h2>
<h2>Synopsis of Program:</h2><p>Widgets are small.</p><p>They matter.</p>
<h2>Award Information</h2>
<p>Anticipated Funding Amount: $10,000,000</p>
<p>Estimated Number of Awards: 10 to 15</p>
<p>Awards range from $500,000 to $1.5M</p>
<h2>Eligibility Information</h2><p>Any award up to $90,000,000</p>
</body></html>)";

TEST_F(NsfPageTest, SolicitationWithLetterOfIntentDeadlinesAndAwards) {
  auto o = parseHTML("https://www.nsf.gov/funding/opportunities/qws", kSolicitation);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Title, "Quantum Widgets & Systems");
  EXPECT_EQ(o->Number, "NSF 26-512");
  // The ID derives from number and title, so a change in how either is cleaned up also changes the
  // ID.
  EXPECT_EQ(o->ID, "nsf-" + stableID({"NSF 26-512", "Quantum Widgets & Systems"}));
  EXPECT_EQ(o->Sponsor, "U.S. National Science Foundation");
  EXPECT_EQ(o->Agency, "NSF");
  EXPECT_EQ(o->SourceClass, "Federal");
  EXPECT_EQ(o->OpportunityType, "Program Solicitation");
  EXPECT_EQ(o->Status, "Open");
  EXPECT_EQ(o->Synopsis, "Widgets are small.\nThey matter.");
  // The repeated directorate appears once, and the different names are joined with a semicolon.
  EXPECT_EQ(o->Directorate, "Directorate for Engineering; Office of Integrative Activities");
  EXPECT_EQ(o->PostedDate, "2026-02-02");
  // October 1, 2025 is before the fixed day, which leaves May 15, 2026.
  EXPECT_EQ(o->FullDeadline, "2026-05-15");
  EXPECT_FALSE(o->Rolling);
  EXPECT_EQ(o->PreliminaryType, "Letter of Intent Due Date");
  EXPECT_TRUE(o->PreliminaryRequired);
  EXPECT_EQ(o->PreliminaryDeadline, "2026-04-01");
  // The letter is due on April 1, ahead of the full proposal on May 15, so it is the next action.
  EXPECT_EQ(o->NextActionDate, "2026-04-01");
  EXPECT_EQ(o->NextActionLabel, "Letter of Intent Due Date");
  // The two amounts in the range give floor and ceiling. The $10,000,000 is labelled as funding
  // and goes to the program total, and the $90,000,000 lies beyond the award section.
  EXPECT_EQ(o->AwardFloor, 500'000);
  EXPECT_EQ(o->AwardCeiling, 1'500'000);
  EXPECT_EQ(o->ProgramFunding, 10'000'000);
  EXPECT_EQ(o->ExpectedAwards, 15);
  std::string now = nowISO();
  EXPECT_EQ(o->FirstSeen, now);
  EXPECT_EQ(o->LastSeen, now);
  ASSERT_EQ(o->SourceRefs.size(), 1u);
  const SourceRef& ref = o->SourceRefs[0];
  EXPECT_EQ(ref.Source, "NSF Direct");
  EXPECT_EQ(ref.SourceClass, "Federal");
  EXPECT_EQ(ref.URL, "https://www.nsf.gov/funding/opportunities/qws");
  EXPECT_EQ(ref.ExternalID, "NSF 26-512");
  EXPECT_EQ(ref.RetrievedAt, now);
  EXPECT_TRUE(isNSFCurrentOpportunity(stripHTML(kSolicitation)));
}

TEST_F(NsfPageTest, LetterWithoutHeadingRollingAndAnUndatedPreliminaryStep) {
  // With no h1 the title comes from the line that carries the NSF number. The synopsis is what
  // stands between the salutation and the closing.
  const char* html = R"(<p>Posted: soon</p>
<p>NSF 26-040 Dear Colleague Letter: Widget Futures</p>
<p>Preliminary Proposal Due Date: Not required</p>
<p>Concept Paper: send one to the cognizant program officer first.</p>
<p>Full Proposal Deadline: Proposals accepted anytime</p>
<p>Dear Colleague:</p><p>We invite widgets.</p><p>Sincerely, the office</p>)";
  auto o = parseHTML("https://www.nsf.gov/funding/opportunities/dcl", html);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Title, "NSF 26-040 Dear Colleague Letter: Widget Futures");
  EXPECT_EQ(o->Number, "NSF 26-040");
  EXPECT_EQ(o->OpportunityType, "Dear Colleague Letter");
  EXPECT_EQ(o->Synopsis, "We invite widgets.");
  EXPECT_EQ(o->PostedDate, "");
  EXPECT_TRUE(o->Rolling);
  EXPECT_EQ(o->FullDeadline, "");
  // The preliminary proposal is marked not required, so the reader passes over it to the concept
  // paper, which counts as required even without a date.
  EXPECT_EQ(o->PreliminaryType, "Concept Paper");
  EXPECT_TRUE(o->PreliminaryRequired);
  EXPECT_EQ(o->PreliminaryDeadline, "");
  EXPECT_EQ(o->NextActionDate, "");
  EXPECT_EQ(o->NextActionLabel, "Proposals accepted anytime");
  EXPECT_EQ(o->AwardCeiling, 0);
  EXPECT_EQ(o->ExpectedAwards, 0);
}

TEST_F(NsfPageTest, EveryPreliminaryStepNotRequired) {
  const char* text =
      "Funding Call\nPreliminary Proposal Due Date: Not required\n"
      "Letter of Intent Due Date: Not Required\nFull Proposal Deadline: June 3, 2026\n"
      "TABLE OF CONTENTS";
  // When no step is required, the letter of intent is still named but leaves no date, and the next
  // action falls to the full proposal. Without a number or known type in the text, the general
  // type is used.
  auto o = parseNSFPage("u", "<h1>Funding Call</h1>", text);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Number, "");
  EXPECT_EQ(o->OpportunityType, "NSF Funding Opportunity");
  EXPECT_EQ(o->PreliminaryType, "Letter of Intent Due Date");
  EXPECT_FALSE(o->PreliminaryRequired);
  EXPECT_EQ(o->PreliminaryDeadline, "");
  EXPECT_EQ(o->NextActionDate, "2026-06-03");
  EXPECT_EQ(o->NextActionLabel, "Full proposal");
}

TEST_F(NsfPageTest, PageWithoutTitleYieldsNothing) {
  // A heading of blanks counts as no title, and a paragraph that merely mentions NSF does not
  // stand in for one.
  EXPECT_FALSE(parseHTML("u", "<h1> </h1><p>Program for NSF-wide use</p>"));
  EXPECT_EQ(extractH1("<H1 class='t'>A &amp;  <em>B</em></H1><h1>second</h1>"), "A & B");
}

TEST_F(NsfPageTest, Classifier) {
  struct Case {
    const char* name;
    const char* text;
    bool current;
    bool archived;
  };
  // The two answers are independent, so a page can be both current and archived. A date counts
  // only under a recognized heading, and a deadline of today, March 10, is still current at noon.
  const Case cases[] = {
      {"active phrase", "This is an Active Funding Opportunity", true, false},
      {"anytime", "Full proposal accepted anytime", true, false},
      {"due date heading with a future date", "Upcoming Due Date\nApril 9, 2026", true, false},
      {"due date today still counts", "Full Proposal Deadline: March 10, 2026", true, false},
      {"due date two days past", "Upcoming Due Date\nMarch 8, 2026", false, false},
      {"date without a heading", "Deadline April 9, 2026", false, false},
      {"archived", "STATUS: ARCHIVED", false, true},
      {"archived notice", "This document has been archived.", false, true},
      {"both phrases", "Proposals Accepted Any Time\nStatus Archived", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isNSFCurrentOpportunity(c.text), c.current);
    EXPECT_EQ(isNSFArchivedOpportunity(c.text), c.archived);
  }
}

TEST(ExtractMoneyFromNSF, Cases) {
  struct Case {
    const char* name;
    const char* text;
    AwardMoney want;
  };
  // Amounts are whole dollars and count only above 1,000. A suffix must touch the number: "$1.5
  // million" reads as about one dollar and is dropped, while "$1.5M" is 1,500,000. With an award
  // section present, amounts before and after it are ignored; of several program amounts the
  // largest is kept, here $7B.
  const Case cases[] = {
      {"awards and a total inside the award section",
       "Intro $2,000,000,000\nAward Information\n$500,000 per award\nUp to $1.5M for "
       "collaborations\nTotal funding of $10,000,000\nEligibility Information\n$99,000,000",
       {500'000, 1'500'000, 10'000'000}},
      {"one award value gives no floor", "Award size: $750,000", {0, 750'000, 0}},
      {"a number followed by the word million is dollars", "Up to $1.5 million", {0, 0, 0}},
      {"1,000 dollars or less is ignored", "$1,000 and $1,001", {0, 1'001, 0}},
      {"suffixes in either case, blank after the sign", "$250k or $ 2 M", {250'000, 2'000'000, 0}},
      {"programme words",
       "$5M available\nanticipated funding $7B\nProgram funding: $3M",
       {0, 0, 7'000'000'000}},
      {"cents are dropped", "$1,234.99 and $2,000.50", {1'234, 2'000, 0}},
      {"no amounts", "Award Information\nTo be announced\nEligibility Information", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extractMoneyFromNSF(c.text), c.want);
  }
}

TEST(ExtractExpectedAwards, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::int64_t want;
  };
  // Each range here gives its larger number: 10 to 15 gives 15 and 20-12 gives 20. Zero stands for
  // not stated, and also for a number that does not fit in 64 bits.
  const Case cases[] = {
      {"rising range", "Estimated Number of Awards: 10 to 15", 15},
      {"single number", "Anticipated awards: 8 standard grants", 8},
      {"falling range keeps the first", "Expected number of awards: 20-12", 20},
      {"en dash range", "Expected Awards: 3–5", 5},
      {"singular award", "Anticipated Award 2", 2},
      {"not stated", "Awards will be made", 0},
      {"too far from the number", "Expected awards are made to institutions that ... ... ... 4", 0},
      {"number too large to read", "Expected awards: 99999999999999999999", 0},
      {"only the award section is read",
       "Award Information\nTBD\nEligibility Information\nExpected awards: 5", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extractExpectedAwards(c.text), c.want);
  }
}

TEST_F(NsfPageTest, NormalizeLooseDate) {
  struct Case {
    const char* text;
    const char* want;
  };
  // Of two written dates the earlier is taken, whatever their order. An ISO date is accepted only
  // when it is the whole text apart from blanks, and then even when past.
  const Case cases[] = {
      {"", ""},
      {"Due May 2, 2026 or April 1, 2026", "2026-04-01"},
      {" 2025-12-01 ", "2025-12-01"},
      {"closed on 2025-12-01", ""},
      {"February 30, 2026", ""},
      {"soon", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalizeLooseDate(c.text), c.want);
  }
}

TEST(IsSameHost, Cases) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // The port is part of the comparison, the scheme and letter case are not. Two relative addresses
  // match because both lack a host, while an address that cannot be parsed does not match even
  // itself.
  const Case cases[] = {
      {"https://WWW.Example.org/a", "http://www.example.org/b?x", true},
      {"https://example.org:8443/", "https://example.org/", false},
      {"https://www.example.org/", "https://example.org/", false},
      {"/relative/path", "other/path", true},
      {"http://bad host/", "http://bad host/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(isSameHost(c.a, c.b), c.same);
  }
}

}  // namespace
}  // namespace orvanta
