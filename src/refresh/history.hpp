#pragma once

// What outlives a refresh. The refresh rebuilds the opportunity list from
// fresh records; these steps keep calls that closed or vanished as history and
// carry onto each fresh record what the stored record knew: when it was first
// seen and last changed, trusted amounts, the user's marks, the verification
// and, while the matching content is unchanged, the matches.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct App;

struct HistoricalAppend {
  std::vector<Opportunity> Records;
  std::int64_t Added = 0;
};

// The current records followed by a historical copy of each history record
// that nothing already in the list duplicates (history records appended
// before count too). The current records are not changed.
HistoricalAppend appendHistoricalOpportunities(std::vector<Opportunity> current,
                                               std::span<const Opportunity> history);

// Called with (records handled, total).
using CarryProgress = std::function<void(std::int64_t handled, std::int64_t total)>;

// Carries the stored list's knowledge onto every fresh record that duplicates
// a stored one. Copies the stored list under the read lock of app.mu and
// works on the copy without locks. The callback, when given, runs every 50
// records and after the last.
void carryHistoryProgress(App& app, std::vector<Opportunity>& fresh,
                          const CarryProgress& progress = {});

// How far a record's amounts can be trusted, 0 to 100: Grants.gov 100, NSF
// and federal sites 95, the Board of Regents and university sites 90, other
// sources 70; the best over its references. Without references 75 for a web
// address, else 0.
int opportunityAmountConfidence(const Opportunity& o);

// Keeps each stored positive amount (floor, ceiling, programme funding) over
// a fresh one that is missing, or smaller without coming from a more trusted
// source.
void stabilizeOpportunityAmounts(Opportunity& fresh, const Opportunity& stored);

// Whether a watched member changed: title, status, full or preliminary
// deadline, award ceiling.
bool materialChanged(const Opportunity& stored, const Opportunity& fresh);

// The user's marks, tags and the verification, empty ones included; the
// stored closed-query terms join the fresh record's.
void copyOpportunityUserMetadata(const Opportunity& stored, Opportunity& fresh);

// The keyword (trimmed by the caller) joins the space-separated query terms
// unless they already hold it, ignoring case; an empty keyword changes nothing.
void addHistoricalQueryTerm(std::string& terms, std::string_view keyword);

}  // namespace orvanta
