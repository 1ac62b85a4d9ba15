// Provider mode words, the outcome rule and its texts, freshness and coverage.

#include "expertise/provider_outcomes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "expertise/clock_fixture.hpp"
#include "expertise/coverage.hpp"
#include "expertise/openalex_client.hpp"

namespace orvanta {
namespace {

using test_support::kPinnedNowISO;

// These times only mean what their names say against kPinnedNowISO, so they have to move together
// with the pinned clock. The first two lie on either side of the freshness limit, which still
// accepts an age of exactly 30 days.
constexpr const char* kThirtyDaysAgo = "2026-05-16T12:00:00-05:00";
constexpr const char* kThirtyDaysAndASecondAgo = "2026-05-16T11:59:59-05:00";
constexpr const char* kYesterday = "2026-06-14T12:00:00-05:00";

// Case and surrounding spaces do not matter. A word that names neither provider, the empty one
// included, selects both instead of being refused.
TEST(AuthorValidationMode, WordsNormalise) {
  struct Case {
    const char* given;
    const char* mode;
  } cases[] = {{"OA", "openalex"}, {" Crossref ", "crossref"},
               {"cr", "crossref"}, {"openalex", "openalex"},
               {"", "both"},       {"openalex+crossref", "both"},
               {"both", "both"},   {"anything", "both"}};
  for (const auto& c : cases) EXPECT_EQ(normalizeAuthorValidationMode(c.given), c.mode) << c.given;
  EXPECT_EQ(providerModeLabel("both"), "OpenAlex + Crossref");
  EXPECT_EQ(providerModeLabel("crossref"), "Crossref");
}

TEST(ScholarlyProviderResultSummary, CountsPublicationsAndLiveTopics) {
  ExpertiseProfile p;
  p.Publications = {PublicationEvidence{.ID = "W1"}, PublicationEvidence{.ID = "W2"}};
  // The deleted topic stays in the list but is not counted, so two entries give "1 topics". The
  // noun is not adapted to the number.
  p.Topics = {ExpertiseTopic{.Name = "Optics"}, ExpertiseTopic{.Name = "Old", .Deleted = true}};
  EXPECT_EQ(scholarlyProviderResultSummary("OpenAlex", p),
            "OpenAlex author resolved · 2 publications · 1 topics");
  // With an author id the OpenAlex text shows its last part, A42, in place of "author resolved".
  // The Crossref text below ignores the same id.
  p.OpenAlexAuthorID = "https://openalex.org/A42";
  EXPECT_EQ(scholarlyProviderResultSummary("OpenAlex", p),
            "OpenAlex A42 · 2 publications · 1 topics");
  EXPECT_EQ(scholarlyProviderResultSummary("Crossref", p), "Crossref · 2 publications · 1 topics");
}

class ProviderOutcomes : public test_support::PinnedClock {};

// Evidence that counts as a match. UpdatedAt matters: the table below also passes an empty profile
// without it, and that comes out as Failed although the Result holds a value and no error.
ExpertiseProfile freshCrossrefProfile() {
  ExpertiseProfile fresh;
  fresh.UpdatedAt = kPinnedNowISO;
  fresh.Topics = {ExpertiseTopic{.ID = "t1", .Name = "Bridges", .Weight = 0.5}};
  fresh.Publications = {PublicationEvidence{.ID = "10.5/a", .Title = "Bridges"}};
  return fresh;
}

// Each outcome records a status, a message and the attempt time, but only a match brings in
// publications and moves the validated time. A failed or empty attempt therefore leaves the
// earlier validation date standing.
TEST_F(ProviderOutcomes, RuleRecordsStatusTimeAndMessage) {
  struct Case {
    const char* name;
    Result<ExpertiseProfile> evidence;
    ProviderOutcomeKind kind;
    // Null means that the error's own text is expected, without the "Crossref failed: " prefix
    // that failures get. Such a row must hold an error, because the loop reads it.
    const char* message;
  };
  const Case cases[] = {
      {"match", freshCrossrefProfile(), ProviderOutcomeKind::Matched,
       "Crossref · 1 publications · 1 topics"},
      {"no match", fail(authorNoMatchError("Crossref", "Ana Diaz", "")),
       ProviderOutcomeKind::NoMatch, nullptr},
      {"failure", fail("Crossref HTTP 503"), ProviderOutcomeKind::Failed,
       "Crossref failed: Crossref HTTP 503"},
      {"a profile without an update time", ExpertiseProfile{}, ProviderOutcomeKind::Failed,
       "Crossref failed"},
      // Only the kind makes a no-match, never the words.
      {"no-match words of a failure", fail("author no match: Crossref"),
       ProviderOutcomeKind::Failed, "Crossref failed: author no match: Crossref"},
  };
  // Indexed by the numeric value of ProviderOutcomeKind, so the order here has to follow the order
  // of the enum.
  const char* words[] = {"MATCHED", "NO MATCH", "FAILED"};
  for (const Case& c : cases) {
    // A new profile for each case, so nothing carries over. It starts without publications, and a
    // size of 1 can only come from the evidence.
    ExpertiseProfile stored;
    stored.CrossrefValidatedAt = kYesterday;
    const ProviderOutcome got = applyProviderOutcome(stored, "Crossref", c.evidence);
    const std::string message = c.message ? c.message : c.evidence.error().text();
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_EQ(got.message, message) << c.name;
    EXPECT_EQ(stored.CrossrefValidationStatus, words[static_cast<int>(c.kind)]) << c.name;
    EXPECT_EQ(stored.CrossrefValidationMessage, message) << c.name;
    EXPECT_EQ(stored.CrossrefLastAttemptAt, kPinnedNowISO) << c.name;
    const bool matched = c.kind == ProviderOutcomeKind::Matched;
    EXPECT_EQ(stored.Publications.size(), matched ? 1u : 0u) << c.name;
    EXPECT_EQ(stored.CrossrefValidatedAt, matched ? kPinnedNowISO : kYesterday) << c.name;
    // An outcome for one provider must leave the other provider's fields alone.
    EXPECT_TRUE(stored.OpenAlexValidationStatus.empty()) << c.name;
  }
}

// A match is dated by its validated time and a no match by its attempt time, while a failure is
// never fresh. Each row becomes one person, so the single answers and the totals are checked on
// the same data.
TEST_F(ProviderOutcomes, FreshnessAndCoverage) {
  struct Case {
    const char* name;
    std::function<void(ExpertiseProfile&)> set;
    bool complete;  // providerAttemptCompleteFresh for OpenAlex
    int coverage;   // 0 have, 1 no match, 2 missing
  };
  const Case cases[] = {
      {"matched exactly 30 days ago",
       [](ExpertiseProfile& p) {
         p.OpenAlexValidationStatus = "MATCHED";
         p.OpenAlexValidatedAt = kThirtyDaysAgo;
       },
       true, 0},
      {"matched one second more",
       [](ExpertiseProfile& p) {
         p.OpenAlexValidationStatus = "MATCHED";
         p.OpenAlexValidatedAt = kThirtyDaysAndASecondAgo;
       },
       false, 2},
      {"matched without a validated time",
       [](ExpertiseProfile& p) {
         // A recent attempt does not stand in for the missing validated time.
         p.OpenAlexValidationStatus = "MATCHED";
         p.OpenAlexLastAttemptAt = kYesterday;
       },
       false, 2},
      {"no match fresh by its attempt time",
       [](ExpertiseProfile& p) {
         // The status is recognised despite its lower case and outer spaces.
         p.OpenAlexValidationStatus = " no match ";
         p.OpenAlexLastAttemptAt = kYesterday;
       },
       true, 1},
      {"no match attempted too long ago",
       [](ExpertiseProfile& p) {
         p.OpenAlexValidationStatus = "NO MATCH";
         p.OpenAlexLastAttemptAt = kThirtyDaysAndASecondAgo;
       },
       false, 2},
      {"failed yesterday",
       [](ExpertiseProfile& p) {
         // Both times are fresh here, so the status alone makes this person missing.
         p.OpenAlexValidationStatus = "FAILED";
         p.OpenAlexValidatedAt = kYesterday;
         p.OpenAlexLastAttemptAt = kYesterday;
       },
       false, 2},
      {"no status with a fresh validated time",
       [](ExpertiseProfile& p) { p.OpenAlexValidatedAt = kYesterday; }, true, 0},
      {"no status and no validated time", [](ExpertiseProfile&) {}, false, 2},
  };
  State state;
  for (const Case& c : cases) {
    Faculty person{.ID = c.name, .Name = c.name};
    c.set(person.Expertise);
    EXPECT_EQ(providerAttemptCompleteFresh("OpenAlex", person), c.complete) << c.name;
    state.Faculty.push_back(person);
  }
  // Disabled people and blank names count too.
  state.Faculty.push_back(Faculty{.ID = "x", .Name = "", .Enabled = false});
  // The rows give 2 have, 1 no match and 5 missing. The disabled person has no status and is the
  // sixth missing, which makes 9 people in all.
  const ProviderCoverage got = providerCoverageDetailed(state, "OpenAlex");
  EXPECT_EQ(got.have, 2);
  EXPECT_EQ(got.noMatch, 1);
  EXPECT_EQ(got.missing, 6);
  EXPECT_EQ(got.have + got.noMatch + got.missing, static_cast<std::int64_t>(state.Faculty.size()));
  // The front person comes from the first row, so keep that row first.
  EXPECT_EQ(providerValidatedAt("OpenAlex", state.Faculty.front().Expertise), kThirtyDaysAgo);
  // An unknown provider name gives an empty time, not that of a known provider.
  EXPECT_EQ(providerValidatedAt("Other", state.Faculty.front().Expertise), "");
}

// A result belongs to a person only while id, department and name still agree with the snapshot.
// Case, repeated spaces and a degree suffix do not count as a change of name. The pointer returned
// points into state.Faculty.
TEST(LivePersonForResult, SameIdDepartmentAndNormalisedName) {
  State state;
  state.Faculty = {Faculty{.ID = "p1", .DepartmentID = "d1", .Name = "Ana  Diaz, Ph.D."}};
  const Faculty snapshot{.ID = "p1", .DepartmentID = "d1", .Name = "ana diaz"};
  EXPECT_EQ(livePersonForResult(state, snapshot), &state.Faculty[0]);
  state.Faculty[0].Name = "Ana Ruiz";
  EXPECT_EQ(livePersonForResult(state, snapshot), nullptr);
  // The name is put right first, so that the department is the only difference left.
  state.Faculty[0].Name = "Ana Diaz";
  state.Faculty[0].DepartmentID = "d2";
  EXPECT_EQ(livePersonForResult(state, snapshot), nullptr);
  state.Faculty.clear();
  EXPECT_EQ(livePersonForResult(state, snapshot), nullptr);
}

}  // namespace
}  // namespace orvanta
