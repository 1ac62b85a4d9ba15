#pragma once

// When a source's fresh result is not trusted (it failed, came back empty
// without saying that nothing is open, or shrank suspiciously), the refresh
// keeps the records it stored for that source before. These rules decide
// which results are trusted and find a source's prior records.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

// A page read whole that shows no date at all (an "About" or "How to
// apply" page, or one that no longer holds its call): it holds no call, so
// it decides nothing, except that the prior call sitting on it was not read.
struct UndatedPage {
  std::string URL;
  std::string Note;  // "<url> (<why>)", as the row names it
};

// What one direct-source collector hands back to the refresh.
struct directSourceResult {
  SourceHealth Source{};
  std::vector<Opportunity> Ops{};
  std::string Status{};
  std::string Message{};
  std::vector<UndatedPage> Undated{};
};

// Whether a reference was read from the source of this row: its source name
// equals the row's name (trimmed, ignoring case); for the NSF catalogue row
// also any NSF stream but Grants.gov, for the Grants.gov row any Grants.gov
// stream.
bool sourceRefBelongsToSource(const SourceRef& ref, const SourceHealth& row);

// The prior records that carry a reference of this row, in order, each cut
// down to those references, with its duplicate count recomputed from them.
std::vector<Opportunity> priorRecordsForSource(std::span<const Opportunity> prior,
                                               const SourceHealth& row);

// The records read from one of the pages (their own address or a
// reference's): the calls of pages that said nothing of them this time.
std::vector<Opportunity> recordsOfPages(std::vector<Opportunity> records,
                                        const std::unordered_set<std::string>& pages);

// The current prior records of the result's row that sit on its undated
// pages, and the notes of those pages: calls that were not read this time.
struct UnreadPriorCalls {
  std::vector<Opportunity> records;
  std::vector<std::string> pageNotes;
};
UnreadPriorCalls priorCallsOnUndatedPages(std::span<const Opportunity> prior,
                                          const directSourceResult& result);

// The prior records of the Grants.gov row that are current and whose listing
// id is none of seenIDs: what an enumeration that stopped short did not see,
// which is no word that those listings are gone.
std::vector<Opportunity> priorListingsNotSeen(std::vector<Opportunity> prior,
                                              const std::unordered_set<std::string>& seenIDs);

// How many prior records of this row are current: neither historical nor
// closed. Only these tell whether a fresh inventory shrank; history only
// grows and would make every healthy source look like it lost records.
std::int64_t currentPriorRecordCount(std::span<const Opportunity> prior, const SourceHealth& row);

// An "OK" result without records whose message says that nothing is open.
// Collectors word their messages against these phrases.
bool confirmedEmptySourceResult(const directSourceResult& result);

// A successful result without records that is not confirmed empty: the
// refresh and the retry report it as "WARNING" with this message.
bool unconfirmedEmptySourceResult(const directSourceResult& result);
inline constexpr std::string_view kUnconfirmedEmptyMessage =
    "Source returned zero records without an explicit closed/no-open signal";

// A failed or warned result, or an empty one that is not confirmed empty.
bool shouldPreservePriorSourceResult(const directSourceResult& result);

// Whether a message explains a smaller inventory (calls closed, none open).
bool explicitSourceInventoryReduction(std::string_view message);

// A successful result, without an explained reduction, that returns nothing
// or fewer than 55% of the source's 3 or more current prior records.
bool suspiciousOpportunitySourceDrop(std::span<const Opportunity> prior, std::int64_t freshCount,
                                     std::string_view status, std::string_view message,
                                     const SourceHealth& row);

// The notes with the trimmed note joined by " · ", unless the note is blank or
// already among the notes.
std::string appendStableNote(std::string_view notes, std::string_view note);

}  // namespace orvanta
