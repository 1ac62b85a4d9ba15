// The roster-wide scholarly verification run against fake OpenAlex and
// Crossref: selection, provider checks, the passes, checkpoints that publish
// onto the live roster, and the end-of-run status.

#include "expertise/expertise_refresh.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/defaults.hpp"
#include "core/state_store.hpp"
#include "expertise/scholarly_fixture.hpp"
#include "expertise/topic_edit.hpp"

namespace orvanta {
namespace {

using fake::FakeCrossref;
using fake::FakeReply;
using test_support::kPinnedNowISO;
using namespace std::chrono_literals;

// Recent enough before the pinned time that a run which is not forced skips the provider.
constexpr const char* kYesterday = "2026-06-14T12:00:00-05:00";
// A marker for the last completed run. Tests where no provider could be reached or the run was
// cancelled expect to find it unchanged.
constexpr const char* kOldRun = "2026-01-01T00:00:00-06:00";

// The providers are made fresh through different fields and outcomes: a match with its validation
// time for OpenAlex, a no-match with its last attempt for Crossref. A completed no-match thus
// counts as recent just as a match does.
void freshFor(Faculty& person, std::string_view provider) {
  ExpertiseProfile& p = person.Expertise;
  if (provider == "OpenAlex") {
    p.OpenAlexValidationStatus = "MATCHED";
    p.OpenAlexValidatedAt = kYesterday;
  } else {
    p.CrossrefValidationStatus = "NO MATCH";
    p.CrossrefLastAttemptAt = kYesterday;
  }
}

class ExpertiseRefresh : public test_support::ScholarlyWorld {
 protected:
  // The assertion leaves only this helper when the start is refused, so there is no wait for a job
  // that never began; the test itself goes on to its own checks.
  void run(bool force, const char* mode) {
    ASSERT_TRUE(startExpertiseRefresh(app, force, mode));
    waitForJobEnd();
  }
  // Call holdInstitutionLookups before the run starts. The job is then stopped at its lookup while
  // act runs, so an edit or a cancel falls in the middle of the run and not before or after it.
  void whenInstitutionLookupArrives(const std::function<void()>& act) {
    waitForRequestTo(oaServer, "/institutions");
    act();
    oaServer.release();
  }
};

TEST_F(ExpertiseRefresh, NothingToDoAsksNoProviderUnlessForced) {
  Faculty ana = person("p1", "Ana Diaz");
  freshFor(ana, "OpenAlex");
  freshFor(ana, "Crossref");
  // The second person has no ID and the third has a blank name. Neither can be selected, so Ana,
  // who is fresh, leaves the run with nothing to do.
  setPeople({ana, person("", "No Id"), person("p2", "  ")});
  // The flag and the failed list have to be cleared even by a run that asks no one. The no-match
  // list has to stay, since nothing was checked that could replace it.
  edit([](State& s) {
    s.FacultyVerificationNeedsScholarlyRefresh = true;
    s.ExpertiseRefreshFailedTasks = {"Old · OpenAlex"};
    s.ExpertiseRefreshNoMatchTasks = {"Kept · Crossref"};
  });
  run(false, "both");
  State s = state();
  EXPECT_EQ(s.ExpertiseRefreshStatus, "COMPLETE");
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Every roster faculty/researcher already has a recent completed scholarly-provider "
            "outcome");
  EXPECT_EQ(s.LastExpertiseRefresh, kPinnedNowISO);
  EXPECT_FALSE(s.FacultyVerificationNeedsScholarlyRefresh);
  EXPECT_TRUE(s.ExpertiseRefreshFailedTasks.empty());
  EXPECT_EQ(s.ExpertiseRefreshNoMatchTasks, (List<std::string>{"Kept · Crossref"}));
  EXPECT_TRUE(oaServer.requests().empty());
  EXPECT_TRUE(crServer.requests().empty());
  EXPECT_EQ(progress().Stage, "Complete");
  EXPECT_EQ(progress().Detail,
            "Scholarly evidence updated; completed provider outcomes were saved");

  // Forced, the fresh person is checked again; the blank ones never are.
  run(true, "both");
  s = state();
  // One person with two providers makes two tasks, both matched; the blank people do not appear in
  // the counts.
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Scholarly verification complete: 2 matched · 0 no match · 0 failed");
  EXPECT_EQ(personIn(s, "p1").Expertise.OpenAlexValidatedAt, kPinnedNowISO);
  EXPECT_EQ(personIn(s, "p1").Expertise.CrossrefValidationStatus, "MATCHED");
  // Comparing with an empty profile shows that not even an attempt was recorded for them.
  EXPECT_EQ(personIn(s, "").Expertise, ExpertiseProfile{});
  EXPECT_EQ(personIn(s, "p2").Expertise, ExpertiseProfile{});
}

TEST_F(ExpertiseRefresh, BothProvidersVerifyEveryoneEnabledOrNot) {
  Faculty zed = person("p2", "Zed Quux");
  // Being disabled does not take a person out of verification, so Zed is expected to have an
  // outcome from both providers.
  zed.Enabled = false;
  setPeople({person("p1", "Ana Diaz"), zed});
  edit([](State& s) { s.Opportunities = {Opportunity{.ID = "o1", .Title = "Optics"}}; });
  run(false, "both");

  State s = state();
  const ExpertiseProfile& ana = personIn(s, "p1").Expertise;
  EXPECT_EQ(ana.OpenAlexValidationStatus, "MATCHED");
  EXPECT_EQ(ana.OpenAlexValidationMessage, "OpenAlex A1 · 2 publications · 1 topics");
  EXPECT_EQ(ana.CrossrefValidationStatus, "MATCHED");
  const ExpertiseProfile& z = personIn(s, "p2").Expertise;
  EXPECT_EQ(z.OpenAlexValidationStatus, "NO MATCH");
  EXPECT_EQ(z.CrossrefValidationStatus, "NO MATCH");
  EXPECT_EQ(s.ExpertiseRefreshStatus, "COMPLETE");
  // The counts are of provider tasks, not people: two people and two providers give four, two
  // matched for Ana and two unmatched for Zed.
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Scholarly verification complete: 2 matched · 2 no match · 0 failed");
  EXPECT_EQ(s.ExpertiseRefreshNoMatchTasks,
            (List<std::string>{"Zed Quux · OpenAlex", "Zed Quux · Crossref"}));
  EXPECT_EQ(s.LastExpertiseRefresh, kPinnedNowISO);
  EXPECT_EQ(s.ExpertiseModel, kVerifiedExpertiseModel);
  EXPECT_EQ(s.ScoringModel, kDefaultScoringModel);
  EXPECT_TRUE(s.MatchingPending);
  // Only Ana's evidence changed. Zed's two no-match outcomes are stored but give matching nothing
  // new, so the reason speaks of one person.
  EXPECT_EQ(s.MatchingPendingReason, "scholarly evidence changed for 1 faculty/researcher(s)");
  // One institution lookup for the whole run.
  EXPECT_EQ(requestsTo(oaServer, "/institutions"), 1);
  EXPECT_EQ(progress().Stage, "Complete");
  EXPECT_EQ(progress().Total, 4);
  EXPECT_EQ(progress().Completed, 4);
  EXPECT_EQ(progress().Percent, 100);
}

// Freshness is judged for each provider by itself: the recent OpenAlex outcome saves those
// requests without holding back the Crossref check.
TEST_F(ExpertiseRefresh, FreshOpenAlexLeavesOnlyCrossref) {
  Faculty ana = person("p1", "Ana Diaz");
  freshFor(ana, "OpenAlex");
  setPeople({ana});
  run(false, "both");
  EXPECT_TRUE(oaServer.requests().empty());
  State s = state();
  EXPECT_EQ(s.ExpertiseRefreshStatus, "COMPLETE");
  EXPECT_TRUE(s.ExpertiseRefreshFailedTasks.empty());
  EXPECT_EQ(personIn(s, "p1").Expertise.CrossrefValidationStatus, "MATCHED");
  EXPECT_EQ(progress().Stage, "Complete");
}

TEST_F(ExpertiseRefresh, FailedKeyCheckLeavesCrossrefAloneWithWarnings) {
  setPeople({person("p1", "Ana Diaz"), person("p2", "Zed Quux")});
  // The 401 meets the key check, the first request to this route. OpenAlex is then dropped for the
  // whole run, which is why exactly one request is expected.
  openalex.failNext("/authors", {401});
  run(false, "both");
  State s = state();
  EXPECT_EQ(requestsTo(oaServer, "/authors"), 1);
  EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Scholarly verification complete with warnings: 1 matched · 1 no match · 1 failed; "
            "failed provider checks can be retried later");
  // A provider that fails its check is one failure, not one for each person it would have served,
  // so the message says 1 failed although two people were waiting.
  EXPECT_EQ(s.ExpertiseRefreshFailedTasks, (List<std::string>{"OpenAlex provider failed"}));
  // The run time moves forward even with warnings, because one provider did complete its pass.
  // With no provider at all, as in the next test, it stays.
  EXPECT_EQ(s.LastExpertiseRefresh, kPinnedNowISO);
  EXPECT_TRUE(personIn(s, "p1").Expertise.OpenAlexValidationStatus.empty());
  EXPECT_EQ(personIn(s, "p1").Expertise.CrossrefValidationStatus, "MATCHED");
  // A run with warnings still ends as complete: the message goes into the detail and the error
  // stays empty.
  EXPECT_EQ(progress().Stage, "Complete with provider warnings");
  EXPECT_EQ(progress().Detail, s.ExpertiseRefreshMessage);
  EXPECT_EQ(progress().Error, "");
}

TEST_F(ExpertiseRefresh, NoReachableProviderChangesNoProfile) {
  setPeople({person("p1", "Ana Diaz")});
  openalex.failNext("/authors", {401});
  crossref.failNext(FakeCrossref::Kind::Probe, {503});
  edit([](State& s) { s.LastExpertiseRefresh = kOldRun; });
  run(false, "both");
  State s = state();
  // The message gives the cause for each provider in turn, so the user can tell a refused key from
  // a service that is down.
  const std::string message =
      "No selected scholarly provider is currently reachable; prior evidence was retained; "
      "OpenAlex: OpenAlex HTTP 401; Crossref: Crossref HTTP 503";
  EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
  EXPECT_EQ(s.ExpertiseRefreshMessage, message);
  EXPECT_EQ(s.ExpertiseRefreshFailedTasks,
            (List<std::string>{"OpenAlex provider failed", "Crossref provider failed"}));
  EXPECT_EQ(s.LastExpertiseRefresh, kOldRun);
  // A failed provider check must leave no trace on people, such as a FAILED status, since no
  // search was made for them.
  EXPECT_EQ(personIn(s, "p1").Expertise, ExpertiseProfile{});
  EXPECT_EQ(progress().Stage, "Expertise refresh completed with warning");
  EXPECT_EQ(progress().Error, message);
}

TEST_F(ExpertiseRefresh, WarningsCountDistinctFailuresWhileFailedCountsTasks) {
  // Stored ORCIDs that OpenAlex does not know make the search incomplete: a failure.
  Faculty ola = person("p3", "Ola Berg");
  ola.Expertise.ORCID = "0000-0003";
  Faculty ula = person("p4", "Ula Berg");
  ula.Expertise.ORCID = "0000-0004";
  setPeople({person("p1", "Ana Diaz"), person("p2", "Zed Quux"), ola, ula});
  crossref.failNext(FakeCrossref::Kind::Probe, {503});
  // Left from an earlier run, this entry has to disappear: a run that did check people replaces
  // the list with its own outcomes.
  edit([](State& s) { s.ExpertiseRefreshNoMatchTasks = {"Old Name · OpenAlex"}; });
  run(false, "both");
  State s = state();
  EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
  // The three failures are the Crossref check and the two unknown ORCIDs. Crossref drops out, so
  // Ana's match and Zed's no-match come from OpenAlex alone.
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Scholarly verification complete with warnings: 1 matched · 1 no match · 3 failed; "
            "failed provider checks can be retried later");
  EXPECT_EQ(s.ExpertiseRefreshFailedTasks.size(), 3u);
  EXPECT_EQ(s.ExpertiseRefreshFailedTasks.front(), "Crossref provider failed");
  EXPECT_EQ(s.ExpertiseRefreshNoMatchTasks, (List<std::string>{"Zed Quux · OpenAlex"}));
  EXPECT_EQ(personIn(s, "p3").Expertise.OpenAlexValidationStatus, "FAILED");
  EXPECT_TRUE(personIn(s, "p3").Expertise.OpenAlexValidationMessage.starts_with(
      "OpenAlex failed: OpenAlex identity search incomplete for Ola Berg"));
  EXPECT_EQ(progress().Stage, "Complete with provider warnings");
}

TEST(CheckpointSaves, EveryThirdResultAtMostEveryTwoSecondsAndTheLast) {
  struct Case {
    const char* name;
    std::chrono::milliseconds sinceLast;  // between results; checkpoint saves take none
    std::vector<int> saved;
  } cases[] = {
      {"slow results", 2000ms, {3, 6, 9, 10}},
      {"fast results", 500ms, {3, 9, 10}},
      {"instant results", 0ms, {3, 10}},
  };
  for (const Case& c : cases) {
    std::vector<int> saved;
    // Empty until the first save, which therefore needs no waiting time; this is why the third
    // result is saved even when all arrive at once.
    std::optional<std::chrono::steady_clock::duration> sinceLast;
    for (int done = 1; done <= 10; ++done) {
      // The time since the last save is added up by hand, so the test needs no sleeping and gives
      // the same answer on a slow machine.
      if (sinceLast) *sinceLast += c.sinceLast;
      if (checkpointSaveDue(done, 10, sinceLast)) {
        saved.push_back(done);
        sinceLast = std::chrono::steady_clock::duration::zero();
      }
    }
    EXPECT_EQ(saved, c.saved) << c.name;
  }
}

TEST_F(ExpertiseRefresh, PublishesOntoTheLiveRosterOnly) {
  Faculty cid = person("p3", "Cid Roe");
  setPeople({person("p1", "Ana Diaz"), person("p2", "Bob Stone"), cid});
  // A first run gives Ana a real topic, whose source key the override below needs. The second run
  // is forced because the first has just made everyone fresh.
  run(true, "openalex");
  const ExpertiseTopic topic = personIn(state(), "p1").Expertise.Topics.at(0);

  holdInstitutionLookups();
  ASSERT_TRUE(startExpertiseRefresh(app, true, "openalex"));
  whenInstitutionLookupArrives([&] {
    // While the run waits, the roster changes in four ways: a person is removed, one gets a new
    // identity, one has a topic edited by hand and one is added. The results must fit this roster
    // and not the one the run started with.
    edit([&](State& s) {
      std::erase_if(s.Faculty, [](const Faculty& f) { return f.ID == "p2"; });
      // Bob has just been erased, so Cid has moved from the third place to the second.
      Faculty& c = s.Faculty[1];
      c.Name = "Cid Moe";  // a new identity: the update emptied the profile
      c.Expertise = ExpertiseProfile{};
      ASSERT_TRUE(setTopicOverride(s.Faculty[0].Expertise, topic.SourceKey, "update", "Photonics",
                                   "Physics"));
      s.Faculty.push_back(person("p9", "New Person"));
    });
  });
  waitForJobEnd();
  State s = state();
  // Ana, Cid and the new person remain. A run that wrote back its own copy of the roster would
  // bring Bob back and lose the addition.
  ASSERT_EQ(s.Faculty.size(), 3u);
  EXPECT_EQ(s.Faculty[1].Name, "Cid Moe");
  // The outcome was found for the name Cid Roe, so it must not be stored under Cid Moe, although
  // the ID is the same.
  EXPECT_EQ(s.Faculty[1].Expertise, ExpertiseProfile{});
  // This person joined after the selection was made, so the run has no result for them.
  EXPECT_EQ(s.Faculty[2].Expertise, ExpertiseProfile{});
  const ExpertiseProfile& ana = s.Faculty[0].Expertise;
  EXPECT_EQ(ana.OpenAlexValidationStatus, "MATCHED");
  ASSERT_EQ(ana.Topics.size(), 1u);
  // The fresh evidence brings the topic under the provider's name again, and the manual name has
  // to be applied over it; otherwise each refresh would undo the user's edit.
  EXPECT_EQ(ana.Topics[0].Name, "Photonics");
  EXPECT_EQ(ana.TopicOverrides.size(), 1u);
}

TEST_F(ExpertiseRefresh, CancelDuringTheChecksSkipsThePasses) {
  setPeople({person("p1", "Ana Diaz")});
  holdInstitutionLookups();
  edit([](State& s) { s.LastExpertiseRefresh = kOldRun; });
  ASSERT_TRUE(startExpertiseRefresh(app, false, "openalex"));
  whenInstitutionLookupArrives([&] { cancelLikeThePage(); });
  waitForJobEnd();
  // No request for works means that the search for people never began, even though the held lookup
  // was released after the cancel.
  EXPECT_EQ(requestsTo(oaServer, "/works"), 0);
  State s = state();
  EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
  // One person and one provider make one task, and none was done. The same sentence is the job's
  // error below, there with a small first letter.
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "Scholarly verification cancelled after 0/1 provider tasks; completed outcomes were "
            "saved");
  EXPECT_EQ(s.LastExpertiseRefresh, kOldRun);
  EXPECT_EQ(personIn(s, "p1").Expertise, ExpertiseProfile{});
  EXPECT_EQ(progress().Stage, "Expertise refresh completed with warning");
  EXPECT_EQ(progress().Error,
            "scholarly verification cancelled after 0/1 provider tasks; completed outcomes were "
            "saved");
}

TEST_F(ExpertiseRefresh, CancelDuringTheOpenAlexPassNeverStartsCrossref) {
  std::vector<Faculty> people = {person("p1", "Ana Diaz")};
  // Nine people and two providers give the 18 tasks named in the message below.
  for (int i = 0; i < 8; ++i) people.push_back(person("z" + std::to_string(i), "Zed Quux"));
  setPeople(people);
  // The works route now hangs, so the OpenAlex pass is certain to be still running when the cancel
  // comes.
  FakeReply held = FakeReply::text("held", 500);
  held.held = true;  // until the cancel cuts it
  oaServer.get("/works", held);
  edit([](State& s) { s.LastExpertiseRefresh = kOldRun; });
  ASSERT_TRUE(startExpertiseRefresh(app, false, "both"));
  waitForRequestTo(oaServer, "/works");
  cancelLikeThePage();
  waitForJobEnd();
  EXPECT_EQ(crossref.count(FakeCrossref::Kind::Corpus), 0);
  EXPECT_EQ(crossref.count(FakeCrossref::Kind::Targeted), 0);
  State s = state();
  EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
  // Only the start and the end of the message are checked, because how many of the 18 tasks finish
  // before the cancel depends on timing.
  EXPECT_TRUE(s.ExpertiseRefreshMessage.starts_with("Scholarly verification cancelled after "));
  EXPECT_TRUE(
      s.ExpertiseRefreshMessage.ends_with("/18 provider tasks; completed outcomes were "
                                          "saved"));
  EXPECT_EQ(s.LastExpertiseRefresh, kOldRun);
  // Ana's step was cut by the cancel and recorded like any other result.
  EXPECT_EQ(personIn(s, "p1").Expertise.OpenAlexValidationStatus, "FAILED");
  EXPECT_EQ(progress().Stage, "Expertise refresh completed with warning");
}

TEST_F(ExpertiseRefresh, UnchangedFingerprintsMarkNothing) {
  setPeople({person("p2", "Zed Quux")});
  // The status text is a marker: if the run marked matching as pending, this wording would be
  // replaced.
  edit([](State& s) {
    s.Opportunities = {Opportunity{.ID = "o1", .Title = "Optics"}};
    s.MatchingStatus = "Current — as it was";
  });
  run(false, "openalex");
  State s = state();
  EXPECT_EQ(personIn(s, "p2").Expertise.OpenAlexValidationStatus, "NO MATCH");
  // A no-match updates Zed's provider status but not the evidence that matching uses, so existing
  // matches need no new run.
  EXPECT_FALSE(s.MatchingPending);
  EXPECT_EQ(s.MatchingStatus, "Current — as it was");
}

TEST_F(ExpertiseRefresh, StatusNeverStaysRunning) {
  setPeople({person("p1", "Ana Diaz")});
  // The key disappears between the route's check and the run.
  setConfiguredKey(ApiKey::OpenAlex, "");
  run(false, "openalex");
  State s = state();
  // The run was accepted and then could not proceed. It still has to write a final status, or the
  // page would show it as running with no job behind it.
  EXPECT_EQ(s.ExpertiseRefreshStatus, "PARTIAL");
  EXPECT_EQ(s.ExpertiseRefreshMessage,
            "OpenAlex was selected but no validated OpenAlex API key is configured");
  EXPECT_EQ(progress().Stage, "Expertise refresh completed with warning");
  EXPECT_TRUE(oaServer.requests().empty());
}

TEST_F(ExpertiseRefresh, FailedFinalSaveEndsWithTheStorageError) {
  setPeople({person("p2", "Zed Quux")});
  // This save has to succeed, which shows that the store works before the refusal is set; the
  // error below can then come only from the refusal.
  ASSERT_TRUE(save(app));
  app.saveRefusal = "state.json is kept aside";
  run(false, "openalex");
  EXPECT_EQ(progress().Stage, "Expertise refresh completed with warning");
  // The storage error reaches the job's progress, since a status kept in the state alone could not
  // be saved to tell of it.
  EXPECT_NE(progress().Error.find("state.json is kept aside"), std::string::npos);
  // The results stay in memory.
  EXPECT_EQ(personIn(state(), "p2").Expertise.OpenAlexValidationStatus, "NO MATCH");
}

}  // namespace
}  // namespace orvanta
