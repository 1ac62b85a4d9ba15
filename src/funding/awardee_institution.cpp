#include "funding/awardee_institution.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/text.hpp"
#include "expertise/institution_label.hpp"
#include "funding/funded_project_key.hpp"
#include "funding/home_university.hpp"
#include "matching/sponsor_key.hpp"

namespace orvanta {

namespace {

constexpr double kCorroboratingTitleSimilarity = 0.56;

constexpr std::array<std::string_view, 5> kCampusSuffixWords = {"system", "branch", "extension",
                                                                "health", "medical"};

// How NSF shortens the words of institution names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kAbbreviations = {{
    {"univ", "university"},
    {"inst", "institute"},
    {"coll", "college"},
    {"tech", "technology"},
    {"ctr", "center"},
    {"res", "research"},
}};

bool isHomeUniversity(const Institution& institution) {
  return trimSpaceView(institution.ID) == "qru" ||
         normalizeInstitutionLabel(institution.Name) == home::kNormalizedFullName;
}

bool namesInstitutionKind(std::string_view word) {
  return word == "university" || word == "college" || word == "institute";
}

// "St" is "State" after a word and before the kind of institution or at the
// end ("Michigan St Univ"); elsewhere it is "Saint" ("Mount St Mary's", "St
// Olaf College") and stays as it is.
bool standsForState(const std::vector<std::string>& words, std::size_t i) {
  return words[i] == "st" && i > 0 && (i + 1 == words.size() || namesInstitutionKind(words[i + 1]));
}

// The label's words with NSF's abbreviations written out.
std::vector<std::string> awardeeWords(std::string_view name) {
  std::vector<std::string> words = institutionLabelWords(name);
  for (std::string& word : words) {
    auto it = std::ranges::find(kAbbreviations, word, [](const auto& a) { return a.first; });
    if (it != kAbbreviations.end()) word = it->second;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (standsForState(words, i)) words[i] = "state";
  }
  return words;
}

// A manual institution's own unit named by the words after its name: a
// campus, city, school or college of up to three words, but no campus "at"
// or "in" a place, no system, branch, extension, health or medical unit.
bool ownUnitOfManualInstitution(std::span<const std::string> rest) {
  if (rest.empty() || rest.size() > 3 || rest.front() == "at" || rest.front() == "in") {
    return false;
  }
  return std::ranges::none_of(rest, [](const std::string& w) {
    return std::ranges::find(kCampusSuffixWords, w) != kCampusSuffixWords.end();
  });
}

// How an institution accepts an awardee: covered counts the awardee's words
// its name accounts for, so that a more specific institution of a list wins
// ("University of Wisconsin Milwaukee" over "University of Wisconsin" for
// the Milwaukee campus's awards).
struct AwardeeFit {
  bool accepted = false;
  std::size_t covered = 0;
};

AwardeeFit awardeeFit(std::string_view awardee, const Institution& institution) {
  if (isHomeUniversity(institution)) {
    bool main = isQRUMainCampusOrganization(awardee);
    return {main, main ? SIZE_MAX : 0};
  }
  const std::vector<std::string> wanted = awardeeWords(institution.Name);
  const std::vector<std::string> given = awardeeWords(awardee);
  if (wanted.empty() || given.empty()) return {};
  if (wanted == given) return {true, given.size()};
  if (!institution.Manual || given.size() <= wanted.size() ||
      !std::equal(wanted.begin(), wanted.end(), given.begin())) {
    return {};
  }
  if (!ownUnitOfManualInstitution(std::span(given).subspan(wanted.size()))) return {};
  return {true, wanted.size()};
}

}  // namespace

std::string nsfInstitutionPhrase(std::string_view name) { return normalizeInstitutionLabel(name); }

bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution) {
  return awardeeFit(awardee, institution).accepted;
}

const Institution* institutionForAwardee(const std::vector<Institution>& institutions,
                                         std::string_view awardee) {
  const Institution* best = nullptr;
  std::size_t bestCovered = 0;
  for (const Institution& institution : institutions) {
    AwardeeFit fit = awardeeFit(awardee, institution);
    if (fit.accepted && (!best || fit.covered > bestCovered)) {
      best = &institution;
      bestCovered = fit.covered;
    }
  }
  return best;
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
