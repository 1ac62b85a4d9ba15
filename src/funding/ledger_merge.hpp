#pragma once

// Merging a refresh's award records into the stored ledger: duplicates of one
// source key, the user's edits, amounts that must not shrink, prior records
// that survive, and the one ledger order every writer sorts into.

#include <cstdint>
#include <string_view>
#include <vector>

#include "funding/funding_records.hpp"
#include "funding/ledger_filters.hpp"

namespace orvanta {

inline constexpr std::string_view kRetainedAmountNote =
    "ORVANTA retained the prior verified amount because this refresh returned a lower/partial "
    "source value";

// 3 for a principal investigator, 2 for a co-PI, 1 for anyone else.
int fundedRoleRank(std::string_view role);

// Fiscal years of the entries, one per year ascending with the largest
// positive amount; the target is left alone when no year has one.
void mergeFiscalAmounts(List<FiscalAmount>& target, const std::vector<FiscalAmount>& entries);
// One link per person (id, else normalised name), the strongest kept;
// ordered by that key. Links without either are dropped.
List<FundedProjectFacultyRole> mergeFundedLinks(const std::vector<FundedProjectFacultyRole>& links);

// kept enriched by other: longer titles, larger amounts, the wider dates,
// the union of fiscal years and links.
FundedProject mergeDuplicateFundedProjectRecord(FundedProject kept, const FundedProject& other);

// Keeps a fresh record from shrinking the amounts of the stored one it
// replaces; notes the retention once. Does nothing when either is user-edited.
void stabilizeFundedProjectAmounts(FundedProject& fresh, const FundedProject& old);

// The fresh records merged with the prior ledger under the tombstones; prior
// automatic records the refresh did not return stay only with durable
// identity; manual records follow at the end. Callers sort the result. A
// prior ledger handed over by move is not copied.
std::vector<FundedProject> mergeFundedProjectRefresh(std::vector<FundedProject> prior,
                                                     std::vector<FundedProject> fresh,
                                                     const KeySet& deleted);

// Manual, user-edited, partner evidence, or a link with a source person id,
// a source e-mail or a strong basis.
bool fundedProjectHasDurableIdentity(const FundedProject& project);

// A lower-cased status that says the award is not active ("inactive", "not
// active"), though it contains the word "active".
bool fundedProjectStatusDeniesActive(std::string_view loweredStatus);

// An active status word ("Active", "Current"; never "Inactive" or "Not
// active"), else an end date no earlier than a day ago.
bool fundedProjectActive(const FundedProject& project);

// Active first, then the larger award, then the title in byte order.
void sortFundedProjectsLedgerOrder(std::vector<FundedProject>& projects);

}  // namespace orvanta
