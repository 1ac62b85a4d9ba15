/*
 * Judges from a person's stored statuses and timestamps whether a provider's evidence still holds,
 * and tallies the result over the roster. Provider names and statuses are trimmed and case-folded
 * before they are compared. A match is dated by its validated time, a "NO MATCH" by its last
 * attempt. The state is only read here.
 */
#include "expertise/coverage.hpp"

#include <chrono>

#include "core/dates.hpp"
#include "core/text.hpp"
#include "expertise/profile_summary.hpp"

namespace orvanta {
namespace {

// Provider evidence counts as fresh for 30 days.
constexpr auto kFreshness = std::chrono::hours(24 * 30);

bool isOpenAlex(std::string_view provider) {
  return toLowerUnicode(trimSpace(provider)) == "openalex";
}

bool isCrossref(std::string_view provider) {
  return toLowerUnicode(trimSpace(provider)) == "crossref";
}

std::string attemptStatus(std::string_view provider, const ExpertiseProfile& p) {
  std::string s = isOpenAlex(provider) ? p.OpenAlexValidationStatus : p.CrossrefValidationStatus;
  return toUpperUnicode(trimSpace(s));
}

std::string lastAttemptAt(std::string_view provider, const ExpertiseProfile& p) {
  return trimSpace(isOpenAlex(provider) ? p.OpenAlexLastAttemptAt : p.CrossrefLastAttemptAt);
}

// An empty stamp is not fresh and never reaches stale.
bool freshStamp(const std::string& stamp) { return !stamp.empty() && !stale(stamp, kFreshness); }

bool freshNoMatch(std::string_view provider, const ExpertiseProfile& p) {
  return attemptStatus(provider, p) == "NO MATCH" && freshStamp(lastAttemptAt(provider, p));
}

}  // namespace

std::string providerValidatedAt(std::string_view provider, const ExpertiseProfile& profile) {
  if (isOpenAlex(provider)) return trimSpace(profile.OpenAlexValidatedAt);
  if (isCrossref(provider)) return trimSpace(profile.CrossrefValidatedAt);
  return {};
}

bool providerMatchedFresh(std::string_view provider, const Faculty& person) {
  const ExpertiseProfile& p = person.Expertise;
  std::string status = attemptStatus(provider, p);
  // These statuses overrule the validated time: a match validated 10 days ago no longer counts
  // once a later attempt leaves "FAILED".
  if (status == "NO MATCH" || status == "FAILED") return false;
  if (!freshStamp(providerValidatedAt(provider, p))) return false;
  if (status == "MATCHED") return true;
  // With no status recorded, a fresh stamp counts only if the profile also holds the provider; any
  // other status is no match.
  return status.empty() && profileHasProvider(p, provider);
}

bool providerAttemptCompleteFresh(std::string_view provider, const Faculty& person) {
  const std::string status = attemptStatus(provider, person.Expertise);
  if (status == "NO MATCH") return freshNoMatch(provider, person.Expertise);
  if (status == "FAILED") return false;
  return providerMatchedFresh(provider, person);
}

ProviderCoverage providerCoverageDetailed(const State& state, std::string_view provider) {
  ProviderCoverage c;
  for (const auto& person : state.Faculty) {
    const ExpertiseProfile& p = person.Expertise;
    // Exactly one counter grows per person, so the three add up to the roster's size; a "NO MATCH"
    // attempted 40 days ago lands in missing.
    if (freshNoMatch(provider, p)) {
      ++c.noMatch;
    } else if (providerMatchedFresh(provider, person)) {
      ++c.have;
    } else {
      ++c.missing;
    }
  }
  return c;
}

}  // namespace orvanta
