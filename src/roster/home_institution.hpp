#pragma once

// Texts of the home university that roster and scholarly rules compare
// against. They name the university, not a host the program calls: outside
// hosts are services (core/services.hpp).

#include <array>
#include <string_view>

namespace orvanta::home {

// The built-in home institution's display name (its "full name").
inline constexpr std::string_view kUniversityName = "QRU";
// The university's web domain as its site names it ("Search qru.edu").
inline constexpr std::string_view kWebDomain = "qru.edu";
// The university's mail domain, and that of its agricultural centre.
inline constexpr std::string_view kMailDomain = "qru.edu";
inline constexpr std::string_view kAgCenterMailDomain = "agcenter.qru.edu";

// The university's agricultural centre under its two names, lower case: with
// the university's short name and with its full name.
inline constexpr std::string_view kAgCenterShortName = "qru agcenter";
inline constexpr std::string_view kAgCenterFullName = "qru agricultural center";

// Lower-case fragments that name the university's other campuses and
// centres: a health-sciences campus, three regional campuses and a
// biomedical research centre. Scholarly records naming them belong to a
// different institution, not to the home university.
inline constexpr std::string_view kHealthSciencesFragment = "qru health sciences";
inline constexpr std::string_view kRegionalCampusFragments[] = {"qru alden", "qru eastport",
                                                                "qru marlow"};
inline constexpr std::string_view kBiomedicalCenterFragment = "brightwater biomedical";

// Fragments that keep an institution out of the home university's family
// (which includes the agricultural centre).
inline constexpr std::array<std::string_view, 5> kFamilyExcludedFragments = {
    kHealthSciencesFragment, kRegionalCampusFragments[0], kRegionalCampusFragments[1],
    kRegionalCampusFragments[2], kBiomedicalCenterFragment};

// Markers of the sister campuses and centres, the agricultural centre
// included: an institution named with one is not the main campus.
inline constexpr std::array<std::string_view, 6> kSisterCampusMarkers = {
    kHealthSciencesFragment,
    kRegionalCampusFragments[0],
    kRegionalCampusFragments[1],
    kRegionalCampusFragments[2],
    "agcenter",
    kBiomedicalCenterFragment};

}  // namespace orvanta::home
