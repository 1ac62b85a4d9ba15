/*
 * Pins which links a page yields and which labels hint at a funding call. anchorPairs resolves
 * addresses against the page's own and returns one pair per address with its longest text;
 * isOpportunityLabel looks for fixed phrases in a label. Both are tested as plain functions on
 * strings, with no fetching and no shared state.
 */
#include "sources/page_links.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanta {

void PrintTo(const AnchorPair& p, std::ostream* os) {
  *os << "{" << p.URL << ", " << p.Label << "}";
}

namespace {

TEST(AnchorPairs, ListsResolvedHttpLinksWithTheirLongestText) {
  struct Case {
    const char* name;
    const char* page;
    std::vector<AnchorPair> want;
  };
  // The file name at the end matters: calls/a.html resolves beside it under /funding/, while /x
  // starts from the root.
  const std::string base = "https://www.example.org/funding/index.html";
  // A longer text replaces the label but not the position: /b stays first after "B again"
  // overrides "B". Inner line breaks survive. The mail case needs the x delimiter because its
  // script link contains the characters that would end a plain raw string.
  const Case cases[] = {
      {"relative link twice keeps the longer text",
       R"(<a href="calls/a.html">Apply</a> <a href="calls/a.html">Apply now today</a>)",
       {{"https://www.example.org/funding/calls/a.html", "Apply now today"}}},
      {"equal lengths keep the first text",
       R"(<a href="/x">first</a><a href="/x">other</a>)",
       {{"https://www.example.org/x", "first"}}},
      {"shorter later text does not replace",
       R"(<a href="/x">longer text</a><a href="/x">short</a>)",
       {{"https://www.example.org/x", "longer text"}}},
      {"order of first appearance",
       R"(<a href="/b">B</a><a href="/a">A</a><a href="/b">B again</a>)",
       {{"https://www.example.org/b", "B again"}, {"https://www.example.org/a", "A"}}},
      {"case-insensitive tags, single quotes, attributes around, text over lines",
       "<A class='c' HREF='https://other.org/p?q=1' target=_blank>Call\n for <b>Proposals</b></A>",
       {{"https://other.org/p?q=1", "Call\n for Proposals"}}},
      {"unquoted address is skipped", R"(<a href=/x>X</a>)", {}},
      {"address with a fragment is skipped", R"(<a href="/x#top">X</a><a href="#">Top</a>)", {}},
      {"mail and script addresses are skipped",
       R"x(<a href="mailto:grants@example.org">Mail</a><a href="javascript:void(0)">JS</a>)x",
       {}},
      {"anchor without href is skipped", R"(<a name="x">X</a>)", {}},
      {"no links", "<p>nothing here</p>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(anchorPairs(base, c.page), c.want);
  }
}

TEST(IsOpportunityLabel, MatchesThePhrasesWithExactCase) {
  struct Case {
    const char* text;
    bool want;
  };
  // Phrases are lower case, so a label has to be lowered before the call or "RFP" is missed. "baa"
  // counts after another word but not at the very start.
  const Case cases[] = {
      {"annual rfp 2027", true},
      {"annual RFP 2027", false},
      {"the baa for 2027", true},
      {"baa for 2027", false},
      {"funding opportunity announcement", true},
      {"notice of funding opportunity", true},
      {"how to apply", true},
      {"nofo posted", true},
      {"our grant program", true},
      {"research award winners", true},
      {"call for applications", true},
      {"solicitation 24-501", true},
      {"about us", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isOpportunityLabel(c.text), c.want);
  }
}

}  // namespace
}  // namespace orvanta
