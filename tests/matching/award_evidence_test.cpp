/*
 * Covers the path from award records to what is said about a person: money text, track record
 * score, reason lines, evidence for one person and one opportunity, and the list of past
 * recipients. The later tests build a scoring context from people, attach awards to it, and then
 * query it with an opportunity. The small builders below make an award and an opportunity that
 * link through the award's title prefix. The last test also deals with sponsor links that outlive
 * a context, which it clears explicitly to get fresh results.
 */
#include "matching/award_evidence.hpp"

#include <gtest/gtest.h>

namespace orvanta {
namespace {

TEST(CompactMoney, PrintsLikePrintfWithTiesToEven) {
  struct Case {
    std::int64_t dollars;
    // The unit is chosen before rounding, so 999999 stays in thousands and prints as $1000K. Ties
    // go to the even digit: 2.5 gives 2, 3.5 gives 4, and 2.25 million gives 2.2.
    const char* want;
  } cases[] = {{999, "$999"},      {1000, "$1K"},      {2500, "$2K"},   {3500, "$4K"},
               {999999, "$1000K"}, {1000000, "$1.0M"}, {0, "$0"},       {2250000, "$2.2M"},
               {-5, "$-5"}};
  for (const Case& c : cases) EXPECT_EQ(formatCompactMoney(c.dollars), c.want) << c.dollars;
}

TEST(FundingTrackRecord, CountAndAmountBlend) {
  // Money weighs more than the number of awards here: one award of 500000 scores 23, while three
  // without any amount score 13.
  EXPECT_EQ(fundingTrackRecord(1, 500000), 23);
  EXPECT_EQ(fundingTrackRecord(2, 2000000), 34);
  EXPECT_EQ(fundingTrackRecord(3, 0), 13);
  EXPECT_EQ(fundingTrackRecord(20, 100000000000), 100);
}

TEST(AwardEvidenceReasons, TrackLineThenTheFirstProgrammeLine) {
  // BestTitle is a pointer, so this string has to live as long as the evidence that refers to it.
  std::string title = "Flood sensing";
  AwardEvidence e{.Align = 50, .Track = 34, .Count = 2, .Funding = 2000000, .BestTitle = &title, .Reasons = {}};
  EXPECT_EQ(awardEvidenceReasons(e),
            (std::vector<std::string>{
                "Verified QRU funding track record: 2 project(s), $2.0M associated funding",
                "Similar previously funded QRU project: Flood sensing"}));
  // A track of 23 is too low for the track line that 34 earned above, and the programme line takes
  // the place of the similar-title line although BestTitle is still set.
  e.Track = 23;
  e.Program = true;
  EXPECT_EQ(awardEvidenceReasons(e),
            (std::vector<std::string>{"Past recipient of the same sponsor program"}));
  // Assigning a whole new value also resets Program, which would otherwise still produce the
  // programme line.
  e = {.Align = 44, .Track = 0, .AnySameSponsor = true, .BestTitle = &title, .Reasons = {}};
  EXPECT_EQ(awardEvidenceReasons(e),
            (std::vector<std::string>{"Prior award history with this sponsor"}));
}

Faculty person(std::string id, std::string name) {
  // Everybody gets the same research text, so differences between people in these tests come from
  // their awards unless a test edits the text.
  return Faculty{.ID = std::move(id), .Name = std::move(name), .Research = "flood sensing",
                 .Enabled = true};
}

FundedProject award(std::string id, std::string source, std::string number,
                    std::vector<FundedProjectFacultyRole> people) {
  // The part of the title before the colon equals the title made by communities() once the
  // ampersand is read as "and"; that is the prefix link.
  return FundedProject{.ID = std::move(id),
                       .Title = "Smart & Connected Communities: Flood sensing in river towns",
                       .Sponsor = "National Science Foundation",
                       .AwardNumber = std::move(number),
                       .AwardAmount = 500000,
                       .Status = "Active",
                       .Source = std::move(source),
                       .Faculty = std::move(people)};
}

Opportunity communities(std::string sponsor = "National Science Foundation") {
  return Opportunity{.ID = "opp-scc",
                     .Title = "Smart and Connected Communities",
                     .Sponsor = std::move(sponsor),
                     .Synopsis = "Community research on resilient towns."};
}

TEST(AwardEvidence, PrefixLinkMakesAProgrammeRecipientAtNinety) {
  auto ctx = buildScoringContext({person("fac-a", "Ann"), person("fac-b", "Bob")});
  // Awards must be attached before evidence is asked for, since the queries below take the context
  // and no award list.
  attachAwardEvidence(ctx.get(), {award("aw-1", "NSF Award Search", "2400001",
                                        {{.FacultyID = "fac-a", .Role = "PI"}})});
  Opportunity opp = communities();
  auto prepared = prepareOpportunity(*ctx, opp);
  AwardEvidence a = awardEvidenceForFacultyPrepared("fac-a", *ctx, opp, *prepared);
  EXPECT_GE(a.Align, 90);
  EXPECT_TRUE(a.Program);
  EXPECT_TRUE(a.AnySameSponsor);
  EXPECT_EQ(a.Count, 1);
  EXPECT_EQ(a.Funding, 500000);
  // The same value as fundingTrackRecord(1, 500000), and too low to add a track line to the
  // reasons.
  EXPECT_EQ(a.Track, 23);
  EXPECT_EQ(a.Reasons, (std::vector<std::string>{"Past recipient of the same sponsor program"}));
  EXPECT_TRUE(awardSameSponsorPrepared("fac-a", *ctx, *prepared));

  AwardEvidence none = awardEvidenceForFacultyPrepared("fac-b", *ctx, opp, *prepared);
  EXPECT_EQ(none.Align, 0);
  EXPECT_EQ(none.Track, 0);
  EXPECT_EQ(none.Count, 0);
  EXPECT_FALSE(none.Program);
  EXPECT_TRUE(none.Reasons.empty());
  EXPECT_FALSE(awardSameSponsorPrepared("fac-b", *ctx, *prepared));
}

TEST(PastRecipients, BestRecordPerPersonOrderedByMatchScoreThenName) {
  auto ctx = buildScoringContext(
      {person("fac-a", "Ann"), person("fac-b", "Bob"), person("fac-c", "Cid")});
  // Same title and sponsor as the NSF record, so both link equally well and the source has to
  // break the tie for fac-a.
  FundedProject workbook =
      award("aw-spa", "QRU SPA Workbook", "", {{.FacultyID = "fac-a", .Role = "Co-PI"}});
  workbook.AttributedAmount = 40000;
  attachAwardEvidence(
      ctx.get(),
      {award("aw-nsf", "NSF Award Search", "2400001",
             {{.FacultyID = "fac-a", .FacultyName = "Ann A.", .Role = "PI"},
              {.FacultyID = "fac-outside", .Role = "PI"}}),
       workbook,
       award("aw-b", "Other", "2400002", {{.FacultyID = "fac-b", .FacultyName = "Bob B."}}),
       award("aw-c", "Other", "2400003", {{.FacultyID = "fac-c", .FacultyName = "Cid C."}})});
  Opportunity opp = communities();
  // Just fac-c has a match score, which puts that person ahead of Ann and Bob; those two then
  // follow by name.
  opp.Matches = {FacultyMatch{.FacultyID = "fac-c", .Score = 70}};
  std::vector<PastAwardRecipient> list = pastRecipientsForOpportunity(ctx.get(), opp);
  // Four people are named on the awards, but fac-outside is not in the context and is left out.
  // Ann appears once despite her two records.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].FacultyID, "fac-c");  // the only match
  // Equal confidence: the workbook record outranks the NSF one.
  EXPECT_EQ(list[1].FacultyID, "fac-a");
  EXPECT_EQ(list[1].Role, "Co-PI");
  // The fields come from the winning record alone. Its role entry carries no name and the award
  // has no number, so both stay empty instead of being filled from the NSF record.
  EXPECT_EQ(list[1].FacultyName, "");
  EXPECT_EQ(list[1].AwardID, "");
  EXPECT_EQ(list[1].MatchType, "Past program recipient \xC2\xB7 same sponsor award program prefix");
  EXPECT_EQ(list[1].Amount, 40000);  // the attributed amount before the award amount
  EXPECT_EQ(list[2].Amount, 500000);
  EXPECT_EQ(list[2].FacultyName, "Bob B.");

  // Without a sponsor there is nothing to link on, and a null context gives an empty list instead
  // of a crash.
  EXPECT_TRUE(pastRecipientsForOpportunity(ctx.get(), communities("")).empty());
  EXPECT_TRUE(pastRecipientsForOpportunity(nullptr, opp).empty());
}

// The sponsor programme links an item shares with later items and runs must be
// the ones a fresh computation gives: across a rebuilt context with other
// people, and never for an award set that changed.
TEST(PastRecipients, SharedSponsorLinksEqualFreshOnes) {
  std::vector<FundedProject> awards = {
      award("aw-nsf", "NSF Award Search", "2400001", {{.FacultyID = "fac-a", .Role = "PI"}}),
      award("aw-b", "Other", "2400002", {{.FacultyID = "fac-b", .FacultyName = "Bob B."}})};
  awards[1].Title = "Coastal hydrology of estuaries";
  awards[1].Program = "Smart and Connected Communities";
  Opportunity doe = communities("Department of Energy");
  doe.ID = "opp-doe";
  Opportunity other = communities();
  other.ID = "opp-other";
  other.Title = "Coastal hydrology";
  const std::vector<Opportunity> opportunities = {communities(), doe, other};
  // Builds a new context on each call, so anything one run passes on to the next must come from
  // the link cache, not from the context.
  auto recipientsIn = [&](const std::vector<Faculty>& people,
                          const std::vector<FundedProject>& ledger) {
    auto ctx = buildScoringContext(people);
    attachAwardEvidence(ctx.get(), ledger);
    std::vector<std::vector<PastAwardRecipient>> lists;
    for (const Opportunity& o : opportunities) {
      lists.push_back(pastRecipientsForOpportunity(ctx.get(), o));
    }
    return lists;
  };
  const std::vector<Faculty> people = {person("fac-a", "Ann"), person("fac-b", "Bob")};
  std::vector<Faculty> edited = people;
  // Changes the people but not the awards: links already held for this award set must still give
  // the right recipients.
  edited[0].Research = "river flood forecasting";
  edited.push_back(person("fac-c", "Cid"));

  // The cache belongs to no context, so tests that ran earlier in this process may have filled it.
  clearSponsorProgramLinkCache();
  const auto fresh = recipientsIn(people, awards);
  ASSERT_EQ(fresh[0].size(), 2u);  // the prefix link and the programme-field link
  EXPECT_TRUE(fresh[1].empty());   // another sponsor
  EXPECT_EQ(recipientsIn(people, awards), fresh);  // shared
  // Despite its name, this run can still use links left by the runs above. The one after the next
  // clear is the fresh computation it is checked against, and the last one shares again.
  const auto freshEdited = recipientsIn(edited, awards);
  clearSponsorProgramLinkCache();
  EXPECT_EQ(recipientsIn(edited, awards), freshEdited);
  EXPECT_EQ(recipientsIn(edited, awards), freshEdited);

  // The programme field no longer names the programme: Bob's link goes.
  awards[1].Program = "Hydrologic Sciences";
  // Deliberately run without clearing first. The award keeps its ID and number and differs in
  // Program alone, so links reused for the old award set would still list Bob.
  const auto changed = recipientsIn(people, awards);
  clearSponsorProgramLinkCache();
  EXPECT_EQ(recipientsIn(people, awards), changed);
  ASSERT_EQ(changed[0].size(), 1u);
  EXPECT_EQ(changed[0][0].FacultyID, "fac-a");
}

}  // namespace
}  // namespace orvanta
