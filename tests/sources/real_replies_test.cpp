// The readers run on real replies of the outside services, kept beside the
// clone in shared/fixtures/real and read in place. The hand-written fixtures
// elsewhere follow the documented forms; these pin what the program meets in
// use where the two differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "grants_xml_fixture.hpp"
#include "sources/feeds.hpp"
#include "sources/fetcher.hpp"
#include "sources/grants_gov.hpp"
#include "sources/grants_xml.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using fake::FakeReply;
using fake::FakeServer;

const std::filesystem::path kRealReplies = ORVANTA_REAL_FIXTURES;

// Every test reads the samples in place and is skipped when they are absent.
class RealRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kRealReplies)) {
      GTEST_SKIP() << "real replies folder absent: " << kRealReplies.string();
    }
    // The day the extract slice was published, at noon.
    clock::setFixed(localMidnight(CivilDate{2026, 10, 5}) + std::chrono::hours(12));
    setServiceOriginForTesting(Service::GrantsApi, server.origin());
    setServiceOriginForTesting(Service::GrantsWeb, "http://127.0.0.1:40123");
  }
  void TearDown() override {
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }

  static std::string sample(const std::string& name) {
    const std::filesystem::path p = kRealReplies / name;
    EXPECT_TRUE(std::filesystem::is_regular_file(p)) << p.string();
    return test_support::readFile(p);
  }

  FakeServer server;
  Fetcher fetcher;
};

// ---- the daily XML extract

// The slice as a stream handing out at most chunk bytes per read.
XMLRecords readSlice(const std::string& xml, size_t chunk) {
  ByteStream whole = xml_fixture::memoryStream(xml);
  ByteStream chunked = [whole, chunk](char* buf, size_t len) mutable {
    return whole(buf, std::min(len, chunk));
  };
  return parseGrantsGovXML(chunked, {}, nullptr);
}

const Opportunity* findRecord(const std::vector<Opportunity>& records, const std::string& id) {
  auto it = std::ranges::find(records, id, &Opportunity::ID);
  return it == records.end() ? nullptr : &*it;
}

TEST_F(RealRepliesTest, ExtractSliceReadsEverySynopsisInFileOrder) {
  const std::string xml = sample("extract-slice.xml");
  XMLRecords got = readSlice(xml, xml.size());
  ASSERT_FALSE(got.error) << got.error->text();
  std::vector<std::string> ids;
  for (const Opportunity& o : got.records) ids.push_back(o.ID);
  // The forecast (315723) is no synopsis and stays out.
  EXPECT_EQ(ids, (std::vector<std::string>{"gg-352810", "gg-275109", "gg-278447", "gg-300997",
                                           "gg-362893", "gg-337460", "gg-345738", "gg-363993",
                                           "gg-349724", "gg-362190", "gg-356800"}));

  // Doubly escaped text decoded, no close date, no amounts.
  const Opportunity* music = findRecord(got.records, "gg-300997");
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->Title,
            "EONS 2018: Appendix E Minority University Research and Education Project (MUREP) "
            "for Sustainability and Innovation Collaborative \u2013 (MUSIC)");
  EXPECT_EQ(music->Sponsor, "National Aeronautics and Space Administration");
  EXPECT_EQ(music->PostedDate, "2018-02-22");
  EXPECT_EQ(music->FullDeadline, "");
  EXPECT_EQ(music->AwardCeiling, 450000);
  EXPECT_EQ(music->ProgramFunding, 900000);
  EXPECT_EQ(music->ExpectedAwards, 3);

  // The placeholder close date is kept as the service writes it.
  const Opportunity* slavery = findRecord(got.records, "gg-337460");
  ASSERT_NE(slavery, nullptr);
  EXPECT_EQ(slavery->FullDeadline, "2099-01-01");
  EXPECT_EQ(slavery->AwardCeiling, 0);
  EXPECT_EQ(slavery->ExpectedAwards, 0);

  const Opportunity* ans = findRecord(got.records, "gg-362893");
  ASSERT_NE(ans, nullptr);
  EXPECT_EQ(ans->Title, "F26AS00104 State ANS Management Plan 2026");
  EXPECT_EQ(ans->Sponsor, "Fish and Wildlife Service");
  EXPECT_EQ(ans->FullDeadline, "2026-12-16");
  EXPECT_EQ(ans->AwardCeiling, 150000);
  EXPECT_EQ(ans->ProgramFunding, 4084000);
  EXPECT_EQ(ans->ExpectedAwards, 47);

  // The reading does not depend on how the bytes arrive, nor on the archive.
  for (size_t chunk : {size_t{1}, size_t{7}, size_t{4096}}) {
    SCOPED_TRACE(chunk);
    XMLRecords again = readSlice(xml, chunk);
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.records, got.records);
  }
  auto zipped =
      readExtractArchive(xml_fixture::buildZip({{"GrantsDBExtract.xml", xml}}), {}, nullptr);
  ASSERT_TRUE(zipped.has_value()) << zipped.error().text();
  EXPECT_EQ(*zipped, got.records);
}

// ---- detail replies

struct DetailCase {
  const char* file;
  const char* id;
  const char* sponsor;
  const char* deadline;
  const char* type;
  const char* eligibility;
};

TEST_F(RealRepliesTest, DetailRepliesGiveTheAgencyAndTheCloseDate) {
  const DetailCase cases[] = {
      // The contact person in synopsis.agencyName, the close date in responseDate.
      {"gg-detail-358302.json", "358302", "Office of Science", "2025-04-22", "Grant",
       "Others (see text field entitled \"Additional Information on Eligibility\" for "
       "clarification)"},
      // An older listing: the agency in agencyName, free text in responseDateDesc,
      // its lists beside the synopsis.
      {"gg-detail-282065-2016.json", "282065", "Department of Education", "2016-08-04",
       "Cooperative Agreement", "County governments; Private institutions of higher education"},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.file);
    server.on("POST", "/v1/api/fetchOpportunity", FakeReply::json(sample(c.file)));
    auto got = grantsGovDetail(fetcher, c.id);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    EXPECT_EQ(got->Sponsor, c.sponsor);
    EXPECT_EQ(got->Agency, c.sponsor);
    EXPECT_EQ(got->FullDeadline, c.deadline);
    EXPECT_EQ(got->NextActionDate, c.deadline);
    EXPECT_EQ(got->NextActionLabel, "Full proposal");
    EXPECT_EQ(got->OpportunityType, c.type);
    EXPECT_EQ(got->Eligibility, c.eligibility);
    EXPECT_EQ(got->Status, "Open");
  }
}

// ---- search replies

struct SearchCase {
  const char* file;
  const char* id;
  const char* sponsor;
  bool nsf;
  bool nih;
  std::int64_t promised;  // the capture's hitCount, when it holds fewer hits (cut down)
};

TEST_F(RealRepliesTest, SearchHitsNameTheirAgencyEitherWay) {
  const SearchCase cases[] = {
      {"gg-search2-docs-sample.json", "219999", "Health & Human Services", false, false, 0},
      {"gg-search2-capture-357305.json", "357305", "National Institutes of Health", false, true,
       977},
      // No agencyCode at all: the NSF test reads the agency's name.
      {"gg-search2-capture-2026-05.json", "348164", "U.S. National Science Foundation", true, false,
       17},
      {"gg-search2-capture-2026-05.json", "362419", "U.S. Mission to the Dominican Republic", false,
       false, 17},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.id);
    // One captured page, then an empty one ends the search.
    server.onSequence("POST", "/v1/api/search2",
                      {FakeReply::json(sample(c.file)),
                       FakeReply::json(R"({"errorcode":0,"data":{"hitCount":0,"oppHits":[]}})")});
    GgHits found = grantsGovSearch(fetcher, "", "posted", "", 0);
    ASSERT_TRUE(found.ok()) << found.error->text();
    // hitCount counts every listing of the search, not those of the page.
    EXPECT_EQ(found.shortfall ? found.shortfall->promised : 0, c.promised);
    auto it = std::ranges::find(found.hits, std::string(c.id), &GgHit::ID);
    ASSERT_NE(it, found.hits.end());
    const Opportunity o = ggHitToOpportunity(*it);
    EXPECT_EQ(o.Sponsor, c.sponsor);
    EXPECT_EQ(o.Agency, c.sponsor);
    EXPECT_EQ(isNSFGrantHit(*it), c.nsf);
    EXPECT_EQ(isNIHGrantHit(*it), c.nih);
  }
}

// ---- the NSF funding feed

TEST_F(RealRepliesTest, NSFFeedItemsCarryNoDate) {
  auto items = parseFeed(sample("nsf-rss-3.xml"));
  ASSERT_TRUE(items.has_value()) << items.error().text();
  ASSERT_EQ(items->size(), 3u);
  const std::string base = "https://www.nsf.gov/funding/opportunities/";
  EXPECT_EQ((*items)[0].Title, "NSF Graduate Research Fellowship Program (GRFP)");
  EXPECT_EQ((*items)[0].Link,
            base + "grfp-nsf-graduate-research-fellowship-program/nsf26-526/solicitation");
  EXPECT_EQ((*items)[1].Title, "Expeditions in Computing (Expeditions)");
  EXPECT_EQ((*items)[1].Link, base + "expeditions-expeditions-computing/nsf26-525/solicitation");
  EXPECT_EQ((*items)[2].Title,
            "Emerging Frontiers in Research and Innovation (EFRI): Wave-Based Computing (WBC) "
            "(EFRI-WBC)");
  EXPECT_EQ((*items)[2].Link,
            base +
                "efri-wbc-emerging-frontiers-research-innovation-efri-wave-based/nsf26-524/"
                "solicitation");
  // Only the channel is dated; an item's date stays empty rather than borrowing it.
  for (const RssItem& item : *items) {
    EXPECT_EQ(item.PubDate, "");
    EXPECT_EQ(item.GUID, item.Link);
  }
}

}  // namespace
}  // namespace orvanta
