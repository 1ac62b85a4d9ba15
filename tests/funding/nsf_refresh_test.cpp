#include "funding/nsf_refresh.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/dates.hpp"
#include "core/services.hpp"
#include "funding/json_retry.hpp"
#include "funding/nsf_pi_cache.hpp"
#include "json/encode.hpp"
#include "json/indent.hpp"
#include "sources/fetcher.hpp"
#include "support/fake_nsf_awards.hpp"
#include "support/scoped_tz.hpp"
#include "support/temp_dir.hpp"

namespace orvanta {
namespace {

using namespace std::chrono_literals;
using fake::FakeNSFAwards;
using fake::FakeReply;
using fake::NSFAward;

constexpr const char* kNow = "2026-06-01T12:00:00Z";

// The home university with three people, a manual institution with two.
State world() {
  State state;
  state.Institutions = {{.ID = "qru", .Name = "QRU"},
                        {.ID = "gulf", .Name = "Gulf University", .Manual = true}};
  state.Colleges = {{.ID = "qc", .InstitutionID = "qru"}, {.ID = "gc", .InstitutionID = "gulf"}};
  state.Faculty = {{.ID = "ada", .CollegeID = "qc", .Name = "Ada Lovelace"},
                   {.ID = "alan", .CollegeID = "qc", .Name = "Alan Turing"},
                   {.ID = "cher", .CollegeID = "qc", .Name = "Cher"},
                   {.ID = "grace", .CollegeID = "gc", .Name = "Grace Hopper"},
                   {.ID = "kat", .CollegeID = "gc", .Name = "Katherine Johnson"}};
  return state;
}

FundedProject workbookRecord(std::string person, std::string title) {
  FundedProject p;
  p.Title = std::move(title);
  p.Sponsor = "National Science Foundation";
  p.Agency = "NSF";
  p.Faculty = {FundedProjectFacultyRole{.FacultyID = std::move(person)}};
  return p;
}

NSFAward award(std::string id, std::string awardee, std::string pi, std::string coPI = "",
               std::string title = "Ocean sensing networks") {
  return {{"id", std::move(id)},
          {"title", std::move(title)},
          {"awardeeName", std::move(awardee)},
          {"pdPIName", std::move(pi)},
          {"coPDPI", std::move(coPI)},
          {"startDate", "09/01/2021"},
          {"expDate", "08/31/2027"},
          {"estimatedTotalAmt", "300000"}};
}

// One person at an institution of the roster.
struct PersonAt {
  std::string institution, institutionName, person, personName;
};

// The home university, and institutions with one person each.
State oneAtEach(const std::vector<PersonAt>& people) {
  State state;
  state.Institutions = {{.ID = "qru", .Name = "QRU"}};
  for (const PersonAt& p : people) {
    const std::string college = p.institution + "-c";
    state.Institutions.push_back({.ID = p.institution, .Name = p.institutionName, .Manual = true});
    state.Colleges.push_back({.ID = college, .InstitutionID = p.institution});
    state.Faculty.push_back({.ID = p.person, .CollegeID = college, .Name = p.personName});
  }
  return state;
}

// The award given to a recipient in the city and state.
NSFAward at(NSFAward award, std::string city, std::string code) {
  award.insert({{"awardeeCity", std::move(city)}, {"awardeeStateCode", std::move(code)}});
  return award;
}

std::string idsOf(const std::vector<FundedProject>& records) {
  std::vector<std::string> ids;
  for (const auto& p : records) {
    std::string links;
    for (const auto& l : p.Faculty)
      links += (links.empty() ? "" : ",") + l.FacultyID + "/" + l.Role;
    ids.push_back(p.AwardNumber + "[" + links + "]");
  }
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (const auto& id : ids) out += id + " ";
  return out;
}

class NSFRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setServiceOriginForTesting(Service::NsfAwardsApi, server.origin());
    setJSONRetryWaitForTesting([](const Context&, std::chrono::nanoseconds) { return true; });
    clock::setFixed(*parseRFC3339(kNow));
  }
  void TearDown() override {
    setJSONRetryWaitForTesting(nullptr);
    resetServiceSettingsForTesting();
    clock::clearFixed();
  }
  NSFRefreshResult refresh(const State& state, std::vector<FundedProject> workbook = {}) {
    Fetcher fetcher;
    return fetchNSFFundedProjectsWithStats(
        fetcher, state.Faculty, workbook,
        [this](int done, int total) { steps.emplace_back(done, total); }, &state, dir.str());
  }

  test_support::ScopedTZ tz{"America/Chicago"};
  fake::FakeServer server;
  FakeNSFAwards nsf{server};
  test_support::TempDir dir;
  std::vector<std::pair<int, int>> steps;
};

TEST_F(NSFRefreshTest, AttributesHistoriesAndPersonQueriesStrictly) {
  const State state = world();
  // Home history: Ada corroborated by the workbook. Alan's award links only
  // through his own PI query (his institution is the recipient), and his
  // co-PI name on Ada's award not at all.
  nsf.addAward(award("1", "QRU", "Ada Lovelace", "Alan Turing"));
  nsf.addAward(award("2", "QRU", "Alan Turing", "", "Volcano seismology"));
  // Manual institution's history, through a school of the institution.
  nsf.addAward(award("3", "Gulf University School of Law", "Grace Hopper", "Katherine Johnson"));
  // Another institution: nobody links.
  nsf.addAward(award("4", "Tech Institute", "Katherine Johnson"));
  const auto result = refresh(state, {workbookRecord("ada", "Ocean sensing networks")});
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(idsOf(result.records), "1[ada/PI] 2[alan/PI] 3[grace/PI,kat/Co-PI] ");
  EXPECT_TRUE(result.stats.QRUHistoryChecked);
  EXPECT_EQ(result.stats.ManualInstitutionsChecked, 1);
  EXPECT_EQ(result.stats.ExternalPIQueries, 5);  // the single-word name counts
  EXPECT_EQ(result.stats.ExternalCoPIQueries, 2);
  EXPECT_FALSE(result.stats.ExternalPICacheUsed);
  EXPECT_EQ(server.count("GET", FakeNSFAwards::kPath), 5u + 5u + 4u + 2u);  // no query for "Cher"
  // 1 home + 1 manual + 5 people + 2 co-PI people.
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_EQ(steps.back(), std::make_pair(9, 9));
  // 20 people or fewer never write the cache.
  EXPECT_FALSE(std::filesystem::exists(nsfExternalPICachePath(dir.str())));
}

// Awards any search returns that no loaded institution accepts are counted,
// each once: a recipient history's, and a PI query's, so that a roster name
// the comparison cannot read never loses its awards silently.
TEST_F(NSFRefreshTest, AwardsLeftUncreditedByAnySearchAreCountedOnce) {
  nsf.addAward(award("3", "Gulf University", "Grace Hopper"));
  // Returned by Gulf University's history and by Katherine Johnson's query.
  nsf.addAward(award("4", "Gulf University at Bayport", "Katherine Johnson"));
  // Returned by Ada Lovelace's query alone.
  nsf.addAward(award("5", "Tech Institute", "Ada Lovelace"));
  const auto result = refresh(world());
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(idsOf(result.records), "3[grace/PI] ");
  EXPECT_EQ(result.stats.UncreditedAwards, 2);
}

// A unit of a name a flagship shares with its system reaches the campus
// that holds its school, with both campuses on the roster; where the words
// cannot tell which campus holds it, the award is no one's and is counted
// uncredited, as is a hospital named after a university.
TEST_F(NSFRefreshTest, ASharedNamesUnitReachesTheCampusHoldingItOrIsCountedUncredited) {
  const State state =
      oneAtEach({{"unl", "University of Nebraska-Lincoln", "ada", "Ada Lovelace"},
                 {"unmc", "University of Nebraska Medical Center", "grace", "Grace Hopper"},
                 {"cub", "University of Colorado Boulder", "alan", "Alan Turing"},
                 {"ku", "University of Kansas", "kat", "Katherine Johnson"}});
  nsf.addAward(
      at(award("20", "University of Nebraska College of Dentistry", "Grace Hopper", "Ada Lovelace"),
         "Lincoln", "NE"));
  nsf.addAward(
      at(award("21", "University of Colorado College of Nursing", "Alan Turing"), "Boulder", "CO"));
  nsf.addAward(at(award("22", "University of Kansas Hospital Authority", "Katherine Johnson"),
                  "Kansas City", "KS"));
  const auto result = refresh(state);
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(idsOf(result.records), "20[grace/PI] ");
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0].InstitutionID, "unmc");
  EXPECT_EQ(result.stats.UncreditedAwards, 2);
}

// A college named after its system's name is the college's, a university's
// own medical centre the university's; a shared name in a town where its
// words cannot tell the flagship's institute from a community college is no
// one's, and counted.
TEST_F(NSFRefreshTest, CollegesAndOwnMedicalCentresReachTheirPeopleAndAnUntoldTownIsCounted) {
  const State state = oneAtEach({{"uhm", "University of Hawaii at Manoa", "ada", "Ada Lovelace"},
                                 {"kcc", "Kapiolani Community College", "grace", "Grace Hopper"},
                                 {"rush", "Rush University", "kat", "Katherine Johnson"}});
  nsf.addAward(at(award("30", "University of Hawaii Kapiolani Community College", "Grace Hopper",
                        "Ada Lovelace"),
                  "Honolulu", "HI"));
  nsf.addAward(at(award("31", "University of Hawaii", "Ada Lovelace"), "Kaneohe", "HI"));
  nsf.addAward(
      at(award("32", "Rush University Medical Center", "Katherine Johnson"), "Chicago", "IL"));
  const auto result = refresh(state);
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(idsOf(result.records), "30[grace/PI] 32[kat/PI] ");
  EXPECT_EQ(result.stats.UncreditedAwards, 1);
}

// A hospital holding a university's name that the alias list does not give
// it is no one's, and counted; a hospital of its own on the roster receives
// the awards of each of its names, and never the university's.
TEST_F(NSFRefreshTest, AHospitalTheListDoesNotGiveAUniversityIsCountedAndOneOfItsOwnIsItsOwn) {
  const State state =
      oneAtEach({{"uw", "University of Wisconsin-Madison", "ada", "Ada Lovelace"},
                 {"vumc", "Vanderbilt University Medical Center", "grace", "Grace Hopper"},
                 {"wvu", "West Virginia University", "kat", "Katherine Johnson"}});
  nsf.addAward(
      at(award("40", "University of Wisconsin Hospital", "Ada Lovelace"), "Madison", "WI"));
  nsf.addAward(
      at(award("41", "Vanderbilt University Hospitals", "Grace Hopper"), "Nashville", "TN"));
  nsf.addAward(at(award("42", "Vanderbilt University", "Grace Hopper"), "Nashville", "TN"));
  nsf.addAward(at(award("43", "West Virginia University Hospitals", "Katherine Johnson"),
                  "Morgantown", "WV"));
  const auto result = refresh(state);
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(idsOf(result.records), "41[grace/PI] ");
  EXPECT_EQ(result.stats.UncreditedAwards, 3);
}

TEST_F(NSFRefreshTest, QueryWarningsComeWithTheVerifiedRecords) {
  nsf.addAward(award("3", "Gulf University", "Grace Hopper"));
  nsf.failNext("pdPIName", "Ada Lovelace", {FakeReply::text("gone", 404)});
  const auto result = refresh(world());
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->text(),
            "NSF returned 1 verified projects with query warnings: PI Ada Lovelace: HTTP 404");
  EXPECT_EQ(idsOf(result.records), "3[grace/PI] ");
}

TEST_F(NSFRefreshTest, CancellationReturnsNoRecords) {
  nsf.addAward(award("3", "Gulf University", "Grace Hopper"));
  std::stop_source stop;
  Fetcher fetcher(Context(stop.get_token()));
  const State state = world();
  const auto result = fetchNSFFundedProjectsWithStats(
      fetcher, state.Faculty, {}, [&](int, int) { stop.request_stop(); }, &state, dir.str());
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error->isCancelled());
  EXPECT_TRUE(result.records.empty());
  EXPECT_TRUE(result.stats.QRUHistoryChecked);
}

// Replies without metadata, NSF's own awardee spellings and two campuses of
// one university on the roster: every award reaches its campus's person
// with its dates, and the PI query reads past its first full page.
TEST_F(NSFRefreshTest, RealShapedRepliesGiveCompleteRecordsAtTheRightCampus) {
  const State state =
      oneAtEach({{"psu", "The Pennsylvania State University", "grace", "Grace Hopper"},
                 {"uw", "University of Wisconsin", "ada", "Ada Lovelace"},
                 {"uwm", "University of Wisconsin-Milwaukee", "alan", "Alan Turing"}});
  nsf.omitMetadata();
  for (int i = 0; i < 26; ++i) {
    nsf.addAward(
        award(std::to_string(100 + i), "Pennsylvania State Univ University Park", "Grace Hopper"));
  }
  nsf.addAward(award("200", "University of Wisconsin-Milwaukee", "Alan Turing", "Ada Lovelace"));
  nsf.addAward(award("201", "University of Wisconsin-Madison", "Ada Lovelace"));
  const auto result = refresh(state);
  ASSERT_FALSE(result.error) << result.error->text();
  std::string expected;
  for (int i = 0; i < 26; ++i) expected += std::to_string(100 + i) + "[grace/PI] ";
  EXPECT_EQ(idsOf(result.records), expected + "200[alan/PI] 201[ada/PI] ");
  for (const FundedProject& p : result.records) {
    EXPECT_EQ(p.StartDate, "2021-09-01") << p.AwardNumber;
    EXPECT_EQ(p.Status, "Active") << p.AwardNumber;
  }
}

// A reply in the service's default shape names the PI only by first and
// last name and leaves out coPDPI: the co-PI is linked through the co-PI's
// own query, and the award keeps one link per person, as when the member is
// present.
TEST_F(NSFRefreshTest, ADefaultShapeReplyKeepsEveryRosterPersonOfAnAward) {
  nsf.answerInDefaultShape();
  NSFAward shared = award("7", "Gulf University", "Grace Hopper", "Katherine Johnson");
  shared.insert({{"piFirstName", "Grace"}, {"piLastName", "Hopper"}});
  nsf.addAward(shared);
  const auto result = refresh(world());
  ASSERT_FALSE(result.error) << result.error->text();
  EXPECT_EQ(idsOf(result.records), "7[grace/PI,kat/Co-PI] ");
  ASSERT_EQ(result.records.size(), 1u);
  EXPECT_EQ(result.records[0].InstitutionID, "gulf");
}

// Without metadata a recipient history whose window reaches the display cap
// fails that window as a reported total above the cap does: the refresh
// warns and keeps only what the other windows verified.
TEST_F(NSFRefreshTest, AHistoryWindowAtTheCapWithoutMetadataIsAWarning) {
  nsf.omitMetadata();
  for (int i = 0; i < 3000; ++i) {
    NSFAward a = award(std::to_string(5000 + i), "Gulf University", "Someone Else");
    a["startDate"] = "09/01/2024";
    nsf.addAward(a);
  }
  NSFAward older = award("10", "Gulf University", "Grace Hopper");
  older["startDate"] = "09/01/2020";
  nsf.addAward(older);
  const auto result = refresh(world());
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->text(),
            "NSF returned 1 verified projects with query warnings: Gulf University recipient "
            "history: some NSF Gulf University recipient-history windows failed: 2023-2026: NSF "
            "API query reached the 3,000-result API display cap without a result count");
  EXPECT_EQ(idsOf(result.records), "10[grace/PI] ");
}

// A roster of 21 at the manual institution.
State largeWorld() {
  State state = world();
  state.Faculty.clear();
  for (int i = 0; i < 21; ++i) {
    state.Faculty.push_back({.ID = "p" + std::to_string(i),
                             .CollegeID = "gc",
                             .Name = "Person Number" + std::string(1, char('a' + i))});
  }
  return state;
}

TEST_F(NSFRefreshTest, LargeRosterWritesAndReusesTheCache) {
  const State state = largeWorld();
  nsf.addAward(award("9", "Gulf University", "Person Numbera"));
  auto first = refresh(state);
  ASSERT_FALSE(first.error) << first.error->text();
  EXPECT_EQ(idsOf(first.records), "9[p0/PI] ");
  const std::string path = nsfExternalPICachePath(dir.str());
  ASSERT_TRUE(std::filesystem::exists(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_TRUE(test_support::readFile(path).starts_with("{\n  \"version\": 5,\n  \"checkedAt\": "));

  // Fourteen days later to the minute the cache stands in for the person queries.
  clock::advance(std::chrono::days(14));
  server.clearRequests();
  auto second = refresh(state);
  EXPECT_TRUE(second.stats.ExternalPICacheUsed);
  EXPECT_EQ(second.stats.ExternalPICacheAge, std::chrono::days(14));
  EXPECT_EQ(second.stats.ExternalPIQueries, 0);
  EXPECT_EQ(idsOf(second.records), "9[p0/PI] ");
  EXPECT_EQ(server.requests().size(), 10u);  // the two histories only
}

// An award only a person's query finds (it started before the years the home
// history covers) is the home university's: a refresh that reuses the cache
// within its 14 days yields it as the refresh that queried did.
TEST_F(NSFRefreshTest, ARefreshReusingTheCacheYieldsWhatTheQueriesFound) {
  State state = largeWorld();
  state.Faculty[0].CollegeID = "qc";
  NSFAward early = award("8", "QRU", "Person Numbera", "", "Early ocean sensing");
  early["startDate"] = "09/01/2005";
  nsf.addAward(early);
  nsf.addAward(award("1", "QRU", "Person Numbera"));
  nsf.addAward(award("9", "Gulf University", "Person Numberd"));
  auto first = refresh(state);
  ASSERT_FALSE(first.error) << first.error->text();
  EXPECT_EQ(idsOf(first.records), "1[p0/PI] 8[p0/PI] 9[p3/PI] ");

  clock::advance(std::chrono::days(3));
  auto second = refresh(state);
  ASSERT_FALSE(second.error) << second.error->text();
  EXPECT_TRUE(second.stats.ExternalPICacheUsed);
  EXPECT_EQ(idsOf(second.records), idsOf(first.records));
}

TEST_F(NSFRefreshTest, AWarningSuppressesTheCacheSave) {
  nsf.failNext("pdPIName", "Person Numberb", {FakeReply::text("no", 400)});
  auto result = refresh(largeWorld());
  ASSERT_TRUE(result.error);
  EXPECT_FALSE(std::filesystem::exists(nsfExternalPICachePath(dir.str())));
}

TEST_F(NSFRefreshTest, CacheIsIgnoredWhenItDoesNotFit) {
  const State state = largeWorld();
  struct Case {
    const char* name;
    std::int64_t version;
    std::string fingerprint;
    std::string checkedAt;
    bool usable;
    bool fresh;
  };
  const std::string mine = facultyIdentityFingerprint(state.Faculty);
  const std::vector<Case> cases = {
      {"fresh", 5, mine, "2026-05-20T12:00:00Z", true, true},
      {"stale", 5, mine, "2026-05-18T11:59:00Z", true, false},
      {"future stamp", 5, mine, "2026-06-02T12:00:00Z", true, false},
      {"unreadable stamp", 5, mine, "yesterday", true, false},
      {"version 4", 4, mine, "2026-05-20T12:00:00Z", false, false},
      {"another roster", 5, "0000000000000000", "2026-05-20T12:00:00Z", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nsfExternalPICache cache{c.version, c.checkedAt, c.fingerprint, {}};
    std::filesystem::create_directories(fundedProjectCacheDir(dir.str()));
    std::ofstream(nsfExternalPICachePath(dir.str())) << json::encodeJSON(cache);
    auto loaded = loadNSFExternalPICache(state.Faculty, dir.str());
    EXPECT_EQ(loaded.has_value(), c.usable);
    if (loaded) {
      EXPECT_EQ(loaded->fresh, c.fresh);
    }
  }
}

TEST(NSFPICacheTest, SavesEveryRecordAndFingerprintFollowsIdentity) {
  test_support::TempDir dir;
  std::vector<Faculty> people = {{.ID = "a", .CollegeID = "c", .Name = "Ada Lovelace"}};
  FundedProject home, away;
  home.ID = "home";
  home.AtQRU = true;
  away.ID = "away";
  saveNSFExternalPICache(people, {home, away}, dir.str());
  auto loaded = loadNSFExternalPICache(people, dir.str());
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->cache.Projects.size(), 2u);
  EXPECT_EQ(loaded->cache.Projects[0].ID, "home");
  EXPECT_EQ(loaded->cache.Projects[1].ID, "away");

  const std::string before = facultyIdentityFingerprint(people);
  people[0].Research = "new research text";
  EXPECT_EQ(facultyIdentityFingerprint(people), before);
  people[0].DepartmentID = "moved";
  EXPECT_NE(facultyIdentityFingerprint(people), before);
}

TEST(NSFDedupeTest, KeepsTheRecordWithMoreLinksOrAnInstitution) {
  auto record = [](std::string tag, int links, std::string institution) {
    FundedProject p;
    p.Source = "NSF Award Search";
    p.SourceExternalID = "2401";
    p.Notes = std::move(tag);
    p.InstitutionID = std::move(institution);
    for (int i = 0; i < links; ++i) p.Faculty.push_back({.FacultyID = std::to_string(i)});
    return p;
  };
  auto more = dedupeNSFRecords({record("two", 2, ""), record("three", 3, "")});
  ASSERT_EQ(more.size(), 1u);
  EXPECT_EQ(more[0].Notes, "three");
  auto placed = dedupeNSFRecords({record("bare", 2, ""), record("placed", 2, "gulf")});
  EXPECT_EQ(placed[0].Notes, "placed");
  auto first = dedupeNSFRecords({record("first", 2, "gulf"), record("second", 2, "gulf")});
  EXPECT_EQ(first[0].Notes, "first");
}

TEST(NSFDedupeTest, JoinsThePeopleOfEveryRecordOfAnAward) {
  auto record = [](std::vector<FundedProjectFacultyRole> links) {
    FundedProject p;
    p.Source = "NSF Award Search";
    p.SourceExternalID = "2401";
    p.Faculty = std::move(links);
    return p;
  };
  const FundedProjectFacultyRole grace{
      .FacultyID = "grace", .FacultyName = "Grace Hopper", .Role = "PI", .MatchBasis = "manual"};
  const FundedProjectFacultyRole graceCoPI{
      .FacultyID = "grace", .FacultyName = "Grace Hopper", .Role = "Co-PI"};
  const FundedProjectFacultyRole kat{
      .FacultyID = "kat", .FacultyName = "Katherine Johnson", .Role = "Co-PI"};
  auto joined = dedupeNSFRecords({record({grace}), record({grace}), record({kat})});
  ASSERT_EQ(joined.size(), 1u);
  ASSERT_EQ(joined[0].Faculty.size(), 2u);
  EXPECT_EQ(joined[0].Faculty[0].FacultyID, "grace");
  EXPECT_EQ(joined[0].Faculty[0].MatchBasis, "manual");
  EXPECT_EQ(joined[0].Faculty[1].FacultyID, "kat");
  // A person named PI by one record and co-PI by another stays PI.
  auto pi = dedupeNSFRecords({record({graceCoPI, kat}), record({grace})});
  ASSERT_EQ(pi[0].Faculty.size(), 2u);
  EXPECT_EQ(pi[0].Faculty[0].Role, "PI");
}

TEST(IndentJSONTest, LaysOutOneMemberALine) {
  EXPECT_EQ(json::indentJSON(R"({"a":[1,{"b":"x,{y}:"}],"c":{},"d":[],"e":"\"{"})"),
            "{\n  \"a\": [\n    1,\n    {\n      \"b\": \"x,{y}:\"\n    }\n  ],\n  \"c\": {},\n"
            "  \"d\": [],\n  \"e\": \"\\\"{\"\n}");
}

}  // namespace
}  // namespace orvanta
