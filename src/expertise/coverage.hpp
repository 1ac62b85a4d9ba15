#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/state.hpp"

namespace orvanta {

// How many people have fresh evidence from one scholarly provider.
struct ProviderCoverage {
  std::int64_t have = 0;     // a fresh match
  std::int64_t noMatch = 0;  // a fresh "NO MATCH" attempt
  std::int64_t missing = 0;  // never checked, failed or stale
};

// The provider's validated time, trimmed; empty for another provider.
std::string providerValidatedAt(std::string_view provider, const ExpertiseProfile& profile);
// Whether the person has a fresh match from the provider.
bool providerMatchedFresh(std::string_view provider, const Faculty& person);
// Whether the person's last outcome for the provider needs no rerun: a fresh
// match, or a "NO MATCH" attempted within the window; "FAILED" never.
bool providerAttemptCompleteFresh(std::string_view provider, const Faculty& person);
// Coverage over every person of the state, enabled or not. The caller holds
// the read lock of the state.
ProviderCoverage providerCoverageDetailed(const State& state, std::string_view provider);

}  // namespace orvanta
