// Matching runs on a generated population, pinned by the digest of what they
// commit: every score, reason, percentile, team and past-recipient list. The
// digests were taken from the runs before any of their work was reused across
// runs, so a faster run that changes a single figure fails here. Each targeted
// run is also done again from cold caches, which must commit the same.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "../../bench/zipf_text.hpp"
#include "core/app.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "json/encode.hpp"
#include "matching/award_evidence.hpp"
#include "matching/matching_baseline.hpp"
#include "matching/matching_run.hpp"
#include "matching/scoring_context.hpp"
#include "matching/static_profiles.hpp"
#include "support/temp_dir.hpp"

// A namespace of its own: the unity build puts this file beside others with
// their own population constants.
namespace orvanta::golden_run {
namespace {

using namespace std::chrono;

const TimePoint kNow = sys_days{March / 4 / 2026} + 15h + 5min;

constexpr int kPeople = 120;
constexpr int kOpportunities = 300;
constexpr int kSignals = 40;
constexpr int kAwards = 240;
constexpr std::size_t kFields = 12;

// A solicitation number several opportunities and awards share, so that
// awards link to calls and calls have past recipients.
std::string solicitation(int n) {
  return "NSF 2" + std::to_string(n % 4) + "-5" + std::to_string(10 + n % 9);
}

void addPeople(State& s, bench_support::TextGenerator& gen) {
  for (int i = 0; i < kPeople; ++i) {
    const std::size_t field = static_cast<std::size_t>(i) % kFields;
    Faculty f{.ID = "fac-" + std::to_string(i),
              .CollegeID = "qru-eng",
              .DepartmentID = i % 7 == 0 ? "qru-eng-cse" : "dept-" + std::to_string(i % 4),
              .Name = "Person " + std::to_string(i % 40),  // names repeat: ties by name
              .Research = i % 11 == 0 ? std::string() : gen.fieldText(30, field),
              .Enabled = i % 29 != 5};
    f.Expertise.Status = i % 6 == 0 ? "PENDING" : "VERIFIED";
    if (i % 3 != 0) f.Expertise.OpenAlexAuthorID = "A" + std::to_string(i);
    f.Expertise.EvidenceConfidence = i % 5 == 0 ? 0 : 50 + i % 45;
    // Some people have too little evidence and meet the cold-start rules.
    const int topics = i % 13 == 0 ? 1 : 6;
    const int publications = i % 13 == 0 ? 2 : 4 + i % 8;
    f.Expertise.Topics = List<ExpertiseTopic>{};
    for (int t = 0; t < topics; ++t) {
      f.Expertise.Topics.push_back({.ID = "T" + std::to_string(i * 10 + t),
                                    .Name = gen.fieldText(3, (field + t % 2) % kFields),
                                    .Field = t % 3 ? "Engineering" : "Physical Sciences",
                                    .Weight = (1 + t % 10) / 10.0,
                                    .Source = "openalex"});
    }
    f.Expertise.Publications = List<PublicationEvidence>{};
    for (int k = 0; k < publications; ++k) {
      f.Expertise.Publications.push_back({.ID = "W" + std::to_string(i * 20 + k),
                                          .Title = gen.fieldText(8, field),
                                          .Year = 2012 + (i + k) % 15,
                                          .Abstract = gen.fieldText(60, field),
                                          .Source = "openalex"});
    }
    s.Faculty.push_back(std::move(f));
  }
}

void addAwards(State& s, bench_support::TextGenerator& gen) {
  for (int a = 0; a < kAwards; ++a) {
    FundedProject award{.ID = "award-" + std::to_string(a),
                        .Title = gen.fieldText(9, static_cast<std::size_t>(a) % kFields),
                        .Sponsor = a % 3 == 0 ? "DOE" : "National Science Foundation",
                        .Program = a % 2 == 0 ? solicitation(a) : gen.text(2),
                        .AwardNumber = std::to_string(2400000 + a),
                        .AwardAmount = 50000 + 997 * a,
                        .Status = "Active",
                        .Source = a % 4 == 0 ? "QRU SPA Workbook" : "NSF Award Search"};
    award.Faculty = List<FundedProjectFacultyRole>{};
    for (int k = 0; k < 1 + a % 3; ++k) {
      award.Faculty.push_back({.FacultyID = "fac-" + std::to_string(gen.pick(kPeople)),
                               .FacultyName = "Investigator " + std::to_string(a % 17),
                               .Role = k == 0 ? "PI" : "Co-PI"});
    }
    s.FundedProjects.push_back(std::move(award));
  }
}

void addCalls(State& s, bench_support::TextGenerator& gen) {
  for (int o = 0; o < kOpportunities; ++o) {
    const std::size_t field = static_cast<std::size_t>(o) % kFields;
    s.Opportunities.push_back({.ID = "opp-" + std::to_string(o),
                               .Title = gen.fieldText(9, field),
                               .Sponsor = o % 4 == 0 ? "DOE" : "National Science Foundation",
                               .Number = solicitation(o * 7),
                               .Synopsis = gen.fieldText(120, field),
                               .Directorate = o % 2 ? "Engineering" : "",
                               .Rolling = true,
                               .Historical = o % 23 == 4});
  }
  for (int n = 0; n < kSignals; ++n) {
    s.News.push_back({.ID = "news-" + std::to_string(n),
                      .Title = gen.fieldText(10, static_cast<std::size_t>(n) % kFields),
                      .Summary = gen.fieldText(40, static_cast<std::size_t>(n) % kFields)});
  }
}

State generatedWorld() {
  bench_support::TextGenerator gen(3000);
  State s;
  s.Institutions = {{.ID = "qru", .Enabled = true}};
  s.Colleges = {{.ID = "qru-eng", .InstitutionID = "qru", .Enabled = true}};
  for (const char* id : {"dept-0", "dept-1", "dept-2", "dept-3", "qru-eng-cse"}) {
    s.Departments.push_back({.ID = id, .CollegeID = "qru-eng", .Enabled = true});
  }
  addPeople(s, gen);
  addAwards(s, gen);
  addCalls(s, gen);
  s.LastOpportunityRefresh = s.LastExpertiseRefresh = s.LastFundedProjectRefresh =
      "2026-03-01T08:00:00-06:00";
  s.MatchingPending = true;
  return s;
}

// The digest of the committed results only: the input fingerprints the
// records also carry may change their recipe without changing a result.
std::string resultsDigest(const State& s) {
  std::string text;
  for (const Opportunity& o : s.Opportunities) {
    text += o.ID + "|" + std::to_string(o.MatchScore) + "|" + std::to_string(o.TeamScore) + "|";
    json::encodeJSON(o.Matches, text);
    json::encodeJSON(o.Teams, text);
    json::encodeJSON(o.PastRecipients, text);
    text += '\n';
  }
  for (const NewsItem& n : s.News) {
    text += n.ID + "|" + std::to_string(n.SignalStrength) + "|";
    json::encodeJSON(n.FacultyMatches, text);
    json::encodeJSON(n.DepartmentIDs, text);
    text += '\n';
  }
  return sha256Hex(text);
}

// Every process-wide cache of matching work emptied: the next run computes
// everything afresh.
void coldStart() {
  clearScoringContextMemo();
  clearStaticProfileCaches();
  clearSponsorProgramLinkCache();
}

class RunGoldenTest : public testing::Test {
 protected:
  void SetUp() override {
    clock::setFixed(kNow);
    app.dataDir = dir.str();
    app.statePath = dir / "state.json";
  }
  void TearDown() override { clock::clearFixed(); }

  // Runs whatever the state's delta asks for; true when results were committed.
  bool run() {
    MatchingPassResult r = recomputePendingMatchingWork(app, "golden", ProgressBand{}, {});
    EXPECT_FALSE(r.error) << (r.error ? r.error->text() : "");
    return r.ran;
  }

  // The committed results of a full run on the generated world, made once.
  static const State& committedWorld() {
    static const State committed = [] {
      test_support::TempDir folder;
      App first;
      first.dataDir = folder.str();
      first.statePath = folder / "state.json";
      first.state = generatedWorld();
      coldStart();
      recomputePendingMatchingWork(first, "golden", ProgressBand{}, {});
      return first.state;
    }();
    return committed;
  }

  test_support::TempDir dir;
  App app;
};

TEST_F(RunGoldenTest, AFullRunCommitsThePinnedResults) {
  const State& s = committedWorld();
  EXPECT_EQ(s.MatchingStatus,
            "Current — golden · baseline compatibility pass · 287 rescored / 0 reused");
  std::size_t matches = 0, recipients = 0, teams = 0, signalMatches = 0;
  for (const Opportunity& o : s.Opportunities) {
    matches += o.Matches.size();
    recipients += o.PastRecipients.size();
    teams += o.Teams.size();
  }
  for (const NewsItem& n : s.News) signalMatches += n.FacultyMatches.size();
  // The world exercises every part of the results.
  EXPECT_GT(matches, 1000u);
  EXPECT_GT(recipients, 100u);
  EXPECT_GT(teams, 100u);
  EXPECT_GT(signalMatches, 50u);
  EXPECT_EQ(resultsDigest(s), "ba5827d221a2ef0d4078a89c53b8def29d1ed8686b487d3aebd22dd1baab6794");
}

struct Edit {
  const char* name;
  std::function<void(State&)> apply;
  const char* digest;  // of the results the targeted run commits
};

const std::vector<Edit>& edits() {
  static const std::vector<Edit> table = {
      {"one person's research",
       [](State& s) { s.Faculty[17].Research += " quantum sensing networks"; },
       "fd453edf395e3cab8567d3f88efe79c7bda47b5ce83311d1249dd6ed3d1aa7e7"},
      {"one person's publications",
       [](State& s) { s.Faculty[40].Expertise.Publications.pop_back(); },
       "bf24fec50f90bb8ddadbf80d5fa1fa53fd52657cd202d0fc83f45275d97f9e84"},
      {"one person disabled", [](State& s) { s.Faculty[8].Enabled = false; },
       "f0b263257ebbc9b563193d075551dfdb8ed287e049bd993a0dab9fdd2446a3c6"},
      {"an award's programme relinked",
       [](State& s) { s.FundedProjects[3].Program = solicitation(5); },
       "1525d2ff67c9be2c560b2dab01a697828237ab885218e29fedcdd37e3dfceee3"},
      {"an award's people",
       [](State& s) { s.FundedProjects[10].Faculty.push_back({.FacultyID = "fac-2"}); },
       "8924dc6e5f693505a28a7c19865c780f4a41db61b0c56cd25fd7ab1833a41ca3"},
      {"one opportunity's synopsis",
       [](State& s) { s.Opportunities[11].Synopsis += " hydrogen storage reactor"; },
       "3f6275025473a08d983cabe1c9dd5a1e8575bcdc1b628c8f2ed898984704cd52"},
      {"a new opportunity",
       [](State& s) {
         Opportunity added = s.Opportunities[3];
         added.ID = "opp-new";
         added.Title += " sensing";
         s.Opportunities.push_back(std::move(added));
       },
       "72cdc864f0ad4daa4fa148c3ce07b61546e5011444806cc1364caa35dfc61c60"},
      {"one signal's summary", [](State& s) { s.News[4].Summary += " quantum sensing"; },
       "e1f07fab4efbed93fc9cbfd67d2d963c929f6ca13b2d77c15cb881406fa807d4"},
  };
  return table;
}

TEST_F(RunGoldenTest, TargetedRunsCommitThePinnedResultsWarmOrCold) {
  const State& committed = committedWorld();  // leaves its caches warm
  for (const Edit& edit : edits()) {
    SCOPED_TRACE(edit.name);
    std::string digests[2];
    for (int cold = 0; cold < 2; ++cold) {
      if (cold) coldStart();
      app.state = committed;
      edit.apply(app.state);
      app.state.MatchingPending = true;
      EXPECT_TRUE(run());
      EXPECT_TRUE(app.state.MatchingStatus.starts_with("Current — targeted matching"))
          << app.state.MatchingStatus;
      digests[cold] = resultsDigest(app.state);
      // The baseline the run recorded is the one the committed state gives
      // afresh, every fingerprint computed anew.
      EXPECT_EQ(json::encodeJSON(app.state.MatchingBaseline),
                json::encodeJSON(snapshotMatchingBaseline(app.state)));
    }
    EXPECT_EQ(digests[0], digests[1]);
    EXPECT_EQ(digests[0], edit.digest);
  }
}

}  // namespace
}  // namespace orvanta::golden_run
