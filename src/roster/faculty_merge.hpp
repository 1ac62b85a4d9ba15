#pragma once

// Merging records of one person.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "roster/faculty_identity.hpp"
#include "roster/roster_records.hpp"

namespace orvanta {

// The first record updated from the second: the first keeps its id, college,
// department and enabled flag; every non-empty text of the second wins; the
// second's profile wins when it has an OpenAlex author id or an update time;
// manual and userEdited are ORed; a non-empty override key of the second wins.
Faculty mergeFacultyRecord(const Faculty& first, const Faculty& second);

// One record per identity key, in order of first appearance; a later
// duplicate is merged into the earlier record with mergeFacultyRecord.
std::vector<Faculty> dedupeFaculty(std::vector<Faculty> people);

// The walk of dedupeFaculty with the merge step given: fold(earlier, slot,
// later, index) folds the index-th input into the record at output slot
// `slot` that first had its identity key.
template <class Fold>
std::vector<Faculty> dedupeFacultyBy(std::vector<Faculty> people, Fold fold) {
  std::vector<Faculty> out;
  out.reserve(people.size());
  std::unordered_map<std::string, std::size_t> slotOfKey;
  slotOfKey.reserve(people.size());
  for (std::size_t i = 0; i < people.size(); ++i) {
    auto [at, added] = slotOfKey.try_emplace(facultyIdentityKey(people[i]), out.size());
    if (added) {
      out.push_back(std::move(people[i]));
    } else {
      fold(out[at->second], at->second, people[i], i);
    }
  }
  return out;
}

}  // namespace orvanta
