#include "funding/awardee_institution.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/text.hpp"
#include "expertise/institution_label.hpp"
#include "expertise/institution_names.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/home_university.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

constexpr double kCorroboratingTitleSimilarity = 0.56;

constexpr std::array<std::string_view, 5> kCampusSuffixWords = {"system", "branch", "extension",
                                                                "health", "medical"};
constexpr std::size_t kMaxUnitWords = 3;

bool isHomeUniversity(const Institution& institution) {
  return trimSpaceView(institution.ID) == "qru" ||
         normalizeInstitutionLabel(institution.Name) == home::kNormalizedFullName;
}

// A system, branch, extension, health or medical unit is never the
// institution, whatever city it sits in.
bool namesSeparateUnit(std::span<const std::string> words) {
  return std::ranges::any_of(words, [](const std::string& w) {
    return std::ranges::find(kCampusSuffixWords, w) != kCampusSuffixWords.end();
  });
}

// A manual institution's own unit named by the words after its name: a
// school, college, centre or foundation of up to three words.
bool ownUnitOfManualInstitution(std::span<const std::string> unit) {
  return unit.size() <= kMaxUnitWords && !namesSeparateUnit(unit);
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

// A place after the name is the institution's own campus only when the
// recipient's city is one of the institution's cities; the name alone decides
// where the city or the institution's cities are not known.
bool decidedByCity(const ContinuationReading& reading, const InstitutionNameForms& names,
                   std::string_view city) {
  bool placed =
      reading.Kind == NameContinuation::OwnCampus || reading.Kind == NameContinuation::Place;
  return placed && !trimSpaceView(city).empty() && names.Known && !names.Known->Cities.empty();
}

// The home university accepts its main campus only, before any other.
AwardeeFit homeFit(std::string_view awardee) {
  bool main = isQRUMainCampusOrganization(awardee);
  return {main, main ? SIZE_MAX : 0};
}

// The recipient's city is another than the institution's own: one of a
// namesake's of the alias list, or, for a listed institution with known
// cities, none of them.
bool cityElsewhere(const InstitutionNameForms& names, std::string_view city) {
  if (trimSpaceView(city).empty()) return false;
  if (isNamesakeCity(names.Own, names.Known, institutionNameWords(city))) return true;
  return names.Known && !names.Known->Cities.empty() && !isOwnCity(*names.Known, city);
}

// A system's name alone ("Regents of the University of California") is the
// campus whose city the recipient's city is.
AwardeeFit systemFit(const NameWords& given, std::string_view city,
                     const InstitutionNameForms& names) {
  const std::size_t named = names.systemAt(given);
  const bool own = named > 0 && named == given.size() && !trimSpaceView(city).empty() &&
                   isOwnCity(*names.Known, city);
  return {own, 2 * named};
}

AwardeeFit awardeeFit(const NameWords& given, std::string_view city, const Institution& institution,
                      const InstitutionNameForms& names) {
  const std::size_t named = names.formAt(given);
  if (named == 0) return systemFit(given, city, names);
  const bool ownWords = named == names.Own.size() && wordsBeginWith(given, names.Own);
  const std::size_t rank = 2 * named + (ownWords ? 1 : 0);
  const ContinuationReading reading =
      readNameContinuation(std::span(given).subspan(named), names.Known);
  if (namesSeparateUnit(reading.Rest)) return {};
  if (decidedByCity(reading, names, city)) return {isOwnCity(*names.Known, city), rank};
  if (cityElsewhere(names, city)) return {};
  switch (reading.Kind) {
    case NameContinuation::None:
    case NameContinuation::OwnCampus:
      return {true, rank};
    case NameContinuation::Unit:
      return {institution.Manual && ownUnitOfManualInstitution(reading.Rest), rank};
    default:
      return {};
  }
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

const Institution* AwardeeInstitutions::find(std::string_view awardee,
                                             std::string_view awardeeCity) const {
  const NameWords given = institutionNameWords(awardee);
  const Institution* best = nullptr;
  std::size_t bestRank = 0;
  for (const Entry& entry : entries_) {
    AwardeeFit fit = entry.home ? homeFit(awardee)
                                : awardeeFit(given, awardeeCity, *entry.institution, entry.names);
    if (fit.accepted && (!best || fit.rank > bestRank)) {
      best = entry.institution;
      bestRank = fit.rank;
    }
  }
  return best;
}

std::string nsfInstitutionPhrase(std::string_view name) { return normalizeInstitutionLabel(name); }

bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution,
                                  std::string_view awardeeCity) {
  return AwardeeInstitutions({institution}).find(awardee, awardeeCity) != nullptr;
}

const Institution* institutionForAwardee(const std::vector<Institution>& institutions,
                                         std::string_view awardee, std::string_view awardeeCity) {
  return AwardeeInstitutions(institutions).find(awardee, awardeeCity);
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
