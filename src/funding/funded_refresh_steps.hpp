#pragma once

// The steps the three funded refresh jobs share: the snapshot they read the
// state into, the handling of a source's result and its card, and the
// notice to matching.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/state.hpp"
#include "funding/funded_refresh_sources.hpp"
#include "funding/ledger_filters.hpp"

namespace orvanta {

struct App;

// What a job reads of the state, once, under the read lock.
struct FundedSnapshot {
  State funding;                     // people (enabled or not) and the hierarchy only
  std::vector<FundedProject> prior;  // the ledger
  KeySet rejections;
};

std::shared_ptr<const FundedSnapshot> takeFundedSnapshot(App& app);

// One source's answer with the card message its client statistics give.
struct FetchedFundedSource {
  FundedSourceDescriptor source;
  std::vector<FundedProject> records;
  std::optional<Error> error;
  std::function<std::string(const SourceFundedStats&, std::string_view warning)> message;
};

FetchedFundedSource fetchedNSF(NSFRefreshResult result, FundedRefreshKind kind);
FetchedFundedSource fetchedNIH(NIHRefreshResult result, FundedRefreshKind kind);

// Writes the source's card: "WARNING" with the warning at the end of the
// message, else "OK"; the records, people and value of the given records.
void writeFundedSourceCard(App& app, const FetchedFundedSource& fetched,
                           const std::vector<FundedProject>& records,
                           const std::optional<std::string>& warning);

// The client's report of (done, total) as a percentage of [base, base+span].
std::int64_t fundedClientPercent(int done, int total, std::int64_t base, double span);

// Tells matching whether anyone's award evidence changed (the ids the store
// step returned): pending with the reason made of the count, else the baseline kept
// in step. Then the progress says which.
struct FundedChangeWording {
  std::string stage;
  std::function<std::string(std::size_t)> pendingReason;
  std::function<std::string(std::size_t)> changedDetail;
  std::string unchangedDetail;
};
void noticeFundingChange(App& app, std::size_t changed, const FundedChangeWording& words);

}  // namespace orvanta
