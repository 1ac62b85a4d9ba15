#pragma once

// Publication evidence of a profile: duplicate keys, the join of two lists and
// taking one provider out of a publication.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expertise/expertise_records.hpp"

namespace orvanta {

// A merged profile keeps at most this many publications.
inline constexpr std::size_t kMaxProfilePublications = 45;
// A publication keeps at most this many bytes of its abstract.
inline constexpr std::size_t kPublicationAbstractBytes = 1600;

// The comparison form of a DOI: lower case, trimmed, without a leading
// https://doi.org/ and then http://doi.org/ resolver prefix.
std::string normalizeDOIValue(std::string_view doi);

// "doi:" and the DOI without its resolver prefix, lower-cased, or "title:"
// and the letters and digits of the title when there is no DOI.
std::string publicationKey(const PublicationEvidence& publication);

// The existing and then the incoming publications, duplicates folded into the
// first, newest first and then most cited, at most 45. Publications without a
// source take the provider; those without a usable key are dropped.
std::vector<PublicationEvidence> mergePublicationEvidence(
    const std::vector<PublicationEvidence>& existing,
    const std::vector<PublicationEvidence>& incoming, std::string_view provider);

// Whether the publication's source text names the provider (OpenAlex or
// Crossref; any other provider is never named).
bool publicationSourceHasProvider(std::string_view source, std::string_view provider);

// The publication without the provider's part: nothing when only that
// provider reported it, the other provider's name as source when both did.
std::optional<PublicationEvidence> publicationWithoutProvider(PublicationEvidence publication,
                                                              std::string_view provider);

}  // namespace orvanta
