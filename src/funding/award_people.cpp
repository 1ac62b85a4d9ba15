/*
 * Names are compared as word lists: personTokens splits them, scoreTokens rates a source list
 * against a roster list, and a person is linked only when exactly one accepted candidate reaches
 * the exact score. The linear searches tokenise the roster on each call, while RosterNameIndex
 * does that once and looks only at people grouped under a surname found in the name. Both use the
 * same scoring and the same institution rule, so a change to one search has to be made in the
 * other.
 */
#include "funding/award_people.hpp"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "core/text.hpp"

namespace orvanta {

namespace {

constexpr std::array<std::string_view, 7> kNameSuffixes = {"jr", "sr",  "ii", "iii",
                                                           "iv", "phd", "dr"};

bool blankInPersonName(char32_t cp) {
  switch (cp) {
    case U',':
    case U'.':
    case U'-':
    case U'_':
    case U'\'':
    case U'"':
    case U'(':
    case U')':
      return true;
    default:
      return isUnicodeSpace(cp);
  }
}

bool nameSuffix(std::string_view word) {
  return std::ranges::find(kNameSuffixes, word) != kNameSuffixes.end();
}

// Measured in characters rather than bytes, so an accented initial of two bytes still counts as
// one.
bool singleCharacter(std::string_view token) { return decodeUTF8(token, 0).length == token.size(); }

// The roster name is read as first name first and surname last, while the source words may come in
// any order. Against the roster's "Mary Ann Lee", "Lee, Mary Ann" gives 100, "Lee, Mary" 98, "Lee,
// M." 88 and "Lee, M. Beth" 0, since "beth" conflicts.
int scoreTokens(const std::vector<std::string>& source, const std::vector<std::string>& roster) {
  if (source.size() < 2 || roster.size() < 2) return 0;
  const std::string& surname = roster.back();
  const std::string& first = roster.front();
  if (std::ranges::find(source, surname) == source.end()) return 0;
  const std::string_view initial(first.data(), decodeUTF8(first, 0).length);
  bool exactFirst = false, hasInitial = false, conflict = false;
  for (const std::string& token : source) {
    if (token == surname) continue;
    if (token == first) {
      exactFirst = true;
    } else if (singleCharacter(token)) {
      // An initial that differs is not a conflict: "J. M. Lee" still gives 88 for Mary Lee.
      hasInitial = hasInitial || token == initial;
    } else {
      conflict = true;
    }
  }
  // A full first name outweighs conflicting words, so "Mary Beth Lee" gives 98 for "Mary Ann Lee".
  if (exactFirst) {
    bool all = std::ranges::all_of(
        roster, [&](const std::string& t) { return std::ranges::find(source, t) != source.end(); });
    return all ? 100 : 98;
  }
  return hasInitial && !conflict ? 88 : 0;
}

// The threshold of 96 lies between 88 and 98, so a match by initial never links a person.
bool exactScore(const std::vector<std::string>& source, const std::vector<std::string>& roster) {
  return scoreTokens(source, roster) >= kExactPersonScore;
}

// The one person of the list accepted whose name scores exactly.
template <class Accept>
const Faculty* uniqueLinear(std::string_view name, const std::vector<Faculty>& people,
                            Accept accept) {
  const std::vector<std::string> source = personTokens(name);
  const Faculty* found = nullptr;
  for (const Faculty& person : people) {
    if (!accept(person) || !exactScore(source, personTokens(person.Name))) continue;
    // A second match makes the name ambiguous, so nobody is returned. People refused by accept
    // were skipped before this and cause no ambiguity.
    if (found) return nullptr;
    found = &person;
  }
  return found;
}

// A person whose institution could not be resolved belongs to none, whatever id is asked for.
bool hasInstitution(const Institution* institution, std::string_view id) {
  return institution && institution->ID == id;
}

}  // namespace

// Lower-casing comes first because the suffix list is in lower case. "O'Brien, Mary-Jane Jr."
// becomes "o", "brien", "mary", "jane".
std::vector<std::string> personTokens(std::string_view name) {
  std::string lowered = toLowerUnicode(trimSpaceView(name));
  std::vector<std::string> tokens;
  std::string word;
  auto endWord = [&] {
    if (!word.empty() && !nameSuffix(word)) tokens.push_back(word);
    word.clear();
  };
  for (std::size_t pos = 0; pos < lowered.size();) {
    Utf8Step step = decodeUTF8(lowered, pos);
    // Listed punctuation and spaces end a word. Other symbols and invalid bytes are dropped
    // without ending it, so the letters on either side join.
    if (step.valid && blankInPersonName(step.cp)) {
      endWord();
    } else if (step.valid && isLetterOrDigit(step.cp)) {
      word.append(lowered, pos, step.length);
    }
    pos += step.length;
  }
  // The last word has no separator after it and would be lost without this call.
  endWord();
  return tokens;
}

int personNameScore(std::string_view sourceName, std::string_view rosterName) {
  return scoreTokens(personTokens(sourceName), personTokens(rosterName));
}

const Faculty* exactFacultyForName(std::string_view name, const std::vector<Faculty>& people) {
  return uniqueLinear(name, people, [](const Faculty&) { return true; });
}

const Faculty* exactFacultyForNameInInstitution(std::string_view name,
                                                const std::vector<Faculty>& people,
                                                std::string_view institutionId,
                                                const State& state) {
  return uniqueLinear(name, people, [&](const Faculty& person) {
    return hasInstitution(fundingInstitutionForFaculty(state, person), institutionId);
  });
}

const Faculty* facultyByExactEmail(std::string_view email, const std::vector<Faculty>& people) {
  std::string wanted = toLowerUnicode(trimSpaceView(email));
  // Without this check a blank address would match the first person who has no e-mail.
  if (wanted.empty()) return nullptr;
  for (const Faculty& person : people) {
    if (toLowerUnicode(trimSpaceView(person.Email)) == wanted) return &person;
  }
  return nullptr;
}

const Institution* fundingInstitutionForFaculty(const State& state, const Faculty& person) {
  for (const College& college : state.Colleges) {
    if (college.ID != person.CollegeID) continue;
    for (const Institution& institution : state.Institutions) {
      if (institution.ID == college.InstitutionID) return &institution;
    }
  }
  return nullptr;
}

// First entries win for repeated ids, and a college whose institution is not loaded is left out,
// so a later college with the same id can still supply one. This gives the same answer as
// fundingInstitutionForFaculty.
std::unordered_map<std::string, const Institution*> collegeInstitutions(const State& state) {
  std::unordered_map<std::string, const Institution*> institutions;
  for (const Institution& institution : state.Institutions) {
    institutions.try_emplace(institution.ID, &institution);
  }
  std::unordered_map<std::string, const Institution*> colleges;
  for (const College& college : state.Colleges) {
    auto at = institutions.find(college.InstitutionID);
    if (at != institutions.end()) colleges.try_emplace(college.ID, at->second);
  }
  return colleges;
}

RosterNameIndex::RosterNameIndex(const State& state, const std::vector<Faculty>& people) {
  auto colleges = collegeInstitutions(state);
  entries_.reserve(people.size());
  for (const Faculty& person : people) {
    std::vector<std::string> tokens = personTokens(person.Name);
    if (tokens.size() < 2) continue;  // scores 0 against every name
    auto college = colleges.find(person.CollegeID);
    const Institution* institution = college == colleges.end() ? nullptr : college->second;
    // The position is taken before the entry is added, so it is the new entry's own index, and the
    // surname is read before the tokens are moved away.
    bySurname_[tokens.back()].push_back(entries_.size());
    entries_.push_back({&person, std::move(tokens), institution});
  }
}

template <class Accept>
const Faculty* RosterNameIndex::uniqueMatch(std::string_view name, Accept accept) const {
  const std::vector<std::string> source = personTokens(name);
  if (source.size() < 2) return nullptr;
  // Only people whose surname is among the name's words can score; each
  // person is reached once, through their one surname.
  std::unordered_set<std::string_view> seen;
  const Faculty* found = nullptr;
  for (const std::string& token : source) {
    // A repeated word must not visit its group twice: for "Lee Ann Lee" the one Ann Lee would be
    // met again and taken for a second match.
    if (!seen.insert(token).second) continue;
    auto group = bySurname_.find(token);
    if (group == bySurname_.end()) continue;
    for (std::size_t i : group->second) {
      const Entry& entry = entries_[i];
      if (!accept(entry) || !exactScore(source, entry.tokens)) continue;
      // The second match may come from another surname group: "James Smith" fits both a James
      // Smith and a Smith James, and so names neither.
      if (found) return nullptr;
      found = entry.person;
    }
  }
  return found;
}

const Faculty* RosterNameIndex::exactFacultyForName(std::string_view name) const {
  return uniqueMatch(name, [](const Entry&) { return true; });
}

const Faculty* RosterNameIndex::exactFacultyForNameInInstitution(
    std::string_view name, std::string_view institutionId) const {
  return uniqueMatch(
      name, [&](const Entry& entry) { return hasInstitution(entry.institution, institutionId); });
}

}  // namespace orvanta
