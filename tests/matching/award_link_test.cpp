/*
 * Checks how an award is tied to the programme behind an opportunity, and how sure that tie is.
 * Both records are first reduced to programme identities, which are then compared under one
 * sponsor: shared numbers and codes, title labels, acronyms, the programme field and the title
 * prefix. The large table runs the whole path from records to link. The two tests after it work on
 * the identities themselves, one on the marks that let a comparison be skipped and one on what is
 * read from an award.
 */
#include "matching/award_link.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvanta {
namespace {

TEST(AwardLink, LinkTableRowByRow) {
  struct Case {
    const char* name;
    Opportunity opportunity;
    FundedProject award;
    std::int64_t confidence;  // 0: no link
    std::string identity;
    std::string reason;
  };
  // Two empty sponsor keys do not count as equal, so that row fails even though the title label
  // and solicitation number agree. In the activity-code row both k99 and r01 are shared, and the
  // smaller in text order names the identity. The order of checks shows in the EAGER and RAPID
  // pair: a shared solicitation number links them at 100, but without one the differing labels
  // stop the search, although the award's programme field repeats words of the opportunity's
  // title.
  const Case cases[] = {
      {"DifferentSponsorKeysNeverLink",
       {.Title = "CAREER: Faculty development", .Sponsor = "NSF"},
       {.Title = "CAREER: Adaptive control", .Sponsor = "DOE"},
       0,
       "",
       ""},
      {"EmptySponsorKeysNeverLink",
       {.Title = "CAREER: Faculty development", .Number = "NSF 24-567"},
       {.Title = "CAREER: Adaptive control", .Notes = "NSF 24-567"},
       0,
       "",
       ""},
      {"ActivityCodeSmallestSharedNamesIt",
       {.Title = "Research Project Grant (Parent R01) and K99 transitions",
        .Sponsor = "National Institutes of Health",
        .Number = "PA-25-301"},
       {.Title = "Cell migration in wound healing",
        .Sponsor = "NIH",
        .AwardNumber = "k99 pending",
        .ProjectNumber = "R01 GM123456"},
       99,
       "activity:k99",
       "same sponsor federal activity code"},
      {"SameTitleLabel",
       {.Title = "CAREER: Faculty Early Career Development",
        .Sponsor = "National Science Foundation"},
       {.Title = "CAREER: Adaptive control of soft robots", .Sponsor = "NSF"},
       100,
       "career",
       "same sponsor award-title program"},
      {"SolicitationNumber",
       {.Title = "Smart Health and Biomedical Research", .Sponsor = "NSF", .Number = "NSF 24-567"},
       {.Title = "Wearable sensing", .Sponsor = "NSF", .Notes = "Funded under nsf24-567."},
       100,
       "solicitation:24-567",
       "exact solicitation/program number"},
      {"DifferingLabelsStop",
       {.Title = "EAGER: Quantum networks", .Sponsor = "NSF"},
       {.Title = "RAPID: Quantum networks", .Sponsor = "NSF", .Program = "Quantum networks"},
       0,
       "",
       ""},
      {"DifferingLabelsLinkOnSharedSolicitationFirst",
       {.Title = "EAGER: Quantum networks", .Sponsor = "NSF", .Number = "NSF 23-501"},
       {.Title = "RAPID: Quantum networks", .Sponsor = "NSF", .Program = "NSF 23-501"},
       100,
       "solicitation:23-501",
       "exact solicitation/program number"},
      {"ExplicitProgramField",
       {.Title = "EAGER: Quantum networks", .Sponsor = "NSF"},
       {.Title = "Entangled photon sources", .Sponsor = "NSF", .Program = "EAGER"},
       96,
       "eager",
       "explicit same sponsor source program"},
      {"OpportunityLabelWithoutEqualProgramStops",
       {.Title = "EAGER: Quantum networks", .Sponsor = "NSF"},
       {.Title = "Entangled photon sources", .Sponsor = "NSF", .Program = "RAPID"},
       0,
       "",
       ""},
      {"AcronymWhereNsfLabelsDoNotCount",
       {.Title = "CAREER: Early investigator awards", .Sponsor = "Department of Energy"},
       {.Title = "CAREER: Adaptive control of soft robots", .Sponsor = "DOE"},
       97,
       "acronym:career",
       "same sponsor program acronym"},
      {"ProgramFieldAgainstTitle",
       {.Title = "Future of Work at the Human-Technology Frontier: Core Research",
        .Sponsor = "NSF"},
       {.Title = "Augmenting warehouse workers",
        .Sponsor = "NSF",
        .Program = "Future of Work at the Human-Technology Frontier"},
       92,
       "program-title",
       "same sponsor normalized program title"},
      {"AwardPrefixAgainstTitle",
       {.Title = "Smart and Connected Communities", .Sponsor = "NSF"},
       {.Title = "Smart & Connected Communities: Flood sensing in river towns", .Sponsor = "NSF"},
       89,
       "award-prefix",
       "same sponsor award program prefix"},
      {"WeakPhraseOverlapIsNoLink",
       {.Title = "Future of Work at the Human-Technology Frontier: Core Research",
        .Sponsor = "NSF"},
       {.Title = "Augmenting warehouse workers", .Sponsor = "NSF", .Program = "Future of Work"},
       0,
       "",
       ""},
  };
  // Checks the four results together, so a row that reaches the right confidence through the wrong
  // rule still fails on its identity or reason.
  for (const Case& c : cases) {
    awardOpportunityProgramLink link = linkAwardToOpportunityProgram(c.award, c.opportunity);
    // Confidence 0 stands for no link in the table, and Matched has to agree with it.
    EXPECT_EQ(link.Matched, c.confidence > 0) << c.name;
    EXPECT_EQ(link.Confidence, c.confidence) << c.name;
    EXPECT_EQ(link.Identity, c.identity) << c.name;
    EXPECT_EQ(link.Reason, c.reason) << c.name;
  }
}

TEST(AwardLink, IdentitiesWithoutMarksAreComparedInFull) {
  // Marks only rule out; an identity put together by hand has none and still
  // links on what it shares with a marked one, either way round.
  const OpportunityProgramIdentity marked =
      opportunityProgramIdentity({.Title = "CAREER: Faculty development", .Sponsor = "NSF"});
  // Without marks on this side the comparisons below would not exercise them at all, so the test
  // stops here.
  ASSERT_FALSE(marked.Marks.empty());
  // Sponsor and title label are all this identity has, so a link can come from the label rule
  // alone, at confidence 100.
  const AwardProgramIdentity byHand{.SponsorKey = marked.SponsorKey,
                                    .TitleProgramLabel = marked.ProgramLabel};
  // Covers the unmarked award against a marked opportunity; the next line marks both sides and
  // must not change the result.
  EXPECT_EQ(linkProgramIdentities(byHand, marked).Confidence, 100);
  EXPECT_EQ(linkProgramIdentities(withLinkMarks(byHand), marked).Confidence, 100);
  OpportunityProgramIdentity unmarked = marked;
  // Drops the marks but keeps the fields they were made from. If empty marks were read as "nothing
  // in common", this pair would be ruled out wrongly.
  unmarked.Marks = {};
  EXPECT_EQ(linkProgramIdentities(withLinkMarks(byHand), unmarked).Confidence, 100);
}

TEST(AwardLink, AwardIdentityReadsTitlePrefixAndProgramField) {
  AwardProgramIdentity labelled = awardProgramIdentity(
      {.Title = "CAREER: SBIR-like (ABC) transfer", .Sponsor = "NSF", .Program = "XYZ Program"});
  // The label wins over the programme field: Program is "career", not "XYZ Program", and neither
  // ABC nor XYZ ends up among the acronyms.
  EXPECT_EQ(labelled.TitleProgramLabel, "career");
  EXPECT_EQ(labelled.Program, "career");
  // With a title label only the prefix names the programme.
  EXPECT_EQ(labelled.IdentityProgramAcronyms, StringSet{"career"});

  AwardProgramIdentity unlabelled = awardProgramIdentity(
      {.Title = "SCH: Wearables", .Sponsor = "NIH", .Program = "Smart Health (SH2)"});
  EXPECT_EQ(unlabelled.TitleProgramLabel, "");
  // With no label, both sources contribute: sch from the text before the colon and sh2 from the
  // parentheses in the programme field. The prefix tokens still hold the title's part alone.
  EXPECT_EQ(unlabelled.IdentityProgramAcronyms, (StringSet{"sch", "sh2"}));
  EXPECT_EQ(unlabelled.AwardProgramPrefixTokens, StringSet{"sch"});
  EXPECT_TRUE(unlabelled.HasProgramField);
}

}  // namespace
}  // namespace orvanta
