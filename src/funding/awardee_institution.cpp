#include "funding/awardee_institution.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "core/text.hpp"
#include "expertise/institution_credit.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/institution_names.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/home_university.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

constexpr double kCorroboratingTitleSimilarity = 0.56;

bool isHomeUniversity(const Institution& institution) {
  return trimSpaceView(institution.ID) == "qru" ||
         normalizeInstitutionLabel(institution.Name) == home::kNormalizedFullName;
}

// How an institution accepts an awardee: rank orders the institutions of a
// list that accept it, the one whose name accounts for more of the awardee's
// words first, and of equals the one named by its own words rather than an
// alias ("University of Wisconsin-Madison" goes to that roster name before
// "University of Wisconsin"; "Gulf University School of Law" to the school
// before the university).
struct AwardeeFit {
  bool accepted = false;
  std::size_t rank = 0;
};

// The home university accepts its main campus only, before any other.
AwardeeFit homeFit(std::string_view awardee) {
  bool main = isQRUMainCampusOrganization(awardee);
  return {main, main ? SIZE_MAX : 0};
}

// A system's name alone ("Regents of the University of California") is the
// campus whose city the recipient's city is.
AwardeeFit systemFit(const NameWords& given, const NamedPlace& where,
                     const InstitutionNameForms& names) {
  const std::size_t named = names.systemAt(given);
  const bool own = named > 0 && named == given.size() && names.isOwnCity(where.City);
  return {own, 2 * named};
}

// What follows the name: nothing, its own campus, what a college belongs
// to ("Teachers College, Columbia University"), or, at a manual
// institution, a unit of it. A fundraising foundation ("University of Iowa
// Foundation"), a system's office, a hospital or health system that is no
// school of it is never the institution, whatever city it sits in (its own
// hospital is read whole, as a listed name, before this); a research
// foundation acting for the university is read as the university before
// this.
bool acceptsContinuation(const ContinuationReading& reading, const Institution& institution,
                         const InstitutionNameForms& names) {
  if (namesSeparateUnit(reading.Rest)) return false;
  switch (reading.Kind) {
    case NameContinuation::None:
    case NameContinuation::OwnCampus:
      return true;
    case NameContinuation::Unit:
      return institution.Manual;
    case NameContinuation::OtherInstitution:
      return namesParentOf(reading.Rest, names);
    default:
      return false;
  }
}

// What the form of the given length is: a name shared with the system, a
// unit's listed name, and the schools a unit after a name beginning with a
// shared name names. forCampus: the names are a flagship's, read for a
// campus of it.
NameFound foundName(const NameWords& given, std::size_t named, const InstitutionNameForms& names,
                    const KnownInstitution* forCampus) {
  const std::span<const std::string> form = std::span(given).first(named);
  NameFound found{
      .Shared = names.isSharedName(form), .Unit = names.isUnitName(form), .ForCampus = forCampus};
  found.Campuses = sharedNameCampusesAt(form, found.Town);
  if (found.Campuses) found.Schools = healthSchoolsNamed(std::span(given).subspan(named));
  return found;
}

// The name read by a form of the given length.
AwardeeFit formFit(const NameWords& given, std::size_t named, const NamedPlace& where,
                   const Institution& institution, const InstitutionNameForms& names,
                   const KnownInstitution* forCampus) {
  const NameFound found = foundName(given, named, names, forCampus);
  if (heldByLongerName(names, given, 0, named, found)) return {};
  if (found.Shared && namesSystemOffice(given)) return {};
  const bool ownWords = named == names.Own.size() && wordsBeginWith(given, names.Own);
  const std::size_t rank = 2 * named + (ownWords ? 1 : 0);
  const ContinuationReading reading =
      readNameContinuation(std::span(given).subspan(named), names.Known);
  if (!acceptsContinuation(reading, institution, names)) return {};
  return {creditsPlace(names, where, found), rank};
}

// By its longest form first, then by shorter ones ("Dartmouth" "College of
// Engineering" where "Dartmouth College" leaves "of Engineering").
AwardeeFit formsFit(const NameWords& given, const NamedPlace& where, const Institution& institution,
                    const InstitutionNameForms& names,
                    const KnownInstitution* forCampus = nullptr) {
  for (std::size_t named = names.formAt(given); named > 0; named = names.formAt(given, named)) {
    const AwardeeFit fit = formFit(given, named, where, institution, names, forCampus);
    if (fit.accepted) return fit;
  }
  return {};
}

// A college named after its system's plain name, as the award service
// writes the colleges of some systems ("University of Hawaii Windward
// Community College"): the college, by its forms.
AwardeeFit collegeOfSystemFit(const NameWords& given, const NamedPlace& where,
                              const Institution& institution, const InstitutionNameForms& names) {
  constexpr std::size_t kSystemNameWords = 8;  // "State University of New York", "University of Hawaii"
  if (names.Own.empty() || names.Own.back() != "college" || given.size() < 2) return {};
  for (std::size_t system = std::min(given.size() - 1, kSystemNameWords); system > 0; --system) {
    if (!isSystemsPlainName(std::span(given).first(system))) continue;
    const NameWords college(given.begin() + static_cast<std::ptrdiff_t>(system), given.end());
    if (const AwardeeFit fit = formsFit(college, where, institution, names); fit.accepted) {
      return fit;
    }
  }
  return {};
}

// By its forms, then by its system's name, then as a college named after
// its system's, then as a unit of its flagship's shared name that is its
// own ("University of Nebraska College of Dentistry" of the Medical
// Center).
AwardeeFit awardeeFit(const NameWords& given, const NamedPlace& where,
                      const Institution& institution, const InstitutionNameForms& names) {
  if (const AwardeeFit fit = formsFit(given, where, institution, names); fit.accepted) return fit;
  if (const AwardeeFit fit = systemFit(given, where, names); fit.accepted) return fit;
  if (const AwardeeFit fit = collegeOfSystemFit(given, where, institution, names); fit.accepted) {
    return fit;
  }
  for (const InstitutionNameForms* flagship : names.Flagships) {
    const AwardeeFit fit = formsFit(given, where, institution, *flagship, names.Known);
    if (fit.accepted) return fit;
  }
  return {};
}

}  // namespace

AwardeeInstitutions::AwardeeInstitutions(const std::vector<Institution>& institutions) {
  entries_.reserve(institutions.size());
  for (const Institution& institution : institutions) {
    const bool home = isHomeUniversity(institution);
    entries_.push_back({&institution, home,
                        home ? InstitutionNameForms{} : institutionNameForms(institution.Name)});
  }
}

const Institution* AwardeeInstitutions::find(std::string_view awardee, AwardeePlace place) const {
  const NameWords given = institutionNameWords(awardee);
  const NameWords city = institutionNameWords(place.City);
  const std::string state = asciiLower(trimSpaceView(place.State));
  const NamedPlace where{city, state};
  const Institution* best = nullptr;
  std::size_t bestRank = 0;
  for (const Entry& entry : entries_) {
    AwardeeFit fit =
        entry.home ? homeFit(awardee) : awardeeFit(given, where, *entry.institution, entry.names);
    if (fit.accepted && (!best || fit.rank > bestRank)) {
      best = entry.institution;
      bestRank = fit.rank;
    }
  }
  return best;
}

std::string nsfInstitutionPhrase(std::string_view name) { return normalizeInstitutionLabel(name); }

bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution,
                                  AwardeePlace place) {
  return AwardeeInstitutions({institution}).find(awardee, place) != nullptr;
}

const Institution* institutionForAwardee(const std::vector<Institution>& institutions,
                                         std::string_view awardee, AwardeePlace place) {
  return AwardeeInstitutions(institutions).find(awardee, place);
}

bool isQRUMainCampusOrganization(std::string_view name) {
  std::string n = norm(name);
  if (n.find(home::kNormalizedStem) == std::string::npos) return false;
  return std::ranges::none_of(home::kNonMainCampusUnits, [&](std::string_view unit) {
    return n.find(unit) != std::string::npos;
  });
}

bool spaCorroboratesFacultyAward(const std::vector<FundedProject>& workbookRecords,
                                 std::string_view facultyId, std::string_view title,
                                 std::string_view sponsor) {
  const std::string wantedSponsor = canonicalSponsor(sponsor);
  for (const FundedProject& record : workbookRecords) {
    bool linked = std::ranges::any_of(record.Faculty, [&](const FundedProjectFacultyRole& l) {
      return l.FacultyID == facultyId;
    });
    if (!linked) continue;
    if (!wantedSponsor.empty() && projectSponsorKey(record) != wantedSponsor) continue;
    if (awardTitleSimilarity(record.Title, title) >= kCorroboratingTitleSimilarity) return true;
  }
  return false;
}

}  // namespace orvanta
