/*
 * Checks how one provider's fresh result is merged into a stored profile, and how the summary
 * fields are rebuilt from what remains. The merge drops the provider's earlier topics and its
 * share of the publications, adds the fresh ones under its label, and keeps the other provider's
 * part. User overrides are then applied again, so a deleted topic stays deleted when it is fetched
 * anew. Status and overall confidences are combined across providers, while the summary and
 * publication counts come from the merged lists. The clock is pinned because stamps and the
 * recent-years count depend on it.
 */
#include "expertise/provider_merge.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expertise/clock_fixture.hpp"
#include "expertise/profile_summary.hpp"
#include "json/encode.hpp"

namespace orvanta {
namespace {

using test_support::kPinnedNowISO;

// Keys are listed in stored order, so comparing them pins both which topics survive and that kept
// topics come before fresh ones.
std::vector<std::string> topicKeys(const ExpertiseProfile& p) {
  std::vector<std::string> keys;
  for (const auto& t : p.Topics) keys.push_back(t.SourceKey);
  return keys;
}

// Shows the source next to the title, since a merge can keep a publication and change only its
// label.
std::vector<std::string> publicationLines(const ExpertiseProfile& p) {
  std::vector<std::string> lines;
  for (const auto& pub : p.Publications) lines.push_back(pub.Title + " [" + pub.Source + "]");
  return lines;
}

// A profile that both providers have filled before.
ExpertiseProfile twoProviderProfile() {
  ExpertiseProfile p;
  p.Status = "PARTIAL";
  p.OpenAlexAuthorID = "A1";
  p.ORCID = "0000-0001";
  p.CoauthorOpenAlexIDs = {"A7", "A9"};
  p.IdentityReasons = {"institution matched", "orcid matched"};
  p.Source = "OpenAlex + Crossref scholarly evidence + faculty-declared research";
  p.OpenAlexValidatedAt = "2026-01-01T00:00:00Z";
  p.CrossrefValidatedAt = "2026-01-02T00:00:00Z";
  p.OpenAlexIdentityConfidence = 80;
  p.OpenAlexEvidenceConfidence = 60;
  p.CrossrefIdentityConfidence = 70;
  p.CrossrefEvidenceConfidence = 50;
  // The topics have no SourceKey yet, so the merge must fill it in before an override can find its
  // topic. The override below names T2 by the key that results from its source and ID.
  p.Topics = {
      {.ID = "T1", .Name = "Old OpenAlex Topic", .Weight = 0.9, .Source = "OpenAlex"},
      {.Name = "Power Grids", .Field = "Energy", .Weight = 0.7, .Source = "Crossref"},
      {.ID = "T2", .Name = "Deleted By User", .Weight = 0.8, .Source = "OpenAlex"},
  };
  p.TopicOverrides = {{.Key = "openalex:T2", .Deleted = true}};
  // One publication per case: owned by OpenAlex, shared by both, and owned by Crossref. Replacing
  // one provider must remove the first kind, relabel the shared one and leave the other's alone.
  p.Publications = {
      {.Title = "Only OpenAlex", .Year = 2024, .Source = "OpenAlex"},
      {.Title = "Both", .Year = 2023, .DOI = "10.1/both", .Source = "OpenAlex + Crossref"},
      {.Title = "Only Crossref", .Year = 2022, .Source = "Crossref"},
  };
  return p;
}

class MergeExpertiseProvider : public test_support::PinnedClock {};

TEST_F(MergeExpertiseProvider, RevalidatingOpenAlexReplacesOnlyItsPart) {
  ExpertiseProfile fresh;
  fresh.Status = "VERIFIED";
  fresh.OpenAlexAuthorID = "A1";
  fresh.IdentityConfidence = 90;
  fresh.EvidenceConfidence = 75;
  fresh.IdentityReasons = {"orcid matched", "", "works at QRU"};
  // T2 comes back without its deleted mark, and T1 is missing, so the first must be hidden again
  // by the override and the second must disappear.
  fresh.Topics = {
      {.ID = "T2", .Name = "Deleted By User", .Weight = 0.6},
      {.ID = "T3", .Name = "New Topic", .Weight = 0.5},
  };
  // The given source label is not trusted, since the merge writes the provider's own. The second
  // DOI differs from the stored "10.1/both" in its URL prefix and its case but names the same
  // work.
  fresh.Publications = {
      {.Title = "Fresh", .Year = 2025, .Source = "stale label"},
      {.Title = "Both again", .Year = 2023, .DOI = "https://doi.org/10.1/BOTH", .CitedByCount = 3},
  };

  ExpertiseProfile merged = mergeExpertiseProvider(twoProviderProfile(), fresh, "openalex");

  // The Crossref topic is kept and gets its key from name and field. T1 is gone because the fresh
  // OpenAlex result no longer has it.
  EXPECT_EQ(topicKeys(merged),
            (std::vector<std::string>{"crossref:powergridsenergy", "openalex:T2", "openalex:T3"}));
  EXPECT_TRUE(merged.Topics[1].Deleted);  // the user's delete applies to the fresh topic
  EXPECT_EQ(merged.Topics[2].Source, "OpenAlex");
  // The shared work keeps its stored title, takes the citation count from the fresh copy, and
  // carries both labels again. "Only OpenAlex" is dropped because the fresh list lacks it.
  EXPECT_EQ(publicationLines(merged),
            (std::vector<std::string>{"Fresh [OpenAlex]", "Both [OpenAlex + Crossref]",
                                      "Only Crossref [Crossref]"}));
  EXPECT_EQ(merged.Publications[1].CitedByCount, 3);
  EXPECT_EQ(merged.Status, "VERIFIED");
  // Fresh reasons are added after the stored ones, leaving out the blank and the repeated one.
  EXPECT_EQ(merged.IdentityReasons,
            (std::vector<std::string>{"institution matched", "orcid matched", "works at QRU"}));
  EXPECT_EQ(merged.OpenAlexValidationStatus, "MATCHED");
  EXPECT_EQ(merged.OpenAlexValidatedAt, kPinnedNowISO);
  EXPECT_EQ(merged.OpenAlexLastAttemptAt, kPinnedNowISO);
  EXPECT_EQ(merged.UpdatedAt, kPinnedNowISO);
  EXPECT_EQ(merged.CrossrefValidatedAt, "2026-01-02T00:00:00Z");
  EXPECT_EQ(merged.ORCID, "0000-0001");             // a blank fresh ORCID keeps the stored one
  EXPECT_TRUE(merged.CoauthorOpenAlexIDs.empty());  // an empty fresh list empties it
  EXPECT_EQ(merged.IdentityConfidence, 90);
  EXPECT_EQ(merged.EvidenceConfidence, 80);  // 75 and 50, plus 5
  // T2 would come second by its weight of 0.6, between 0.7 and 0.5, but deleted topics are not
  // summarised.
  EXPECT_EQ(merged.Summary, "Power Grids; New Topic");
  EXPECT_EQ(merged.PublicationCount, 3);
  EXPECT_EQ(merged.TopicOverrides.size(), 1u);
}

TEST_F(MergeExpertiseProvider, CrossrefMergeLeavesTheOpenAlexIdentity) {
  ExpertiseProfile fresh;
  fresh.Status = "PARTIAL";
  // These three identity fields differ from the stored ones on purpose: author ID, ORCID and
  // coauthors belong to OpenAlex, and a Crossref merge must not write them.
  fresh.OpenAlexAuthorID = "A-other";
  fresh.ORCID = "9999";
  fresh.CoauthorOpenAlexIDs = {"A5"};
  fresh.IdentityConfidence = 40;
  fresh.EvidenceConfidence = 30;
  fresh.Topics = {{.Name = "Batteries", .Weight = 0.4}};

  ExpertiseProfile merged = mergeExpertiseProvider(twoProviderProfile(), fresh, "Crossref");

  EXPECT_EQ(merged.OpenAlexAuthorID, "A1");
  EXPECT_EQ(merged.ORCID, "0000-0001");
  EXPECT_EQ(merged.CoauthorOpenAlexIDs, (std::vector<std::string>{"A7", "A9"}));
  EXPECT_EQ(topicKeys(merged),
            (std::vector<std::string>{"openalex:T1", "openalex:T2", "crossref:batteries"}));
  // The fresh result has no publications, so the work owned by Crossref goes and the shared one
  // stays with OpenAlex as its only label.
  EXPECT_EQ(publicationLines(merged),
            (std::vector<std::string>{"Only OpenAlex [OpenAlex]", "Both [OpenAlex]"}));
  EXPECT_EQ(merged.CrossrefValidationStatus, "MATCHED");
  EXPECT_EQ(merged.CrossrefIdentityConfidence, 40);
  // The identity is the higher of 80 and 40. The evidence is the higher of 60 and 30, plus 5
  // because both providers have some: 65.
  EXPECT_EQ(merged.IdentityConfidence, 80);
  EXPECT_EQ(merged.EvidenceConfidence, 65);
  EXPECT_EQ(merged.OpenAlexValidatedAt, "2026-01-01T00:00:00Z");
}

TEST_F(MergeExpertiseProvider, FirstOpenAlexResultIntoAnEmptyProfile) {
  ExpertiseProfile fresh;
  fresh.Status = "IDENTITY REVIEW";
  fresh.OpenAlexAuthorID = "A42";
  fresh.CoauthorOpenAlexIDs = {"A1", "A2"};
  fresh.IdentityConfidence = 72;
  fresh.EvidenceConfidence = 64;
  fresh.IdentityReasons = {"name matched"};
  fresh.PublicationCount = 310;  // the author's total works, not what the merge keeps
  fresh.Topics = {{.ID = "T9", .Name = "Robotics", .Weight = 0.8}};
  fresh.Publications = {{.Title = "Robots", .Year = 2021}};

  // With an empty stored profile there is no second provider, so both confidences pass through
  // unchanged and the Crossref status stays empty.
  ExpertiseProfile merged = mergeExpertiseProvider({}, fresh, "OpenAlex");

  EXPECT_EQ(merged.Status, "IDENTITY REVIEW");
  EXPECT_EQ(merged.IdentityReasons, std::vector<std::string>{"name matched"});
  EXPECT_EQ(merged.IdentityConfidence, 72);
  EXPECT_EQ(merged.EvidenceConfidence, 64);
  EXPECT_EQ(merged.OpenAlexAuthorID, "A42");
  EXPECT_EQ(merged.CoauthorOpenAlexIDs, (std::vector<std::string>{"A1", "A2"}));
  EXPECT_EQ(topicKeys(merged), std::vector<std::string>{"openalex:T9"});
  EXPECT_EQ(merged.Topics[0].OriginalName, "Robotics");
  EXPECT_EQ(publicationLines(merged), std::vector<std::string>{"Robots [OpenAlex]"});
  EXPECT_EQ(merged.OpenAlexValidationStatus, "MATCHED");
  EXPECT_EQ(merged.CrossrefValidationStatus, "");
  EXPECT_EQ(merged.Source, "OpenAlex scholarly evidence + faculty-declared research");
  EXPECT_EQ(merged.Summary, "Robotics");
  // Counted from the one merged publication, which replaces the fresh figure of 310.
  EXPECT_EQ(merged.PublicationCount, 1);
  EXPECT_EQ(merged.LatestPublicationYear, 2021);
  // 2021 is the earliest year that still counts as recent under the pinned clock, 2026 - 5.
  EXPECT_EQ(merged.RecentPublicationCount, 1);
}

TEST_F(MergeExpertiseProvider, FusesPerProviderConfidences) {
  struct Case {
    const char* name;
    std::int64_t openAlexEvidence, crossrefEvidence, wantEvidence;
    std::int64_t openAlexIdentity, crossrefIdentity, wantIdentity;
  };
  // Evidence is the higher value plus 5 when both are positive, capped at 100: 90 and 70 give 95,
  // while 98 and 50 would give 103 and stop at 100. Identity takes the higher value with no bonus,
  // so 88 and 40 give 88.
  const Case cases[] = {
      {"BothPositiveGetTheBonus", 90, 70, 95, 88, 40, 88},
      {"BonusCappedAt100", 98, 50, 100, 10, 20, 20},
      {"OneZeroNoBonus", 90, 0, 90, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ExpertiseProfile existing;
    // The stamp marks Crossref as present in a profile that has no topics or publications to show
    // it.
    existing.CrossrefValidatedAt = "2026-01-01T00:00:00Z";
    existing.CrossrefEvidenceConfidence = c.crossrefEvidence;
    existing.CrossrefIdentityConfidence = c.crossrefIdentity;
    ExpertiseProfile fresh;
    fresh.EvidenceConfidence = c.openAlexEvidence;
    fresh.IdentityConfidence = c.openAlexIdentity;
    ExpertiseProfile merged = mergeExpertiseProvider(existing, fresh, "OpenAlex");
    EXPECT_EQ(merged.EvidenceConfidence, c.wantEvidence) << c.name;
    EXPECT_EQ(merged.IdentityConfidence, c.wantIdentity) << c.name;
  }
}

TEST_F(MergeExpertiseProvider, StatusPrefersVerifiedThenTheFreshWord) {
  struct Case {
    const char* existing;
    const char* fresh;
    const char* want;
  };
  // A verified status on either side wins, so a weaker result from one provider does not undo it.
  // Otherwise the fresh status replaces the stored one, even with a less certain word, unless it
  // is blank.
  const Case cases[] = {
      {"VERIFIED", "PARTIAL", "VERIFIED"},
      {"PARTIAL", "VERIFIED", "VERIFIED"},
      {"PARTIAL", "IDENTITY REVIEW", "IDENTITY REVIEW"},
      {"PARTIAL", "", "PARTIAL"},
  };
  for (const Case& c : cases) {
    ExpertiseProfile existing;
    existing.Status = c.existing;
    ExpertiseProfile fresh;
    fresh.Status = c.fresh;
    EXPECT_EQ(mergeExpertiseProvider(existing, fresh, "Crossref").Status, c.want)
        << c.existing << " + " << c.fresh;
  }
}

TEST_F(MergeExpertiseProvider, OtherProviderNamesTouchNoProviderFields) {
  ExpertiseProfile fresh;
  fresh.IdentityConfidence = 50;
  fresh.Topics = {{.Name = "Hand Entered", .Weight = 0.3}};
  // A name that is neither provider is trimmed and used as the topic's source. The topic is added
  // to the three stored ones. The fresh identity confidence of 50 has no provider field to go to,
  // so the overall value stays at the stored OpenAlex figure of 80.
  ExpertiseProfile merged = mergeExpertiseProvider(twoProviderProfile(), fresh, " Manual ");
  EXPECT_EQ(merged.Topics.back().Source, "Manual");
  EXPECT_EQ(merged.Topics.size(), 4u);
  EXPECT_EQ(merged.OpenAlexValidatedAt, "2026-01-01T00:00:00Z");
  EXPECT_EQ(merged.OpenAlexIdentityConfidence, 80);
  EXPECT_EQ(merged.IdentityConfidence, 80);
  EXPECT_EQ(merged.Publications.size(), 3u);
}

class ProfileSummary : public test_support::PinnedClock {};

TEST_F(ProfileSummary, SixStrongestActiveTopicsAndRecentYears) {
  ExpertiseProfile p;
  // Weights rise from 0 for T0 to 0.6 for T6, and T7 has 0.9. With T6 deleted, seven topics remain
  // and six fit, so T0, the weakest, is left out.
  for (int i = 0; i < 8; ++i) {
    p.Topics.push_back(
        {.Name = "T" + std::to_string(i), .Weight = i == 7 ? 0.9 : 0.1 * i, .Source = "Crossref"});
  }
  p.Topics[6].Deleted = true;
  p.Publications = {{.Title = "a", .Year = 2021},
                    {.Title = "b", .Year = 2020},
                    {.Title = "c", .Year = 0},
                    {.Title = "d", .Year = 2026}};
  rebuildProfileSummary(p);
  EXPECT_EQ(p.Summary, "T7; T5; T4; T3; T2; T1");
  EXPECT_EQ(p.Source, "Crossref scholarly evidence + faculty-declared research");
  EXPECT_EQ(p.PublicationCount, 4);
  EXPECT_EQ(p.RecentPublicationCount, 2);  // 2021 = 2026 - 5 counts, 2020 and 0 do not
  EXPECT_EQ(p.LatestPublicationYear, 2026);
}

// The source text is rewritten only when there is evidence to name. The summary and the latest
// year are always recomputed, so stale values become empty and 0.
TEST_F(ProfileSummary, NoActiveTopicNoEvidenceKeepsTheSourceAndEmptiesTheSummary) {
  ExpertiseProfile p;
  p.Summary = "stale";
  p.Source = "faculty-declared research";
  p.LatestPublicationYear = 2019;
  p.Topics = {{.Name = "Gone", .Weight = 1, .Source = "Manual", .Deleted = true}};
  rebuildProfileSummary(p);
  EXPECT_EQ(p.Summary, "");
  // An empty summary is left out of the JSON altogether rather than written as an empty string.
  EXPECT_EQ(json::encodeJSON(p).find("\"summary\""), std::string::npos);
  EXPECT_EQ(p.Source, "faculty-declared research");
  EXPECT_EQ(p.LatestPublicationYear, 0);
}

TEST(ProfileHasProvider, NormalisedTopicSourcesElseValidationStamps) {
  ExpertiseProfile combined;
  // The combined label normalises to OpenAlex alone, so Crossref is not found although the text
  // names it. A deleted topic still counts as a sign of its provider.
  combined.Topics = {{.Name = "X", .Source = "OpenAlex + Crossref", .Deleted = true}};
  EXPECT_TRUE(profileHasProvider(combined, "openalex"));
  EXPECT_FALSE(profileHasProvider(combined, "Crossref"));

  ExpertiseProfile stamped;
  // With no topics to go by, the validation stamp decides. A provider without a stamp field, such
  // as "Manual", is then reported as absent.
  stamped.CrossrefValidatedAt = "2026-01-01T00:00:00Z";
  EXPECT_TRUE(profileHasProvider(stamped, "crossref"));
  EXPECT_FALSE(profileHasProvider(stamped, "OpenAlex"));
  EXPECT_FALSE(profileHasProvider(stamped, "Manual"));
}

}  // namespace
}  // namespace orvanta
