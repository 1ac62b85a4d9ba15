#pragma once

// The initial state and the built-in records that every load merges back.

#include <vector>

#include "core/state.hpp"

namespace orvanta {

inline constexpr const char* kStateVersion = "2.2.86";
inline constexpr const char* kHomeInstitutionID = "qru";
inline constexpr const char* kDefaultScoringModel =
    "ORVANTA Evidence Fit v7.4 · comprehensive authorship topics + verified award-to-program "
    "linkage";
inline constexpr const char* kDefaultExpertiseModel =
    "ORVANTA Evidence-Weighted Expertise Graph v4 / OpenAlex + Crossref dual-source editable "
    "categories";
inline constexpr const char* kWaitingForOpportunities = "Waiting for opportunities";
inline constexpr int kDefaultStrongMatchThreshold = 60;

Institution builtInInstitution();
std::vector<College> builtInColleges();
std::vector<Department> builtInDepartments();
// The two award source cards, "nsf-awards" then "nih-reporter", health empty.
std::vector<FundedProjectSourceHealth> builtInFundedProjectSources();
// The 21 built-in opportunity source rows, in their fixed order.
std::vector<SourceHealth> defaultSources();

// At load: a built-in institution, college, department, source row or
// packaged person whose URL is still the one made from the origin it was
// built from (its builtFrom; in a state saved before records kept it, the
// real service's or the current setting's) follows the current service
// setting, or the real service when the setting is gone. A URL the user
// changed stays. Returns whether it changed the state.
bool rebaseBuiltInURLs(State& state);

// A fresh initial state with every built-in record and the packaged roster.
State defaultState();

}  // namespace orvanta
