/*
 * Drives the report endpoint through the real route table, with an App whose files live in a
 * temporary folder. A post returns entries that name the files made; the tests follow their URLs
 * back through the router and compare the entries with the list held in the state. The clock is
 * fixed, so file names are predictable and repeated reports collide on purpose. The failure tests
 * check that an error reply leaves neither list entries nor files.
 */
#include "reports/report_route.hpp"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "app/routes.hpp"
#include "core/app.hpp"
#include "core/router.hpp"
#include "core/state_store.hpp"
#include "reports/report_fixture.hpp"
#include "support/refused_writes.hpp"
#include "support/route_call.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using report_fixture::kNow;
using test_support::readFile;
using test_support::writeFile;

struct Listed {
  std::string name, type, url;
};

// A body that is not JSON or has no entries array gives an empty result, so callers check the size
// before they index. The strings are copied because the parser owns the parsed text and ends with
// this function.
std::vector<Listed> replyEntries(const std::string& body) {
  simdjson::dom::parser parser;
  std::vector<Listed> out;
  simdjson::dom::array entries;
  if (parser.parse(body)["entries"].get_array().get(entries)) return out;
  for (auto e : entries) {
    out.push_back({std::string(e["name"].get_string().value()),
                   std::string(e["type"].get_string().value()),
                   std::string(e["url"].get_string().value())});
  }
  return out;
}

class ReportRoute : public testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(kNow);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
    // The folder and the paths are in place before the routes are registered, so a test can post
    // straight away.
    fs::create_directories(dir.path() / "reports");
    app.state = report_fixture::reportState();
    registerRoutes(app, router, [] {});
  }
  void TearDown() override { clock::clearFixed(); }

  Reply post(const std::string& body) {
    return test_support::callRoute(router, "POST", "/api/report", body);
  }
  // The file an entry's URL serves, through the route table.
  std::string served(const std::string& url) {
    Reply reply = test_support::callRoute(router, "GET", url);
    EXPECT_EQ(reply.status, 200) << url;
    // A reply without a file gives an empty string, which callers treat as a failure.
    return reply.filePath ? readFile(*reply.filePath) : "";
  }
  // Copies the entries under a shared lock, so the caller can go through them after the lock is
  // released.
  std::vector<ReportEntry> stored() {
    std::shared_lock lock(app.mu);
    return {app.state.Reports.begin(), app.state.Reports.end()};
  }

  // Members are destroyed in reverse order, so the folder outlives the app and the router that use
  // it.
  test_support::TempDir dir;
  App app;
  Router router;
};

TEST_F(ReportRoute, KindsAnswerTheirEntriesAndBodies) {
  // The types give both the number and the order of the entries: the HTML report comes first with
  // the requested kind, then the calendar or CSV file where the kind has one. A body that is not
  // JSON falls back to the executive brief, whereas JSON without a type keeps an empty type and
  // uses "report" in the file name.
  struct Case {
    const char* name;
    const char* body;
    std::vector<std::string> types;
    const char* stem;
    const char* inHTML;
    const char* notInHTML;
  } cases[] = {
      {"not json",
       "type=news",
       {"executive_brief"},
       "ORVANTA_executive-brief_",
       "<title>Chair Executive Funding Brief</title>",
       "Relevant faculty"},
      {"news",
       R"({"type":"news_brief"})",
       {"news_brief"},
       "ORVANTA_news-brief_",
       "Funding News &amp; Forecast Brief",
       "Light &amp; Matter"},
      {"unknown kind lists every current opportunity",
       R"({"type":"mystery"})",
       {"mystery"},
       "ORVANTA_mystery_",
       "<h1>Orvanta Report</h1>",
       "Long Gone"},
      {"no type",
       R"({"other":1})",
       {""},
       "ORVANTA_report_",
       "<h1>Orvanta Report</h1>",
       "Long Gone"},
      {"calendar",
       R"({"type":"deadline_calendar"})",
       {"deadline_calendar", "ICS calendar"},
       "ORVANTA_deadline-calendar_",
       "Deadline &amp; Preliminary Proposal Calendar",
       "Undated"},
      {"digest",
       R"({"type":"faculty_digest"})",
       {"faculty_digest", "CSV"},
       "ORVANTA_faculty-digest_",
       "<h2>Ada Byron</h2>",
       "Cy Dorn</h2>"},
      {"departments",
       R"({"type":"department_portfolio"})",
       {"department_portfolio", "CSV"},
       "ORVANTA_department-portfolio_",
       "<h2>Chemistry</h2>",
       "History"},
      {"portfolio",
       R"({"type":"opportunity_portfolio"})",
       {"opportunity_portfolio", "CSV"},
       "ORVANTA_opportunity-portfolio_",
       "Slash Date",
       "Long Gone"},
  };
  // All cases share one app, so the stored list grows from case to case. Their stems differ, which
  // is why no name needs a numeric suffix even though the clock stands still.
  for (const Case& c : cases) {
    Reply reply = post(c.body);
    ASSERT_EQ(reply.status, 200) << c.name << reply.body;
    auto entries = replyEntries(reply.body);
    // Must stop the test on a mismatch, since the lines below index both lists by the same
    // position.
    ASSERT_EQ(entries.size(), c.types.size()) << c.name;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].type, c.types[i]) << c.name;
      EXPECT_TRUE(entries[i].name.starts_with(c.stem)) << c.name << entries[i].name;
      EXPECT_EQ(entries[i].url, "/reports/" + entries[i].name) << c.name;
    }
    // 09:05:09 is the fixed instant in Chicago time, not UTC.
    EXPECT_TRUE(entries[0].name.ends_with("_2026-03-04_090509.html")) << entries[0].name;
    std::string html = served(entries[0].url);
    EXPECT_NE(html.find(c.inHTML), std::string::npos) << c.name;
    EXPECT_EQ(html.find(c.notInHTML), std::string::npos) << c.name;
    for (std::size_t i = 1; i < entries.size(); ++i) {
      EXPECT_FALSE(served(entries[i].url).empty()) << c.name;
    }
    // Newest first, the whole reply at the front of the list.
    auto list = stored();
    // At least as many, not equal: entries of the earlier cases follow behind the new ones.
    ASSERT_GE(list.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(list[i].Name, entries[i].name);
  }
}

TEST_F(ReportRoute, OtherMethodsAreRefused) {
  Reply reply = test_support::callRoute(router, "GET", "/api/report");
  // The path is known and only the method is wrong, hence 405 and not 404.
  EXPECT_EQ(reply.status, 405);
  EXPECT_EQ(reply.body, "POST required\n");
}

// The clock stands still: every report falls into the same second, so each
// needs a stem of its own.
TEST_F(ReportRoute, SameSecondReportsKeepTheirOwnFiles) {
  Reply first = post(R"({"type":"deadline_calendar"})");
  Reply second = post(R"({"type":"deadline_calendar"})");
  auto a = replyEntries(first.body), b = replyEntries(second.body);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(a[0].name, "ORVANTA_deadline-calendar_2026-03-04_090509.html");
  // The suffix belongs to the whole report: the second HTML file and its calendar both carry -2,
  // so the pair stays recognizable.
  EXPECT_EQ(b[0].name, "ORVANTA_deadline-calendar_2026-03-04_090509-2.html");
  EXPECT_EQ(b[1].name, "ORVANTA_deadline-calendar_2026-03-04_090509-2.ics");
  EXPECT_NE(served(a[0].url).find("<html"), std::string::npos);
  EXPECT_NE(served(b[0].url).find("<html"), std::string::npos);
  EXPECT_NE(served(b[1].url).find("BEGIN:VCALENDAR"), std::string::npos);
}

TEST_F(ReportRoute, SixtyNewestEntriesStay) {
  std::string first;
  // An empty body makes one HTML entry per post. All 61 share a second, so the names run from no
  // suffix through -2 up to -61.
  for (int i = 0; i < 61; ++i) {
    Reply reply = post("");
    ASSERT_EQ(reply.status, 200) << i;
    if (i == 0) first = replyEntries(reply.body)[0].name;
  }
  auto list = stored();
  ASSERT_EQ(list.size(), 60u);
  // Newest first: -61 leads and -2 is last, so the one dropped is the first report, which has no
  // suffix.
  EXPECT_TRUE(list[0].Name.ends_with("-61.html")) << list[0].Name;
  EXPECT_TRUE(list[59].Name.ends_with("-2.html")) << list[59].Name;
  // Dropped from the list, the oldest file stays on disk; the list was saved.
  EXPECT_TRUE(fs::exists(dir.path() / "reports" / first));
  EXPECT_NE(readFile(dir / "state.json").find(list[0].Name), std::string::npos);
}

TEST_F(ReportRoute, UnwritableHTMLAnswers500AndRecordsNothing) {
  {
    test_support::RefusedWrites refused(dir.path() / "reports");
    // If writes still went through, the checks below would say nothing about the error path, so
    // the test stops here.
    ASSERT_TRUE(refused.refusing());
    Reply reply = post(R"({"type":"faculty_digest"})");
    EXPECT_EQ(reply.status, 500);
    EXPECT_NE(reply.body.find("Permission denied"), std::string::npos) << reply.body;
  }
  // Checked after the inner block, when the refusal has ended and the folder can be read as usual.
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(fs::is_empty(dir.path() / "reports"));
}

TEST_F(ReportRoute, ARemovedReportsFolderIsMadeAgain) {
  // SetUp made the folder, so this stands for one that disappears while the program is running.
  fs::remove_all(dir.path() / "reports");
  Reply reply = post(R"({"type":"news_brief"})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_FALSE(served(replyEntries(reply.body)[0].url).empty());
}

// A folder with room for the report but not for the state: the 500 means
// nothing changed, so the entries are taken back and their files removed,
// and the next unrelated save does not store them.
TEST_F(ReportRoute, FailedSaveAnswers500AndLeavesNothingBehind) {
  // Each case breaks saving in its own way. An error from the write gets the "save state: " prefix
  // in the reply, while a refusal is passed on as its own text.
  struct Case {
    const char* name;
    std::function<void()> breakSaves;
    std::string reply;
  } cases[] = {
      {"the disk is full",
       [this] {
         app.beforeStateWrite = [] {
           return Status(fail("write state.json: No space left on device"));
         };
       },
       "save state: write state.json: No space left on device\n"},
      {"state.json may not be replaced",
       [this] {
         writeFile(dir.path() / "state.json", "{}");
         app.saveRefusal = "state.json was written by a newer version";
       },
       "state.json was written by a newer version\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.breakSaves();
    // The first two kinds write a second file and the third writes HTML only, so taking back is
    // tested for both sizes of reply.
    for (const char* kind : {"deadline_calendar", "faculty_digest", "news_brief"}) {
      Reply reply = post(std::string(R"({"type":")") + kind + R"("})");
      EXPECT_EQ(reply.status, 500) << kind;
      EXPECT_EQ(reply.body, c.reply) << kind;
    }
    EXPECT_TRUE(stored().empty());
    EXPECT_TRUE(fs::is_empty(dir.path() / "reports"));
    // Both settings are reset whichever one the case used, so the next case and the final save
    // start from working saves.
    app.beforeStateWrite = nullptr;
    app.saveRefusal.clear();
  }
  ASSERT_TRUE(save(app));
  // The save now succeeds, so a leftover entry in memory would have reached the file.
  EXPECT_EQ(readFile(dir / "state.json").find("ORVANTA_"), std::string::npos);
}

TEST_F(ReportRoute, OverLongKindIsRefusedBeforeAnyFileIsWritten) {
  // One character over the limit of 2,000.
  Reply reply = post(R"({"type":")" + std::string(2001, 'k') + R"("})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body, "type is too long (2,000 character maximum)\n");
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(fs::is_empty(dir.path() / "reports"));
}

TEST_F(ReportRoute, LongKindsKeepLegalFileNames) {
  // Within the limit for a type but too long for a file name on common file systems, so the stem
  // keeps 80 characters and the full name comes to 111.
  Reply reply = post(R"({"type":")" + std::string(600, 'k') + R"("})");
  ASSERT_EQ(reply.status, 200) << reply.body;
  auto entries = replyEntries(reply.body);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "ORVANTA_" + std::string(80, 'k') + "_2026-03-04_090509.html");
}

}  // namespace
}  // namespace orvanta
