#pragma once

// What a profile shows about itself: which providers' evidence it carries,
// its summary line, provenance text and publication counts.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "expertise/expertise_records.hpp"

namespace orvanta {

// The summary line names this many of the strongest topics.
inline constexpr std::size_t kProfileSummaryTopics = 6;
// Publications of the last five calendar years count as recent.
inline constexpr std::int64_t kRecentPublicationYears = 5;

// The current calendar year of the program's clock, in local time.
std::int64_t currentYear();

// Whether the profile carries the provider's evidence: a topic (deleted or
// not) from it, or else a validation time stamp of OpenAlex or Crossref.
bool profileHasProvider(const ExpertiseProfile& profile, std::string_view provider);

// Recomputes the summary (the six strongest active topics), the provenance
// text (left as it is without provider evidence) and the publication counts.
void rebuildProfileSummary(ExpertiseProfile& profile);

}  // namespace orvanta
