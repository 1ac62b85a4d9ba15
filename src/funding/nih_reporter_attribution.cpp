/*
 * Builds one funded-project record per NIH project from search results, linking roster people to
 * it, and holds stored NIH records to the same rule: a linked person's institution must be the one
 * that received the award. New results pass through NIHAggregation, with add called for each
 * result and records once at the end. Stored records pass through NIHFacultyScope, which drops
 * links or whole records that break the rule. The profile ids written into links are read back by
 * priorNIHProfileFaculty, so people matched by name once can later be matched by id.
 */
#include "funding/nih_reporter_attribution.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "funding/award_people.hpp"
#include "funding/awardee_institution.hpp"
#include "funding/project_dates.hpp"

namespace orvanta {
namespace {

constexpr std::string_view kProfileBasis =
    "NIH RePORTER stable PI profile ID + official recipient matches faculty institution";
constexpr std::string_view kNameBasis =
    "NIH exact roster name + official recipient matches faculty institution";
// An award received by the institution with this id sets AtQRU on its record.
constexpr std::string_view kHomeID = "qru";

// Only these records may be trimmed or dropped by the institution check; manual and user-edited
// ones pass through it unchanged.
bool automaticNIH(const FundedProject& p) {
  return p.Source == kNIHSourceName && !p.Manual && !p.UserEdited;
}

// A decimal integer (optional sign, digits only) above 0, else nothing.
std::optional<std::int64_t> positiveProfileID(std::string_view text) {
  text = trimSpaceView(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t id = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // An id too large for 64 bits is refused, not saturated, since saturation would give different
  // ids the same value. " +123 " gives 123; "12a", "0", "-5" and an empty text give nothing.
  if (ec != std::errc() || end != text.data() + text.size() || id <= 0) return std::nullopt;
  return id;
}

std::string projectPage(std::int64_t applID) {
  return serviceURL(Service::NihReporterWeb, "/project-details/" + std::to_string(applID));
}

// One project's record while its applications are added.
struct ProjectGroup {
  FundedProject record;
  std::unordered_set<std::int64_t> applications;
  std::int64_t latestYear = 0;
  std::map<std::string, FundedProjectFacultyRole> links;  // by person id
};

// The results of one aggregation against one roster: institutions and
// names resolved once, groups kept in the order their keys appear.
class NIHAggregation {
 public:
  NIHAggregation(const std::vector<Faculty>& people, const NIHProfileFaculty& profiles,
                 const State& state)
      : profiles_(profiles),
        names_(state, people),
        colleges_(collegeInstitutions(state)),
        recipients_(state) {}

  // A result counts only if its recipient is a known institution and at least one investigator
  // links to the roster. Others are skipped before grouping, so their amounts and dates do not
  // reach the project's record.
  void add(const nihProjectResult& result) {
    const Institution* recipient = recipients_(trimSpace(result.Organization.OrgName));
    if (!recipient) return;
    std::vector<FundedProjectFacultyRole> found = links(result, *recipient);
    if (found.empty()) return;
    const std::string key = nihProjectKey(result);
    // The map stores positions, not pointers, because groups_ reallocates as it grows. For a new
    // key, the size before the append is the position of the group appended next.
    auto [at, isNew] = groupAt_.try_emplace(key, groups_.size());
    if (isNew) {
      groups_.emplace_back().record = startRecord(result, key, *recipient);
    } else if (recipient->ID == kHomeID) {
      // One home application marks the whole project, and later results from elsewhere do not
      // clear the mark.
      groups_[at->second].record.AtQRU = true;
      groups_[at->second].record.Organization = trimSpace(result.Organization.OrgName);
    }
    ProjectGroup& group = groups_[at->second];
    addApplication(group, result);
    addDatesAndAbstract(group.record, result);
    // A person named again, by this result or a later one, gets the newest link in place of the
    // old, with its basis and confidence.
    for (FundedProjectFacultyRole& l : found)
      group.links.insert_or_assign(l.FacultyID, std::move(l));
  }

  // Moves the records and links out of the groups, so it must be called once, after the last add.
  std::vector<FundedProject> records() {
    std::vector<FundedProject> out;
    out.reserve(groups_.size());
    for (ProjectGroup& group : groups_) {
      FundedProject& p = group.record;
      // The status depends on the end date, which any added application may still move, so it is
      // set only here.
      p.Status = projectStatusFromEnd(p.EndDate);
      p.Faculty = List<FundedProjectFacultyRole>::emptyValue();
      for (auto& [id, l] : group.links) p.Faculty.push_back(std::move(l));
      // The map yields links by person id and the sort is stable, so people with equal names stay
      // in id order and the output does not depend on the order of the results.
      std::stable_sort(p.Faculty.begin(), p.Faculty.end(),
                       [](const auto& a, const auto& b) { return a.FacultyName < b.FacultyName; });
      out.push_back(std::move(p));
    }
    return out;
  }

 private:
  // Null when the person's college has no institution; such a person cannot be linked by profile
  // id.
  const Institution* institutionOf(const Faculty& person) const {
    auto it = colleges_.find(person.CollegeID);
    return it == colleges_.end() ? nullptr : it->second;
  }

  std::vector<FundedProjectFacultyRole> links(const nihProjectResult& result,
                                              const Institution& recipient) const {
    std::vector<FundedProjectFacultyRole> out;
    for (const nihInvestigator& investigator : result.PrincipalInvestigators) {
      if (auto l = link(investigator, recipient)) out.push_back(std::move(*l));
    }
    return out;
  }

  // Tries the profile id first and the exact name second. Both ways demand the recipient's
  // institution, so neither a known id nor a matching name is enough alone.
  std::optional<FundedProjectFacultyRole> link(const nihInvestigator& investigator,
                                               const Institution& recipient) const {
    const Faculty* person = nullptr;
    std::string_view basis = kProfileBasis;
    int confidence = 100;
    // ProfileID is 0 when the reply carried none, so the test above 0 keeps such investigators off
    // this path.
    if (auto known = profiles_.find(investigator.ProfileID);
        investigator.ProfileID > 0 && known != profiles_.end()) {
      const Institution* home = institutionOf(*known->second);
      // If the institutions differ, person stays null and the name is still tried, which may find
      // someone else at the recipient institution.
      if (home && home->ID == recipient.ID) person = known->second;
    }
    if (!person) {
      person =
          names_.exactFacultyForNameInInstitution(nihInvestigatorName(investigator), recipient.ID);
      basis = kNameBasis;
      confidence = 98;
    }
    if (!person) return std::nullopt;
    FundedProjectFacultyRole l{.FacultyID = person->ID,
                               .FacultyName = person->Name,
                               .Role = "PI",
                               .Confidence = confidence,
                               .MatchBasis = std::string(basis)};
    if (investigator.IsContactPI) l.MatchBasis += " + contact PI";
    // Stored for name matches too: this is the field priorNIHProfileFaculty reads to learn which
    // person an id belongs to.
    if (investigator.ProfileID > 0) l.SourcePersonID = std::to_string(investigator.ProfileID);
    return l;
  }

  // The first accepted result settles the title, program, project number and institution. Later
  // ones change only amounts, dates, the project page, a still empty abstract and the home
  // marking.
  static FundedProject startRecord(const nihProjectResult& result, const std::string& key,
                                   const Institution& recipient) {
    const std::string now = nowISO();
    FundedProject p;
    // Made from the project key alone, so the id does not depend on which yearly application came
    // first.
    p.ID = "award-nih-" + stableID({key});
    p.Title = trimSpace(result.ProjectTitle);
    if (p.Title.empty()) p.Title = "NIH Project " + key;
    p.Sponsor = "National Institutes of Health";
    p.Agency = "NIH";
    p.Program = trimSpace(result.ActivityCode);
    p.AwardNumber = p.SourceExternalID = key;
    p.ProjectNumber = trimSpace(result.ProjectNum);
    p.Organization = trimSpace(result.Organization.OrgName);
    p.InstitutionID = recipient.ID;
    p.InstitutionName = recipient.Name;
    p.AtQRU = recipient.ID == kHomeID;
    p.Source = kNIHSourceName;
    p.SourceURL = projectPage(result.ApplID);
    p.SourceVerifiedAt = p.CreatedAt = p.UpdatedAt = now;
    return p;
  }

  // Amounts count once per application; the latest fiscal year (the later
  // result on a tie) gives the latest amount and the project page.
  static void addApplication(ProjectGroup& group, const nihProjectResult& result) {
    // The same application can arrive more than once, for example from searches for two of its
    // investigators; a repeat must not add its amount again.
    if (!group.applications.insert(result.ApplID).second) return;
    FundedProject& p = group.record;
    if (result.AwardAmount > 0) p.AwardAmount += result.AwardAmount;
    const std::int64_t year =
        result.FiscalYear != 0 ? result.FiscalYear : projectYearForDate(result.ProjectStartDate);
    // Results may come in any year order. Amounts of 100 for 2021, 300 for 2023 and 200 for 2022
    // sum to 600, while the latest amount stays 300 because 2022 is below 2023.
    if (year < group.latestYear) return;
    group.latestYear = year;
    p.LatestFYAmount = result.AwardAmount;
    if (result.ApplID > 0) p.SourceURL = projectPage(result.ApplID);
  }

  // Canonical ISO dates order correctly as text.
  static void addDatesAndAbstract(FundedProject& p, const nihProjectResult& result) {
    std::string start = canonicalProjectDate(result.ProjectStartDate);
    // An empty text sorts before every date, so an empty start must be excluded explicitly or it
    // would replace a real one. The end date needs no such test, since an empty text is never
    // greater.
    if (p.StartDate.empty() || (!start.empty() && start < p.StartDate)) p.StartDate = start;
    std::string end = canonicalProjectDate(result.ProjectEndDate);
    if (end > p.EndDate) p.EndDate = end;
    if (p.Abstract.empty()) p.Abstract = trimSpace(result.AbstractText);
  }

  // Held by reference, and its values point at Faculty records, so the map and the roster behind
  // it must outlive this object.
  const NIHProfileFaculty& profiles_;
  RosterNameIndex names_;
  std::unordered_map<std::string, const Institution*> colleges_;
  NIHRecipients recipients_;
  std::vector<ProjectGroup> groups_;
  std::unordered_map<std::string, std::size_t> groupAt_;
};

}  // namespace

// Learns ids from the links of stored NIH records, including user-edited but not manual ones. When
// two links claim the same id, the later one in the ledger wins. The returned pointers lead into
// people, which must outlive the map.
NIHProfileFaculty priorNIHProfileFaculty(const std::vector<FundedProject>& ledger,
                                         const std::vector<Faculty>& people) {
  std::unordered_map<std::string_view, const Faculty*> byID;
  for (const Faculty& person : people) byID.insert_or_assign(person.ID, &person);
  NIHProfileFaculty profiles;
  for (const FundedProject& p : ledger) {
    if (p.Source != kNIHSourceName || p.Manual) continue;
    for (const FundedProjectFacultyRole& l : p.Faculty) {
      auto id = positiveProfileID(l.SourcePersonID);
      auto person = byID.find(l.FacultyID);
      // Links to people no longer on the roster are passed over, as are ids that are not positive
      // whole numbers.
      if (id && person != byID.end()) profiles.insert_or_assign(*id, person->second);
    }
  }
  return profiles;
}

std::vector<std::int64_t> nihProfileIDs(const NIHProfileFaculty& profiles) {
  std::vector<std::int64_t> ids;
  ids.reserve(profiles.size());
  for (const auto& [id, person] : profiles) ids.push_back(id);
  return ids;
}

const Institution* nihInstitutionForOrganization(std::string_view organization,
                                                 const State& state) {
  return institutionForAwardee(state.Institutions, organization);
}

// The first investigator whose name scores high enough wins, whatever their place in the list. The
// pointer leads into result and is valid only as long as it; null means no match.
const nihInvestigator* nihExactPIForFaculty(const nihProjectResult& result, const Faculty& person) {
  for (const nihInvestigator& investigator : result.PrincipalInvestigators) {
    if (personNameScore(nihInvestigatorName(investigator), person.Name) >= kExactPersonScore) {
      return &investigator;
    }
  }
  return nullptr;
}

std::vector<FundedProject> parseNIHProjectResultsVerifiedWithState(
    const std::vector<nihProjectResult>& results, const std::vector<Faculty>& people,
    const NIHProfileFaculty& profiles, const State& state) {
  // All applications of a project must come in one call. Split over two calls they would give two
  // records with the same id, each holding only part of the amount.
  NIHAggregation aggregation(people, profiles, state);
  for (const nihProjectResult& result : results) aggregation.add(result);
  return aggregation.records();
}

// Remembers failures as well: an organization without an institution is stored as null, and the
// inserted flag, not the pointer, tells whether it was already looked up.
const Institution* NIHRecipients::operator()(std::string_view organization) {
  auto [it, inserted] = known_.try_emplace(std::string(organization), nullptr);
  if (inserted) it->second = institutions_.find(organization);
  return it->second;
}

// Indexes each person's institutions once for all later checks. An id listed under several
// colleges collects all their institutions; a person whose college has none gets no entry and so
// fails every check.
NIHFacultyScope::NIHFacultyScope(const State& state) : recipients_(state) {
  auto colleges = collegeInstitutions(state);
  for (const Faculty& person : state.Faculty) {
    auto at = colleges.find(person.CollegeID);
    if (at != colleges.end()) institutionsOf_[person.ID].insert(at->second->ID);
  }
}

// Works on a copy and returns nothing when the record should go. Records that are not automatic
// NIH ones return before the recipient is looked up, so an unknown organization cannot remove
// them.
std::optional<FundedProject> NIHFacultyScope::check(const FundedProject& project) {
  if (!automaticNIH(project)) return project;
  const Institution* at = recipients_(project.Organization);
  if (!at || trimSpace(at->ID).empty()) return std::nullopt;
  FundedProject scoped = project;
  // Links are judged one by one: with three people of whom two belong to the recipient, the record
  // stays with those two. It is dropped only when no link is left.
  std::erase_if(scoped.Faculty, [&](const FundedProjectFacultyRole& l) {
    auto person = institutionsOf_.find(l.FacultyID);
    return person == institutionsOf_.end() || !person->second.contains(at->ID);
  });
  if (scoped.Faculty.empty()) return std::nullopt;
  // Taken afresh from the resolved institution, so an outdated id or name in the stored record is
  // replaced; Organization keeps the text it was resolved from.
  scoped.InstitutionID = at->ID;
  scoped.InstitutionName = at->Name;
  scoped.AtQRU = at->ID == kHomeID;
  return scoped;
}

// Builds the whole roster index for a single record. For many records, share one NIHFacultyScope
// as the functions below do.
std::optional<FundedProject> strictNIHProjectForFacultyInstitution(const FundedProject& project,
                                                                   const State& state) {
  return NIHFacultyScope(state).check(project);
}

// Returns NIH records only, whereas sanitizePriorNIHLedger also keeps those of other sources.
std::vector<FundedProject> filterNIHProjectsToFacultyInstitutions(
    const std::vector<FundedProject>& projects, const State& state) {
  NIHFacultyScope scope(state);
  std::vector<FundedProject> out;
  for (const FundedProject& p : projects) {
    if (p.Source != kNIHSourceName) continue;
    if (auto kept = scope.check(p)) out.push_back(std::move(*kept));
  }
  return out;
}

// The result can stand in for the whole ledger: records of other sources are copied untouched, and
// the survivors keep their order.
std::vector<FundedProject> sanitizePriorNIHLedger(const std::vector<FundedProject>& ledger,
                                                  const State& state) {
  NIHFacultyScope scope(state);
  std::vector<FundedProject> out;
  for (const FundedProject& p : ledger) {
    if (p.Source != kNIHSourceName) {
      out.push_back(p);
    } else if (auto kept = scope.check(p)) {
      out.push_back(std::move(*kept));
    }
  }
  return out;
}

}  // namespace orvanta
