/*
 * Turns the result of one provider check into a lasting record on a profile. The result is first
 * classified as a match, no match or failure; a match is merged into the stored profile, and in
 * all three cases the outcome word and message are then written to it. The mode helpers decide
 * which providers a run covers, and the live-person lookup decides whether a result may still be
 * published after the state could have changed.
 */
#include "expertise/provider_outcomes.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.hpp"
#include "expertise/openalex_client.hpp"
#include "expertise/provider_attempts.hpp"
#include "expertise/provider_merge.hpp"
#include "roster/faculty_identity.hpp"

namespace orvanta {

std::string normalizeAuthorValidationMode(std::string_view mode) {
  const std::string word = toLowerUnicode(trimSpace(mode));
  if (word == "cr" || word == "crossref") return "crossref";
  if (word == "oa" || word == "openalex") return "openalex";
  return "both";
}

// Expects a normalised mode: the short form "oa" would be false here and in the Crossref test
// alike.
bool modeIncludesOpenAlex(std::string_view mode) { return mode == "openalex" || mode == "both"; }

bool modeIncludesCrossref(std::string_view mode) { return mode == "crossref" || mode == "both"; }

std::string providerModeLabel(std::string_view mode) {
  if (mode == "openalex") return std::string(kOpenAlex);
  if (mode == "crossref") return std::string(kCrossref);
  return "OpenAlex + Crossref";
}

std::string scholarlyTaskLabel(std::string_view personName, std::string_view provider) {
  return fmt::format("{} · {}", personName, provider);
}

std::string scholarlyProviderResultSummary(std::string_view provider,
                                           const ExpertiseProfile& profile) {
  const auto topics =
      std::ranges::count_if(profile.Topics, [](const ExpertiseTopic& t) { return !t.Deleted; });
  const auto publications = profile.Publications.size();
  if (provider != kOpenAlex) {
    return fmt::format("Crossref · {} publications · {} topics", publications, topics);
  }
  std::string author = oaID(profile.OpenAlexAuthorID);
  if (author.empty()) author = "author resolved";
  return fmt::format("OpenAlex {} · {} publications · {} topics", author, publications, topics);
}

namespace {

ProviderOutcome classifyEvidence(std::string_view provider,
                                 const Result<ExpertiseProfile>& evidence) {
  // A result without an update time does not count as evidence. It falls through to the failure
  // case and, having no error, gives just "OpenAlex failed" with no text after it.
  if (evidence && !evidence->UpdatedAt.empty()) {
    return {ProviderOutcomeKind::Matched, scholarlyProviderResultSummary(provider, *evidence)};
  }
  if (!evidence && evidence.error().isAuthorNoMatch()) {
    return {ProviderOutcomeKind::NoMatch, evidence.error().text()};
  }
  std::string message = std::string(provider) + " failed";
  if (!evidence) message += ": " + evidence.error().text();
  return {ProviderOutcomeKind::Failed, std::move(message)};
}

const char* outcomeWord(ProviderOutcomeKind kind) {
  switch (kind) {
    case ProviderOutcomeKind::Matched:
      return "MATCHED";
    case ProviderOutcomeKind::NoMatch:
      return "NO MATCH";
    case ProviderOutcomeKind::Failed:
      break;
  }
  return "FAILED";
}

}  // namespace

ProviderOutcome applyProviderOutcome(ExpertiseProfile& stored, std::string_view provider,
                                     const Result<ExpertiseProfile>& evidence) {
  ProviderOutcome outcome = classifyEvidence(provider, evidence);
  if (outcome.kind == ProviderOutcomeKind::Matched) {
    // The merge replaces the whole stored profile, so the attempt fields are written after it;
    // done earlier, they would be overwritten for a match.
    stored = mergeExpertiseProvider(stored, *evidence, provider);
  }
  setProviderAttemptOutcome(&stored, provider, outcomeWord(outcome.kind));
  setProviderAttemptMessage(&stored, provider, outcome.message);
  return outcome;
}

Faculty* livePersonForResult(State& state, const Faculty& snapshot) {
  auto live = std::ranges::find(state.Faculty, snapshot.ID, &Faculty::ID);
  if (live == state.Faculty.end()) return nullptr;
  // Id alone is not enough, because a record can keep its id while its department or name is
  // edited during the check.
  if (live->DepartmentID != snapshot.DepartmentID) return nullptr;
  if (normPersonName(live->Name) != normPersonName(snapshot.Name)) return nullptr;
  // Points into the state's own list, so it must not be kept once the lock is released or the list
  // changes.
  return &*live;
}

}  // namespace orvanta
