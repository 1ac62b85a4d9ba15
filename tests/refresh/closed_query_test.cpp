/*
 * Checks how closed and archived Grants.gov listings are folded into the records an app already
 * holds. Two plain tests cover the sponsor text that limits a search and the index that finds a
 * record by its number. The fixture tests either hand hits straight to the merge, or run the whole
 * query against a fake server, from the two searches through the merge to the saved state file.
 * The clock and the service origins are set for each test and put back afterwards, so expected
 * dates and links can be written out as fixed text.
 */
#include "refresh/closed_query.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "json/encode.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

namespace fs = std::filesystem;
using fake::FakeReply;

constexpr const char* kSearchPath = "/v1/api/search2";
constexpr const char* kNow = "2026-03-07T08:00:00-06:00";  // pinned clock, Chicago

// A listing of a search reply as Grants.gov sends it.
GgHit listing(std::string id, std::string number, std::string title, std::string status = "closed",
              std::string closeDate = "01/15/2026") {
  return GgHit{.ID = std::move(id),
               .Number = std::move(number),
               .Title = std::move(title),
               .AgencyCode = "NSF",
               .AgencyName = "U.S. National Science Foundation",
               .OpenDate = "09/01/2025",
               .CloseDate = std::move(closeDate),
               .OppStatus = std::move(status),
               .DocType = "synopsis"};
}

// One search page holding every hit; the closed and the archived search both get it.
FakeReply searchReply(const std::vector<GgHit>& hits) {
  // A comma goes before each item but the first, so two hits give {..},{..} and no hits leave an
  // empty array.
  std::string items;
  for (const GgHit& h : hits) items += (items.empty() ? "" : ",") + json::encodeJSON(h);
  // The hit count equals the number of listings sent, so this one page is the whole result.
  return FakeReply::json(R"({"errorcode":0,"msg":"Webservice Succeeds","data":{"hitCount":)" +
                         std::to_string(hits.size()) + R"(,"startRecord":0,"oppHits":[)" + items +
                         "]}}");
}

// Points into the app's own list, so the result holds only until that list changes. It is null
// when no record has the ID.
const Opportunity* byID(const App& app, std::string_view id) {
  for (const Opportunity& o : app.state.Opportunities) {
    if (o.ID == id) return &o;
  }
  return nullptr;
}

// Gives each test an empty app over its own temporary folder, with the search service replaced by
// a fake server.
class ClosedQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::GrantsApi, api.origin());
    // Record links are built on a fixed origin, which matches the detail URL written out in the
    // stored record below.
    setServiceOriginForTesting(Service::GrantsWeb, "https://grants.example");
    // LastSeen is compared with this exact moment, offset included.
    clock::setFixed(*parseRFC3339(kNow));
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // Runs the merge alone on hits made by hand, without any request to the server.
  HistoricalMerge merge(const std::vector<GgHit>& hits, std::string_view keyword) {
    return mergeHistoricalGrantHitsWithQuery(app, hits, keyword);
  }

  // The folder and the server are declared before the app, so they outlive it when the fixture is
  // destroyed.
  test_support::TempDir dir;
  fake::FakeServer api;
  App app;
};

// The abbreviation must be the whole sponsor once blanks are trimmed, while the full name may
// stand anywhere in the text. Case matters for neither.
TEST(ClosedQueryAgency, OnlyTheFoundationByNameOrAbbreviationLimitsTheSearch) {
  struct Case {
    const char* name;
    const char* sponsor;
    const char* agency;
  } cases[] = {
      {"abbreviation", "NSF", "NSF"},
      {"abbreviation in any case with blanks", "  nSf \t", "NSF"},
      {"full name", "National Science Foundation", "NSF"},
      {"full name inside longer text", "U.S. NATIONAL SCIENCE FOUNDATION (Directorate)", "NSF"},
      {"text that merely begins with the abbreviation", "NSF Engineering", ""},
      {"another agency", "NIH", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(closedQueryAgency(c.sponsor), c.agency) << c.name;
}

Opportunity numbered(std::string number, std::string title) {
  Opportunity o;
  // The ID must be built before the next line moves the number away.
  o.ID = "id-" + number;
  o.Number = std::move(number);
  o.Title = std::move(title);
  o.Sponsor = "National Science Foundation";
  return o;
}

// The index is prepared from a copy of the list and then fitted to the live list, which may have
// changed in between. Positions must refer to the live list: PD-2 sits at 1 in the copy, but at 0
// once only b is left. A number the live list no longer holds gives -1, even though the copy had
// it.
TEST(PreparedIndex, FitsTheLiveListWhateverChangedSinceTheCopy) {
  const Opportunity a = numbered("PD-1", "Alpha Beams");
  const Opportunity b = numbered("PD-2", "Beta Waves");
  struct Case {
    const char* name;
    std::vector<Opportunity> live;
    const char* number;
    std::ptrdiff_t position;
  } cases[] = {
      {"unchanged", {a, b}, "PD-2", 1},
      {"appended meanwhile", {a, b, numbered("PD-3", "Gamma Rays")}, "PD-3", 2},
      {"number changed meanwhile", {a, numbered("PD-9", "Beta Waves")}, "PD-2", -1},
      {"changed record found by its new number", {a, numbered("PD-9", "Beta Waves")}, "PD-9", 1},
      {"list replaced by a shorter one", {b}, "PD-2", 0},
      {"list replaced by a shorter one, old record gone", {b}, "PD-1", -1},
  };
  for (Case& c : cases) {
    const std::vector<Opportunity> copied = {a, b};
    // Built afresh for each case, because liveIndex takes the prepared index over.
    PreparedIndex prepared = copyIndexKeys(copied);
    prepared.build();
    OpportunityIndex index = liveIndex(std::move(prepared), c.live);
    // No record bears this title, so a match can come only from the number or the ID made from it.
    EXPECT_EQ(index.find(numbered(c.number, "Unrelated Title"), c.live).position, c.position)
        << c.name;
  }
}

TEST_F(ClosedQuery, SameListingStillOpenKeepsItsStatusWhileAnotherDuplicateCloses) {
  Opportunity open;  // this very listing, stored by the refresh, open by its own data
  open.ID = "gg-350100";
  open.Title = "Quantum Sensing Testbeds";
  open.Sponsor = "National Science Foundation";
  open.Number = "PD-26-7001";
  open.Status = "Open";
  open.FullDeadline = "2026-06-01";
  open.Priority = true;
  open.SourceRefs = List<SourceRef>{{.Source = "Grants.gov",
                                     .SourceClass = "Federal",
                                     .URL = "https://grants.example/search-results-detail/350100",
                                     .ExternalID = "350100"}};
  Opportunity page;  // the NSF page of a solicitation the closed search also lists
  page.ID = "nsf-24-570";
  page.Title = "Computing Futures";
  page.Sponsor = "National Science Foundation";
  page.Number = "NSF 24-570";
  page.Status = "Open";
  page.URL = "https://nsf.example/funding/opportunities/computing-futures";
  // Already filled, to show that the merge leaves an existing reason alone; the other record
  // starts without one and gets it from the merge.
  page.DuplicateReason = "kept reason";
  page.SourceRefs = List<SourceRef>{{.Source = "NSF Funding Search", .URL = page.URL}};
  app.state.Opportunities = std::vector<Opportunity>{open, page};

  // The first hit carries the same listing ID as the open record, and its close date of May 20 is
  // still ahead of the pinned March 7. The second reaches the page through its number, 24-570
  // against NSF 24-570.
  const HistoricalMerge merged =
      merge({listing("350100", "PD-26-7001", "Quantum Sensing Testbeds", "closed", "05/20/2026"),
             listing("349000", "24-570", "Computing Futures (closed)", "archived", "")},
            " quantum ");

  EXPECT_EQ(merged.Added, 0);
  EXPECT_EQ(merged.Updated, 2);
  ASSERT_EQ(app.state.Opportunities.size(), 2u);
  const Opportunity& o = *byID(app, "gg-350100");
  EXPECT_EQ(o.Status, "Open");
  EXPECT_FALSE(o.Historical);
  EXPECT_TRUE(o.Priority);
  // The hit's date replaces the stored June 1, although the status stays open.
  EXPECT_EQ(o.FullDeadline, "2026-05-20");
  EXPECT_EQ(o.NextActionDate, "2026-05-20");
  EXPECT_EQ(o.NextActionLabel, "Full Proposal");
  // The same listing ID under another source name is kept as a second reference.
  ASSERT_EQ(o.SourceRefs.size(), 2u);
  EXPECT_EQ(o.SourceRefs[1].Source, "Grants.gov search2 catalog");
  EXPECT_EQ(o.DuplicateCount, 2);
  EXPECT_EQ(o.DuplicateReason, "same solicitation/opportunity number");
  EXPECT_EQ(o.HistoricalQueryTerms, "quantum");
  EXPECT_EQ(o.LastSeen, "2026-03-07T08:00:00-06:00");

  const Opportunity& p = *byID(app, "nsf-24-570");
  EXPECT_EQ(p.Status, "Archived");
  EXPECT_TRUE(p.Historical);
  EXPECT_EQ(p.Title, "Computing Futures");  // filled only when empty
  EXPECT_EQ(p.PostedDate, "2025-09-01");
  EXPECT_EQ(p.FullDeadline, "");  // the hit has no close date: the deadline stays
  EXPECT_EQ(p.DuplicateReason, "kept reason");
  EXPECT_EQ(p.DuplicateCount, 2);
}

// The steps share one record and depend on their order: the first adds it, and each later one
// updates it. "SOFT ROBOTS" is already there in lower case and adds nothing, while "grippers" goes
// on the end after a blank.
TEST_F(ClosedQuery, TermsAreAppendedOnceWhateverTheirCase) {
  const std::vector<GgHit> hits = {listing("350200", "PD-25-1", "Soft Robotics")};
  struct Step {
    const char* keyword;
    std::int64_t added;
    std::int64_t updated;
    const char* terms;
  } steps[] = {
      {"", 1, 0, ""},  // an empty keyword leaves the terms alone
      {" soft robots ", 0, 1, "soft robots"},
      {"SOFT ROBOTS", 0, 1, "soft robots"},
      {"grippers", 0, 1, "soft robots grippers"},
      {"", 0, 1, "soft robots grippers"},
  };
  for (const Step& s : steps) {
    const HistoricalMerge merged = merge(hits, s.keyword);
    EXPECT_EQ(merged.Added, s.added) << s.keyword;
    EXPECT_EQ(merged.Updated, s.updated) << s.keyword;
    ASSERT_EQ(app.state.Opportunities.size(), 1u);
    EXPECT_EQ(app.state.Opportunities[0].HistoricalQueryTerms, s.terms) << s.keyword;
  }
}

// A posted hit that matches no record counts neither as added nor as updated.
TEST_F(ClosedQuery, NewClosedHitsAreAddedAsHistoricalAndOpenOnesPassedOver) {
  const HistoricalMerge merged =
      merge({listing("350300", "PD-25-9", "Ocean Carbon", "closed", ""),
             listing("350301", "PD-25-8", "Coastal Resilience", "posted", "12/01/2026")},
            "ocean");
  EXPECT_EQ(merged.Added, 1);
  EXPECT_EQ(merged.Updated, 0);
  ASSERT_EQ(app.state.Opportunities.size(), 1u);
  const Opportunity& o = app.state.Opportunities[0];
  EXPECT_EQ(o.ID, "gg-350300");
  EXPECT_EQ(o.Status, "Closed");
  EXPECT_TRUE(o.Historical);
  EXPECT_EQ(o.DuplicateCount, 1);
  EXPECT_EQ(o.HistoricalQueryTerms, "ocean");
}

// The second hit must find the record that the first one added within the same merge, which gives
// one added and one updated.
TEST_F(ClosedQuery, TwoHitsOfOneCallAddOneRecordAndUpdateItThenSave) {
  api.on("POST", kSearchPath,
         searchReply({listing("350401", "PD-24-300", "Smart Grids"),
                      listing("350402", "PD-24-300", "Smart Grids (amended)"),
                      listing("350403", "PD-27-1", "Future Call", "posted", "12/01/2026")}));

  auto result = queryClosedOpportunities(app, " grids ", " nsf ", 400);

  ASSERT_TRUE(result.has_value()) << result.error().error.text();
  // Both searches receive the same three hits, yet three are returned, not six. The posted one is
  // among them though it is not stored, and the keyword and agency come back trimmed, the agency
  // in capitals.
  EXPECT_EQ(json::encodeJSON(*result),
            R"({"ok":true,"returned":3,"added":1,"updated":1,"keyword":"grids","agency":"NSF"})");
  ASSERT_EQ(app.state.Opportunities.size(), 1u);
  EXPECT_EQ(app.state.Opportunities[0].ID, "gg-350401");
  EXPECT_EQ(app.state.Opportunities[0].SourceRefs.size(), 2u);
  const std::vector<fake::RecordedRequest> requests = api.requests();
  ASSERT_EQ(requests.size(), 2u);  // the closed and the archived listings
  EXPECT_NE(requests[0].body.find(R"("keyword":"grids")"), std::string::npos);
  EXPECT_NE(requests[0].body.find(R"("agencies":"NSF")"), std::string::npos);
  // The new record must also have reached the state file, not just the list in memory.
  EXPECT_NE(test_support::readFile(app.statePath).find("gg-350401"), std::string::npos);
}

TEST_F(ClosedQuery, FailedSearchIsReturnedAndTouchesNothing) {
  // The body reports no error, so it is the HTTP status that makes both searches fail.
  api.on("POST", kSearchPath, FakeReply::json(R"({"errorcode":0})", 400));
  app.state.Opportunities = std::vector<Opportunity>{Opportunity{.ID = "kept"}};

  auto result = queryClosedOpportunities(app, "grids", "", 400);

  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().step, ClosedQueryFailure::Step::Search);
  EXPECT_EQ(result.error().error.text(), "closed search: HTTP 400; archived search: HTTP 400");
  ASSERT_EQ(app.state.Opportunities.size(), 1u);
  // No state file may appear, since a failed search ends the query before anything is saved.
  EXPECT_FALSE(fs::exists(app.statePath));
}

}  // namespace
}  // namespace orvanta
