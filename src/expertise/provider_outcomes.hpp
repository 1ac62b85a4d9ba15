#pragma once

// How one check of a person against one scholarly provider ends: the mode
// words, the outcome rule that records "MATCHED", "NO MATCH" or "FAILED" on a
// profile, the texts that go with it, and where a result may be published.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/state.hpp"
#include "expertise/expertise_records.hpp"

namespace orvanta {

inline constexpr std::string_view kOpenAlex = "OpenAlex";
inline constexpr std::string_view kCrossref = "Crossref";

// "openalex", "crossref" or "both": "oa"/"openalex" and "cr"/"crossref" after
// trimming and lower-casing name one provider; anything else means both.
std::string normalizeAuthorValidationMode(std::string_view mode);
bool modeIncludesOpenAlex(std::string_view mode);
bool modeIncludesCrossref(std::string_view mode);
// "OpenAlex", "Crossref" or "OpenAlex + Crossref" for a normalised mode.
std::string providerModeLabel(std::string_view mode);

// One person and one provider in the roster-wide task lists: "name · provider".
std::string scholarlyTaskLabel(std::string_view personName, std::string_view provider);

// "OpenAlex <author id> · N publications · N topics" (or "author resolved"
// without an id), or "Crossref · N publications · N topics"; deleted topics
// are not counted.
std::string scholarlyProviderResultSummary(std::string_view provider,
                                           const ExpertiseProfile& profile);

enum class ProviderOutcomeKind { Matched, NoMatch, Failed };

struct ProviderOutcome {
  ProviderOutcomeKind kind = ProviderOutcomeKind::Failed;
  std::string message;  // as recorded on the profile
};

// Records on the stored profile what a provider's evidence step gave: a
// profile with an update time is merged in and "MATCHED"; an error of the
// no-match kind is "NO MATCH" with its text; anything else "FAILED" with
// "<provider> failed[: <error>]". Only a match changes the evidence itself.
ProviderOutcome applyProviderOutcome(ExpertiseProfile& stored, std::string_view provider,
                                     const Result<ExpertiseProfile>& evidence);

// The live record a verification result of the snapshot person may be
// published onto: the first person with the same id, unless its department
// or normalised name changed meanwhile (the profile was emptied for the new
// identity, and the old identity's evidence must not come back). Null when
// there is none. The caller holds the write lock of the state.
Faculty* livePersonForResult(State& state, const Faculty& snapshot);

}  // namespace orvanta
