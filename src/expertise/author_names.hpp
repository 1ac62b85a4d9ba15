#pragma once

// Comparing a person's name and ORCID with a scholarly author's.

#include <string>
#include <string_view>
#include <vector>

#include "roster/roster_records.hpp"

namespace orvanta {

// The words of a person's name in its comparison form (normPersonName).
std::vector<std::string> nameParts(std::string_view name);

// How well a candidate author's name fits a person's, 0 to 50: 50 for the
// same words, 45 for equal one-word names, 42/34/24 for the same last word
// with an equal first word, a first word with the same first byte or another
// first word, raised by 3 per shared middle word up to 48; 0 otherwise.
int authorNameScore(std::string_view personName, std::string_view candidateName);
// The same for names already split into their comparison words (nameParts),
// for callers that compare one name with many.
int authorNameScoreOfParts(const std::vector<std::string>& personParts,
                           const std::vector<std::string>& candidateParts);

// The forms a person's name is searched and compared under: the name as
// written and, for "Katherine (Kate) Miller", the formal "Katherine Miller"
// and the nickname form "Kate Miller". Forms equal after normPersonName are
// dropped.
std::vector<std::string> facultyNameVariants(std::string_view name);

// The comparison form of an ORCID: lower case, trimmed, without the
// https://orcid.org/ or http://orcid.org/ prefix.
std::string normalizeORCIDValue(std::string_view orcid);

// The ORCID without a leading resolver prefix (the https form, then the http
// form); the case and the rest are kept.
std::string withoutORCIDPrefix(std::string_view orcid);

// The ORCID stored on the person's profile, trimmed, without resolver prefix.
std::string facultyORCID(const Faculty& person);

}  // namespace orvanta
