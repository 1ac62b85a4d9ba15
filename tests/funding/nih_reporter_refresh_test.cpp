/*
 * Runs the NIH refresh against a fake server held by the fixture and checks the records,
 * statistics, progress and error text it returns. A test first files projects or queues failing
 * replies on the fake, then calls the refresh, which searches each placed person by name and then
 * searches the profile ids those replies taught. Results are compared as short strings built from
 * the records and from the request bodies the server kept. Waits and the clock are replaced, so
 * retries cost no time and a status does not depend on the day of the run.
 */
#include "funding/nih_reporter_refresh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "funding/json_retry.hpp"
#include "funding/nih_world.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_nih_reporter.hpp"

namespace orvanta {
namespace {

using fake::FakeNIHReporter;
using fake::FakeReply;
using fake::NIHInvestigator;
using fake::NIHProject;

// End dates are judged against this moment, so the default end of 2027-08-31 is still running.
constexpr const char* kNow = "2026-06-01T12:00:00Z";

// A profile of 0 stands for an investigator whose profile id NIH does not give.
NIHInvestigator pi(std::string name, std::int64_t profile = 0) {
  return {.profileId = profile, .fullName = std::move(name)};
}

NIHProject project(std::int64_t appl, std::string core, std::int64_t year, std::int64_t amount,
                   std::string org, std::vector<NIHInvestigator> pis) {
  // Braced initializers are evaluated in order, so projectNum reads core before the next member
  // moves it away. For core R01A and year 2024 the number is "5R01A-04".
  return {.applId = appl,
          .projectNum = "5" + core + "-0" + std::to_string(year % 10),
          .coreProjectNum = std::move(core),
          .title = "Project " + std::to_string(appl),
          .awardAmount = amount,
          .fiscalYear = year,
          .startDate = "2023-09-01T00:00:00",
          .endDate = "2027-08-31T00:00:00",
          .orgName = std::move(org),
          .investigators = std::move(pis)};
}

// "key:amount[links]" per record, in order.
std::string summary(const std::vector<FundedProject>& records) {
  std::string out;
  for (const FundedProject& p : records) {
    std::string links;
    for (const auto& l : p.Faculty) {
      links += (links.empty() ? "" : ",") + l.FacultyID + "/" + std::to_string(l.Confidence);
      // The source id is written only when the link has one, which tells a profile match such as
      // ada/100#55 from a name match such as alan/98.
      if (!l.SourcePersonID.empty()) links += "#" + l.SourcePersonID;
    }
    // Every record ends with a space, so expected strings do too, and no records give an empty
    // string.
    out += p.AwardNumber + ":" + std::to_string(p.AwardAmount) + "[" + links + "] ";
  }
  return out;
}

// GoogleTest builds a new fixture object for each test, so roster, server and steps start fresh.
// The origin, waits and clock are set through free functions outside the object and have to be
// undone in TearDown, or they would reach later tests.
class NIHRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::NihReporterApi, server.origin());
    // Returning true at once lets the retries go ahead without sleeping.
    setJSONRetryWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    // Reports false once the context is cancelled, so skipping the sleep does not hide a
    // cancellation.
    setNIHPageWaitForTesting(
        [](const Context& ctx, std::chrono::nanoseconds) { return !ctx.cancelled(); });
    clock::setFixed(*parseRFC3339(kNow));
  }
  void TearDown() override {
    setNIHPageWaitForTesting(nullptr);
    setJSONRetryWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // Each call has its own Fetcher, so a second refresh learns of the first only through prior. The
  // steps list is not cleared between calls.
  NIHRefreshResult refresh(const std::vector<FundedProject>& prior = {}) {
    Fetcher fetcher;
    return fetchNIHFundedProjectsWithStats(
        fetcher, state.Faculty, prior,
        [this](int done, int total) { steps.emplace_back(done, total); }, state);
  }
  // The any_name of every name search, and the profile ids of every profile search.
  std::vector<std::string> searches() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) {
      // The needle is 12 characters long, so adding 12 lands on the first letter of the name,
      // which runs to the next quote.
      auto at = r.body.find("\"any_name\":\"");
      if (at != std::string::npos) {
        at += 12;
        out.push_back(r.body.substr(at, r.body.find('"', at) - at));
      } else {
        at = r.body.find("\"pi_profile_ids\":");
        // The key with its colon is 17 characters. Taking one character fewer off the length keeps
        // the closing bracket, giving "[55]". A body without any_name is taken to be a profile
        // search.
        out.push_back(r.body.substr(at + 17, r.body.find(']', at) - at - 16));
      }
    }
    return out;
  }

  State state = test_support::nihWorld();
  // Must stay above nih, which is constructed from it: members are built in declaration order.
  fake::FakeServer server;
  FakeNIHReporter nih{server};
  std::vector<std::pair<int, int>> steps;
};

// Covers a full run. Ada's two fiscal years merge into one record of 300 + 320 = 620, although her
// rows come back from both searches, and rows filed under an organization other than the person's
// own are rejected.
TEST_F(NIHRefreshTest, SearchesPeopleThenTheirProfilesAndKeepsTheirOwnInstitutionsProjects) {
  // Ada: two fiscal years of one project (the later one also found by her
  // profile), and a project from her former employer.
  nih.addProject(project(101, "R01A", 2024, 300, "QRU", {pi("Ada Lovelace", 55)}));
  nih.addProject(project(102, "R01A", 2025, 320, "QRU", {pi("Ada Lovelace", 55)}));
  nih.addProject(project(103, "R01OLD", 2019, 900, "Tech Institute", {pi("Ada Lovelace", 55)}));
  nih.addProject(project(104, "R03X", 2020, 50, "Elsewhere College", {pi("Ada Lovelace")}));
  // Alan co-leads with someone off the roster; he has no profile id.
  nih.addProject(project(201, "R21T", 2025, 40, "QRU", {pi("Joan Clarke", 77), pi("Alan Turing")}));
  // Grace, at her own institution, without a profile id.
  nih.addProject(project(301, "K99G", 2025, 10, "Tech Institute", {pi("Grace Hopper")}));
  // Lost is never searched.
  nih.addProject(project(401, "R01L", 2025, 10, "QRU", {pi("Lost Person")}));

  const auto result = refresh();
  ASSERT_FALSE(result.error) << result.error->text();
  // Ada's link comes from the profile id her name search taught.
  EXPECT_EQ(summary(result.records), "R01A:620[ada/100#55] R21T:40[alan/98] K99G:10[grace/98] ");
  // Names go in roster order and the profile search comes last, since its ids are known only after
  // the name replies.
  EXPECT_EQ(searches(),
            (std::vector<std::string>{"Ada Lovelace", "Alan Turing", "Grace Hopper", "[55]"}));
  // Three of the four people: the college of the fourth points to an institution that is not
  // loaded.
  EXPECT_EQ(result.stats.FacultyQueries, 3);
  EXPECT_EQ(result.stats.InstitutionsCovered, 2);
  EXPECT_EQ(result.stats.ProfileQueries, 1);
  EXPECT_EQ(result.stats.FacultyWithProfiles, 1);
  // 103 and 104 by name, 103 again by profile.
  EXPECT_EQ(result.stats.RejectedWrongOrgRows, 3);
  // The total is 4 from the first report on and does not grow when a profile id turns up.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
}

TEST_F(NIHRefreshTest, NoProfileIDMeansNoProfileSearch) {
  nih.addProject(project(301, "K99G", 2025, 10, "Tech Institute", {pi("Grace Hopper")}));
  const auto result = refresh();
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(summary(result.records), "K99G:10[grace/98] ");
  EXPECT_EQ(result.stats.ProfileQueries, 0);
  EXPECT_EQ(result.stats.FacultyWithProfiles, 0);
  // One request for each name search and nothing after them.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(NIHRefreshTest, ALearnedProfileFindsProjectsFiledUnderAnotherSpelling) {
  nih.addProject(project(101, "R01A", 2024, 300, "QRU", {pi("Ada Lovelace", 55)}));
  const auto first = refresh();
  ASSERT_FALSE(first.error) << first.error->text();
  EXPECT_EQ(summary(first.records), "R01A:300[ada/100#55] ");

  // A project under her other name appears; this time her name search fails,
  // yet the profile id kept in the ledger still finds both projects.
  nih.addProject(project(501, "R35K", 2026, 700, "QRU", {pi("Augusta A. King", 55)}));
  // Three failures use up the attempts for one request, so the error reaches the result.
  nih.failNextNameSearch("Ada Lovelace", std::vector<FakeReply>(3, FakeReply::text("down", 503)));
  // Forgets the first run's requests, so searches() shows the second run alone.
  server.clearRequests();
  const auto second = refresh(first.records);
  // Error and records are both set here: a failed search is a warning and does not discard what
  // the others found.
  ASSERT_TRUE(second.error);
  EXPECT_EQ(second.error->text(),
            "NIH returned 2 verified faculty/institution project records with query warnings: "
            "Ada Lovelace: HTTP 503: down");
  EXPECT_EQ(summary(second.records), "R01A:300[ada/100#55] R35K:700[ada/100#55] ");
  EXPECT_EQ(searches().back(), "[55]");
}

// An end date beyond the nanosecond clock's 1677-2262 keeps its day in the
// ledger, and the status follows from it; year 0000 is no date.
TEST_F(NIHRefreshTest, FarEndDatesKeepTheirDayAndStatus) {
  struct Case {
    const char* end;
    const char* storedEnd;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"0001-03-31T00:00:00Z", "0001-03-31", "Completed"},
      {"1600-03-31T00:00:00Z", "1600-03-31", "Completed"},
      {"1677-03-31T00:00:00", "1677-03-31", "Completed"},
      {"1678-03-31T00:00:00Z", "1678-03-31", "Completed"},
      {"2261-03-31T00:00:00Z", "2261-03-31", "Active"},
      {"2262-03-31T00:00:00", "2262-03-31", "Active"},
      {"2290-03-31T00:00:00Z", "2290-03-31", "Active"},
      {"9999-12-31T23:59:59Z", "9999-12-31", "Active"},
      {"0000-03-31T00:00:00Z", "0000-03-31T00:00:00Z", "Active"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case has its own core number, since rows sharing one would merge into a single record.
    NIHProject p = project(static_cast<std::int64_t>(600 + i), "R01Y" + std::to_string(i), 2025, 10,
                           "QRU", {pi("Ada Lovelace", 55)});
    p.endDate = cases[i].end;
    nih.addProject(p);
  }
  const auto result = refresh();
  ASSERT_FALSE(result.error) << result.error->text();
  ASSERT_EQ(result.records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].end);
    // Looked up by award number, so the check does not rest on the order of the records.
    auto record =
        std::ranges::find(result.records, "R01Y" + std::to_string(i), &FundedProject::AwardNumber);
    ASSERT_NE(record, result.records.end());
    EXPECT_EQ(record->EndDate, cases[i].storedEnd);
    EXPECT_EQ(record->Status, cases[i].status);
  }
}

TEST_F(NIHRefreshTest, AFailedPersonSearchDropsEverythingItRead) {
  nih.addProject(project(201, "R21T", 2025, 40, "QRU", {pi("Alan Turing", 88)}));
  nih.addProject(project(301, "K99G", 2025, 10, "Tech Institute", {pi("Grace Hopper")}));
  // Alan's first page arrives, the second fails: the first page counts for
  // nothing, not even the profile id it shows.
  std::vector<FakeReply> replies = {FakeReply::json(FakeNIHReporter::replyBody(
      {project(201, "R21T", 2025, 40, "QRU", {pi("Alan Turing", 88)})}, 2, 0, 500))};
  // Keeps the good first page and appends three copies of the failure, enough to exhaust the
  // attempts for the second page.
  replies.resize(4, FakeReply::text(" overloaded ", 500));
  nih.failNextNameSearch("Alan Turing", replies);
  nih.failNextProfileSearch({FakeReply::text("x", 500)});  // unused: no profile id was learned

  const auto result = refresh();
  ASSERT_TRUE(result.error);
  // The reply body " overloaded " appears in the warning without its outer spaces.
  EXPECT_EQ(result.error->text(),
            "NIH returned 1 verified faculty/institution project records with query warnings: "
            "Alan Turing: HTTP 500: overloaded");
  EXPECT_EQ(summary(result.records), "K99G:10[grace/98] ");
  EXPECT_EQ(result.stats.ProfileQueries, 0);
  // A search that failed still counts as a query.
  EXPECT_EQ(result.stats.FacultyQueries, 3);
}

TEST_F(NIHRefreshTest, AFailedProfileSearchIsAWarning) {
  nih.addProject(project(101, "R01A", 2024, 300, "QRU", {pi("Ada Lovelace", 55)}));
  // Status 200 with cut-off JSON: a reply that cannot be decoded fails the search just as an HTTP
  // error does.
  nih.failNextProfileSearch(std::vector<FakeReply>(3, FakeReply::json("{\"meta\":", 200)));
  const auto result = refresh();
  ASSERT_TRUE(result.error);
  // Only the start is compared, because the rest is the decoder's own message.
  EXPECT_TRUE(result.error->text().starts_with(
      "NIH returned 1 verified faculty/institution project records with query warnings: "
      "verified PI profile query: decode NIH RePORTER reply: "))
      << result.error->text();
  // The link still has confidence 100 and id 55, as the name search had already taught the id.
  EXPECT_EQ(summary(result.records), "R01A:300[ada/100#55] ");
  EXPECT_EQ(result.stats.ProfileQueries, 1);
}

// The progress callback asks for the stop after the first person, so one request is made. Unlike a
// warning, a cancellation returns no records, even though that first search had a project to find.
TEST_F(NIHRefreshTest, CancellationBetweenPeopleReturnsNoRecords) {
  nih.addProject(project(101, "R01A", 2024, 300, "QRU", {pi("Ada Lovelace", 55)}));
  std::stop_source stop;
  Fetcher fetcher(Context(stop.get_token()));
  const auto result = fetchNIHFundedProjectsWithStats(
      fetcher, state.Faculty, {}, [&](int, int) { stop.request_stop(); }, state);
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error->isCancelled());
  EXPECT_TRUE(result.records.empty());
  EXPECT_EQ(result.stats.FacultyQueries, 1);
  EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
}  // namespace orvanta
