// The store step of a funded refresh, the part that runs under the write
// lock: the fetched lists merged with a 10,000-record ledger as it stands
// (tombstones, rejections, user edits, manual and workbook records), sorted,
// and put in place. Target: under 50 ms. Counters give the peak resident
// memory of the process and how much the step added to it.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/state.hpp"
#include "funding/funded_ledger_store.hpp"
#include "funding/spa_summary.hpp"
#include "process_memory.hpp"

namespace {

using orvanta::FundedProject;
using orvanta::FundedProjectFacultyRole;

// Builds one synthetic record whose key parts follow from the source and number, while title,
// amount, end date and faculty come from the shared generator. The ID reads the first three
// letters of the source before the string is moved into the record, so those two lines must keep
// their order: "NIH RePORTER" with 12 gives "NIH-12".
FundedProject award(std::string source, int number, std::mt19937& rng) {
  FundedProject p;
  p.ID = source.substr(0, 3) + "-" + std::to_string(number);
  p.Source = std::move(source);
  p.SourceExternalID = std::to_string(number);
  p.AwardNumber = std::to_string(number);
  p.Title = "Award " + std::to_string(rng() % 100000) + " on adaptive systems";
  p.Abstract = std::string(400, 'a');
  p.AwardAmount = 100000 + static_cast<std::int64_t>(rng() % 900000);
  p.StartDate = "2023-07-01";
  p.EndDate = rng() % 2 ? "2027-06-30" : "2021-06-30";
  p.FiscalAmounts = {{2024, 50000}, {2025, 60000}};
  p.Faculty = {FundedProjectFacultyRole{.FacultyID = "f" + std::to_string(rng() % 2000),
                                        .FacultyName = "Person " + std::to_string(rng() % 2000),
                                        .Role = "PI",
                                        .Confidence = 99,
                                        .MatchBasis = "name at recipient"}};
  return p;
}

struct StoreInput {
  orvanta::State state;
  orvanta::FundedLedgerUpdate update;

  StoreInput() {
    // The fixed seed makes every run build the same ledger and the same update. Adding a random
    // draw anywhere in award() shifts all later records.
    std::mt19937 rng(3);
    auto& ledger = state.FundedProjects;
    ledger = orvanta::List<FundedProject>::emptyValue();
    // The order of these loops fixes the index ranges used below: 0-5999 NSF, 6000-8999 NIH,
    // 9000-9499 workbook, 9500-9999 manual.
    for (int i = 0; i < 6000; ++i) ledger.push_back(award("NSF Award Search", i, rng));
    for (int i = 0; i < 3000; ++i) ledger.push_back(award("NIH RePORTER", i, rng));
    for (int i = 0; i < 500; ++i) ledger.push_back(award(orvanta::kSPAWorkbookSource, i, rng));
    for (int i = 0; i < 500; ++i) {
      ledger.push_back(award("Manual / verified source", i, rng));
      ledger.back().Manual = true;
    }
    // Marks 900 records, 600 NSF and 300 NIH, and stops before the workbook and manual ranges.
    for (int i = 0; i < 9000; i += 10) ledger[i].UserEdited = true;
    for (int i = 0; i < 200; ++i) {
      // Keys are the lower-cased source, a bar and the number. They run from 0 to 1393 in steps of
      // 7, so the 100 even ones also turn up among the fetched records.
      state.DeletedFundedProjectKeys.push_back("nsf award search|" + std::to_string(i * 7));
      state.RejectedFundedProjectMatches.push_back(
          {.Source = "NIH RePORTER",
           .SourceExternalID = std::to_string(i * 5),
           .FacultyID = ledger[6000 + i * 5].Faculty[0].FacultyID});
    }
    // 5,000 fetched: most are stored keys, some new.
    update.sources = {"NSF Award Search", "NIH RePORTER"};
    // Even numbers up to 6998 give 3,000 stored keys and 500 new ones. The NIH numbers below end
    // at 2998, so all 1,500 of those are stored.
    for (int i = 0; i < 3500; ++i) update.fetched.push_back(award("NSF Award Search", i * 2, rng));
    for (int i = 0; i < 1500; ++i) update.fetched.push_back(award("NIH RePORTER", i * 2, rng));
  }
};

void BM_FundedStoreUnderWriteLock(benchmark::State& bs) {
  const StoreInput input;
  orvanta::State state = input.state;
  bench_support::resetPeakMemory();
  const long before = bench_support::statusKiB("VmRSS:");
  for (auto _ : bs) {
    // The timed call consumes both the ledger and the update, so each iteration restores them from
    // the constant input while the clock is stopped.
    bs.PauseTiming();
    state.FundedProjects = input.state.FundedProjects;
    orvanta::FundedLedgerUpdate update = input.update;
    bs.ResumeTiming();
    std::vector<FundedProject> current = std::move(state.FundedProjects);
    state.FundedProjects =
        orvanta::reconcileFundedLedger(std::move(current), state, std::move(update));
    benchmark::DoNotOptimize(state.FundedProjects.data());
  }
  bs.counters["ledger"] = static_cast<double>(state.FundedProjects.size());
  bs.counters["peakRSS_MB"] = static_cast<double>(bench_support::statusKiB("VmHWM:")) / 1024.0;
  // Both readings are in KiB, and the baseline was taken with the input already in memory. Pausing
  // the timer does not pause memory use, so the per-iteration copies count here.
  bs.counters["addedPeak_MB"] =
      static_cast<double>(bench_support::statusKiB("VmHWM:") - before) / 1024.0;
}
BENCHMARK(BM_FundedStoreUnderWriteLock)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
