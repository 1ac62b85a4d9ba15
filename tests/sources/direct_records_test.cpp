/*
 * Checks two building blocks of the funder page readers: the one that turns a source row, title,
 * link, text and deadline into a record, and the one that cuts HTML into blocks led by a heading.
 * The record test takes its row from the fixture, while the card test is a table run on literal
 * HTML and needs no server.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "direct_test_support.hpp"
#include "json/encode.hpp"
#include "sources/direct_sources.hpp"

namespace orvanta {

// Found by gtest through argument-dependent lookup, so it stays outside the unnamed namespace;
// without it a failed comparison would show cards as raw bytes.
void PrintTo(const HeadingCard& c, std::ostream* os) {
  *os << "{" << c.Title << " | " << c.URL << " | " << c.Text << "}";
}
// Comparing vectors of cards relies on this. A field added to the card must be added here too, or
// the tests will not notice it.
bool operator==(const HeadingCard& a, const HeadingCard& b) {
  return a.Title == b.Title && a.URL == b.URL && a.Text == b.Text;
}

namespace {

using direct_test::DirectTest;

TEST_F(DirectTest, DirectRecordCarriesTheRowAndOneReference) {
  SourceHealth r = row("simons");
  const std::string url = "https://funder.example/calls/a";
  Opportunity o = makeDirectOpportunity(r, "  Big Call  ", url, "  About it. ", "2026-04-15");

  // The hash takes the title as passed, spaces included, although Title is trimmed. So "  Big Call
  // " and "Big Call" give different IDs for the same link.
  EXPECT_EQ(o.ID, "direct-" + stableID({"simons", url, "  Big Call  "}));
  EXPECT_NE(o.ID, makeDirectOpportunity(r, "Big Call", url, "", "").ID);
  EXPECT_EQ(o.Title, "Big Call");
  EXPECT_EQ(o.Synopsis, "About it.");
  EXPECT_EQ(o.Sponsor, "Test Funder");
  EXPECT_EQ(o.SourceClass, "Foundation");
  EXPECT_EQ(o.OpportunityType, "Direct funding call");
  EXPECT_EQ(o.Status, "Open");
  EXPECT_EQ(o.URL, url);
  EXPECT_EQ(o.FullDeadline, "2026-04-15");
  EXPECT_EQ(o.NextActionDate, "2026-04-15");
  EXPECT_EQ(o.NextActionLabel, "Proposal deadline");
  // Compares with a second call to nowISO, so it holds only while both calls give the same value.
  EXPECT_EQ(o.FirstSeen, nowISO());
  EXPECT_EQ(o.LastSeen, nowISO());
  EXPECT_FALSE(o.Rolling);
  EXPECT_EQ(o.AwardFloor, 0);
  ASSERT_EQ(o.SourceRefs.size(), 1u);
  EXPECT_EQ(json::encodeJSON(o.SourceRefs[0]),
            R"({"source":"Test Funder","sourceClass":"Foundation","url":")" + url +
                R"(","retrievedAt":")" + nowISO() + R"("})");

  // With no deadline the label is left empty too, so no record shows "Proposal deadline" without a
  // date.
  Opportunity undated = makeDirectOpportunity(r, "Big Call", url, "", "");
  EXPECT_EQ(undated.NextActionDate, "");
  EXPECT_EQ(undated.NextActionLabel, "");
}

TEST(HeadingCards, BlocksRunToTheNextHeadingWithTheirFirstLink) {
  struct Case {
    const char* name;
    const char* html;
    std::vector<HeadingCard> want;
  };
  // The closing slash matters: "a.html" resolves below /list/. A block without a link gets this
  // address itself.
  const std::string base = "https://funder.example/list/";
  const Case cases[] = {
      {"first link of the block, resolved; text is the block's plain text",
       R"(<h2>Call <b>A</b></h2><p>Due April 1.</p><a href="a.html">Read</a><a href="/b">B</a>
          <h3 class="x">Call B</h3><p>Nothing linked.</p>)",
       {{"Call A", "https://funder.example/list/a.html", "Due April 1.\nRead B"},
        {"Call B", base, "Nothing linked."}}},
      {"a link inside the heading is not part of the block",
       R"(<h2><a href="/own">Linked heading</a></h2><p>Text only</p>)",
       {{"Linked heading", base, "Text only"}}},
      {"two headings with nothing between them",
       R"(<h4>First</h4><h5>Second</h5><p>x</p>)",
       {{"First", base, ""}, {"Second", base, "x"}}},
      {"an empty heading gives no card but ends the block before it",
       R"(<h2>Kept</h2><p>one</p><h2> </h2><p>two</p>)",
       {{"Kept", base, "one"}}},
      {"closing tag of another level, upper case, over lines",
       "<H2 id=q>Multi\nline</h3><p>body</p>",
       {{"Multi\nline", base, "body"}}},
      {"h1 and h6 are not card headings",
       R"(<h1>Page</h1><h2>Only</h2><p>a</p><h6>small</h6><p>b</p>)",
       {{"Only", base, "a\nsmall\nb"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(headingCards(base, c.html), c.want) << c.name;
  }
}

}  // namespace
}  // namespace orvanta
