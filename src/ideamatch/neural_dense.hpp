#pragma once

// The compact local semantic fallback of the built-in neural engine: a
// 384-component hashed vector of tokens, character n-grams, concepts,
// mechanism cues and NIH activity codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ideamatch/idea_match_records.hpp"
#include "matching/concepts.hpp"
#include "refresh/opportunity_records.hpp"

namespace orvanta {

inline constexpr std::size_t kLocalDenseSize = 384;
using localDenseVec = std::array<double, kLocalDenseSize>;

// Adds a named feature: FNV-1a 64 of the name picks the component (mod 384)
// and the sign (minus when bit 0x2000 is set).
void localHashFeature(localDenseVec& v, std::string_view name, double weight);

// The unit-length hashed vector of a text; all zeros for a text without
// features.
localDenseVec localAIDenseText(std::string_view text);

// Title (twice), number, sponsor, agency, type, directorate, synopsis and
// eligibility, one a line.
std::string localOpportunityAIText(const Opportunity& o);

// The fallback semantic fit, 0..100, of an opportunity without a page score.
std::int64_t localSemanticFit(const ConceptProfile& idea, const localDenseVec& ideaVec,
                              const Opportunity& o, const ideaMatchResult& r);

}  // namespace orvanta
