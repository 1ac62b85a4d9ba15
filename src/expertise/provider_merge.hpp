#pragma once

#include <string_view>

#include "expertise/expertise_records.hpp"

namespace orvanta {

// The stored profile with one provider's part replaced by a fresh result from
// that provider: its topics and publications swapped in, the other provider's
// kept, identity and confidences fused, the user's topic edits re-applied.
// The provider messages, validatedAt and validationNote are the caller's.
ExpertiseProfile mergeExpertiseProvider(const ExpertiseProfile& existing,
                                        const ExpertiseProfile& fresh, std::string_view provider);

}  // namespace orvanta
