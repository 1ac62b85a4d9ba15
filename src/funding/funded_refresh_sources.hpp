#pragma once

// The two award sources of the funded-project refresh: what names them, the
// table of their clients (tests hand the jobs canned results in its place),
// the guard against a suspiciously small result and the card messages.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "funding/ledger_filters.hpp"
#include "funding/nih_reporter_refresh.hpp"
#include "funding/nsf_refresh.hpp"

namespace orvanta {

inline constexpr std::string_view kNSFSourceID = "nsf-awards";
inline constexpr std::string_view kNIHSourceID = "nih-reporter";

inline constexpr std::string_view kSuspiciousFundedDropWarning =
    "source returned a suspiciously smaller award ledger; treating the refresh as incomplete";

// A card id with its source name, which is also the card's label and the
// Source of its records.
struct FundedSourceDescriptor {
  std::string id;
  std::string name;
};

// The trimmed id's source; nothing for an unknown id.
std::optional<FundedSourceDescriptor> fundedProjectSourceDescriptor(std::string_view sourceId);

// The outside reads of a funded refresh. The live table calls the NSF and
// NIH clients; snapshot is the funding snapshot, dataDir the data folder.
struct FundedSourceClients {
  std::function<NSFRefreshResult(Fetcher&, const std::vector<Faculty>& people,
                                 const std::vector<FundedProject>& workbook, const NSFProgress&,
                                 const State& snapshot, const std::string& dataDir)>
      nsf;
  std::function<NIHRefreshResult(Fetcher&, const std::vector<Faculty>& people,
                                 const std::vector<FundedProject>& priorLedger, const NIHProgress&,
                                 const State& snapshot)>
      nih;
};

const FundedSourceClients& liveFundedSourceClients();

// More than four prior automatic records of the source, and the fresh count
// below 75 percent of them.
bool suspiciousFundedSourceDrop(const std::vector<FundedProject>& prior,
                                std::string_view sourceName, std::size_t freshCount);

// The wording differs between the full refresh and the one-source refresh.
enum class FundedRefreshKind { Full, OneSource };

// The card message of a source: its records, people and value, what was
// queried, and the warning when there is one.
std::string nsfCardMessage(const SourceFundedStats& totals, const nsfRefreshStats& stats,
                           FundedRefreshKind kind, std::string_view warning);
std::string nihCardMessage(const SourceFundedStats& totals, const nihRefreshStats& stats,
                           FundedRefreshKind kind, std::string_view warning);

}  // namespace orvanta
