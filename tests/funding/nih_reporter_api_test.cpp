/*
 * Runs the NIH RePORTER search client against a local fake server and checks what it sends, how it
 * pages, when it retries and when it reports an incomplete result. The fixture points the service
 * at the fake and replaces both waits with hooks that write down the requested time and return at
 * once. A test loads projects or queues replies, calls search(), then compares the pages with the
 * requests and pauses recorded. Errors come back next to the results already read, so many cases
 * check both.
 */
#include "funding/nih_reporter_api.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

#include "core/services.hpp"
#include "funding/json_retry.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_nih_reporter.hpp"

namespace orvanta {
namespace {

using fake::FakeNIHReporter;
using fake::FakeReply;

// Each test gets a new fixture, and with it a new server, stop source and set of records. The
// hooks and the service origin are set through free functions and outlive the fixture unless
// TearDown takes them back.
class NIHReporterAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::NihReporterApi, server.origin());
    // Returning true tells the retry layer that the wait ran its course, so it goes on to the next
    // attempt without real time passing.
    setJSONRetryWaitForTesting([this](const Context&, std::chrono::nanoseconds d) {
      retryWaits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
      return true;
    });
    setNIHPageWaitForTesting([this](const Context& ctx, std::chrono::nanoseconds d) {
      pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
      // The stop is requested before the context is asked, so the same pause that triggers it also
      // returns false, as a wait cut short by cancellation would.
      if (cancelOnPause) stop.request_stop();
      return !ctx.cancelled();
    });
  }
  void TearDown() override {
    // Both hooks capture this and must be gone before the fixture is destroyed.
    setNIHPageWaitForTesting(nullptr);
    setJSONRetryWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
  }

  NIHPages search(const nihSearchCriteria& criteria) {
    // The fetcher's context carries the fixture's stop token; without it a stop requested in the
    // pause hook would not reach the search.
    Fetcher fetcher(Context(stop.get_token()));
    return fetchNIHSearchPages(fetcher, criteria,
                               [this](int done, int total) { progress.emplace_back(done, total); });
  }
  std::size_t requests() const { return server.count("POST", FakeNIHReporter::kPath); }

  fake::FakeServer server;
  // Built on the server, so it has to be declared after it: members are constructed in order of
  // declaration and destroyed in reverse.
  FakeNIHReporter nih{server};
  std::stop_source stop;
  bool cancelOnPause = false;
  std::vector<long long> pauses;
  std::vector<long long> retryWaits;
  std::vector<std::pair<int, int>> progress;
};

TEST_F(NIHReporterAPITest, SendsTheDocumentedBodyAndReadsTheResults) {
  nih.addProject(
      {.applId = 10987654,
       .projectNum = "5R01GM123456-03",
       .coreProjectNum = "R01GM123456",
       .title = "Cell signalling",
       .awardAmount = 350000,
       .fiscalYear = 2024,
       .startDate = "2022-09-01T00:00:00",
       .endDate = "2026-08-31T00:00:00",
       .orgName = "QRU",
       .investigators = {{.profileId = 777, .fullName = "Ada B Lovelace", .contact = true},
                         {.profileId = 0, .firstName = "Alan", .lastName = "Turing"}},
       .abstract = "Signals",
       .activityCode = "R01"});
  // The spaces around the name are there to be trimmed: the body expected below holds "Ada
  // Lovelace" without them.
  NIHPages pages = search(nihNameCriteria("  Ada Lovelace "));
  ASSERT_FALSE(pages.error) << pages.error->text();
  ASSERT_EQ(pages.results.size(), 1u);
  const nihProjectResult& r = pages.results[0];
  EXPECT_EQ(r.ApplID, 10987654);
  EXPECT_EQ(r.CoreProjectNum, "R01GM123456");
  EXPECT_EQ(r.AwardAmount, 350000);
  EXPECT_EQ(r.Organization.OrgName, "QRU");
  ASSERT_EQ(r.PrincipalInvestigators.size(), 2u);
  EXPECT_TRUE(r.PrincipalInvestigators[0].IsContactPI);
  // The second investigator was added without a full name, so the name has to be put together from
  // its first and last name.
  EXPECT_EQ(nihInvestigatorName(r.PrincipalInvestigators[1]), "Alan Turing");

  auto sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  // The body is compared as one string, so a change in the order of the members or of the included
  // fields fails here too.
  EXPECT_EQ(sent[0].body,
            R"({"criteria":{"pi_names":[{"any_name":"Ada Lovelace"}]},"include_fields":["ApplId",)"
            R"("FiscalYear","ProjectNum","CoreProjectNum","ProjectTitle","AwardAmount",)"
            R"("ProjectStartDate","ProjectEndDate","Organization","PrincipalInvestigators",)"
            R"("AbstractText","AgencyIcAdmin","ActivityCode"],"offset":0,"limit":500,)"
            R"("sort_field":"project_start_date","sort_order":"desc"})");
  // The second argument is the offset. With a limit of 500, 500 is where the second full page
  // begins, and the rest of the body stays as on the first page.
  EXPECT_EQ(nihSearchBody(nihProfileCriteria({3, 17}), 500),
            R"({"criteria":{"pi_profile_ids":[3,17]},"include_fields":["ApplId","FiscalYear",)"
            R"("ProjectNum","CoreProjectNum","ProjectTitle","AwardAmount","ProjectStartDate",)"
            R"("ProjectEndDate","Organization","PrincipalInvestigators","AbstractText",)"
            R"("AgencyIcAdmin","ActivityCode"],"offset":500,"limit":500,)"
            R"("sort_field":"project_start_date","sort_order":"desc"})");
}

TEST_F(NIHReporterAPITest, PagesUpToTheOffsetLimit) {
  struct Case {
    const char* name;
    std::size_t available;
    std::size_t requests;
    std::size_t results;
    std::string error;
  };
  // With 500 results a page, 501 take two requests and 15,000 take 30, the last at offset 14,500.
  // The 15,001st would need offset 15,000, past the limit of 14,999, so the search returns the
  // first 15,000 together with an error.
  const std::vector<Case> cases = {
      {"one short page", 3, 1, 3, ""},
      {"two pages", 501, 2, 501, ""},
      {"exactly 15,000", 15'000, 30, 15'000, ""},
      {"15,001", 15'001, 30, 15'000,
       "NIH RePORTER query returned more than its 14,999-offset limit"},
  };
  for (const Case& c : cases) {
    // The records belong to the fixture and not to the case, so they are emptied before each
    // search; otherwise the counts would add up over the table.
    server.clearRequests();
    pauses.clear();
    progress.clear();
    nih.generateResults(c.available);
    NIHPages pages = search(nihProfileCriteria({1}));
    EXPECT_EQ(pages.error ? pages.error->text() : "", c.error) << c.name;
    EXPECT_EQ(pages.results.size(), c.results) << c.name;
    EXPECT_EQ(requests(), c.requests) << c.name;
    // A pause between pages, none before the first or after the last.
    EXPECT_EQ(pauses, std::vector<long long>(c.requests - 1, 1050)) << c.name;
    // Progress is reported once a page. The ASSERT guards the back() that follows, which must not
    // be called on an empty vector.
    ASSERT_EQ(progress.size(), c.requests) << c.name;
    EXPECT_EQ(progress.back(),
              std::make_pair(static_cast<int>(c.results), static_cast<int>(c.available)))
        << c.name;
  }
  // Not cleared in the loop, so this covers all the cases: the pause between pages is kept apart
  // from the wait before a retry.
  EXPECT_TRUE(retryWaits.empty());
}

// A search that ends on an empty page before the promised total saw less
// than there is: the ledger must not read the projects it missed as gone.
TEST_F(NIHReporterAPITest, AnEmptyPageBeforeThePromisedTotalIsAShortfall) {
  std::vector<fake::NIHProject> three;
  for (std::int64_t id = 1; id <= 3; ++id) three.push_back({.applId = id, .orgName = "QRU"});
  const auto page = [](const std::vector<fake::NIHProject>& results, long long total,
                       long long offset) {
    // The total is the promise the search is held to. It is set apart from the number of projects
    // given, which lets a reply promise more than it delivers.
    return FakeReply::json(FakeNIHReporter::replyBody(results, total, offset, 500));
  };
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::size_t results;
    std::string error;  // empty: complete
  };
  const std::vector<Case> cases = {
      {"page 2 empty, 5 promised",
       {page(three, 5, 0), page({}, 5, 3)},
       3,
       "NIH RePORTER enumerated 3 of 5 promised projects: a page came back empty before the "
       "end"},
      {"first page empty, 4 promised",
       {page({}, 4, 0)},
       0,
       "NIH RePORTER enumerated 0 of 4 promised projects: a page came back empty before the end"},
      {"everything delivered",
       {page(three, 5, 0),
        page({{.applId = 4, .orgName = "QRU"}, {.applId = 5, .orgName = "QRU"}}, 5, 3)},
       5,
       ""},
      {"nothing promised, nothing sent", {page({}, 0, 0)}, 0, ""},
  };
  for (const Case& c : cases) {
    // The replies are used up in order, one for each page asked for, so the second entry answers
    // the request after the first three projects.
    nih.failNextProfileSearch(c.replies);
    NIHPages pages = search(nihProfileCriteria({1}));
    EXPECT_EQ(pages.error ? pages.error->text() : "", c.error) << c.name;
    EXPECT_EQ(pages.results.size(), c.results) << c.name;
  }
}

// Every kind of reply a search can meet: only one that holds its results and
// meta.total is believed, results are counted once each against the promise,
// and no reply keeps a search paging for ever.
TEST_F(NIHReporterAPITest, RepliesAreBelievedOnlyWhenTheyHoldWhatAReplyMust) {
  // The range leaves out its upper end: projects(1, 4) gives the ids 1, 2 and 3.
  const auto projects = [](std::int64_t from, std::int64_t to) {
    std::vector<fake::NIHProject> out;
    for (std::int64_t id = from; id < to; ++id) out.push_back({.applId = id, .orgName = "QRU"});
    return out;
  };
  const auto page = [](const std::vector<fake::NIHProject>& results, long long total) {
    return FakeReply::json(FakeNIHReporter::replyBody(results, total, 0, 500));
  };
  // A reply that can't be believed is asked for again, up to three attempts in all, so three
  // copies are needed before the error comes out.
  const auto thrice = [](FakeReply reply) { return std::vector<FakeReply>(3, reply); };
  // 70 replies are ten more than the bound of 60 pages, so the search must stop by its own count
  // and not because the queue ran dry. Each page brings one new id, which keeps the check for
  // repeated pages from ending it sooner.
  std::vector<FakeReply> oneNewAPage;
  for (std::int64_t id = 1; id <= 70; ++id)
    oneNewAPage.push_back(page(projects(id, id + 1), 200'001));
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::size_t results;
    std::size_t requests;
    std::string error;  // empty: complete
  };
  // A malformed reply costs three requests and leaves no results, while one followed by a good
  // reply costs two and no error. A page that repeats ids 1 to 3 ends the search at once with 3
  // results, not 6. A total of 0 promises nothing, so projects that come with it are kept and the
  // search is complete.
  const std::vector<Case> cases = {
      {"{}", thrice(FakeReply::json("{}")), 0, 3, "NIH RePORTER answered without results or meta"},
      {"{} once, then the answer", {FakeReply::json("{}"), page(projects(1, 4), 3)}, 3, 2, ""},
      {"results missing", thrice(FakeReply::json(R"({"meta":{"total":3}})")), 0, 3,
       "NIH RePORTER answered without results"},
      {"results null", thrice(FakeReply::json(R"({"meta":{"total":3},"results":null})")), 0, 3,
       "NIH RePORTER answered without results"},
      {"meta missing while results come", thrice(FakeReply::json(R"({"results":[{"appl_id":1}]})")),
       0, 3, "NIH RePORTER answered without meta"},
      {"repeated page, 5 promised",
       {page(projects(1, 4), 5), page(projects(1, 4), 5)},
       3,
       2,
       "NIH RePORTER enumerated 3 of 5 promised projects: a page brought only projects already "
       "received"},
      {"repeated page, 200,001 promised",
       {page(projects(1, 4), 200'001), page(projects(1, 4), 200'001)},
       3,
       2,
       "NIH RePORTER enumerated 3 of 200001 promised projects: a page brought only projects "
       "already received"},
      {"total 0 while results come", {page(projects(1, 4), 0)}, 3, 1, ""},
      {"one new project a page under 200,001 promised", oneNewAPage, 60, 60,
       "NIH RePORTER enumerated 60 of 200001 promised projects: the search stopped at its bound "
       "of 60 pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    // The case's name is also the investigator searched for, so the queued replies and the search
    // below must use the same string.
    nih.failNextNameSearch(c.name, c.replies);
    NIHPages pages = search(nihNameCriteria(c.name));
    EXPECT_EQ(pages.error ? pages.error->text() : "", c.error);
    EXPECT_EQ(pages.results.size(), c.results);
    EXPECT_EQ(requests(), c.requests);
  }
}

TEST_F(NIHReporterAPITest, CancelDuringThePauseKeepsWhatWasRead) {
  // 1200 results would take three pages. The stop comes in the pause after the first, which leaves
  // 500 results and one request.
  nih.generateResults(1200);
  cancelOnPause = true;
  NIHPages pages = search(nihProfileCriteria({1}));
  ASSERT_TRUE(pages.error);
  EXPECT_TRUE(pages.error->isCancelled());
  EXPECT_EQ(pages.results.size(), 500u);
  EXPECT_EQ(requests(), 1u);
}

TEST_F(NIHReporterAPITest, RetriesThroughTheSharedJSONLayer) {
  struct Case {
    const char* name;
    std::vector<FakeReply> replies;
    std::string error;  // empty: success
    std::size_t requests;
  };
  // A 429 and a 500 are tried again, a 400 is not. After the single 429 the queue is empty and the
  // fake answers from its own projects. The error text carries the status and the body with its
  // outer white space trimmed.
  const std::vector<Case> cases = {
      {"429 then 200", {FakeReply::text("slow down", 429)}, "", 2},
      {"500 three times",
       {FakeReply::text(" overloaded\n", 500), FakeReply::text(" overloaded\n", 500),
        FakeReply::text(" overloaded\n", 500)},
       "HTTP 500: overloaded",
       3},
      {"400 at once",
       {FakeReply::json("{\"error\":\"bad\"}", 400)},
       "HTTP 400: {\"error\":\"bad\"}",
       1},
  };
  // Profile id 9 is the one the cases search for, so a search that gets past its failures finds
  // exactly this project.
  nih.addProject({.applId = 5,
                  .coreProjectNum = "R01X",
                  .orgName = "QRU",
                  .investigators = {{.profileId = 9, .fullName = "Ada Lovelace"}}});
  for (const Case& c : cases) {
    server.clearRequests();
    nih.failNextProfileSearch(c.replies);
    NIHPages pages = search(nihProfileCriteria({9}));
    EXPECT_EQ(pages.error ? pages.error->text() : "", c.error) << c.name;
    EXPECT_EQ(pages.results.size(), c.error.empty() ? 1u : 0u) << c.name;
    EXPECT_EQ(requests(), c.requests) << c.name;
  }
}

TEST_F(NIHReporterAPITest, UndecodableBodyFailsAfterThreeAttempts) {
  // The replies have status 200 and claim to be JSON, so it is the decoding that fails; such a
  // failure is retried like a 500.
  nih.failNextNameSearch(
      "Ada Lovelace", {FakeReply::json("<html>busy</html>"), FakeReply::json("<html>busy</html>"),
                       FakeReply::json("<html>busy</html>")});
  NIHPages pages = search(nihNameCriteria("Ada Lovelace"));
  ASSERT_TRUE(pages.error);
  EXPECT_TRUE(pages.error->text().starts_with("decode NIH RePORTER reply: "))
      << pages.error->text();
  EXPECT_EQ(requests(), 3u);

  // A member of the wrong type is as undecodable as a broken body.
  server.clearRequests();
  nih.failNextNameSearch(
      "Ada Lovelace",
      std::vector<FakeReply>(3, FakeReply::json(R"({"results":[{"appl_id":"x"}]})")));
  pages = search(nihNameCriteria("Ada Lovelace"));
  ASSERT_TRUE(pages.error);
  // The message has to name the member that did not fit, so that a change in the service's format
  // can be traced.
  EXPECT_NE(pages.error->text().find("appl_id"), std::string::npos) << pages.error->text();
}

TEST(NIHReporterNames, InvestigatorNameAndProjectKey) {
  // White space is trimmed at the ends only; the two spaces inside a full name stay as they came.
  EXPECT_EQ(nihInvestigatorName({.FullName = "  Ada  Lovelace "}), "Ada  Lovelace");
  EXPECT_EQ(nihInvestigatorName({.FirstName = " Ada", .MiddleName = "", .LastName = "Lovelace "}),
            "Ada Lovelace");
  EXPECT_EQ(nihInvestigatorName({.FirstName = "Ada", .MiddleName = "B", .LastName = "Lovelace"}),
            "Ada B Lovelace");

  struct Case {
    nihProjectResult result;
    std::string key;
  } cases[] = {
      {{.ApplID = 1, .ProjectNum = "5R01A-02", .CoreProjectNum = " R01A "}, "R01A"},
      {{.ApplID = 1, .ProjectNum = " 5R01A-02 ", .CoreProjectNum = " "}, "5R01A-02"},
      {{.ApplID = 42}, "42"},
  };
  // The key is the core project number, then the project number, then the application id. A field
  // holding nothing but spaces counts as empty, and the key is trimmed, so " R01A " and "R01A"
  // fall into one group.
  for (const Case& c : cases) EXPECT_EQ(nihProjectKey(c.result), c.key);
}

}  // namespace
}  // namespace orvanta
