// The single-person verification job against fake OpenAlex and Crossref:
// the note, the detail, the roster-wide task lists and the job's end.

#include "expertise/author_validation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "expertise/scholarly_fixture.hpp"
#include "expertise/topic_edit.hpp"

namespace orvanta {
namespace {

using test_support::kPinnedNowISO;

// Each test seeds people and roster-wide state, runs the verification job for one person, and then
// reads back the profile, the task lists and the progress. The job runs in the background, so its
// results may be read only after waitForJobEnd. The outcome for one person also updates lists
// shared by the whole roster, and entries of other people must come through unchanged.
constexpr const char* kLastRun = "2026-06-01T08:00:00-05:00";

class AuthorValidation : public test_support::ScholarlyWorld {
 protected:
  // A failed ASSERT_TRUE leaves only this helper, not the calling test. The wait is then skipped,
  // and the test's later checks run against the state as it was before.
  void validate(const char* id, const char* mode) {
    ASSERT_TRUE(startValidateAuthor(app, id, mode));
    waitForJobEnd();
  }
};

TEST_F(AuthorValidation, OpenAlexNoMatchAndCrossrefMatchKeepTheListsCurrent) {
  // Eva Lund has Crossref works at Gulf Tech and no OpenAlex author.
  for (int i = 0; i < 3; ++i) crossref.addWork(test_support::crossrefWorkBy("Eva", "Lund", i));
  struct Case {
    const char* lastRun;
    const char* status;  // the roster-wide status afterwards
  } cases[] = {{kLastRun, "COMPLETE"}, {"", "PARTIAL"}};
  for (const Case& c : cases) {
    setPeople({person("p1", "Eva Lund")});
    edit([&](State& s) {
      s.LastExpertiseRefresh = c.lastRun;
      s.ExpertiseRefreshStatus = "PARTIAL";
      // Both entries must go, although the second differs in case and has blanks around it, so
      // tasks can't be matched by plain string equality.
      s.ExpertiseRefreshFailedTasks = {"Eva Lund · Crossref", " eva lund · openalex "};
      s.ExpertiseRefreshNoMatchTasks = {"Eva Lund · Crossref", "Other · OpenAlex"};
    });
    validate("p1", "both");

    State s = state();
    const ExpertiseProfile& eva = personIn(s, "p1").Expertise;
    EXPECT_EQ(eva.ValidationNote,
              "Individual verification: Crossref · 3 publications · 0 topics · OpenAlex no match");
    EXPECT_EQ(eva.ValidatedAt, kPinnedNowISO);
    EXPECT_EQ(eva.OpenAlexValidationStatus, "NO MATCH");
    EXPECT_EQ(eva.CrossrefValidationStatus, "MATCHED");
    EXPECT_TRUE(s.ExpertiseRefreshFailedTasks.empty());
    // The old Crossref entry goes because Crossref now matches, the other person's entry stays,
    // and the new OpenAlex entry is added at the end.
    EXPECT_EQ(s.ExpertiseRefreshNoMatchTasks,
              (List<std::string>{"Other · OpenAlex", "Eva Lund · OpenAlex"}));
    // The failed list is empty in both rounds, so the recorded full run makes the difference: with
    // one the roster becomes COMPLETE, without one it stays PARTIAL. Checking a single person must
    // not set that time itself.
    EXPECT_EQ(s.ExpertiseRefreshStatus, c.status) << c.lastRun;
    EXPECT_EQ(s.LastExpertiseRefresh, c.lastRun);
    EXPECT_TRUE(s.MatchingPending);
    EXPECT_EQ(s.MatchingPendingReason, "author evidence changed: Eva Lund");
    const Progress p = progress();
    EXPECT_EQ(p.Stage, "Complete");
    EXPECT_EQ(p.Detail, "Crossref matched · OpenAlex no match");
    // A provider without a match is a valid outcome, so it leaves no error and no failed task.
    EXPECT_EQ(p.Error, "");
  }
  EXPECT_EQ(state().ExpertiseRefreshMessage,
            "Scholarly verification baseline is complete; individual outcomes are current");
}

TEST_F(AuthorValidation, UnknownPersonStartsThenEndsWithAWarning) {
  setPeople({person("p1", "Ana Diaz")});
  // The start succeeds even for an unknown ID, since validate asserts it. The error shows up only
  // in the final progress, before any request to Crossref is made.
  validate("nobody", "crossref");
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Author validation completed with warning");
  EXPECT_EQ(p.Error, "faculty not found");
  EXPECT_EQ(p.Detail, "faculty not found");
  EXPECT_TRUE(crServer.requests().empty());
  EXPECT_EQ(personIn(state(), "p1").Expertise, ExpertiseProfile{});
}

TEST_F(AuthorValidation, ProviderFailureIsListedAndReturnedAsTheWarning) {
  setPeople({person("p1", "Ana Diaz")});
  edit([](State& s) {
    s.Opportunities = {Opportunity{.ID = "o1"}};
    s.ExpertiseRefreshNoMatchTasks = {"Ana Diaz · Crossref"};
  });
  // Both kinds of Crossref request are made to fail, so that neither can supply a result in place
  // of the other.
  crossref.failNext(fake::FakeCrossref::Kind::Corpus, {500});
  crossref.failNext(fake::FakeCrossref::Kind::Targeted, {502});
  validate("p1", "cr");
  State s = state();
  EXPECT_EQ(personIn(s, "p1").Expertise.CrossrefValidationStatus, "FAILED");
  EXPECT_EQ(s.ExpertiseRefreshFailedTasks, (List<std::string>{"Ana Diaz · Crossref"}));
  // A task moves from one list to the other: the earlier no-match entry must not remain beside the
  // new failure.
  EXPECT_TRUE(s.ExpertiseRefreshNoMatchTasks.empty());
  EXPECT_EQ(s.MatchingStatus,
            "Current — author verification completed; matching evidence unchanged");
  const Progress p = progress();
  EXPECT_EQ(p.Stage, "Author validation completed with warning");
  EXPECT_TRUE(
      p.Error.starts_with("verification completed with provider failure: Crossref failed: "))
      << p.Error;
}

TEST_F(AuthorValidation, ATopicEditMadeMeanwhileSurvives) {
  setPeople({person("p1", "Ana Diaz")});
  validate("p1", "openalex");
  // This first run supplies the topic whose key the edit needs. If it found none, at(0) would
  // throw and end the test here.
  const std::string key = personIn(state(), "p1").Expertise.Topics.at(0).SourceKey;

  holdInstitutionLookups();
  // The job is started directly because validate would wait for its end, which can't come while
  // the institution lookups are held.
  ASSERT_TRUE(startValidateAuthor(app, "p1", "openalex"));
  // Waiting for the request proves that the job is under way before the edit. An edit made earlier
  // would simply be part of the job's starting state and would test nothing.
  waitForRequestTo(oaServer, "/institutions");
  edit([&](State& s) {
    ASSERT_TRUE(setTopicOverride(s.Faculty[0].Expertise, key, "update", "Photonics", "Physics"));
  });
  // The release must come before the wait, or the job would never finish.
  oaServer.release();
  waitForJobEnd();
  const State s = state();
  const ExpertiseProfile& ana = personIn(s, "p1").Expertise;
  // One topic means that the job merged its result with the edited entry rather than adding a
  // second one. MATCHED below shows that the job's own result was stored too.
  ASSERT_EQ(ana.Topics.size(), 1u);
  EXPECT_EQ(ana.Topics[0].Name, "Photonics");
  EXPECT_EQ(ana.OpenAlexValidationStatus, "MATCHED");
}

}  // namespace
}  // namespace orvanta
