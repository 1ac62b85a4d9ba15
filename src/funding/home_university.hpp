#pragma once

// The home university as the award sources name it: the tests that tell its
// main campus from its other units compare against these texts. The name and
// the e-mail domain are the roster's (one setting for both).

#include <array>
#include <string_view>

#include "roster/home_institution.hpp"

namespace orvanta::home {

// normalizeInstitutionLabel of the full name.
inline constexpr std::string_view kNormalizedFullName = "qru";
// norm of the name's stem: a recipient naming the university contains it.
inline constexpr std::string_view kNormalizedStem = "qru";
// norm forms of units of the university whose awards are not the main
// campus's: the health-sciences campus, the agricultural centre (full and
// short), a research centre and four other campuses.
inline constexpr std::array<std::string_view, 8> kNonMainCampusUnits = {
    "healthsciencescenter",
    "agriculturalcenter",
    "agcenter",
    "biomedicalresearchcenter",
    "eastport",
    "northvale",
    "riverbend",
    "westhaven",
};

}  // namespace orvanta::home
