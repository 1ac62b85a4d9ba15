// The scholarly verification routes through the route table: the guard, the
// provider mode, the two missing-key texts and the start reply.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "app/load_app.hpp"
#include "app/routes.hpp"
#include "core/api_keys.hpp"
#include "core/connectivity.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "core/services.hpp"
#include "support/fake_server.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// Posts to the refresh and validate routes through a real route table and checks the reply, then
// the progress the started job leaves behind. SetUp points both providers at a local server,
// clears the OpenAlex key, loads an App from a temporary folder and only then registers the routes
// on it. The tests steer the routes through the online flag and the configured key. Jobs run on
// threads of their own, so a test waits for them before it reads a final stage.
class ScholarlyRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nothing may reach the real services: both point at a local server that
    // answers 404.
    ASSERT_TRUE(setServiceOriginForTesting(Service::OpenAlex, providers.origin()));
    ASSERT_TRUE(setServiceOriginForTesting(Service::Crossref, providers.origin()));
    setConfiguredKey(ApiKey::OpenAlex, "");
    app = loadAppFrom({dir.str(), "", ""});
    // The probe reads the flag when it is called, so a test can go offline after SetUp by clearing
    // it.
    app->internetProbe = [this](const Context&) {
      return ProbeVerdict{online, online ? "" : "cable out"};
    };
    registerRoutes(*app, router, [] {});
  }
  void TearDown() override {
    // A test may end while its last job still runs. That job must finish before the settings below
    // change and before the fixture's members are destroyed.
    EXPECT_TRUE(waitForJobThreads(60s));
    setConfiguredKey(ApiKey::OpenAlex, "");
    resetServiceSettingsForTesting();
  }

  Reply post(const char* path, std::string body) {
    return test_support::callRoute(router, "POST", path, std::move(body));
  }
  Progress progress() {
    // A job thread may be writing the progress, so it is copied under the lock and the assertions
    // work on the copy.
    std::shared_lock lock(app->mu);
    return app->progress;
  }

  test_support::TempDir dir;
  fake::FakeServer providers;
  std::unique_ptr<App> app;
  Router router;
  bool online = true;
};

// The two texts differ only in the word "validated". Replies are compared whole, including the
// final newline.
constexpr const char* kRefreshNoKey =
    "OpenAlex is selected but no OpenAlex API key is configured. Save a key first or choose "
    "Crossref only.\n";
constexpr const char* kValidateNoKey =
    "OpenAlex is selected but no validated OpenAlex API key is configured. Save a key first or "
    "choose Crossref only.\n";

TEST_F(ScholarlyRoutes, OfflineAnswers503BeforeAnything) {
  online = false;
  for (const char* path : {"/api/refresh-expertise", "/api/validate-author"}) {
    // The body has an id and names a provider that needs no key, so neither the missing-id nor the
    // missing-key answer can hide the offline one.
    Reply reply = post(path, R"({"id":"p1","provider":"cr"})");
    EXPECT_EQ(reply.status, 503) << path;
    EXPECT_EQ(reply.body, kOfflineReplyText) << path;
  }
  EXPECT_FALSE(progress().Running);
  EXPECT_TRUE(providers.requests().empty());
}

TEST_F(ScholarlyRoutes, OpenAlexModesNeedAKey) {
  struct Case {
    const char* path;
    const char* body;
    const char* text;
  } cases[] = {
      {"/api/refresh-expertise", R"({"provider":"openalex"})", kRefreshNoKey},
      {"/api/refresh-expertise", "not json", kRefreshNoKey},  // undecodable: both providers
      {"/api/validate-author", R"({"id":"p1"})", kValidateNoKey},
      {"/api/validate-author", R"({"id":"p1","provider":"OA"})", kValidateNoKey},
  };
  for (const Case& c : cases) {
    Reply reply = post(c.path, c.body);
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_EQ(reply.body, c.text) << c.body;
  }
  EXPECT_FALSE(progress().Running);
}

// An id of two spaces counts as missing, and so does the one in an undecodable body. No key is
// configured here, yet "[1" gets the id text, so the id is checked before the key.
TEST_F(ScholarlyRoutes, ValidateAuthorNeedsAnID) {
  for (const char* body : {R"({"id":"  ","provider":"cr"})", R"({"provider":"cr"})", "[1"}) {
    Reply reply = post("/api/validate-author", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body, "id required\n") << body;
  }
}

TEST_F(ScholarlyRoutes, CrossrefStartsWithoutAKeyAndRepliesTheMode) {
  // Someone not on the roster (deleted in another tab) starts no job.
  Reply nobody = post("/api/validate-author", R"({"id":" nobody ","provider":" CR "})");
  EXPECT_EQ(nobody.status, 400);
  // The reply quotes the id without the spaces it was sent with.
  EXPECT_EQ(nobody.body, "id: no person \"nobody\" on the roster; reload the page\n");
  EXPECT_FALSE(progress().Running);

  const std::string person = [&] {
    std::shared_lock lock(app->mu);
    // at(0) throws if the loaded state has no people, which fails the test here instead of posting
    // an empty id.
    return app->state.Faculty.at(0).ID;
  }();
  Reply validate =
      post("/api/validate-author", R"({"id":" )" + person + R"( ","provider":" CR "})");
  EXPECT_EQ(validate.status, 200);
  EXPECT_EQ(validate.body, "{\"started\":true,\"provider\":\"crossref\"}\n");
  // The job's thread sets the final stage, and the refresh below should not meet a job that is
  // still running.
  ASSERT_TRUE(waitForJobThreads(60s));
  EXPECT_EQ(progress().Stage, "Author validation completed with warning");

  Reply refresh = post("/api/refresh-expertise", R"({"provider":"crossref","force":true})");
  EXPECT_EQ(refresh.body, "{\"started\":true,\"provider\":\"crossref\"}\n");
  ASSERT_TRUE(waitForJobThreads(60s));
  // The local server answers the Crossref probe with 404.
  EXPECT_EQ(progress().Stage, "Expertise refresh completed with warning");
  // After the summary comes the failure of the one provider that was selected; OpenAlex is not
  // mentioned.
  EXPECT_EQ(progress().Error,
            "No selected scholarly provider is currently reachable; prior evidence was retained; "
            "Crossref: Crossref HTTP 404");

  // With a key in place the combined mode is accepted and reported as "both". TearDown waits for
  // the job this starts.
  setConfiguredKey(ApiKey::OpenAlex, "k-routes");
  Reply both =
      post("/api/validate-author", R"({"id":")" + person + R"(","provider":"openalex+crossref"})");
  EXPECT_EQ(both.body, "{\"started\":true,\"provider\":\"both\"}\n");
}

}  // namespace
}  // namespace orvanta
