#pragma once

// Turning a resolved OpenAlex author and its works into a fresh profile.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "expertise/expertise_records.hpp"
#include "expertise/openalex_records.hpp"

namespace orvanta {

// The abstract text of an inverted index: words at their positions, one blank
// between neighbouring positions (an empty position leaves a double blank),
// trimmed and cut to maxBytes at a whole character when maxBytes > 0. Where
// two words claim one position, the later one in the reply wins. Negative
// positions are ignored; a position far out never allocates beyond the cut.
std::string reconstructAbstract(const oaInvertedIndex& index, std::size_t maxBytes);

// e^(−ln 2 × age / 6) of the publication year's age in calendar years (at
// least 0); 0.45 for a year of 0 or less.
double recencyWeight(std::int64_t year);
// The same measured from a given current year, for callers that read the
// year once for many publications.
double recencyWeightAt(std::int64_t year, std::int64_t currentYear);

// A work as publication evidence, without a source.
PublicationEvidence publicationEvidenceFromWork(const oaWork& work);

// The fresh OpenAlex profile of an author: weighted topics, at most 40
// publications, co-authors, evidence tier, status and summary, for an
// identity confidence (0..100) and its reasons. Only titled works that
// list the author among their authorships count.
ExpertiseProfile buildExpertiseProfile(const oaAuthor& author, std::int64_t identityConfidence,
                                       const std::vector<std::string>& reasons,
                                       const std::vector<oaWork>& works);

}  // namespace orvanta
