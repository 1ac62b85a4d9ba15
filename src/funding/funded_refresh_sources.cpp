/*
 * Holds what differs between the two award sources: their ids and names, the clients that fetch
 * them and the text on their cards. The refresh jobs look a source up by id, call its client
 * through the table, test the size of the result against the prior ledger, and build the card
 * message from the totals and the client's statistics. Nothing here touches the application state.
 */
#include "funding/funded_refresh_sources.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.hpp"
#include "funding/nih_reporter_attribution.hpp"
#include "funding/nsf_attribution.hpp"
#include "matching/award_evidence.hpp"

namespace orvanta {

// Spaces around the id are ignored, but the comparison is exact, so "NSF-Awards" is unknown. The
// returned descriptor owns its strings and does not depend on the caller's view.
std::optional<FundedSourceDescriptor> fundedProjectSourceDescriptor(std::string_view sourceId) {
  std::string_view id = trimSpaceView(sourceId);
  if (id == kNSFSourceID)
    return FundedSourceDescriptor{std::string(id), std::string(kNSFSourceName)};
  if (id == kNIHSourceID)
    return FundedSourceDescriptor{std::string(id), std::string(kNIHSourceName)};
  return std::nullopt;
}

// Built on first use and kept for the life of the program, so the reference can serve as a default
// argument. C++ makes this initialisation safe when several threads call at once.
const FundedSourceClients& liveFundedSourceClients() {
  static const FundedSourceClients clients{
      .nsf =
          [](Fetcher& fetcher, const std::vector<Faculty>& people,
             const std::vector<FundedProject>& workbook, const NSFProgress& progress,
             const State& snapshot, const std::string& dataDir) {
            return fetchNSFFundedProjectsWithStats(fetcher, people, workbook, progress, &snapshot,
                                                   dataDir);
          },
      .nih =
          [](Fetcher& fetcher, const std::vector<Faculty>& people,
             const std::vector<FundedProject>& priorLedger, const NIHProgress& progress,
             const State& snapshot) {
            return fetchNIHFundedProjectsWithStats(fetcher, people, priorLedger, progress,
                                                   snapshot);
          },
  };
  return clients;
}

// Manual records are left out because a source is not expected to return them. The test is in
// whole numbers: with 8 prior records, 5 fresh ones give 500 against 600 and count as a drop,
// while 6 give 600 and do not. With 4 or fewer prior records even an empty result passes, since
// the share says little on so small a ledger.
bool suspiciousFundedSourceDrop(const std::vector<FundedProject>& prior,
                                std::string_view sourceName, std::size_t freshCount) {
  const auto priorCount =
      static_cast<std::size_t>(std::ranges::count_if(prior, [&](const FundedProject& project) {
        return !project.Manual && sourceMatches(sourceName, project);
      }));
  return priorCount > 4 && freshCount * 100 < priorCount * 75;
}

namespace {

bool full(FundedRefreshKind kind) { return kind == FundedRefreshKind::Full; }

// Runs last in both messages, so the warning ends the card text; an empty warning adds no
// separator.
void appendWarning(std::string& message, std::string_view warning) {
  if (!warning.empty()) message += fmt::format(" · {}", warning);
}

}  // namespace

// Starts with the totals and adds a clause for each statistic that has something to report; a
// count of zero leaves its clause out.
std::string nsfCardMessage(const SourceFundedStats& totals, const nsfRefreshStats& stats,
                           FundedRefreshKind kind, std::string_view warning) {
  std::string message =
      full(kind)
          ? fmt::format(
                "{} verified faculty-linked NSF award records · {} current faculty · {} "
                "sponsor-side award value",
                totals.records, totals.people, formatCompactMoney(totals.amount))
          : fmt::format("{} verified NSF records · {} current faculty · {} source-reported value",
                        totals.records, totals.people, formatCompactMoney(totals.amount));
  if (stats.QRUHistoryChecked) message += " · QRU-recipient history checked live";
  if (stats.ManualInstitutionsChecked > 0) {
    message += fmt::format(" · {} manual external institution NSF recipient histories checked live",
                           stats.ManualInstitutionsChecked);
  }
  if (stats.UncreditedAwards > 0) {
    message += fmt::format(
        " · {} recipient-history awards left uncredited (recipients named in orvanta.log)",
        stats.UncreditedAwards);
  }
  // Reuse of the cache takes precedence: the query counts are then not shown, even if they are
  // above zero. The co-PI count sits inside the query branch, so it needs a one-source refresh and
  // at least one PI query.
  if (stats.ExternalPICacheUsed) {
    message += " · institution-scoped PI/co-PI discovery reused from local cache";
  } else if (stats.ExternalPIQueries > 0) {
    message += full(kind) ? fmt::format(" · {} institution-scoped PI identity queries refreshed",
                                        stats.ExternalPIQueries)
                          : fmt::format(" · {} institution-scoped PI queries refreshed",
                                        stats.ExternalPIQueries);
    if (!full(kind) && stats.ExternalCoPIQueries > 0) {
      message +=
          fmt::format(" · {} imported-faculty co-PI queries refreshed", stats.ExternalCoPIQueries);
    }
  }
  appendWarning(message, warning);
  return message;
}

// Built like the NSF message, with one opening sentence for both kinds in which just the last
// words differ.
std::string nihCardMessage(const SourceFundedStats& totals, const nihRefreshStats& stats,
                           FundedRefreshKind kind, std::string_view warning) {
  std::string message =
      fmt::format("{} verified NIH faculty+institution records · {} current faculty · {} {}",
                  totals.records, totals.people, formatCompactMoney(totals.amount),
                  full(kind) ? "sponsor-side project value" : "source-reported value");
  if (stats.FacultyQueries > 0) {
    // The format string is picked at run time, so it cannot be checked while compiling. Both
    // wordings must keep two placeholders in this order, queries and then institutions; one with
    // more placeholders than arguments would throw.
    message += fmt::format(
        fmt::runtime(full(kind) ? " · {} faculty queries across {} loaded institution(s)"
                                : " · {} faculty queries across {} institution(s)"),
        stats.FacultyQueries, stats.InstitutionsCovered);
  }
  if (stats.RejectedWrongOrgRows > 0) {
    message += fmt::format(
        fmt::runtime(full(kind) ? " · {} prior-employer/wrong-recipient row(s) rejected"
                                : " · {} wrong-recipient/prior-employer row(s) rejected"),
        stats.RejectedWrongOrgRows);
  }
  appendWarning(message, warning);
  return message;
}

}  // namespace orvanta
