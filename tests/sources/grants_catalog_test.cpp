/*
 * Runs the posted-catalog builder, the merge and the hit compatibility check against local fake
 * servers under a pinned clock. A catalog test fills the stored state, queues replies for the
 * index page, the extract storage and the detail API, then calls build with the wanted hits and
 * the address of the extract read last time. It then compares records, counters, progress and the
 * requests that reached the servers. The merge and compatibility tests call their functions
 * directly, without servers.
 */
#include "sources/grants_catalog.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/services.hpp"
#include "grants_xml_fixture.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_server.hpp"
#include "support/scoped_tz.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;
using namespace xml_fixture;

constexpr const char* kDetailPath = "/v1/api/fetchOpportunity";
// The date in this name is the day the clock is pinned to, so it is also the name expected for
// today's extract when the index page can't be read. kOldPath is one day older and stands for the
// extract of an earlier refresh.
constexpr const char* kNewPath = "/extracts/GrantsDBExtract20260310v2.zip";
constexpr const char* kOldPath = "/extracts/GrantsDBExtract20260309v2.zip";

// A posted listing as the search returns it.
GgHit hit(int id, std::string status = "") {
  return GgHit{.ID = std::to_string(id),
               .Number = fmt::format("GG-{}", id),
               .Title = fmt::format("Program {}", id),
               .AgencyCode = "TST",
               .AgencyName = "Test Agency",
               .OpenDate = "01/05/2026",
               .CloseDate = "05/15/2026",
               .OppStatus = std::move(status),
               .DocType = "synopsis"};
}

std::vector<GgHit> hits(int first, int count, const std::string& status = "") {
  std::vector<GgHit> out;
  for (int i = first; i < first + count; ++i) out.push_back(hit(i, status));
  return out;
}

// A detailed record stored by an earlier refresh for the hit.
Opportunity stored(const GgHit& h) {
  // Converting the hit itself makes the stored record agree with it in id, title, number and
  // dates, so it counts as compatible until a test changes one of those fields.
  Opportunity o = ggHitToOpportunity(h);
  // A record made from a hit alone has an empty Synopsis, so this text proves that the stored copy
  // was used.
  o.Synopsis = "Stored synopsis";
  o.LastSeen = "2026-03-01T08:00:00-06:00";
  return o;
}

// The extract's record of the hit.
GgXMLRecord extractRecord(const GgHit& h) {
  GgXMLRecord r = synopsis(h.ID, h.Title);
  r.OpportunityNumber = h.Number;
  // The extract writes dates as bare digits: 01052026 is the same day as the hit's 01/05/2026.
  r.PostDate = "01052026";
  r.CloseDate = "05152026";
  r.Description = "Extract synopsis";
  return r;
}

std::string extractZip(const std::vector<GgHit>& covered) {
  std::vector<GgXMLRecord> records;
  for (const GgHit& h : covered) records.push_back(extractRecord(h));
  return buildZip({{"GrantsDBExtract.xml", extractXML(records)}});
}

// The reply names no id, so one text can answer for any listing asked about. The catalog must
// still file the record under the id of its hit.
constexpr const char* kDetailReply = R"({"errorcode":0,"msg":"Webservice Succeeds","data":{
  "opportunityNumber":"GG-D","opportunityTitle":"Detail title","owningAgencyCode":"TST",
  "synopsis":{"agencyName":"Test Agency","synopsisDesc":"Detail synopsis",
    "postingDate":"Jan 05, 2026 12:00:00 AM EST"}}})";

std::vector<std::string> sourcesOf(const std::vector<Opportunity>& records) {
  std::vector<std::string> out;
  for (const Opportunity& o : records) out.push_back(o.SourceRefs.at(0).Source);
  return out;
}

// The service origins and the pinned clock are set through free functions and outlive the fixture
// object, so TearDown has to undo them or later tests in the same process would inherit them. The
// servers are members and thus exist before SetUp asks for their origins.
class GrantsCatalogTest : public ::testing::Test {
 protected:
  // Expected dates and offsets are Chicago's.
  test_support::ScopedTZ zone_{"America/Chicago"};
  void SetUp() override {
    clock::setFixed(pinnedNoon());
    setServiceOriginForTesting(Service::GrantsWeb, web.origin());
    setServiceOriginForTesting(Service::GrantsExtracts, storage.origin());
    setServiceOriginForTesting(Service::GrantsApi, api.origin());
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  // The index page lists the extract at path on the storage host.
  void listExtract(const char* path) {
    // Registers the link alone. Unless a test also serves the extract on the storage server,
    // downloading it ends in a 404.
    web.get("/xml-extract",
            FakeReply::text(fmt::format(R"(<a href="{}">Extract</a>)", storage.url(path))));
  }

  GrantsGovCatalog build(const std::vector<GgHit>& requested, const std::string& previous) {
    Fetcher f;
    return grantsGovFullPostedCatalog(app, f, requested, previous,
                                      [this](std::string_view text, int percent) {
                                        // The text arrives as a view, so it is copied into a
                                        // string that can outlive the callback.
                                        progress.emplace_back(std::string(text), percent);
                                      });
  }

  std::set<std::string> detailIDs() const {
    std::set<std::string> ids;
    for (const auto& r : api.requests()) {
      if (r.path != kDetailPath) continue;
      // Cuts the digits out of the request body. For listing 2000 the body has 22 characters: 17
      // of prefix, 4 digits and the closing brace, so the length passed is 22 - 17 - 1 = 4.
      const std::string prefix = R"({"opportunityId":)";
      ids.insert(r.body.substr(prefix.size(), r.body.size() - prefix.size() - 1));
    }
    return ids;
  }

  FakeServer web, storage, api;
  App app;
  std::vector<std::pair<std::string, int>> progress;
};

// Id 1 is stored twice, first with a moved deadline and then unchanged. The later copy counts, so
// all three hits are reusable, and since the listed extract is the one read last time, neither the
// storage nor the detail server may be asked for anything.
TEST_F(GrantsCatalogTest, CompatibleStoredRecordsNeedNoRequests) {
  const std::vector<GgHit> requested = hits(1, 3);
  Opportunity outdated = stored(requested[0]);
  outdated.FullDeadline = "2026-06-01";
  Opportunity kept = stored(requested[0]);
  kept.Priority = true;
  app.state.Opportunities = {outdated, kept, stored(requested[1]), stored(requested[2])};
  listExtract(kNewPath);

  GrantsGovCatalog got = build(requested, storage.url(kNewPath));
  EXPECT_FALSE(got.error) << got.error->text();
  EXPECT_EQ(storage.requests().size(), 0u);
  EXPECT_EQ(api.requests().size(), 0u);
  EXPECT_TRUE(progress.empty());
  const GrantsGovCatalogStats& s = got.stats;
  EXPECT_EQ(s.Posted, 3);
  EXPECT_EQ(s.Reused, 3);
  EXPECT_EQ(s.Detailed, 3);
  EXPECT_EQ(s.SummaryOnly, 0);
  EXPECT_EQ(s.XMLRecords, 0);
  EXPECT_EQ(s.DetailFetch, 0);
  EXPECT_EQ(s.XMLSource, storage.url(kNewPath));
  EXPECT_FALSE(s.XMLChanged);
  ASSERT_EQ(got.records.size(), 3u);
  EXPECT_EQ(got.records[0].ID, "gg-1");
  EXPECT_TRUE(got.records[0].Priority);  // the last stored copy of the id
  EXPECT_EQ(got.records[0].Synopsis, "Stored synopsis");
  // A reused record is stamped with the pinned time. Chicago is on daylight time by 10 March,
  // hence -05:00 where the stored stamp has -06:00.
  EXPECT_EQ(got.records[0].LastSeen, "2026-03-10T12:00:00-05:00");
  EXPECT_EQ(got.records[2].ID, "gg-3");
  // The state itself is untouched.
  EXPECT_EQ(app.state.Opportunities[1].LastSeen, "2026-03-01T08:00:00-06:00");
}

// With 90 of 100 hits reusable the extract is skipped and the other 10 are fetched one by one.
// With 89 the extract is read; it holds all 100 listings, so XMLRecords is 100 rather than 11 and
// no detail request remains. The previous extract is the listed one in both cases, which leaves
// the reuse share as the trigger.
TEST_F(GrantsCatalogTest, ExtractIsReadWhenReuseFallsBelowNinetyPercent) {
  struct Case {
    const char* name;
    int compatible;  // of 100 hits
    size_t extractReads;
    std::int64_t xmlRecords;
    size_t detailRequests;
  } cases[] = {
      {"90 percent", 90, 0, 0, 10},
      {"89 percent", 89, 1, 100, 0},
  };
  const std::vector<GgHit> requested = hits(1, 100);
  storage.get(kNewPath, FakeReply::text(extractZip(requested)));
  api.on("POST", kDetailPath, FakeReply::json(kDetailReply));
  listExtract(kNewPath);
  for (const Case& c : cases) {
    // The servers live through both cases, so their request logs must be emptied or the second
    // counts would include the first.
    storage.clearRequests();
    api.clearRequests();
    app.state.Opportunities = {};
    for (int i = 0; i < 100; ++i) {
      Opportunity o = stored(requested[i]);
      if (i >= c.compatible) o.FullDeadline = "2026-06-01";  // the hit's close date moved
      app.state.Opportunities.push_back(std::move(o));
    }
    GrantsGovCatalog got = build(requested, storage.url(kNewPath));
    EXPECT_FALSE(got.error) << c.name;
    EXPECT_EQ(got.stats.Reused, c.compatible) << c.name;
    EXPECT_EQ(storage.count("GET", kNewPath), c.extractReads) << c.name;
    EXPECT_EQ(got.stats.XMLRecords, c.xmlRecords) << c.name;
    EXPECT_EQ(api.count("POST", kDetailPath), c.detailRequests) << c.name;
    EXPECT_EQ(got.stats.Detailed, 100) << c.name;
    EXPECT_FALSE(got.stats.XMLChanged) << c.name;
  }
}

// Hits 1 and 2 are stored, and the newer extract holds 1 and 3. Record 1 is therefore replaced by
// the extract's, 2 stays as stored and 3 comes from the extract. Reused still says 2, because a
// replaced record keeps counting as reused.
TEST_F(GrantsCatalogTest, NewerExtractReplacesReusedRecordsItHolds) {
  const std::vector<GgHit> requested = hits(1, 3);
  app.state.Opportunities = {stored(requested[0]), stored(requested[1])};
  storage.get(kNewPath, FakeReply::text(extractZip({requested[0], requested[2]})));
  listExtract(kNewPath);

  GrantsGovCatalog got = build(requested, " " + storage.url(kOldPath) + " ");
  EXPECT_FALSE(got.error) << got.error->text();
  EXPECT_TRUE(got.stats.XMLChanged);
  EXPECT_EQ(got.stats.XMLSource, storage.url(kNewPath));
  EXPECT_EQ(got.stats.XMLRecords, 2);
  EXPECT_EQ(got.stats.Reused, 2);
  EXPECT_EQ(api.requests().size(), 0u);
  EXPECT_EQ(sourcesOf(got.records),
            (std::vector<std::string>{"Grants.gov XML extract", "Grants.gov search2 catalog",
                                      "Grants.gov XML extract"}));
  EXPECT_EQ(got.records[1].Synopsis, "Stored synopsis");
  EXPECT_EQ(progress,
            (std::vector<std::pair<std::string, int>>{
                {"Refreshing daily Grants.gov XML detail catalog for 3 requested records", 52},
                {"Downloading Grants.gov daily XML database extract", 53},
            }));
}

// No detail reply is registered either, so both hits stay summaries. With the index down, the
// error joins the index failure to that of the extract dated 20260303, a week before the pinned
// day, while XMLSource keeps today's name.
TEST_F(GrantsCatalogTest, FailedExtractLeavesSummaryRecordsAndSaysWhy) {
  const std::vector<GgHit> requested = hits(1, 2);
  struct Case {
    const char* name;
    FakeReply index;
    std::string error;
  } cases[] = {
      {"index lists a missing extract",
       FakeReply::text(fmt::format(R"(<a href="{}">x</a>)", storage.url(kNewPath))),
       fmt::format("extract {}: HTTP 404", storage.url(kNewPath))},
      {"index fails too", FakeReply::text("down", 500),
       fmt::format("XML index: XML extract index: HTTP 500; XML detail: extract {}: HTTP 404",
                   storage.url("/extracts/GrantsDBExtract20260303v2.zip"))},
  };
  for (const Case& c : cases) {
    web.get("/xml-extract", c.index);
    GrantsGovCatalog got = build(requested, "");
    ASSERT_TRUE(got.error) << c.name;
    EXPECT_EQ(got.error->text(), c.error) << c.name;
    EXPECT_EQ(got.records.size(), 2u) << c.name;
    EXPECT_EQ(got.stats.SummaryOnly, 2) << c.name;
    EXPECT_EQ(got.stats.XMLRecords, 0) << c.name;
    EXPECT_EQ(got.stats.XMLSource, storage.url(kNewPath)) << c.name;  // today's name either way
  }
}

// The 100 closed hits come first in the request, yet the 150 current ones are served first. That
// leaves 200 - 150 = 50 detail requests for closed hits, ids 1000 to 1049. The records keep the
// order of the request, so gg-1000 is still at position 0 and gg-1099 at 99 has no synopsis.
TEST_F(GrantsCatalogTest, DetailRequestsAreCappedAndCurrentListingsGoFirst) {
  std::vector<GgHit> requested = hits(1000, 100, "closed");
  for (const GgHit& h : hits(2000, 150)) requested.push_back(h);
  api.on("POST", kDetailPath, FakeReply::json(kDetailReply));
  listExtract(kNewPath);  // not there: 404

  GrantsGovCatalog got = build(requested, "");
  std::set<std::string> want;
  for (int i = 2000; i < 2150; ++i) want.insert(std::to_string(i));
  for (int i = 1000; i < 1050; ++i) want.insert(std::to_string(i));
  EXPECT_EQ(detailIDs(), want);
  // The set of ids hides repeated requests; this count shows that none was sent twice.
  EXPECT_EQ(api.count("POST", kDetailPath), 200u);
  EXPECT_EQ(got.stats.DetailFetch, 200);
  EXPECT_EQ(got.stats.Detailed, 200);
  EXPECT_EQ(got.stats.SummaryOnly, 50);
  ASSERT_EQ(got.records.size(), 250u);
  EXPECT_EQ(got.records[0].ID, "gg-1000");
  EXPECT_EQ(got.records[0].Status, "Closed");  // the hit's status on the detailed record
  EXPECT_TRUE(got.records[0].Historical);
  EXPECT_EQ(got.records[0].Synopsis, "Detail synopsis");
  EXPECT_EQ(got.records[99].Synopsis, "");
  EXPECT_EQ(got.records[100].ID, "gg-2000");
  EXPECT_EQ(got.records[100].Status, "Open");
  EXPECT_EQ(progress.back(),
            (std::pair<std::string, int>{
                "Enriching 200 new/changed Grants.gov records via detail API", 56}));
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.error->text(), fmt::format("extract {}: HTTP 404", storage.url(kNewPath)));
}

// Four hits give two records: the blank id is dropped, and " 1 " is trimmed to the same id as the
// first hit. The detailed record for id 9 matches no hit and is left out.
TEST(GrantsCatalogMergeTest, OneRecordPerIdAtItsFirstPosition) {
  GgHit first = hit(1);
  GgHit repeat = hit(1, "closed");
  repeat.ID = " 1 ";
  GgHit blank = hit(3);
  blank.ID = "  ";
  Opportunity detailed = stored(hit(1));
  detailed.Status = "Open";
  Opportunity stray = stored(hit(9));

  std::vector<Opportunity> got =
      mergeGrantsGovCatalog(std::vector<GgHit>{first, hit(2), blank, repeat}, {detailed, stray});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].ID, "gg-1");
  EXPECT_EQ(got[0].Synopsis, "Stored synopsis");
  EXPECT_EQ(got[0].Status, "Closed");  // from the later hit
  EXPECT_TRUE(got[0].Historical);
  EXPECT_EQ(got[1].ID, "gg-2");
  EXPECT_EQ(got[1].Synopsis, "");
}

// Each case starts from a record that agrees with its hit and changes one thing, so the named
// field alone decides the result. This test has no fixture, so it pins and releases the clock
// itself; EXPECT_EQ goes on after a failure, so the release at the end is reached.
TEST(GrantsCatalogMergeTest, HitCompatibility) {
  clock::setFixed(pinnedNoon());
  const GgHit h = hit(5);
  struct Case {
    const char* name;
    void (*change)(Opportunity&, GgHit&);
    bool want;
  } cases[] = {
      {"unchanged", [](Opportunity&, GgHit&) {}, true},
      {"title only differs in markup", [](Opportunity& o, GgHit&) { o.Title = "Program <b>5</b>"; },
       true},
      {"other id", [](Opportunity& o, GgHit&) { o.SourceRefs[0].ExternalID = "6"; }, false},
      {"other title", [](Opportunity& o, GgHit&) { o.Title = "Program 6"; }, false},
      {"other number", [](Opportunity& o, GgHit&) { o.Number = "GG-6"; }, false},
      {"closed since", [](Opportunity& o, GgHit&) { o.Historical = true; }, false},
      {"other deadline", [](Opportunity& o, GgHit&) { o.FullDeadline = "2026-05-16"; }, false},
      {"hit without close date",
       [](Opportunity& o, GgHit& x) {
         // Both sides lose the date here: a record without a deadline agrees with a hit without a
         // close date.
         o.FullDeadline = "";
         x.CloseDate = "";
       },
       true},
      {"other posted date", [](Opportunity& o, GgHit&) { o.PostedDate = "2026-01-06"; }, false},
  };
  for (const Case& c : cases) {
    Opportunity o = stored(h);
    GgHit x = h;
    c.change(o, x);
    EXPECT_EQ(grantsGovHitCompatible(o, x), c.want) << c.name;
  }
  clock::clearFixed();
}

}  // namespace
}  // namespace orvanta
