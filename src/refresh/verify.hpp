#pragma once

// Checking one stored opportunity against its current official sources
// without a whole refresh: the Grants.gov detail service, the NSF pages and
// the collector of the opportunity's own direct source are asked again, and
// what they confirm is laid over the stored record.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/state.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

struct App;
class Fetcher;

inline constexpr std::string_view kVerified = "VERIFIED";
inline constexpr std::string_view kCheckNeeded = "CHECK NEEDED";
inline constexpr std::string_view kNotConfirmed =
    "could not confirm this opportunity from its current source";

// Starts the verification of the opportunity whose id is exactly the trimmed
// id as the one background job. False when the id is blank, a job runs or no
// opportunity has that id.
bool startVerifyOpportunity(App& app, std::string_view id);

// The outcome of asking the sources. With an error nothing confirmed the
// opportunity and the record is empty; the notes are there either way.
struct VerificationResult {
  Opportunity record{};
  std::string notes{};
  std::optional<Error> error{};

  bool verified() const { return !error; }
};

// Asks Grants.gov for each of the target's Grants.gov references, the NSF
// pages of an NSF opportunity, then the collector of its direct source, and
// lays every confirming record over a copy of the target in that order.
VerificationResult verifyOneOpportunity(Fetcher& fetcher, const Opportunity& target,
                                        std::span<const SourceHealth> sources);

// Lays one confirming record over dst: non-blank texts, positive amounts and
// raised flags win, references are united; identity, first sighting, the
// user's marks and the match results stay. Returns whether a member matching
// or the user watches changed (deadlines, ceiling, status, title, or the
// content matching reads); then changedAt is stamped and the match
// fingerprint cleared.
bool applyVerifiedOpportunityData(Opportunity& dst, const Opportunity& src);

// The candidate that stands for the target: the first with the same number or
// URL (its own or a reference's), else the first the fusion would call the
// same; nullptr when none.
const Opportunity* bestVerificationCandidate(const Opportunity& target,
                                             std::span<const Opportunity> candidates);

// The source row that collects the target: the first whose name is the
// target's sponsor, agency or a reference's source (ignoring case), or whose
// site has the target URL's host; nullptr when none.
const SourceHealth* sourceHealthForOpportunity(const Opportunity& target,
                                               std::span<const SourceHealth> sources);

// A URL's comparison form: lower-cased scheme, host and path without closing
// slashes; query, fragment and user information dropped. A text that is not a
// URL with a host is only trimmed and loses its closing slashes.
std::string normalizeURL(std::string_view url);

}  // namespace orvanta
