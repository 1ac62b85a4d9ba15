// Program memory for one idea: 5,000 ledger awards plus 125 transient NSF
// award-memory records ranked against a 250-word idea and linked to 3,000
// open opportunities. Awards and opportunities share one sponsor, so every
// kept award reaches the programme-link rules for every opportunity. Awards
// come from 40 programmes; the opportunities carry 120 programme titles, so
// two thirds of them find no precedent and walk all kept awards (the cap of
// 350), the worst case of the link step. The argument is the number of
// opportunities: 0 times the ranking of the awards alone. Target: under 2 s.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "ideamatch/program_memory.hpp"
#include "zipf_text.hpp"

namespace orvanta {
namespace {

constexpr int kLedgerAwards = 5000;
constexpr int kMemoryRecords = 125;
constexpr int kOpportunities = 3000;
constexpr std::size_t kAwardProgrammes = 40;
constexpr std::size_t kOpportunityProgrammes = 120;
constexpr std::size_t kFields = 8;

// A programme name of three research words, distinct for each index below
// the number of words squared.
std::string programme(std::size_t i) {
  const auto& w = bench_support::kResearchWords;
  const std::size_t n = w.size();
  auto cap = [](std::string s) {
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
  };
  return cap(w[i % n]) + " " + cap(w[(i / n + 7 * i + 3) % n]) + " and " +
         cap(w[(i * 13 + 29) % n]) + " Research";
}

struct World {
  std::string idea;
  std::vector<FundedProject> projects;  // ledger order, then the NSF records
  std::vector<Opportunity> opps;
};

FundedProject award(bench_support::TextGenerator& gen, int i, std::size_t field) {
  FundedProject p;
  p.ID = "award-" + std::to_string(i);
  p.Title = gen.fieldText(10, field);
  p.Abstract = gen.fieldText(250, field);
  p.Program = programme(static_cast<std::size_t>(i) % kAwardProgrammes);
  p.Sponsor = "National Science Foundation";
  p.Agency = "NSF";
  p.AwardNumber = std::to_string(2100000 + i);
  p.SourceExternalID = p.AwardNumber;
  p.Source = "NSF Award Search";
  return p;
}

// The transient form of an NSF award-memory record.
FundedProject memoryRecord(bench_support::TextGenerator& gen, int i) {
  FundedProject p = award(gen, 900000 + i, 0);
  p.ID = "nsf-memory-" + p.AwardNumber;
  p.Status = "Awarded";
  p.SourceURL = "https://www.nsf.example/awardsearch/showAward?AWD_ID=" + p.AwardNumber;
  return p;
}

const World& world() {
  static const World w = [] {
    bench_support::TextGenerator gen(4000, 20260315);
    World w;
    w.idea = gen.fieldText(250, 0);
    // Half the ledger in the idea's field, the rest spread over the others.
    for (int i = 0; i < kLedgerAwards; ++i) {
      const std::size_t field = i % 2 == 0 ? 0 : 1 + static_cast<std::size_t>(i) % (kFields - 1);
      w.projects.push_back(award(gen, i, field));
    }
    for (int i = 0; i < kMemoryRecords; ++i) w.projects.push_back(memoryRecord(gen, i));
    for (int i = 0; i < kOpportunities; ++i) {
      Opportunity o;
      o.ID = "opp-" + std::to_string(i);
      o.Title = programme(static_cast<std::size_t>(i) % kOpportunityProgrammes);
      o.Sponsor = "National Science Foundation";
      o.Agency = "NSF";
      o.Synopsis = gen.fieldText(200, static_cast<std::size_t>(i) % kFields);
      o.Status = "Posted";
      o.Rolling = true;
      w.opps.push_back(std::move(o));
    }
    return w;
  }();
  return w;
}

void BM_ProgramMemoryForOpportunities(benchmark::State& state) {
  const World& w = world();
  const std::vector<Opportunity> opps(w.opps.begin(), w.opps.begin() + state.range(0));
  std::size_t withEvidence = 0, items = 0;
  for (auto _ : state) {
    const auto memory = ideaMatchProgramMemoryForOpportunities(w.idea, opps, w.projects);
    withEvidence = memory.size();
    items = 0;
    for (const auto& [id, score] : memory) items += score.Evidence.size();
    benchmark::DoNotOptimize(memory);
  }
  // How much of the ledger clears the similarity floor, and how many distinct
  // awards end up as evidence: the link step's load and its yield.
  std::size_t similar = 0;
  for (const FundedProject& p : w.projects) similar += ideaMatchMemorySimilarity(w.idea, p) >= 34;
  std::set<std::string> used;
  for (const auto& [id, score] : ideaMatchProgramMemoryForOpportunities(w.idea, opps, w.projects))
    for (const auto& e : score.Evidence) used.insert(e.AwardID);
  state.counters["projects"] = static_cast<double>(w.projects.size());
  state.counters["similar"] = static_cast<double>(similar);
  state.counters["opps_with_evidence"] = static_cast<double>(withEvidence);
  state.counters["evidence_items"] = static_cast<double>(items);
  state.counters["awards_used"] = static_cast<double>(used.size());
}
BENCHMARK(BM_ProgramMemoryForOpportunities)
    ->Arg(kOpportunities)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

}  // namespace
}  // namespace orvanta

BENCHMARK_MAIN();
