#pragma once

// Every text matching writes into the state's matchingStatus, and the pending
// reasons the runs give, in one place so that marks and runs share them.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/defaults.hpp"

namespace orvanta {

// ---- pending marks and baseline re-recording
inline constexpr const char* kMatchingPendingStatus =
    "Pending — changes detected; click Perform Matching when ready";
inline constexpr const char* kMatchingWaitingStatus =
    "Waiting for opportunities — matching will be user initiated";
inline constexpr const char* kMatchingUnaffectedStatus =
    "Current — change did not affect active matching inputs";
inline constexpr const char* kMatchingFundingUnchangedStatus =
    "Current — funding sources refreshed; matching evidence unchanged";

// ---- readiness of a run (matchingReady, manualMatchingReady)
// kWaitingForOpportunities ("Waiting for opportunities") lives with the
// defaults, which start a new state with it.
inline constexpr const char* kWaitingForEnabledFaculty = "Waiting for enabled faculty";
inline constexpr const char* kMatchingReadyText = "Ready";
inline constexpr const char* kRefreshOpportunitiesFirst =
    "Refresh funding opportunities until Opportunities is Green";
inline constexpr const char* kRunScholarlyRefreshFirst =
    "Run Update Scholarly Evidence before Faculty Verification can be Green";
inline constexpr const char* kRefreshFundingFirst =
    "Refresh faculty funding until Faculty Funding is Green";
inline constexpr const char* kMatchingAlreadyCurrent =
    "Matching is current — no material updates require a new matching pass";
inline constexpr const char* kReadyToRetryMatching =
    "Ready to retry matching — the previous matching run was cancelled before completion";
inline constexpr const char* kReadyToMatchPrefix = "Ready to Match — ";

// ---- runs
inline constexpr const char* kMatchingStartedPrefix = "Matching — ";  // + summary or reason
inline constexpr const char* kTargetedMatchingPrefix = "Matching — targeted · ";
inline constexpr const char* kUserInitiatedReason = "user initiated matching";
inline constexpr const char* kBaselineCompatibilitySuffix = " · baseline compatibility pass";
inline constexpr const char* kMatchingInputsChangedStatus = "Matching inputs changed — recomputing";
inline constexpr const char* kMatchingDataChangedStatus = "Pending — data changed during matching";
inline constexpr const char* kMatchingCachedStatus =
    "Current — matching inputs unchanged; cached matches kept";
inline constexpr const char* kMatchingNoActiveScoringStatus =
    "Current — matching delta required no active scoring";
inline constexpr const char* kMatchingNoEntityChangesStatus =
    "Current — no matching-relevant entity changes";
inline constexpr const char* kMatchingCancelledStatus =
    "Pending — matching cancelled before completion; click Perform Matching to retry";

// ---- pending reasons the runs give
inline constexpr const char* kMatchingCancelledReason =
    "matching cancelled before completion — run Perform Matching again";
inline constexpr const char* kMatchingNotCompletedReason = "matching was not completed";

// "Current — <reason> · <n> rescored / <m> reused": a committed full pass.
std::string fullPassCommitStatus(std::string_view reason, std::int64_t rescored,
                                 std::int64_t reused);
// "Current — targeted matching · <summary> · <n> opportunity work items / <m>
// reused": a committed targeted pass.
std::string targetedCommitStatus(std::string_view deltaSummary, std::int64_t workItems,
                                 std::int64_t reused);

}  // namespace orvanta
