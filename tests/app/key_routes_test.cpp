/*
 * Covers the name of the scheduled task and the handlers that store, check and remove API keys.
 * The KeyRoutes tests call a handler directly through post, with both services redirected to one
 * fake server, and then compare the reply, the requests that server recorded, the configured key
 * and the key file on disk. Those four must agree: a refused key leaves no trace, and a failed
 * removal leaves the old key both on disk and in use.
 */
#include "app/key_routes.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/load_app.hpp"
#include "app/scheduler.hpp"
#include "core/api_keys.hpp"
#include "core/services.hpp"
#include "support/fake_server.hpp"
#include "support/refused_writes.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;

// The name is a fixed prefix plus the file name without its folder and last extension, so
// run.v2.bin gives run.v2 and the dot in my.app plays no part. Where no such name comes out, as
// for .hidden or an empty path, 2.2.86 takes its place.
TEST(SchedulerTask, NameComesFromTheExecutable) {
  struct Case {
    const char* exe;
    const char* name;
  } cases[] = {
      {"C:/Programs/radar.exe", "Orvanta Auto Refresh - radar"},
      {"/opt/orvanta/orvanta", "Orvanta Auto Refresh - orvanta"},
      {"/opt/my.app/run.v2.bin", "Orvanta Auto Refresh - run.v2"},
      {"/opt/.hidden", "Orvanta Auto Refresh - 2.2.86"},
      {"", "Orvanta Auto Refresh - 2.2.86"},
  };
  for (const auto& c : cases) EXPECT_EQ(scheduledTaskName(c.exe), c.name) << c.exe;
}

// The key routes against a fake OpenAlex and a fake AI service, online.
class KeyRoutes : public ::testing::Test {
 protected:
  void SetUp() override {
    app = loadAppFrom({dir.str(), "", ""});
    app->internetProbe = [this](const Context&) {
      return ProbeVerdict{online, online ? "" : "cable out"};
    };
    // Origins and configured keys are set outside the App, so a new App does not clear them.
    // Emptying both keys here keeps a key from an earlier test out of the checks.
    setServiceOriginForTesting(Service::OpenAlex, fakeService.origin());
    setServiceOriginForTesting(Service::OpenAI, fakeService.origin());
    setConfiguredKey(ApiKey::OpenAlex, "");
    setConfiguredKey(ApiKey::OpenAI, "");
  }
  // The origins would otherwise outlive fakeService and send later tests to a server that is gone.
  void TearDown() override { resetServiceSettingsForTesting(); }

  // Takes the handler as a function pointer so that tables of cases can run both key routes
  // through the same code. It skips the router, so the handler's own checks are what is tested.
  Reply post(void (*handler)(App&, const Request&, Reply&), std::string body) {
    Request req;
    req.method = "POST";
    req.body = std::move(body);
    Reply reply;
    handler(*app, req, reply);
    return reply;
  }

  test_support::TempDir dir;
  fake::FakeServer fakeService;
  std::unique_ptr<App> app;
  bool online = true;
};

// The blanks around the key are trimmed before use: "  sk-good " is sent, and then configured, as
// "sk-good". No key is configured when the request goes out, so the header can only come from the
// candidate in the body.
TEST_F(KeyRoutes, OpenAIKeyIsValidatedWithTheCandidateAndStored) {
  fakeService.on("POST", "/v1/embeddings",
                 fake::FakeReply::json(R"({"data":[{"index":0,"embedding":[0.5,0.25]}]})"));
  Reply reply = post(handleOpenAIKey, R"({"key":"  sk-good "})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(
      reply.body,
      "{\"ok\":true,\"configured\":true,\"message\":\"OpenAI key validated and stored locally. "
      "AI-assisted Idea Match is ready.\"}\n");
  auto requests = fakeService.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-good");
  EXPECT_NE(requests[0].body.find("\"ORVANTA API validation\""), std::string::npos);
  EXPECT_EQ(configuredOpenAIKey(), "sk-good");
  EXPECT_TRUE(fs::exists(dir.path() / "openai_api_key.txt"));
}

// The two messages differ in what they pass on: the OpenAI one carries the service's error body
// after the status, the OpenAlex one ends at the status.
TEST_F(KeyRoutes, RejectedKeysAreNeitherStoredNorConfigured) {
  fakeService.on("POST", "/v1/embeddings", fake::FakeReply::json(R"({"error":"bad key"})", 401));
  fakeService.on("GET", "/authors", fake::FakeReply::json("{}", 403));
  Reply ai = post(handleOpenAIKey, R"({"key":"sk-bad"})");
  EXPECT_EQ(ai.status, 400);
  EXPECT_EQ(ai.body, "OpenAI key validation failed: OpenAI HTTP 401: {\"error\":\"bad key\"}\n");
  Reply alex = post(handleOpenAlexKey, R"({"key":"oa-bad"})");
  EXPECT_EQ(alex.status, 400);
  EXPECT_EQ(alex.body, "OpenAlex key validation failed: OpenAlex HTTP 403\n");
  EXPECT_EQ(configuredOpenAIKey(), "");
  EXPECT_EQ(configuredOpenAlexKey(), "");
  EXPECT_FALSE(fs::exists(dir.path() / "openai_api_key.txt"));
  EXPECT_FALSE(fs::exists(dir.path() / "openalex_api_key.txt"));
}

// A key with a line break inside reached the service as an extra header
// line; one that the service quoted back came back escaped, unredacted.
TEST_F(KeyRoutes, OpenAIKeysThatWouldInjectOrLeakAreRefused) {
  // Answers each request with 401, so a key that gets past the local form check ends up in an
  // error text. The key sk-a"b comes back as sk-a\"b in the JSON part and sk-a%22b in the URL
  // part; sk-50%off comes back unchanged and as sk-50%25off. Redaction has to catch these
  // spellings too.
  fakeService.setHandler([](const fake::RecordedRequest& req) -> std::optional<fake::FakeReply> {
    // Quotes the key the way a JSON service and a URL would.
    std::string key = req.header("Authorization").substr(std::string("Bearer ").size());
    std::string json, url;
    for (char c : key) {
      if (c == '"' || c == '\\') json.push_back('\\');
      json.push_back(c);
      if (c == '%')
        url += "%25";
      else if (c == '"')
        url += "%22";
      else
        url.push_back(c);
    }
    return fake::FakeReply::json(R"({"error":"Incorrect API key provided: )" + json +
                                     R"(", "see":"/keys?k=)" + url + R"("})",
                                 401);
  });
  // Named by its field, never quoted back.
  const std::string kForm = "key must hold printable ASCII characters only, with no blanks\n";
  struct Case {
    const char* name;
    std::string body;
    std::string reply;
    bool reachesService;
  } cases[] = {
      {"a line break and a header", R"({"key":"sk-line1\nX-Injected: yes"})", kForm, false},
      {"a NUL", R"({"key":"sk-\u0000x"})", kForm, false},
      {"a blank inside", R"({"key":"sk-one two"})", kForm, false},
      {"an accented letter", "{\"key\":\"sk-ab\u00e9cd\"}", kForm, false},
      {"an escaped accented letter", R"({"key":"sk-ab\u00e9cd"})", kForm, false},
      {"a non-breaking blank inside", R"({"key":"sk-ab\u00a0cd"})", kForm, false},
      {"a quote", R"({"key":"sk-a\"b"})",
       "OpenAI key validation failed: OpenAI HTTP 401: {\"error\":\"Incorrect API key provided: "
       "[redacted]\", \"see\":\"/keys?k=[redacted]\"}\n",
       true},
      {"a percent sign", R"({"key":"sk-50%off"})",
       "OpenAI key validation failed: OpenAI HTTP 401: {\"error\":\"Incorrect API key provided: "
       "[redacted]\", \"see\":\"/keys?k=[redacted]\"}\n",
       true},
  };
  for (const Case& c : cases) {
    // Without this the count below would include requests of earlier cases.
    fakeService.clearRequests();
    Reply reply = post(handleOpenAIKey, c.body);
    EXPECT_EQ(reply.status, 400) << c.name;
    EXPECT_EQ(reply.body, c.reply) << c.name;
    EXPECT_EQ(fakeService.requests().size(), c.reachesService ? 1u : 0u) << c.name;
  }
  EXPECT_EQ(configuredOpenAIKey(), "");
  EXPECT_FALSE(fs::exists(dir.path() / "openai_api_key.txt"));
}

TEST_F(KeyRoutes, OpenAlexKeyIsCheckedWithOneAuthorSearch) {
  fakeService.on("GET", "/authors", fake::FakeReply::json(R"({"meta":{"count":1},"results":[]})"));
  Reply reply = post(handleOpenAlexKey, R"({"key":"oa-good"})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("\"configured\":true"), std::string::npos);
  auto requests = fakeService.requests();
  ASSERT_EQ(requests.size(), 1u);
  // OpenAlex gets its key in the query, not in a header, and one result per page is enough for the
  // check. The comparison is exact, so the order of the parameters matters too.
  EXPECT_EQ(requests[0].query, "api_key=oa-good&per_page=1&search=QRU");
  EXPECT_EQ(configuredOpenAlexKey(), "oa-good");
}

TEST_F(KeyRoutes, EmptyKeyRemovesWithoutAnyRequest) {
  online = false;  // removal needs no connection
  // saveKey writes the key file and also makes the key the configured one, so the removal starts
  // from a stored key.
  ASSERT_TRUE(saveKey(dir.str(), ApiKey::OpenAI, "sk-old").has_value());
  Reply reply = post(handleOpenAIKey, R"({"key":""})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            "{\"ok\":true,\"configured\":false,\"message\":\"OpenAI key removed. AI-assisted Idea "
            "Match is unavailable until a key is configured.\"}\n");
  EXPECT_TRUE(fakeService.requests().empty());
  EXPECT_FALSE(fs::exists(dir.path() / "openai_api_key.txt"));
}

// Removing a key that stays on disk is no removal: it would be loaded again
// at the next start.
TEST_F(KeyRoutes, RemovalThatTheFolderRefusesAnswers500AndKeepsTheKey) {
  struct Case {
    const char* name;
    void (*handler)(App&, const Request&, Reply&);
    ApiKey key;
  } cases[] = {{"OpenAlex", handleOpenAlexKey, ApiKey::OpenAlex},
               {"OpenAI", handleOpenAIKey, ApiKey::OpenAI}};
  for (const auto& c : cases) {
    ASSERT_TRUE(saveKey(dir.str(), c.key, "stored-key").has_value()) << c.name;
    fs::path file = dir.path() / apiKeyFileName(c.key);
    Reply reply;
    {
      // The refusal covers just the request. It ends with this block, before the file is inspected
      // and before the next case saves its key.
      test_support::RefusedWrites refused(dir.path());
      // Where writes cannot be blocked the removal would succeed, and the checks below would fail
      // for a reason unrelated to the handler.
      if (!refused.refusing()) GTEST_SKIP() << "this system lets every write through";
      reply = post(c.handler, R"({"key":""})");
    }
    EXPECT_EQ(reply.status, 500) << c.name;
    EXPECT_TRUE(reply.body.starts_with("remove " + file.string() + ": ")) << reply.body;
    EXPECT_TRUE(fs::exists(file)) << c.name;
    EXPECT_EQ(configuredKey(c.key), "stored-key") << c.name;
  }
}

// Only an explicit empty key removes one: a missing member or a key of
// blanks (a pasted space) is refused and the stored keys stay.
TEST_F(KeyRoutes, ABodyWithoutTheKeyMemberOrWithABlankKeyRemovesNothing) {
  ASSERT_TRUE(saveKey(dir.str(), ApiKey::OpenAI, "sk-old").has_value());
  ASSERT_TRUE(saveKey(dir.str(), ApiKey::OpenAlex, "oa-old").has_value());
  // The member name must match exactly, so "Key " with a trailing blank and apiKey count as
  // missing, and so does a null value. The last row shows that no-break and ideographic spaces are
  // blanks just like the plain one.
  const std::pair<const char*, const char*> refused[] = {
      {"{}", "key required"},
      {R"({"Key ":""})", "key required"},
      {R"({"apiKey":""})", "key required"},
      {R"({"key":null})", "key required"},
      {R"({"key":" "})", "key holds only blanks; clear it completely to remove the stored key"},
      {R"({"key":" \u00a0 \u3000 "})", "key holds only blanks; clear it completely to remove the stored key"},
  };
  for (const auto& [body, text] : refused) {
    for (auto handler : {handleOpenAlexKey, handleOpenAIKey}) {
      Reply reply = post(handler, body);
      EXPECT_EQ(reply.status, 400) << body;
      EXPECT_EQ(reply.body, std::string(text) + "\n") << body;
    }
  }
  EXPECT_EQ(configuredOpenAIKey(), "sk-old");
  EXPECT_EQ(configuredOpenAlexKey(), "oa-old");
  EXPECT_TRUE(fs::exists(dir.path() / "openai_api_key.txt"));
  EXPECT_TRUE(fs::exists(dir.path() / "openalex_api_key.txt"));
}

TEST_F(KeyRoutes, OfflineAndBadBodies) {
  online = false;
  Reply offline = post(handleOpenAlexKey, R"({"key":"oa"})");
  EXPECT_EQ(offline.status, 503);
  // Still offline, yet the answer is about the body: the JSON is parsed before the connection is
  // checked.
  EXPECT_EQ(post(handleOpenAIKey, "{key").body, "bad json\n");
  // post would set the method to POST, so this request is built by hand.
  Request get;
  get.method = "GET";
  Reply wrongMethod;
  handleOpenAIKey(*app, get, wrongMethod);
  EXPECT_EQ(wrongMethod.status, 405);
  EXPECT_TRUE(fakeService.requests().empty());
}

}  // namespace
}  // namespace orvanta
