/*
 * Sends requests for marks, tags and verification through the program's route table and checks the
 * reply, the record in memory and, where it matters, state.json. The fixture fixes the clock, puts
 * two opportunities and one funding signal straight into the App and registers the routes; the
 * tests then go through send or post. A job may outlive its reply, so the test that reads a job's
 * result, and TearDown too, first waits for the job threads. Where the tests hold app.mu, they
 * hold it only between requests, since a handler on the same thread may need that lock.
 */
#include "app/opportunity_routes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/connectivity.hpp"
#include "core/jobs.hpp"
#include "core/router.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;

// 2026-03-04 15:05:00 UTC, 09:05 in Chicago.
const TimePoint kNow = std::chrono::sys_days{std::chrono::March / 4 / 2026} + 15h + 5min;
constexpr const char* kNowISO = "2026-03-04T09:05:00-06:00";
constexpr const char* kEarlier = "2026-01-02T08:00:00-06:00";

// The program's route table over an App with one opportunity and one funding
// signal, saving into a folder of its own.
class OpportunityRoutes : public testing::Test {
 protected:
  // The records are set in memory and not saved, so state.json does not exist until a request is
  // stored. TagsWithControlCharactersAreRefused relies on that.
  void SetUp() override {
    clock::setFixed(kNow);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    // The probe reads online at the moment it is called, so a test can change the connection after
    // the routes are registered.
    app.internetProbe = [this](const Context&) {
      return ProbeVerdict{online, online ? "" : "cable out"};
    };
    app.state.Opportunities = {
        Opportunity{
            .ID = "opp-1", .Title = "Quantum Leap", .Priority = true, .PriorityAt = kEarlier},
        Opportunity{.ID = "opp-2", .Title = "Ocean Floor"}};
    app.state.News = {NewsItem{.ID = "news-1", .Title = "Forecast: quantum"}};
    registerRoutes(app, router, [] {});
  }
  void TearDown() override {
    // Comes before clearFixed, so a job still running neither sees the clock change nor uses app
    // after the fixture is destroyed.
    EXPECT_TRUE(waitForJobThreads(60s));
    clock::clearFixed();
  }

  Reply send(const std::string& method, const std::string& path, const std::string& body) {
    return test_support::callRoute(router, method, path, body);
  }
  Reply post(const std::string& path, const std::string& body) { return send("POST", path, body); }

  Opportunity opportunity() {
    std::shared_lock lock(app.mu);
    return app.state.Opportunities.front();
  }

  test_support::TempDir dir;
  App app;
  Router router;
  bool online = true;
};

TEST_F(OpportunityRoutes, OpportunityMarksFollowTheAbsentNullAndListRules) {
  struct Step {
    const char* name;
    const char* body;
    bool priority;
    const char* priorityAt;
    bool pinned;
    const char* pinnedAt;
    std::vector<std::string> tags;
  };
  // The steps run in order on one record, each starting from what the one before left, so moving
  // one changes the expected values of others. The first sends " opp-1 ", which shows that the id
  // is trimmed. In "tags are cleaned" three tags become two: "  Grant   writing " shrinks to
  // "Grant writing", "grant writing" counts as the same tag, and the list comes out sorted with
  // "AI" first. The last step also sends "pinned", which is not the name of the countdown mark,
  // and the countdown stays pinned.
  const Step steps[] = {
      {"marking again keeps the first time",
       R"({"id":" opp-1 ","priority":true})",
       true,
       kEarlier,
       false,
       "",
       {}},
      {"unmarking clears the time", R"({"id":"opp-1","priority":false})", false, "", false, "", {}},
      {"marking anew stamps now",
       R"({"id":"opp-1","priority":true})",
       true,
       kNowISO,
       false,
       "",
       {}},
      {"pinning leaves the priority",
       R"({"id":"opp-1","countdownPinned":true})",
       true,
       kNowISO,
       true,
       kNowISO,
       {}},
      {"tags are cleaned",
       R"({"id":"opp-1","tags":["  Grant   writing ","grant writing","AI"]})",
       true,
       kNowISO,
       true,
       kNowISO,
       {"AI", "Grant writing"}},
      {"null members change nothing",
       R"({"id":"opp-1","priority":null,"countdownPinned":null,"tags":null})",
       true,
       kNowISO,
       true,
       kNowISO,
       {"AI", "Grant writing"}},
      {"only the id changes nothing",
       R"({"id":"opp-1"} trailing text)",
       true,
       kNowISO,
       true,
       kNowISO,
       {"AI", "Grant writing"}},
      {"an empty list clears the tags",
       R"({"id":"opp-1","tags":[],"pinned":false})",
       true,
       kNowISO,
       true,
       kNowISO,
       {}},
  };
  for (const Step& s : steps) {
    Reply reply = post("/api/opportunity-meta", s.body);
    ASSERT_EQ(reply.status, 200) << s.name << ": " << reply.body;
    EXPECT_TRUE(reply.body.starts_with(R"({"ok":true,"opportunity":{"id":"opp-1",)")) << s.name;
    Opportunity o = opportunity();
    EXPECT_EQ(o.Priority, s.priority) << s.name;
    EXPECT_EQ(o.PriorityAt, s.priorityAt) << s.name;
    EXPECT_EQ(o.CountdownPinned, s.pinned) << s.name;
    EXPECT_EQ(o.CountdownPinnedAt, s.pinnedAt) << s.name;
    EXPECT_EQ(std::vector<std::string>(o.Tags), s.tags) << s.name;
  }
  std::shared_lock lock(app.mu);
  EXPECT_FALSE(app.state.MatchingPending) << "marks are not matching inputs";
  EXPECT_FALSE(app.state.Opportunities[1].Priority);
  EXPECT_NE(test_support::readFile(dir / "state.json").find(R"("countdownPinned":true)"),
            std::string::npos);
}

TEST_F(OpportunityRoutes, SignalMarks) {
  Reply marked = post("/api/news-meta", R"({"id":"news-1","priority":true,"tags":["b","A"],
                                             "countdownPinned":true})");
  ASSERT_EQ(marked.status, 200) << marked.body;
  EXPECT_TRUE(marked.body.starts_with(R"({"ok":true,"news":{"id":"news-1",)"));
  std::shared_lock lock(app.mu);
  const NewsItem& n = app.state.News.front();
  EXPECT_TRUE(n.Priority);
  EXPECT_EQ(n.PriorityAt, kNowISO);
  EXPECT_EQ(std::vector<std::string>(n.Tags), (std::vector<std::string>{"A", "b"}));
}

TEST_F(OpportunityRoutes, FailedSaveIsReportedAndTheMarksAreTakenBack) {
  // A plain file stands where the data folder should be, so state.json cannot be created beneath
  // it and the save fails whatever the user's rights are.
  test_support::writeFile(dir / "not-a-folder", "x");
  app.dataDir = dir / "not-a-folder";
  app.statePath = dir / "not-a-folder/state.json";
  Opportunity before = app.state.Opportunities[0];
  NewsItem signalBefore = app.state.News.front();
  Reply reply = post("/api/opportunity-meta",
                     R"({"id":"opp-1","priority":false,"countdownPinned":true,"tags":["x"]})");
  EXPECT_EQ(reply.status, 500);
  EXPECT_FALSE(reply.body.empty());
  Reply signal = post("/api/news-meta", R"({"id":")" + signalBefore.ID + R"(","priority":true})");
  EXPECT_EQ(signal.status, 500);
  std::shared_lock lock(app.mu);
  const Opportunity& after = app.state.Opportunities[0];
  // opp-1 started out marked at kEarlier and the request unmarked it. Getting kEarlier back, and
  // not the fixed present time, shows that the old values were restored and not that the mark was
  // set anew.
  EXPECT_TRUE(after.Priority);
  EXPECT_EQ(after.PriorityAt, kEarlier);
  EXPECT_EQ(after.CountdownPinned, before.CountdownPinned);
  EXPECT_EQ(after.CountdownPinnedAt, before.CountdownPinnedAt);
  EXPECT_EQ(std::vector<std::string>(after.Tags), std::vector<std::string>(before.Tags));
  EXPECT_EQ(app.state.News.front().Priority, signalBefore.Priority);
}

TEST_F(OpportunityRoutes, MarkRequestsThatNameNoRecord) {
  struct Case {
    const char* name;
    const char* path;
    const char* method;
    const char* body;
    int status;
    const char* reply;
  };
  // The replies show the order of the checks: an id is required before the types of the other
  // members count, so {"id":5,"tags":[null]} is answered "id required" although its tags are wrong
  // too. The lookup is exact and stays within one list: "OPP-1" does not find opp-1, and opp-1 is
  // unknown to the news route.
  const Case cases[] = {
      {"wrong method", "/api/opportunity-meta", "GET", "", 405, "POST required\n"},
      {"empty body", "/api/opportunity-meta", "POST", "", 400, "id required\n"},
      {"broken JSON", "/api/opportunity-meta", "POST", "{", 400, "id required\n"},
      {"blank id", "/api/opportunity-meta", "POST", R"({"id":"  "})", 400, "id required\n"},
      {"id of the wrong type", "/api/opportunity-meta", "POST", R"({"id":5})", 400,
       "id required\n"},
      {"tags of the wrong type", "/api/opportunity-meta", "POST", R"({"id":"opp-1","tags":"x"})",
       400, "tags must be an array, not a string\n"},
      {"a mark of the wrong type", "/api/news-meta", "POST", R"({"id":"news-1","priority":"yes"})",
       400, "priority must be a boolean, not a string\n"},
      {"an id of the wrong type beside bad tags", "/api/opportunity-meta", "POST",
       R"({"id":5,"tags":[null]})", 400, "id required\n"},
      {"unknown opportunity", "/api/opportunity-meta", "POST", R"({"id":"OPP-1"})", 404,
       "opportunity not found\n"},
      {"unknown signal", "/api/news-meta", "POST", R"({"id":"opp-1"})", 404,
       "funding signal not found\n"},
      {"signal without id", "/api/news-meta", "POST", R"({"priority":true})", 400, "id required\n"},
  };
  for (const Case& c : cases) {
    Reply reply = send(c.method, c.path, c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.reply) << c.name;
  }
}

// Tags are names: one written to read backwards ("evil" shown as "live"), or
// holding any other control character, refuses the whole request, naming it.
TEST_F(OpportunityRoutes, TagsWithControlCharactersAreRefused) {
  const Opportunity before = opportunity();
  // Each pair is a list of tags and the index the refusal must name. In the first three the raw
  // string keeps the backslash, so the JSON decoder produces the character; in the last the
  // compiler puts the character itself into the body. Both ways in must be refused.
  const std::pair<std::string, int> tags[] = {{R"(["ok","\u202Elive"])", 1},
                                              {R"(["a\u2066b"])", 0},
                                              {R"(["bell\u0007"])", 0},
                                              {"[\"ok\",\"ok too\",\"raw \u202e override\"]", 2}};
  for (const auto& [list, at] : tags) {
    for (const char* path : {"/api/opportunity-meta", "/api/news-meta"}) {
      std::string id = std::string(path) == "/api/news-meta" ? "news-1" : "opp-1";
      // priority:false would be a valid change on its own. Sending it beside the bad tag lets the
      // check on Priority below show that no part of a refused request is applied.
      Reply reply = post(path, R"({"id":")" + id + R"(","priority":false,"tags":)" + list + "}");
      EXPECT_EQ(reply.status, 400) << path << " " << list;
      EXPECT_EQ(reply.body, fmt::format("tags[{}] must not contain control characters\n", at))
          << path << " " << list;
    }
  }
  EXPECT_EQ(opportunity().Priority, before.Priority);
  EXPECT_FALSE(std::filesystem::exists(app.statePath)) << "a refused request saved";
}

// Two tabs tag one record from the same stored list: each sends what its
// user added and removed, so both tags are stored; a removal matches the
// stored tag in any letter case, and a tag written again in other letters
// takes the new form.
TEST_F(OpportunityRoutes, TagChangesFromTwoEditorsBothSurvive) {
  // Adding and removing work on the stored list, not on one the client sends back. From AI, Grant
  // writing, Quantum and Sensors, removing "quantum" and " ai " leaves Grant writing and Sensors.
  // Adding "sensors" then keeps the stored "Sensors", and removing "Absent" is no error. The last
  // step removes "Grant writing" in the same request that adds "GRANT WRITING", and the new
  // spelling is what stays.
  struct Step {
    const char* body;  // after {"id":"…",
    std::vector<std::string> stored;
  } steps[] = {
      {R"("tags":["Quantum","AI"]})", {"AI", "Quantum"}},
      {R"("addTags":["Grant  writing"]})", {"AI", "Grant writing", "Quantum"}},
      {R"("addTags":["Sensors"],"removeTags":[]})", {"AI", "Grant writing", "Quantum", "Sensors"}},
      {R"("removeTags":["quantum"," ai "]})", {"Grant writing", "Sensors"}},
      {R"("addTags":["sensors","Dune"],"removeTags":["Absent"]})",
       {"Dune", "Grant writing", "Sensors"}},
      {R"("addTags":["GRANT WRITING"],"removeTags":["Grant writing"]})",
       {"Dune", "GRANT WRITING", "Sensors"}},
  };
  for (const char* path : {"/api/opportunity-meta", "/api/news-meta"}) {
    const bool news = std::string(path) == "/api/news-meta";
    for (const Step& step : steps) {
      Reply r = post(path, std::string(R"({"id":")") + (news ? "news-1" : "opp-1") + "\"," +
                               step.body);
      ASSERT_EQ(r.status, 200) << path << step.body << r.body;
      // Lives for one turn of the loop and is released before the next post. tags is a reference
      // into app.state and may be read only while the lock is held.
      std::shared_lock lock(app.mu);
      const List<std::string>& tags =
          news ? app.state.News.front().Tags : app.state.Opportunities.front().Tags;
      EXPECT_EQ(std::vector<std::string>(tags), step.stored) << path << step.body;
    }
  }
  // tags replaces the list and the other two change it, so a request with both kinds is refused,
  // even when tags is the empty list and whichever comes first.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"id":"opp-1","tags":["x"],"addTags":["y"]})",
       "send tags, or addTags and removeTags, not both\n"},
      {R"({"id":"opp-1","removeTags":["x"],"tags":[]})",
       "send tags, or addTags and removeTags, not both\n"},
      {R"({"id":"opp-1","addTags":["ok"," "]})", "addTags[1] must not be blank\n"},
      {R"({"id":"opp-1","removeTags":["bell\u0007"]})",
       "removeTags[0] must not contain control characters\n"},
      {R"({"id":"opp-1","addTags":"x"})", "addTags must be an array, not a string\n"},
  };
  const std::string stored = test_support::readFile(app.statePath);
  for (const auto& [body, text] : refused) {
    Reply r = post("/api/opportunity-meta", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.body, text) << body;
  }
  EXPECT_EQ(test_support::readFile(app.statePath), stored) << "a refused request saved";
}

TEST_F(OpportunityRoutes, VerificationStartsOnlineOnceAtATime) {
  constexpr const char* kRefused =
      "could not start verification; another refresh/validation may be running or the "
      "opportunity no longer exists\n";
  online = false;
  // The body is not JSON, yet the answer is 503 and not 400: being offline is reported ahead of a
  // bad body.
  Reply offline = post("/api/verify-opportunity", "not json");
  EXPECT_EQ(offline.status, 503);
  EXPECT_EQ(offline.body, kOfflineReplyText);

  online = true;
  struct Case {
    const char* name;
    const char* method;
    const char* body;
    int status;
    const char* reply;
  };
  // An unknown id gets the same 409 and text as a busy program, so a client cannot tell the two
  // apart from the reply.
  const Case refusals[] = {
      {"wrong method", "GET", "", 405, "POST required\n"},
      {"broken JSON", "POST", "{", 400, "id required\n"},
      {"blank id", "POST", R"({"id":" "})", 400, "id required\n"},
      {"unknown id", "POST", R"({"id":"opp-9"})", 409, kRefused},
  };
  for (const Case& c : refusals) {
    Reply reply = send(c.method, "/api/verify-opportunity", c.body);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.body, c.reply) << c.name;
  }

  {
    // Stands in for a running job. The lock is released before the post, and opp-2 exists, so
    // Running is the only ground for the 409.
    std::unique_lock lock(app.mu);
    app.progress.Running = true;
  }
  Reply busy = post("/api/verify-opportunity", R"({"id":"opp-2"})");
  EXPECT_EQ(busy.status, 409);
  EXPECT_EQ(busy.body, kRefused);
  {
    std::unique_lock lock(app.mu);
    app.progress.Running = false;
  }

  // No reference, no NSF sponsor, no source row: nothing to ask, so the job
  // ends at once with the record marked for checking.
  Reply started = post("/api/verify-opportunity", R"({"id":" opp-2 "})");
  EXPECT_EQ(started.status, 200);
  EXPECT_EQ(started.body, "{\"started\":true}\n");
  // The reply says only that the job started. The verdict comes from the job itself, so it can be
  // read only after the wait.
  ASSERT_TRUE(waitForJobThreads(60s));
  std::shared_lock lock(app.mu);
  EXPECT_EQ(app.state.Opportunities[1].VerificationStatus, "CHECK NEEDED");
  EXPECT_EQ(app.state.Opportunities[1].VerificationMessage,
            "could not confirm this opportunity from its current source");
}

}  // namespace
}  // namespace orvanta
