#pragma once

// The per-provider outcome fields of a profile: the last attempt's outcome
// word, its time and its message.

#include <string>
#include <string_view>

#include "expertise/expertise_records.hpp"

namespace orvanta {

struct ProviderAttempt {
  std::string status;     // trimmed, upper case: "MATCHED", "NO MATCH", "FAILED" or empty
  std::string attemptAt;  // the time of the attempt
};

// Records the outcome word (trimmed, upper-cased) and the current time for
// OpenAlex or Crossref; nothing without a profile or for another provider.
void setProviderAttemptOutcome(ExpertiseProfile* profile, std::string_view provider,
                               std::string_view outcome);
// Records the message, trimmed and cut to 600 bytes at a whole character.
void setProviderAttemptMessage(ExpertiseProfile* profile, std::string_view provider,
                               std::string_view message);
// The recorded outcome and attempt time; empty for another provider.
ProviderAttempt providerAttemptStatus(const ExpertiseProfile& profile, std::string_view provider);

}  // namespace orvanta
