/*
 * Turns NSF award replies into ledger records linked to roster people, and narrows stored NSF
 * records to loaded institutions. An attribution object pairs a name index of the roster with a
 * matcher for recipient organisations and offers two paths: one judges the investigators of each
 * award by email, workbook or institution, the other credits a single person whose name was
 * searched. Both paths end in the same record builder, which yields nothing without a link. Later
 * the filter and the ledger check match the stored organisation again, with the city and state
 * read back from the record's note, so the note's format ties writing and reading together.
 */
#include "funding/nsf_attribution.hpp"

#include <algorithm>
#include <map>

#include "core/dates.hpp"
#include "core/ids.hpp"
#include "core/services.hpp"
#include "core/text.hpp"
#include "core/url.hpp"
#include "funding/awardee_institution.hpp"
#include "funding/home_university.hpp"
#include "funding/project_dates.hpp"

namespace orvanta {
namespace {

// The basis texts are stored in each link as its evidence. The email and name-query bases go with
// confidence 100, the workbook and manual-institution bases with 99.
constexpr std::string_view kEmailBasis =
    "NSF PI email + exact roster name + official recipient institution";
constexpr std::string_view kHomeBasis =
    "NSF QRU recipient + exact roster name + QRU SPA workbook corroboration";
constexpr std::string_view kManualBasis = "NSF recipient institution + exact imported roster name";
constexpr std::string_view kPIQueryBasis =
    "NSF exact PI-name query + official recipient matches loaded institution";
constexpr std::string_view kCoPIQueryBasis =
    "NSF exact co-PI-name query + official recipient matches loaded institution";
// Compared exactly with loaded institution IDs, to set AtQRU on scoped records and to admit people
// without a resolved institution in the email rule.
constexpr std::string_view kHomeID = "qru";

FundedProjectFacultyRole link(const Faculty& person, std::string_view role, int confidence,
                              std::string_view basis, std::string email = {}) {
  // Filled by position, so the values must keep the field order of FundedProjectFacultyRole; the
  // sixth field is deliberately left empty.
  return {person.ID,          person.Name, std::string(role), confidence,
          std::string(basis), {},          std::move(email)};
}

// The PI names: pdPIName, else the first and last name parts.
std::vector<std::string> primaryNames(const LooseValue& award) {
  std::vector<std::string> names = splitInvestigatorNames(award["pdPIName"]);
  if (!names.empty()) return names;
  // The trim matters when parts are lacking: a last name alone loses its leading space, and two
  // empty parts leave an empty string, which is not added as a name.
  std::string joined =
      trimSpace(anyString(award["piFirstName"]) + " " + anyString(award["piLastName"]));
  if (!joined.empty()) names.push_back(joined);
  return names;
}

bool atHomeDomain(std::string_view email) {
  return toLowerUnicode(trimSpace(email)).ends_with("@" + std::string(home::kMailDomain));
}

// Links keyed by person: a later link replaces an earlier one, but a co-PI
// link never replaces a PI link.
class LinkSet {
 public:
  // Roles are compared by exact spelling, so only "PI" gets this protection. A PI link still
  // replaces an earlier co-PI link of the same person.
  void add(FundedProjectFacultyRole l) {
    auto it = byPerson_.find(l.FacultyID);
    if (it != byPerson_.end() && it->second.Role == "PI" && l.Role != "PI") return;
    byPerson_.insert_or_assign(l.FacultyID, std::move(l));
  }
  std::vector<FundedProjectFacultyRole> sorted() const {
    std::vector<FundedProjectFacultyRole> out;
    for (const auto& [id, l] : byPerson_) out.push_back(l);
    // PIs come first, then names ascend. The map iterates by person ID and the sort is stable, so
    // people with equal names stay in ID order and the output is repeatable.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
      if ((a.Role == "PI") != (b.Role == "PI")) return a.Role == "PI";
      return a.FacultyName < b.FacultyName;
    });
    return out;
  }

 private:
  std::map<std::string, FundedProjectFacultyRole> byPerson_;
};

// Written by nsfLocationNote and searched for by recipientPlaceOfRecord. Stored records carry this
// text, so changing it would make their places read as empty.
constexpr std::string_view kLocationNote = "NSF recipient location: ";

// A city with a state gives "NSF recipient location: Austin, TX". Without a city there is no note,
// even when a state was sent.
std::string nsfLocationNote(const LooseValue& award) {
  std::string city = anyString(award["awardeeCity"]);
  if (city.empty()) return {};
  std::string note = std::string(kLocationNote) + city;
  if (std::string st = anyString(award["awardeeStateCode"]); !st.empty()) note += ", " + st;
  return note;
}

// The recipient's city and state as the record's location note keeps them.
AwardeePlace recipientPlaceOfRecord(const FundedProject& p) {
  if (!p.Notes.starts_with(kLocationNote)) return {};
  // Everything after the prefix is taken as the location, so text appended to the note would end
  // up in the city or state. The view points into p.Notes, which must stay alive and unchanged
  // while it is used.
  std::string_view location = std::string_view(p.Notes).substr(kLocationNote.size());
  // The last comma separates the state, so a city containing one stays whole: "A, B, TX" splits
  // into "A, B" and "TX".
  const std::size_t comma = location.rfind(", ");
  if (comma == std::string_view::npos) return {location, {}};
  return {location.substr(0, comma), location.substr(comma + 2)};
}

// The start date, else the award date: a reply in the service's default
// shape carries only the latter.
std::string nsfStartDate(const LooseValue& award) {
  std::string start = anyString(award["startDate"]);
  return start.empty() ? anyString(award["date"]) : start;
}

// Without a readable end date the status stays unknown (empty): an award
// of years ago is not "Active" only because its end date was not sent.
std::string nsfStatus(std::string_view endDate) {
  return parseFlexibleProjectDate(endDate) ? projectStatusFromEnd(endDate) : std::string();
}

bool isCoPIRole(std::string_view role) { return asciiLower(role) == "co-pi"; }

// Records entered or edited by hand do not count as automatic, which lets them through the
// institution check untouched.
bool automaticNSF(const FundedProject& p) {
  return p.Source == kNSFSourceName && !p.Manual && !p.UserEdited;
}

// The links are taken as already judged; nothing here verifies them. The institution may be null,
// but an award without links or without an id gives no record.
std::optional<FundedProject> nsfRecordAt(const LooseValue& award,
                                         const std::vector<FundedProjectFacultyRole>& links,
                                         const Institution* at) {
  const std::string id = anyString(award["id"]);
  if (links.empty() || id.empty()) return std::nullopt;
  const std::string awardee = anyString(award["awardeeName"]);
  const std::string now = nowISO();
  FundedProject p;
  // Derived from the award id alone, so the same award gets the same record ID whichever search
  // found it and whoever is linked.
  p.ID = "award-nsf-" + stableID({id});
  p.Title = anyString(award["title"]);
  if (p.Title.empty()) p.Title = "NSF Award " + id;
  p.Sponsor = "U.S. National Science Foundation";
  p.Agency = "NSF";
  p.Program = anyString(award["fundProgramName"]);
  if (p.Program.empty()) p.Program = anyString(award["program"]);
  p.AwardNumber = p.ProjectNumber = p.SourceExternalID = id;
  const std::int64_t estimated = parseInt64Loose(award["estimatedTotalAmt"]);
  const std::int64_t obligated = parseInt64Loose(award["fundsObligatedAmt"]);
  // A positive estimate wins over the obligated sum: 500000 estimated and 200000 obligated give an
  // award amount of 500000 and a latest amount of 200000. With no estimate both are 200000.
  p.AwardAmount = estimated > 0 ? estimated : obligated;
  p.LatestFYAmount = obligated;
  p.StartDate = canonicalProjectDate(nsfStartDate(award));
  p.EndDate = canonicalProjectDate(anyString(award["expDate"]));
  // The whole award amount is booked in the fiscal year of the start date, which must therefore be
  // set first. Without a usable year or a positive amount the list stays empty.
  if (std::int64_t fy = qruFiscalYearForDate(p.StartDate); fy > 0 && p.AwardAmount > 0) {
    p.FiscalAmounts = {FiscalAmount{fy, p.AwardAmount}};
  }
  p.Status = nsfStatus(p.EndDate);
  p.Organization = awardee;
  // The matched institution takes precedence. The home campus is recognised by its awardee name
  // even when no loaded institution matched; otherwise the institution fields stay empty.
  if (at) {
    p.InstitutionID = at->ID;
    p.InstitutionName = at->Name;
  } else if (isQRUMainCampusOrganization(awardee)) {
    p.InstitutionID = kHomeID;
    p.InstitutionName = home::kUniversityName;
  }
  p.AtQRU = isQRUMainCampusOrganization(awardee);
  p.Abstract = anyString(award["abstractText"]);
  p.Source = kNSFSourceName;
  p.SourceURL = serviceURL(Service::NsfWeb, "/awardsearch/showAward?AWD_ID=" + queryEscape(id));
  p.SourceVerifiedAt = p.CreatedAt = p.UpdatedAt = now;
  p.Faculty = links;
  p.Notes = nsfLocationNote(award);
  return p;
}

std::optional<FundedProject> scopedToLoadedInstitution(const FundedProject& project,
                                                       const AwardeeInstitutions& recipients) {
  if (!automaticNSF(project)) return project;
  // The place from the note is passed along so that a stored record is matched on the same kind of
  // evidence as a fresh award: name, city and state.
  const Institution* at = recipients.find(project.Organization, recipientPlaceOfRecord(project));
  if (!at || trimSpace(at->ID).empty()) return std::nullopt;
  // Works on a copy and takes ID and name from the current state, so a renamed institution is
  // brought up to date. The faculty links are carried over unexamined.
  FundedProject scoped = project;
  scoped.InstitutionID = at->ID;
  scoped.InstitutionName = at->Name;
  scoped.AtQRU = at->ID == kHomeID;
  return scoped;
}

}  // namespace

const Institution* nsfInstitutionForAwardee(const State& state, std::string_view awardee,
                                            AwardeePlace place) {
  return institutionForAwardee(state.Institutions, awardee, place);
}

NSFAwardee nsfAwardeeOf(const LooseValue& award) {
  return {anyString(award["awardeeName"]), anyString(award["awardeeCity"]),
          anyString(award["awardeeStateCode"])};
}

const Institution* nsfInstitutionForAward(const State& state, const LooseValue& award) {
  const NSFAwardee awardee = nsfAwardeeOf(award);
  return nsfInstitutionForAwardee(state, awardee.Name, awardee.place());
}

// The name index and the recipient matcher are built once here and reused for each award, so one
// object should serve a whole batch.
NSFAttribution::NSFAttribution(const std::vector<Faculty>& people,
                               const std::vector<FundedProject>& workbook, const State& state)
    : people_(people),
      workbook_(workbook),
      state_(state),
      index_(state, people),
      recipients_(state.Institutions) {}

const Institution* NSFAttribution::institutionOf(const LooseValue& award) const {
  const NSFAwardee awardee = nsfAwardeeOf(award);
  return recipients_.find(awardee.Name, awardee.place());
}

const Faculty* NSFAttribution::exactInInstitution(std::string_view name,
                                                  const Institution& institution) const {
  return index_.exactFacultyForNameInInstitution(name, institution.ID);
}

// Resolves the recipient itself; parse already has it and calls roleLinksAt directly, which avoids
// matching twice.
std::vector<FundedProjectFacultyRole> NSFAttribution::roleLinks(const LooseValue& award) const {
  return roleLinksAt(award, institutionOf(award));
}

// A PI is tried by email first and by name only if that fails; co-PIs have the name rules alone.
// At a loaded institution that is neither home nor manual, the name rules never apply, so only the
// PI's email can produce a link.
std::vector<FundedProjectFacultyRole> NSFAttribution::roleLinksAt(
    const LooseValue& award, const Institution* awardInstitution) const {
  const std::string awardee = anyString(award["awardeeName"]);
  const bool atHome = isQRUMainCampusOrganization(awardee);
  // Home is excluded so that a home award always needs workbook corroboration, even if its
  // institution is marked manual.
  const bool manualRecipient = !atHome && awardInstitution && awardInstitution->Manual;
  const std::string title = anyString(award["title"]);
  const std::string email = trimSpace(anyString(award["piEmail"]));

  // The home and manual-institution rules, shared by PI and co-PI names.
  auto byName = [&](const std::string& name,
                    std::string_view role) -> std::optional<FundedProjectFacultyRole> {
    // The home lookup spans the whole roster rather than one institution; the extra evidence is a
    // workbook match on person, title and agency.
    if (atHome) {
      const Faculty* person = index_.exactFacultyForName(name);
      if (person && spaCorroboratesFacultyAward(workbook_, person->ID, title, "NSF")) {
        return link(*person, role, 99, kHomeBasis);
      }
    } else if (manualRecipient) {
      if (const Faculty* person = exactInInstitution(name, *awardInstitution)) {
        return link(*person, role, 99, kManualBasis);
      }
    }
    return std::nullopt;
  };
  auto byEmail = [&](const std::string& name) -> const Faculty* {
    const Faculty* person = facultyByExactEmail(email, people_);
    // An award carries one PI email but may list several PIs. Requiring the name to match the
    // owner of the address keeps the other PIs from being linked to that person; they fall through
    // to byName.
    if (!person || personNameScore(name, person->Name) < kExactPersonScore) return nullptr;
    const Institution* home = fundingInstitutionForFaculty(state_, *person);
    // Someone with a resolved institution is accepted only for awards to that institution. Someone
    // without one is accepted only for an award to the home institution, and only with a roster
    // address in the home mail domain.
    if (home) return awardInstitution && awardInstitution->ID == home->ID ? person : nullptr;
    bool homeAward = awardInstitution && awardInstitution->ID == kHomeID;
    return homeAward && atHomeDomain(person->Email) ? person : nullptr;
  };

  LinkSet links;
  for (const std::string& name : primaryNames(award)) {
    if (const Faculty* person = byEmail(name)) {
      links.add(link(*person, "PI", 100, kEmailBasis, toLowerUnicode(email)));
    } else if (auto l = byName(name, "PI")) {
      links.add(std::move(*l));
    }
  }
  // A person named both as PI and co-PI keeps the PI link, because LinkSet refuses the downgrade.
  for (const std::string& name : splitInvestigatorNames(award["coPDPI"])) {
    if (auto l = byName(name, "Co-PI")) links.add(std::move(*l));
  }
  return links.sorted();
}

// Adding the kept links last lets them win for the same person, with one exception: a kept co-PI
// link does not displace a PI link from the other list.
std::vector<FundedProjectFacultyRole> mergeNSFLinks(
    const std::vector<FundedProjectFacultyRole>& kept,
    const std::vector<FundedProjectFacultyRole>& other) {
  LinkSet links;
  for (const FundedProjectFacultyRole& l : other) links.add(l);
  for (const FundedProjectFacultyRole& l : kept) links.add(l);
  return links.sorted();
}

// Pointers to awards without a matched institution are appended to uncredited, if given; they
// point into awards, which must outlive them. Such an award can still yield a record through the
// home campus name rule.
std::vector<FundedProject> NSFAttribution::parse(const std::vector<LooseValue>& awards,
                                                 std::vector<const LooseValue*>* uncredited) const {
  std::vector<FundedProject> out;
  for (const LooseValue& award : awards) {
    const Institution* at = institutionOf(award);
    if (!at && uncredited) uncredited->push_back(&award);
    if (auto p = nsfRecordAt(award, roleLinksAt(award, at), at)) out.push_back(std::move(*p));
  }
  return out;
}

std::vector<FundedProject> NSFAttribution::parseForQueried(const std::vector<LooseValue>& awards,
                                                           std::string_view role,
                                                           const Faculty& queried) const {
  // The index must lead from the queried name back to the same person ID. If it finds nobody or
  // someone else, the name does not identify this person and no award is credited.
  const Faculty* found = index_.exactFacultyForName(queried.Name);
  if (!found || found->ID != queried.ID) return {};
  const Institution* home = fundingInstitutionForFaculty(state_, queried);
  if (!home || trimSpace(home->ID).empty()) return {};
  const bool coPI = isCoPIRole(role);
  std::vector<FundedProject> out;
  for (const LooseValue& award : awards) {
    if (!nsfRecordContainsQueriedFaculty(award, role, queried)) continue;
    const Institution* at = institutionOf(award);
    // A matching name is not enough: the award must also have gone to the person's own
    // institution, which rules out namesakes elsewhere.
    if (!at || at->ID != home->ID) continue;
    // Only the queried person is linked, whoever else the award names. The role is stored as the
    // caller spelled it, although isCoPIRole ignores case.
    auto p =
        nsfRecordAt(award, {link(queried, role, 100, coPI ? kCoPIQueryBasis : kPIQueryBasis)}, at);
    if (p && p->InstitutionID == home->ID) out.push_back(std::move(*p));
  }
  return out;
}

std::vector<FundedProjectFacultyRole> nsfStrictRoleLinksWithState(
    const LooseValue& award, const std::vector<Faculty>& people,
    const std::vector<FundedProject>& workbook, const State& state) {
  return NSFAttribution(people, workbook, state).roleLinks(award);
}

// Trusts the caller's links and only resolves the institution, so the links must come from one of
// the rules above or from mergeNSFLinks.
std::optional<FundedProject> nsfProjectFromRecordWithLinks(
    const LooseValue& award, const std::vector<FundedProjectFacultyRole>& links,
    const State& state) {
  return nsfRecordAt(award, links, nsfInstitutionForAward(state, award));
}

std::vector<FundedProject> parseNSFAwardRecordsWithState(const std::vector<LooseValue>& awards,
                                                         const std::vector<Faculty>& people,
                                                         const std::vector<FundedProject>& workbook,
                                                         const State& state) {
  return NSFAttribution(people, workbook, state).parse(awards);
}

bool nsfRecordContainsQueriedFaculty(const LooseValue& award, std::string_view role,
                                     const Faculty& person) {
  // A reply without the coPDPI member cannot contradict the service's own
  // co-PI name filter, which is what returned the award.
  if (isCoPIRole(role) && award["coPDPI"].missing()) return true;
  // A coPDPI member that is present but yields no names ends in false, unlike a missing one, which
  // was accepted above.
  std::vector<std::string> names =
      isCoPIRole(role) ? splitInvestigatorNames(award["coPDPI"]) : primaryNames(award);
  return std::ranges::any_of(names, [&](const std::string& name) {
    return personNameScore(name, person.Name) >= kExactPersonScore;
  });
}

std::vector<FundedProject> parseNSFAwardRecordsForQueriedFaculty(
    const std::vector<LooseValue>& awards, std::string_view role,
    const std::vector<Faculty>& people, const Faculty& queried, const State& state) {
  // The queried path never reads the workbook, so an empty one satisfies the constructor.
  static const std::vector<FundedProject> noWorkbook;
  return NSFAttribution(people, noWorkbook, state).parseForQueried(awards, role, queried);
}

std::optional<FundedProject> strictNSFProjectForLoadedInstitution(const FundedProject& project,
                                                                  const State& state) {
  return scopedToLoadedInstitution(project, AwardeeInstitutions(state.Institutions));
}

// Records of other sources are dropped here. Manual or edited NSF records pass unchanged, since
// the scoping check acts only on automatic ones.
std::vector<FundedProject> filterNSFProjectsToLoadedInstitutions(
    const std::vector<FundedProject>& projects, const State& state) {
  const AwardeeInstitutions recipients(state.Institutions);
  std::vector<FundedProject> out;
  for (const FundedProject& p : projects) {
    if (p.Source != kNSFSourceName) continue;
    if (auto kept = scopedToLoadedInstitution(p, recipients)) out.push_back(std::move(*kept));
  }
  return out;
}

// Unlike the filter above, this keeps records of other sources in their order; only automatic NSF
// records whose recipient matches no loaded institution disappear.
std::vector<FundedProject> sanitizePriorNSFLedger(const std::vector<FundedProject>& ledger,
                                                  const State& state) {
  const AwardeeInstitutions recipients(state.Institutions);
  std::vector<FundedProject> out;
  for (const FundedProject& p : ledger) {
    if (p.Source != kNSFSourceName) {
      out.push_back(p);
    } else if (auto kept = scopedToLoadedInstitution(p, recipients)) {
      out.push_back(std::move(*kept));
    }
  }
  return out;
}

}  // namespace orvanta
