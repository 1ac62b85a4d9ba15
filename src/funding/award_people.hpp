#pragma once

// Finding the roster person an award names, on strict evidence only: an
// exact first name and surname (a score of at least 96), or an exact e-mail.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/state.hpp"

namespace orvanta {

// The lower-cased words of a person name with punctuation, credentials and
// suffixes ("jr", "phd", "dr"...) removed.
std::vector<std::string> personTokens(std::string_view name);

// 100: surname, first name and every roster token present; 98: surname and
// first name; 88: surname and a matching initial without a conflicting
// name; else 0. Links need at least 96.
int personNameScore(std::string_view sourceName, std::string_view rosterName);

inline constexpr int kExactPersonScore = 96;

// The one person whose name scores at least 96; null when none or several.
// Linear forms: the definitions the index answers like.
const Faculty* exactFacultyForName(std::string_view name, const std::vector<Faculty>& people);
const Faculty* exactFacultyForNameInInstitution(std::string_view name,
                                                const std::vector<Faculty>& people,
                                                std::string_view institutionId, const State& state);

// The first person whose trimmed e-mail equals the trimmed address,
// ignoring case; null for a blank address.
const Faculty* facultyByExactEmail(std::string_view email, const std::vector<Faculty>& people);

// The person's institution: through the first college with the person's
// college id whose institution id names a loaded institution.
const Institution* fundingInstitutionForFaculty(const State& state, const Faculty& person);
// The same for every college at once: college id to its institution.
std::unordered_map<std::string, const Institution*> collegeInstitutions(const State& state);

// The roster prepared once per refresh: every name tokenised once and
// grouped by surname, every person's institution resolved. Points into the
// state and the people list, which must outlive it unchanged.
class RosterNameIndex {
 public:
  RosterNameIndex(const State& state, const std::vector<Faculty>& people);

  const Faculty* exactFacultyForName(std::string_view name) const;
  const Faculty* exactFacultyForNameInInstitution(std::string_view name,
                                                  std::string_view institutionId) const;

 private:
  struct Entry {
    const Faculty* person;
    std::vector<std::string> tokens;
    const Institution* institution;
  };
  template <class Accept>
  const Faculty* uniqueMatch(std::string_view name, Accept accept) const;

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::vector<std::size_t>> bySurname_;
};

}  // namespace orvanta
