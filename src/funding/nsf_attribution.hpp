#pragma once

// Which roster people an NSF award object belongs to, on strict evidence
// only, the ledger record built from it, and the check that keeps automatic
// NSF records scoped to a loaded institution.

#include <string_view>
#include <vector>

#include "core/state.hpp"
#include "funding/award_people.hpp"
#include "funding/awardee_institution.hpp"
#include "funding/loose_json.hpp"

namespace orvanta {

inline constexpr std::string_view kNSFSourceName = "NSF Award Search";

// Where an award object says it went: its awardeeName, awardeeCity and
// awardeeStateCode as written.
struct NSFAwardee {
  std::string Name, City, State;
  AwardeePlace place() const { return {City, State}; }
};
NSFAwardee nsfAwardeeOf(const LooseValue& award);

// The institution of the state that accepts the awardee where it stands
// (when known); null when none does.
const Institution* nsfInstitutionForAwardee(const State& state, std::string_view awardee,
                                            AwardeePlace place = {});
// The same for an award object's awardeeName, awardeeCity and
// awardeeStateCode.
const Institution* nsfInstitutionForAward(const State& state, const LooseValue& award);

// The roster, workbook records and state of one refresh, prepared once for
// every award object judged against them. Points into its arguments, which
// must outlive it unchanged.
class NSFAttribution {
 public:
  NSFAttribution(const std::vector<Faculty>& people, const std::vector<FundedProject>& workbook,
                 const State& state);

  std::vector<FundedProjectFacultyRole> roleLinks(const LooseValue& award) const;
  // The records of the awards; the awards no loaded institution accepts go
  // to `uncredited` as well, when it is given.
  std::vector<FundedProject> parse(const std::vector<LooseValue>& awards,
                                   std::vector<const LooseValue*>* uncredited = nullptr) const;
  std::vector<FundedProject> parseForQueried(const std::vector<LooseValue>& awards,
                                             std::string_view role, const Faculty& queried) const;

 private:
  const Faculty* exactInInstitution(std::string_view name, const Institution& institution) const;
  // The award's loaded institution, by awardeeName, awardeeCity and
  // awardeeStateCode; null when none accepts it.
  const Institution* institutionOf(const LooseValue& award) const;
  std::vector<FundedProjectFacultyRole> roleLinksAt(const LooseValue& award,
                                                    const Institution* awardInstitution) const;

  const std::vector<Faculty>& people_;
  const std::vector<FundedProject>& workbook_;
  const State& state_;
  RosterNameIndex index_;
  AwardeeInstitutions recipients_;
};

// The links of an award, "PI" links first, then by person name.
std::vector<FundedProjectFacultyRole> nsfStrictRoleLinksWithState(
    const LooseValue& award, const std::vector<Faculty>& people,
    const std::vector<FundedProject>& workbook, const State& state);
// The links of two records of one award as one list: one link per person,
// the kept record's own unless only the other names the person as "PI";
// "PI" links first, then by person name.
std::vector<FundedProjectFacultyRole> mergeNSFLinks(
    const std::vector<FundedProjectFacultyRole>& kept,
    const std::vector<FundedProjectFacultyRole>& other);
// The record of an award with its links; nothing without links or award id.
std::optional<FundedProject> nsfProjectFromRecordWithLinks(
    const LooseValue& award, const std::vector<FundedProjectFacultyRole>& links,
    const State& state);
std::vector<FundedProject> parseNSFAwardRecordsWithState(const std::vector<LooseValue>& awards,
                                                         const std::vector<Faculty>& people,
                                                         const std::vector<FundedProject>& workbook,
                                                         const State& state);
// Whether the award names the person under the role ("Co-PI": the co-PI
// names; otherwise the PI names). For an award of a co-PI query whose reply
// has no coPDPI member, the query's own name match stands.
bool nsfRecordContainsQueriedFaculty(const LooseValue& award, std::string_view role,
                                     const Faculty& person);
std::vector<FundedProject> parseNSFAwardRecordsForQueriedFaculty(
    const std::vector<LooseValue>& awards, std::string_view role,
    const std::vector<Faculty>& people, const Faculty& queried, const State& state);

// An automatic NSF record re-scoped to the loaded institution that accepts
// its organisation; nothing when none does. Other records pass unchanged.
std::optional<FundedProject> strictNSFProjectForLoadedInstitution(const FundedProject& project,
                                                                  const State& state);
// Only NSF records, each passing the check.
std::vector<FundedProject> filterNSFProjectsToLoadedInstitutions(
    const std::vector<FundedProject>& projects, const State& state);
// The check applied to the NSF records; all others kept in place.
std::vector<FundedProject> sanitizePriorNSFLedger(const std::vector<FundedProject>& ledger,
                                                  const State& state);

}  // namespace orvanta
