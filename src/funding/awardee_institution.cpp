#include "funding/awardee_institution.hpp"

#include <algorithm>
#include <array>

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

bool isHomeUniversity(const Institution& institution) {
  return trimSpaceView(institution.ID) == "qru" ||
         normalizeInstitutionLabel(institution.Name) == home::kNormalizedFullName;
}

// Trimmed, lower case, without a leading "the ".
std::string comparisonName(std::string_view name) {
  std::string lowered = toLowerUnicode(trimSpaceView(name));
  if (lowered.starts_with("the ")) lowered.erase(0, 4);
  return lowered;
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string collapsed = collapseSpace(text);
  for (std::size_t start = 0; start < collapsed.size();) {
    std::size_t end = std::min(collapsed.find(' ', start), collapsed.size());
    out.emplace_back(collapsed, start, end - start);
    start = end + 1;
  }
  return out;
}

// A manual institution's own school or college: "<name> school of law".
bool ownUnitOfManualInstitution(std::string_view awardee, const Institution& institution,
                                std::string_view rest) {
  std::string a = comparisonName(awardee);
  std::string b = comparisonName(institution.Name);
  for (std::string_view joiner : {" at ", " in ", " system"}) {
    if (a.starts_with(b + std::string(joiner))) return false;
  }
  std::vector<std::string> suffix = words(rest);
  if (suffix.empty() || suffix.size() > 3) return false;
  return std::ranges::none_of(suffix, [](const std::string& w) {
    return std::ranges::find(kCampusSuffixWords, w) != kCampusSuffixWords.end();
  });
}

}  // namespace

std::string nsfInstitutionPhrase(std::string_view name) { return normalizeInstitutionLabel(name); }

bool nsfAwardeeMatchesInstitution(std::string_view awardee, const Institution& institution) {
  if (isHomeUniversity(institution)) return isQRUMainCampusOrganization(awardee);
  std::string wanted = nsfInstitutionPhrase(institution.Name);
  std::string given = nsfInstitutionPhrase(awardee);
  if (wanted.empty() || given.empty()) return false;
  if (wanted == given) return true;
  if (!institution.Manual || !given.starts_with(wanted + " ")) return false;
  return ownUnitOfManualInstitution(awardee, institution,
                                    trimSpaceView(std::string_view(given).substr(wanted.size())));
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
