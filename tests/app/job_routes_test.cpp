/*
 * Sends requests for the retry endpoint through the route table and checks a refused call, a call
 * with nothing to retry and a retry that mends its source. SetUp builds an App with one healthy
 * source on a local fake server, and failSource marks that row as failed. The retry runs on job
 * threads that can outlast the reply, so a test waits for them before it reads the outcome, and
 * App state is touched under app->mu.
 */
#include "app/job_routes.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/load_app.hpp"
#include "app/routes.hpp"
#include "core/connectivity.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/route_call.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/api/retry-failed-opportunity-sources";

// The route as the route table serves it, over an App whose one source is a
// funder page on a local fake server.
class RetryRoute : public ::testing::Test {
 protected:
  void SetUp() override {
    app = loadAppFrom({dir.str(), "", ""});
    // The probe reads online when it is called, so a test can cut the connection after SetUp.
    app->internetProbe = [this](const Context&) {
      return ProbeVerdict{online, online ? "" : "cable out"};
    };
    registerRoutes(*app, router, [] {});
    std::unique_lock lock(app->mu);
    app->state.LastOpportunityRefresh = "2026-03-07T04:00:00-06:00";
    app->state.Sources = {SourceHealth{.ID = "test-funder",
                                       .Name = "Test Funder",
                                       .Class = "Foundation",
                                       .URL = funder.url("/grants"),
                                       .Status = "OK"}};
  }
  // A job still running would use app and funder after the fixture has destroyed them.
  void TearDown() override { EXPECT_TRUE(waitForJobThreads(60s)); }

  Reply send(const char* method) {
    return test_support::callRoute(router, method, kPath);
  }
  void failSource() {
    std::unique_lock lock(app->mu);
    app->state.Sources[0].Status = "ERROR";
    app->state.Sources[0].NeedsRetry = true;
  }
  // Returns a copy, so callers compare it without holding the lock.
  Progress progress() {
    std::shared_lock lock(app->mu);
    return app->progress;
  }

  test_support::TempDir dir;
  fake::FakeServer funder;
  std::unique_ptr<App> app;
  Router router;
  bool online = true;
};

TEST_F(RetryRoute, RefusesOtherMethodsAndAnswersOfflineBeforeStarting) {
  failSource();
  Reply get = send("GET");
  EXPECT_EQ(get.status, 405);
  EXPECT_EQ(get.body, "POST required\n");

  online = false;
  Reply offline = send("POST");
  EXPECT_EQ(offline.status, 503);
  EXPECT_EQ(offline.body, kOfflineReplyText);
  EXPECT_FALSE(progress().Running);
  // The source is marked failed, so zero requests shows that both refusals came before any fetch.
  EXPECT_EQ(funder.requests().size(), 0u);
}

TEST_F(RetryRoute, NothingFailedRepliesNotStartedAndLeavesProgress) {
  Reply reply = send("POST");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "{\"started\":false}\n");
  EXPECT_EQ(progress().Stage, "");
  EXPECT_FALSE(progress().Running);
}

TEST_F(RetryRoute, FailedSourceIsRetriedByItsLiveCollector) {
  funder.get("/grants",
             fake::FakeReply::text("<html><body><h1>Grants</h1><p>There is no open call at this "
                                   "time.</p></body></html>"));
  failSource();

  Reply reply = send("POST");
  EXPECT_EQ(reply.body, "{\"started\":true}\n");
  // Only a finished job gives a settled request count and source row.
  ASSERT_TRUE(waitForJobThreads(60s));

  EXPECT_EQ(funder.count("GET", "/grants"), 1u);
  EXPECT_EQ(progress().Stage, "Complete");
  std::shared_lock lock(app->mu);
  EXPECT_EQ(app->state.Sources[0].Status, "OK");
  EXPECT_EQ(app->state.Sources[0].Message, "Source explicitly reports no current open cycle");
  EXPECT_FALSE(app->state.Sources[0].NeedsRetry);
}

}  // namespace
}  // namespace orvanta
