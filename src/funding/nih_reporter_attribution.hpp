#pragma once

// Which roster people an NIH RePORTER project belongs to: a learned profile
// id or an exact roster name, always within the person's own loaded
// institution as the project's recipient. The yearly applications of one
// project become one ledger record, and the check that keeps automatic NIH
// records scoped to their people's institutions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/state.hpp"
#include "funding/awardee_institution.hpp"
#include "funding/nih_reporter_api.hpp"

namespace orvanta {

inline constexpr std::string_view kNIHSourceName = "NIH RePORTER";

// A RePORTER profile id and the roster person it belongs to; pointers into
// the people list of the refresh. Keys ascend.
using NIHProfileFaculty = std::map<std::int64_t, const Faculty*>;

// The profile ids that links of earlier NIH records carry, mapped to the
// current person of the link (a later record wins).
NIHProfileFaculty priorNIHProfileFaculty(const std::vector<FundedProject>& ledger,
                                         const std::vector<Faculty>& people);
std::vector<std::int64_t> nihProfileIDs(const NIHProfileFaculty& profiles);

// The institution of the state that accepts the organisation as a recipient
// (institutionForAwardee); null when none does.
const Institution* nihInstitutionForOrganization(std::string_view organization, const State& state);

// The first investigator of the result whose name is the person's exact name.
const nihInvestigator* nihExactPIForFaculty(const nihProjectResult& result, const Faculty& person);

// One record per project key, in the order keys first appear; results whose
// recipient is no loaded institution, or that link nobody, are skipped.
std::vector<FundedProject> parseNIHProjectResultsVerifiedWithState(
    const std::vector<nihProjectResult>& results, const std::vector<Faculty>& people,
    const NIHProfileFaculty& profiles, const State& state);

// nihInstitutionForOrganization with the roster's names worked out once and
// each organisation judged once. Points into the state's institutions, which
// must outlive it unchanged.
class NIHRecipients {
 public:
  explicit NIHRecipients(const State& state) : institutions_(state.Institutions) {}
  const Institution* operator()(std::string_view organization);

 private:
  AwardeeInstitutions institutions_;
  std::unordered_map<std::string, const Institution*> known_;
};

// The check below prepared once for a state: people's institutions resolved,
// each organisation judged once. Points into the state, which must outlive
// it with its roster unchanged.
class NIHFacultyScope {
 public:
  explicit NIHFacultyScope(const State& state);
  std::optional<FundedProject> check(const FundedProject& project);

 private:
  NIHRecipients recipients_;
  std::unordered_map<std::string, std::unordered_set<std::string>> institutionsOf_;
};

// An automatic NIH record narrowed to the links of current people of its
// recipient institution; nothing when the recipient is no loaded institution
// or no link is left. Other records pass unchanged.
std::optional<FundedProject> strictNIHProjectForFacultyInstitution(const FundedProject& project,
                                                                   const State& state);
// Only NIH records, each passing the check.
std::vector<FundedProject> filterNIHProjectsToFacultyInstitutions(
    const std::vector<FundedProject>& projects, const State& state);
// The check applied to the NIH records; all others kept in place.
std::vector<FundedProject> sanitizePriorNIHLedger(const std::vector<FundedProject>& ledger,
                                                  const State& state);

}  // namespace orvanta
