// The award ledger against every kind of reply the NSF awards service and
// NIH RePORTER can give, for every query or for one person's query: only a
// reply that holds what such a reply must hold may remove an award, and the
// retry of the failed source, once the service answers properly, brings back
// exactly the ledger it holds.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/jobs.hpp"
#include "core/services.hpp"
#include "funded_world.hpp"
#include "funding/funded_refresh.hpp"
#include "funding/json_retry.hpp"
#include "funding/ledger_merge.hpp"
#include "funding/nih_reporter_api.hpp"
#include "support/fake_nih_reporter.hpp"
#include "support/fake_nsf_awards.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeNIHReporter;
using fake::FakeNSFAwards;
using fake::FakeReply;

fake::NSFAward adaAward(std::string id, std::string title) {
  return {{"id", std::move(id)},          {"title", std::move(title)}, {"awardeeName", "QRU"},
          {"pdPIName", "Ada Lovelace"},   {"startDate", "09/01/2021"}, {"expDate", "08/31/2027"},
          {"estimatedTotalAmt", "300000"}};
}

// An R21 of Ada's found by her name alone (no profile id), so a refresh that
// believes it gone removes it.
fake::NIHProject adaR21() {
  return {
      .applId = 2001,
      .projectNum = "1R21GM000002-01",
      .coreProjectNum = "R21GM000002",
      .title = "Pilot study of difference engines",
      .awardAmount = 180000,
      .fiscalYear = 2025,
      .startDate = "2024-09-01T00:00:00",
      .endDate = "2027-08-31T00:00:00",
      .orgName = "QRU",
      .investigators = {{.fullName = "Ada Lovelace", .firstName = "Ada", .lastName = "Lovelace"}},
      .activityCode = "R21"};
}

struct ReplyKind {
  const char* name;
  std::optional<FakeReply> nsf;  // none: not a failing reply of that service
  std::optional<FakeReply> nih;
};

FakeReply cut(std::string body) {
  FakeReply reply = FakeReply::json(std::move(body));
  reply.cutAfter = reply.body.size() / 2;
  return reply;
}

// Every kind a failing service answers with, on every attempt.
std::vector<ReplyKind> failingKinds() {
  const std::string nsfTwo = FakeNSFAwards::replyBody({adaAward("2100001", "Looms")}, 2);
  const std::string nihTwo = FakeNIHReporter::replyBody({adaR21()}, 2, 0, 500);
  return {
      {"200 empty body", FakeReply::json(""), FakeReply::json("")},
      {"{}", FakeReply::json("{}"), FakeReply::json("{}")},
      {"list member missing", FakeReply::json(R"({"response":{"metadata":{"totalCount":2}}})"),
       FakeReply::json(R"({"meta":{"total":1}})")},
      {"list member null",
       FakeReply::json(R"({"response":{"metadata":{"totalCount":2},"award":null}})"),
       FakeReply::json(R"({"meta":{"total":1},"results":null})")},
      // The NSF service's own replies come without metadata, and a search
      // that finds nothing says so with an empty award list.
      {"total missing", std::nullopt, FakeReply::json(R"({"results":[]})")},
      {"[] with its total", FakeReply::json(FakeNSFAwards::replyBody({}, 2)),
       FakeReply::json(FakeNIHReporter::replyBody({}, 1, 0, 500))},
      {"HTML in place of JSON", FakeReply::text("<html><body>Maintenance</body></html>"),
       FakeReply::text("<html><body>Maintenance</body></html>")},
      {"cut mid-way", cut(nsfTwo), cut(nihTwo)},
      {"500", FakeReply::text("down", 500), FakeReply::text("down", 500)},
  };
}

struct Scope {
  const char* name;
  const char* card;
  bool nsf;
  bool everyQuery;
};

const Scope kScopes[] = {
    {"NSF, every query", "nsf-awards", true, true},
    {"NSF, Ada's query", "nsf-awards", true, false},
    {"NIH, every query", "nih-reporter", false, true},
    {"NIH, Ada's query", "nih-reporter", false, false},
};

std::set<std::string> ledgerKeys(const State& s) {
  std::set<std::string> keys;
  for (const FundedProject& p : s.FundedProjects) keys.insert(fundedProjectSourceKey(p));
  return keys;
}

// Each record's key with its notes and its people.
std::set<std::string> ledgerEntries(const State& s) {
  std::set<std::string> entries;
  for (const FundedProject& p : s.FundedProjects) {
    std::string entry = fundedProjectSourceKey(p) + " · " + p.Notes;
    for (const FundedProjectFacultyRole& link : p.Faculty) entry += " · " + link.FacultyID;
    entries.insert(std::move(entry));
  }
  return entries;
}

class FundedReplyKinds : public ::testing::Test, public test_support::FundedWorld {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::NsfAwardsApi, nsfServer.origin());
    setServiceOriginForTesting(Service::NihReporterApi, nihServer.origin());
    setJSONRetryWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    setNIHPageWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    nsf.addAward(adaAward("2100001", "Looms"));
    nsf.addAward(adaAward("2100002", "Punched cards"));
    nih.addProject(adaR21());
  }
  void TearDown() override {
    EXPECT_TRUE(waitForJobThreads(60s));
    setNIHPageWaitForTesting(nullptr);
    setJSONRetryWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
  }

  void runFull() {
    ASSERT_TRUE(startFundedProjectRefresh(*app));
    ASSERT_TRUE(waitForJobThreads(60s));
  }
  void runRetry() {
    ASSERT_TRUE(startRetryFailedFundedSources(*app));
    ASSERT_TRUE(waitForJobThreads(60s));
  }
  // A note on every award of the source, kept while the source is not read.
  void noteEveryAward(std::string_view source) {
    std::unique_lock lock(app->mu);
    for (FundedProject& p : app->state.FundedProjects) {
      if (p.Source == source) p.Notes = "Checked by the grants office";
    }
  }
  // The service of the scope answers with these replies in turn.
  void answer(const Scope& scope, std::vector<FakeReply> replies) {
    if (scope.nsf && scope.everyQuery) nsf.answerAlways("rpp", "25", std::move(replies));
    if (scope.nsf && !scope.everyQuery) {
      // The institution's history lists nothing: only Ada's query speaks of her awards.
      nsf.answerAlways("awardeeName", "QRU", {FakeReply::json(FakeNSFAwards::replyBody({}, 0))});
      nsf.answerAlways("pdPIName", "Ada Lovelace", std::move(replies));
    }
    if (!scope.nsf) nih.answerAlways(scope.everyQuery ? "" : "Ada Lovelace", std::move(replies));
  }

  fake::FakeServer nsfServer;
  FakeNSFAwards nsf{nsfServer};
  fake::FakeServer nihServer;
  FakeNIHReporter nih{nihServer};
};

TEST_F(FundedReplyKinds, OnlyAConfirmedAnswerRemovesAnAwardAndTheRetryRestoresTheLedger) {
  runFull();
  const std::set<std::string> held = read(ledgerKeys);
  ASSERT_EQ(held.size(), 3u) << "two NSF awards and the R21";
  ASSERT_EQ(read([](const State& s) { return s.FundedProjectRefreshStatus; }), "COMPLETE");

  for (const Scope& scope : kScopes) {
    for (const ReplyKind& kind : failingKinds()) {
      const std::optional<FakeReply>& reply = scope.nsf ? kind.nsf : kind.nih;
      if (!reply) continue;
      SCOPED_TRACE(std::string(scope.name) + " · " + kind.name);
      noteEveryAward(scope.nsf ? "NSF Award Search" : "NIH RePORTER");
      const std::set<std::string> noted = read(ledgerEntries);
      answer(scope, {*reply});
      runFull();
      EXPECT_EQ(read(ledgerEntries), noted) << "every award kept with its notes and people";
      EXPECT_NE(card(scope.card).Status, "OK") << card(scope.card).Message;
      read([&](const State& s) {
        EXPECT_EQ(s.FundedProjectRefreshStatus, "PARTIAL");
        EXPECT_EQ(s.FundedProjectRefreshFailedSources, std::vector<std::string>{scope.card});
        return 0;
      });
      EXPECT_NE(progress().Stage, "Complete");

      nsf.clearAnswers();
      nih.clearAnswers();
      runRetry();
      EXPECT_EQ(read(ledgerKeys), held) << "the retry brings back what the service holds, once";
      EXPECT_EQ(read([](const State& s) { return s.FundedProjects.size(); }), held.size());
      EXPECT_EQ(card(scope.card).Status, "OK") << card(scope.card).Message;
      EXPECT_EQ(progress().Stage, "Complete") << progress().Error;
    }
  }
}

// A service that asks to slow down and then answers is no failure.
TEST_F(FundedReplyKinds, A429ThenTheAnswerIsASuccess) {
  runFull();
  const std::set<std::string> held = read(ledgerKeys);
  nsf.answerAlways("pdPIName", "Ada Lovelace",
                   {FakeReply::text("slow down", 429),
                    FakeReply::json(FakeNSFAwards::replyBody(
                        {adaAward("2100001", "Looms"), adaAward("2100002", "Punched cards")}, 2))});
  nih.answerAlways("Ada Lovelace",
                   {FakeReply::text("slow down", 429),
                    FakeReply::json(FakeNIHReporter::replyBody({adaR21()}, 1, 0, 500))});
  runFull();
  EXPECT_EQ(read(ledgerKeys), held);
  EXPECT_EQ(card("nsf-awards").Status, "OK") << card("nsf-awards").Message;
  EXPECT_EQ(card("nih-reporter").Status, "OK") << card("nih-reporter").Message;
  EXPECT_EQ(progress().Stage, "Complete") << progress().Error;
}

}  // namespace
}  // namespace orvanta
